// The DirectSound output: one looping buffer of 80 segments of two decoded
// frames each, a notification at the end of every segment on one event.
// The writer keeps up to kLead segments ahead of the play cursor, and the
// first kLead segments are written before the buffer starts, so sound
// begins with the first frame instead of a loop of silence.
#include <cmath>
#include <cstring>

#include "engine/media/pcm_stream_output.h"
#include "platform/file_mapping.h"

namespace {

constexpr DWORD kBufferFlags = DSBCAPS_LOCSOFTWARE | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME |
                               DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GETCURRENTPOSITION2;
// A cursor that has not moved for this long belongs to a device that stopped
// taking sound: the writer gives the block up instead of waiting on.
constexpr DWORD kStallMs = 3000;
constexpr DWORD kWaitStepMs = 50;

}  // namespace

LONG CDSoundOutput::BufferVolume(int volume) {
  if (volume <= 0) return DSBVOLUME_MIN;
  if (volume >= 100) return DSBVOLUME_MAX;
  return LONG(std::trunc(1000.0 * std::log10(double(volume) / 100.0)));
}

CDSoundOutput::CDSoundOutput(const PCMOutputRequest& request, int channels, const PCMFrameSize& size)
    : device_(request.device),
      stopEvent_(request.stopEvent),
      channels_(channels),
      segmentBytes_(size.bufferBytes > 0 ? size_t(size.bufferBytes) / 16 : 0) {
  const DWORD align = DWORD(2 * channels_);
  segmentBytes_ -= segmentBytes_ % align;
  staging_.assign(segmentBytes_, 0);
  block_.Reset(channels_, segmentBytes_);
  if (!device_ || segmentBytes_ == 0 || size.rate < DSBFREQUENCY_MIN || size.rate > DSBFREQUENCY_MAX) return;
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = WORD(channels_);
  format.nSamplesPerSec = DWORD(size.rate);
  format.wBitsPerSample = 16;
  format.nBlockAlign = WORD(align);
  format.nAvgBytesPerSec = format.nSamplesPerSec * align;
  DSBUFFERDESC desc = {};
  desc.dwSize = sizeof desc;
  desc.dwFlags = kBufferFlags;
  desc.dwBufferBytes = DWORD(segmentBytes_ * kSegments);
  desc.lpwfxFormat = &format;
  if (device_->CreateSoundBuffer(&desc, &buffer_, nullptr) != DS_OK) {
    buffer_ = nullptr;
    return;
  }
  void* first = nullptr;
  void* second = nullptr;
  DWORD firstBytes = 0, secondBytes = 0;
  HRESULT hr = buffer_->Lock(0, 0, &first, &firstBytes, &second, &secondBytes, DSBLOCK_ENTIREBUFFER);
  if (hr == DSERR_BUFFERLOST && buffer_->Restore() == DS_OK)
    hr = buffer_->Lock(0, 0, &first, &firstBytes, &second, &secondBytes, DSBLOCK_ENTIREBUFFER);
  if (hr != DS_OK) return;
  std::memset(first, 0, firstBytes);
  if (second) std::memset(second, 0, secondBytes);
  if (buffer_->Unlock(first, firstBytes, second, secondBytes) != DS_OK) return;
  if (buffer_->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify_)) != DS_OK) {
    notify_ = nullptr;
    return;
  }
  event_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!event_) return;
  DSBPOSITIONNOTIFY positions[kSegments];
  for (int k = 1; k <= kSegments; ++k) {
    positions[k - 1].dwOffset = DWORD(size_t(k) * segmentBytes_ - align);
    positions[k - 1].hEventNotify = event_;
  }
  if (notify_->SetNotificationPositions(kSegments, positions) != DS_OK) return;
  if (buffer_->SetCurrentPosition(0) != DS_OK) return;
  open_ = true;
}

