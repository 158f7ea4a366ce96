// The wave-out output: five buffers of 32 decoded frames each, the first two
// sent together, then one per 32 frames, the decoder paced by short sleeps.
#include <cstring>

#include "engine/media/pcm_stream_output.h"

namespace {

// A device that has not finished a buffer for this long has stopped taking
// sound: the output gives up instead of waiting on.
constexpr DWORD kStallMs = 3000;

}  // namespace

CWaveOutOutput::CWaveOutOutput(const PCMOutputRequest& request, int channels, const PCMFrameSize& size)
    : stopEvent_(request.stopEvent),
      channels_(channels),
      bufferBytes_(size_t(size.bufferBytes > 0 ? size.bufferBytes : 0)) {
  volumeTable_.resize(65536);
  SetVolume(100);
  block_.Reset(channels_, bufferBytes_);
  if (bufferBytes_ == 0 || size.rate <= 0) return;
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = WORD(channels_);
  format.nSamplesPerSec = DWORD(size.rate);
  format.wBitsPerSample = 16;
  format.nBlockAlign = WORD(2 * channels_);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  if (waveOutOpen(&waveOut_, WAVE_MAPPER, &format, DWORD_PTR(&Callback), DWORD_PTR(this),
                  CALLBACK_FUNCTION | WAVE_ALLOWSYNC) != MMSYSERR_NOERROR) {
    waveOut_ = nullptr;
    return;
  }
  for (int i = 0; i < kBuffers; ++i) {
    data_[i].assign(bufferBytes_, 0);
    WAVEHDR& h = headers_[i];
    h.lpData = reinterpret_cast<char*>(data_[i].data());
    h.dwBufferLength = DWORD(bufferBytes_);
    h.dwUser = DWORD_PTR(i);
    if (waveOutPrepareHeader(waveOut_, &h, sizeof h) != MMSYSERR_NOERROR) return;
    h.dwFlags |= WHDR_DONE;
    prepared_[i] = true;
  }
  open_ = true;
}

CWaveOutOutput::~CWaveOutOutput() {
  if (open_ && !stopped_) {
    // What was decoded but not sent yet plays out: the first buffer when the
    // two-buffer start never came, and the partly filled current buffer.
    if (filled_ == 1) Send(0, bufferBytes_);
    const size_t partial = block_.Filled();
    if (partial > 0) Send(current_, partial);
    for (int i = 0; i < kBuffers && !stopped_; ++i) WaitFree(i);
  }
  if (waveOut_) {
    (void)waveOutReset(waveOut_);
    for (int i = 0; i < kBuffers; ++i)
      if (prepared_[i]) (void)waveOutUnprepareHeader(waveOut_, &headers_[i], sizeof headers_[i]);
    // Reset emptied the queue, so a few tries are enough.
    for (int tries = 0; tries < 8 && waveOutClose(waveOut_) == WAVERR_STILLPLAYING; ++tries) Sleep(256);
  }
}

void CWaveOutOutput::Callback(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  if (message != WOM_DONE) return;
  auto* self = reinterpret_cast<CWaveOutOutput*>(instance);
  const auto* header = reinterpret_cast<const WAVEHDR*>(param1);
  self->busy_[header->dwUser].store(0, std::memory_order_release);
}

void CWaveOutOutput::Send(int index, size_t bytes) {
  WAVEHDR& h = headers_[index];
  h.dwBufferLength = DWORD(bytes);
  busy_[index].store(1, std::memory_order_release);
  if (waveOutWrite(waveOut_, &h, sizeof h) != MMSYSERR_NOERROR) busy_[index].store(0, std::memory_order_release);
}

bool CWaveOutOutput::WaitFree(int index) {
  DWORD waited = 0;
  while (busy_[index].load(std::memory_order_acquire)) {
    if (waited >= kStallMs) {
      stopped_ = true;
      return false;
    }
    const DWORD step = stopped_ ? 0 : 100;
    if (stopEvent_ && WaitForSingleObject(stopEvent_, step) == WAIT_OBJECT_0) {
      stopped_ = true;
      return false;
    }
    if (!stopEvent_) Sleep(step);
    waited += step;
  }
  return true;
}

void CWaveOutOutput::Pause(DWORD ms) {
  if (stopEvent_) {
    if (WaitForSingleObject(stopEvent_, ms) == WAIT_OBJECT_0) stopped_ = true;
  } else {
    Sleep(ms);
  }
}

void CWaveOutOutput::WriteBuffer(int) {
  if (!open_ || stopped_) return;
  if (++frame_ < kFramesPerBuffer) {
    if (filled_ > 2 && frame_ % 2 == 0) Pause(30);
    return;
  }
  frame_ = 0;
  ++filled_;
  if (filled_ >= 3) {
    Send(current_, bufferBytes_);
  } else if (filled_ == 2) {
    Send(0, bufferBytes_);
    Send(1, bufferBytes_);
  }
  current_ = (current_ + 1) % kBuffers;
  block_.Rewind();
  if (!WaitFree(current_)) return;
  std::memset(data_[current_].data(), 0, bufferBytes_);
  Pause(30);
}

void CWaveOutOutput::SetVolume(int volume) {
  CPCMOutput::SetVolume(volume);
  const int v = GetVolume();
  // Toward zero, as integer division does.
  for (int s = -32768; s <= 32767; ++s) volumeTable_[size_t(s + 32768)] = int16_t(s * v / 100);
}
