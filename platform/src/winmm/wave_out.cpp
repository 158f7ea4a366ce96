// Wave out as a queue voice of the software mixer: the mixer pulls frames
// from the front block, and a block whose last frame was mixed is marked
// done and reported to the callback.
#include "winmm/wave_out.h"

#include <vector>

namespace {

constexpr uint64_t kMixerRate = 44100;

using Guard = std::lock_guard<std::mutex>;

// One frame of a block as floats in the range of 16-bit samples.
void ReadFrame(const HostWaveOut& w, const WAVEHDR& h, uint32_t frame, float* left, float* right) {
  const auto* p = reinterpret_cast<const uint8_t*>(h.lpData) + size_t(frame) * w.format.nBlockAlign;
  if (w.format.wBitsPerSample == 16) {
    *left = float(int16_t(uint16_t(p[0] | p[1] << 8)));
    *right = w.format.nChannels == 2 ? float(int16_t(uint16_t(p[2] | p[3] << 8))) : *left;
  } else {
    *left = float((int(p[0]) - 128) * 256);
    *right = w.format.nChannels == 2 ? float((int(p[1]) - 128) * 256) : *left;
  }
}

uint32_t BlockFrames(const HostWaveOut& w, const WAVEHDR& h) { return h.dwBufferLength / w.format.nBlockAlign; }

// Under the mixer's lock (see HostPulledVoice).
void Render(void* user, float* out, int frames) {
  auto* w = static_cast<HostWaveOut*>(user);
  std::vector<WAVEHDR*> done;
  {
    Guard guard(w->lock);
    for (int i = 0; i < frames && !w->queue.empty();) {
      WAVEHDR* h = w->queue.front();
      const uint32_t count = BlockFrames(*w, *h);
      const uint32_t frame = uint32_t(w->position >> 32);
      if (frame >= count) {
        w->position -= uint64_t(count) << 32;
        w->queue.pop_front();
        h->dwFlags = (h->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
        done.push_back(h);
        continue;
      }
      float l0, r0, l1 = 0, r1 = 0;
      ReadFrame(*w, *h, frame, &l0, &r0);
      if (frame + 1 < count)
        ReadFrame(*w, *h, frame + 1, &l1, &r1);
      else
        l1 = l0, r1 = r0;
      const float t = float(uint32_t(w->position)) * (1.0f / 4294967296.0f);
      out[2 * i] += l0 + (l1 - l0) * t;
      out[2 * i + 1] += r0 + (r1 - r0) * t;
      w->position += w->step;
      ++i;
    }
    // A block whose last frame went out with this pull is done now, not on
    // the next pull.
    while (!w->queue.empty() && uint32_t(w->position >> 32) >= BlockFrames(*w, *w->queue.front())) {
      WAVEHDR* h = w->queue.front();
      w->position -= uint64_t(BlockFrames(*w, *h)) << 32;
      w->queue.pop_front();
      h->dwFlags = (h->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
      done.push_back(h);
    }
    if (w->queue.empty()) w->position = 0;
  }
  if (w->callback)
    for (WAVEHDR* h : done) w->callback(w, WOM_DONE, w->instance, DWORD_PTR(h), 0);
}

IDirectSound8* OpenSoundObject() {
  DirectSoundCreate8Proc create = GetDirectSoundEntry(LoadDirectSoundLibrary("DSOUND.DLL"), "DirectSoundCreate8");
  IDirectSound8* sound = nullptr;
  if (!create || create(nullptr, &sound, nullptr) != DS_OK) return nullptr;
  return sound;
}

}  // namespace

bool WaveOutBegin(HostWaveOut* w, const WAVEFORMATEX& format, DWORD_PTR callback, DWORD_PTR instance, DWORD flags) {
  w->format = format;
  if ((flags & 0x00070000u) == CALLBACK_FUNCTION) w->callback = reinterpret_cast<LPWAVECALLBACK>(callback);
  w->instance = instance;
  w->step = (uint64_t(format.nSamplesPerSec) << 32) / kMixerRate;
  w->voice.render = Render;
  w->voice.user = w;
  w->voice.line = kHostLineWave;
  HostAddPulledVoice(&w->voice);
  if (w->callback) w->callback(w, WOM_OPEN, w->instance, 0, 0);
  return true;
}

MMRESULT WaveOutEnd(HostWaveOut* w) {
  {
    Guard guard(w->lock);
    if (!w->queue.empty()) return WAVERR_STILLPLAYING;
  }
  HostRemovePulledVoice(&w->voice);
  if (w->callback) w->callback(w, WOM_CLOSE, w->instance, 0, 0);
  if (w->sound) w->sound->Release();
  w->sound = nullptr;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT waveOut, WAVEHDR* header, UINT size) {
  if (!waveOut) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR) || (!header->lpData && header->dwBufferLength)) return MMSYSERR_INVALPARAM;
  Guard guard(waveOut->lock);
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT waveOut, WAVEHDR* header, UINT size) {
  if (!waveOut) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  Guard guard(waveOut->lock);
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT waveOut, WAVEHDR* header, UINT size) {
  if (!waveOut) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  // The sound object comes with the first block, so a handle opened only to
  // find its mixer starts no output.
  if (!waveOut->sound && !(waveOut->sound = OpenSoundObject())) return MMSYSERR_NODRIVER;
  bool empty;
  {
    Guard guard(waveOut->lock);
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    empty = header->dwBufferLength < waveOut->format.nBlockAlign;
    if (!empty) waveOut->queue.push_back(header);
  }
  // A block without one whole frame is done at once.
  if (empty) {
    header->dwFlags = (header->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
    if (waveOut->callback) waveOut->callback(waveOut, WOM_DONE, waveOut->instance, DWORD_PTR(header), 0);
  }
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT waveOut) {
  if (!waveOut) return MMSYSERR_INVALHANDLE;
  std::vector<WAVEHDR*> done;
  {
    // The mixer's lock first, as in a pull, so no pull sees a half-reset queue.
    std::lock_guard<std::mutex> mixer(HostSoundLock());
    Guard guard(waveOut->lock);
    for (WAVEHDR* h : waveOut->queue) {
      h->dwFlags = (h->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
      done.push_back(h);
    }
    waveOut->queue.clear();
    waveOut->position = 0;
  }
  if (waveOut->callback)
    for (WAVEHDR* h : done) waveOut->callback(waveOut, WOM_DONE, waveOut->instance, DWORD_PTR(h), 0);
  return MMSYSERR_NOERROR;
}