CDSoundOutput::~CDSoundOutput() {
  if (open_ && !stopped_) {
    // The half-filled staging block plays too, then a silent segment covers
    // the cursor's overshoot before the stop.
    if (calls_ != 0) WriteSegment();
    const int64_t end = written_;
    if (!stopped_) {
      std::memset(staging_.data(), 0, staging_.size());
      WriteSegment();
    }
    if (!playing_ && !stopped_) StartPlaying();
    DWORD still = 0;
    int64_t before = played_;
    while (playing_ && !stopped_ && played_ < end && still < kStallMs) {
      if (!WaitEvent(kWaitStepMs) || !UpdatePlayed()) break;
      still = played_ == before ? still + kWaitStepMs : 0;
      before = played_;
    }
  }
  if (buffer_) (void)buffer_->Stop();
  if (notify_) notify_->Release();
  if (event_) CloseHandle(event_);
  if (buffer_) buffer_->Release();
}

bool CDSoundOutput::WaitEvent(DWORD ms) {
  if (stopEvent_) {
    HANDLE both[2] = {stopEvent_, event_};
    if (WaitForMultipleObjects(2, both, FALSE, ms) == WAIT_OBJECT_0) {
      stopped_ = true;
      return false;
    }
    return true;
  }
  (void)WaitForSingleObject(event_, ms);
  return true;
}

bool CDSoundOutput::UpdatePlayed() {
  DWORD play = 0;
  if (buffer_->GetCurrentPosition(&play, nullptr) != DS_OK) return false;
  const int segment = int(play / segmentBytes_) % kSegments;
  // The cursor moves less than a loop between two looks (a look every
  // 50 ms at most while waiting, a loop lasting seconds).
  played_ += (segment - lastSegment_ + kSegments) % kSegments;
  lastSegment_ = segment;
  return true;
}

bool CDSoundOutput::StartPlaying() {
  if (buffer_->Play(0, 0, DSBPLAY_LOOPING) != DS_OK) {
    if (buffer_->Restore() != DS_OK || buffer_->Play(0, 0, DSBPLAY_LOOPING) != DS_OK) return false;
  }
  playing_ = true;
  return true;
}

bool CDSoundOutput::CopyToSegment(int segment, const uint8_t* data) {
  void* first = nullptr;
  void* second = nullptr;
  DWORD firstBytes = 0, secondBytes = 0;
  const DWORD offset = DWORD(size_t(segment) * segmentBytes_);
  HRESULT hr = buffer_->Lock(offset, DWORD(segmentBytes_), &first, &firstBytes, &second, &secondBytes, 0);
  if (hr == DSERR_BUFFERLOST && buffer_->Restore() == DS_OK) {
    hr = buffer_->Lock(offset, DWORD(segmentBytes_), &first, &firstBytes, &second, &secondBytes, 0);
    // A restored buffer stopped; it plays again from where it was.
    if (hr == DS_OK && playing_) (void)buffer_->Play(0, 0, DSBPLAY_LOOPING);
  }
  if (hr != DS_OK) return false;
  std::memcpy(first, data, firstBytes);
  if (second) std::memcpy(second, data + firstBytes, secondBytes);
  return buffer_->Unlock(first, firstBytes, second, secondBytes) == DS_OK;
}

void CDSoundOutput::WriteSegment() {
  if (playing_) {
    DWORD still = 0;
    int64_t before = played_;
    for (;;) {
      if (!UpdatePlayed()) return;
      // The cursor passed the writer (the decoder fell behind): go on just
      // ahead of it rather than behind it.
      if (written_ <= played_) written_ = played_ + 1;
      if (written_ - played_ <= kLead) break;
      if (!WaitEvent(kWaitStepMs)) return;
      still = played_ == before ? still + kWaitStepMs : 0;
      before = played_;
      // A stopped device: this block is given up, the next may go.
      if (still >= kStallMs) return;
    }
  }
  (void)CopyToSegment(int(written_ % kSegments), staging_.data());
  ++written_;
  if (!playing_ && written_ >= kLead) (void)StartPlaying();
}

void CDSoundOutput::WriteBuffer(int) {
  if (!open_ || stopped_) return;
  if (++calls_ % 2 == 1) return;
  WriteSegment();
  calls_ = 0;
  block_.Rewind();
  std::memset(staging_.data(), 0, staging_.size());
}

void CDSoundOutput::SetVolume(int volume) {
  CPCMOutput::SetVolume(volume);
  if (buffer_) (void)buffer_->SetVolume(BufferVolume(GetVolume()));
}
