// The mixing loop and the three outputs.
//
// Each playing buffer is resampled from its frequency to the output rate by
// linear interpolation between neighbouring frames, scaled by its volume,
// its pan and its mixer line, and added into a float accumulator that is
// clamped to 16 bits at the end. Positions are 32.32 fixed-point frames.
//
// On the virtual clock the SDL output is fed silence and the mix follows the
// clock instead: each move of the clock mixes the frames that fall in it, so
// a video paced by its sound keeps to the same time as the pictures, and a
// run repeats sample for sample.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "directsound/mixer_state.h"
#include "host_internal.h"

namespace sound {

namespace {

float GainFromCentibels(LONG value) {
  if (value <= DSBVOLUME_MIN) return 0.0f;
  return float(std::pow(10.0, double(value) / 2000.0));
}

// One frame of the buffer as floats in the range of 16-bit samples.
template <int Bits, int Channels>
inline void ReadFrame(const uint8_t* data, uint32_t frame, float* left, float* right) {
  if constexpr (Bits == 16) {
    const uint8_t* p = data + size_t(frame) * size_t(2 * Channels);
    *left = float(int16_t(uint16_t(p[0] | p[1] << 8)));
    *right = Channels == 2 ? float(int16_t(uint16_t(p[2] | p[3] << 8))) : *left;
  } else {
    const uint8_t* p = data + size_t(frame) * size_t(Channels);
    *left = float((int(p[0]) - 128) * 256);
    *right = Channels == 2 ? float((int(p[1]) - 128) * 256) : *left;
  }
}

struct Span {
  const uint8_t* data;
  uint32_t count;
  bool looping;
  uint64_t step;
  float left, right;
};

// Adds frames of the buffer from *position into the accumulator; moves
// *position on and counts the whole frames passed. False when a buffer that
// does not loop reached its end.
template <int Bits, int Channels>
bool Resample(const Span& s, float* accumulator, int frames, uint64_t* position, uint64_t* moved) {
  const uint64_t end = uint64_t(s.count) << 32;
  const bool silent = s.left == 0.0f && s.right == 0.0f;
  uint64_t p = *position;
  for (int i = 0; i < frames; ++i) {
    if (!silent) {
      uint32_t frame = uint32_t(p >> 32);
      uint32_t next = frame + 1 < s.count ? frame + 1 : (s.looping ? 0 : frame);
      float l0, r0, l1, r1;
      ReadFrame<Bits, Channels>(s.data, frame, &l0, &r0);
      ReadFrame<Bits, Channels>(s.data, next, &l1, &r1);
      float t = float(uint32_t(p)) * (1.0f / 4294967296.0f);
      accumulator[2 * i] += (l0 + (l1 - l0) * t) * s.left;
      accumulator[2 * i + 1] += (r0 + (r1 - r0) * t) * s.right;
    }
    uint64_t before = p >> 32;
    p += s.step;
    *moved += (p >> 32) - before;
    if (p >= end) {
      if (!s.looping) {
        *position = p;
        return false;
      }
      p %= end;  // one step may pass a short loop more than once
    }
  }
  *position = p;
  return true;
}

// Whether the cursor, moving from frame `from` over `moved` frames of a
// buffer of `frames` frames, reaches `target` (a frame below `frames`).
bool Reaches(uint64_t from, uint64_t moved, uint64_t target, uint64_t frames) {
  if (moved >= frames) return true;
  uint64_t distance = target > from ? target - from : target + frames - from;
  return distance <= moved;
}

void MixBuffer(Buffer* b, float* accumulator, int frames, std::vector<HANDLE>* fired) {
  const uint32_t count = b->Frames();
  if (count == 0) return;
  float lineLeft = 1.0f, lineRight = 1.0f;
  HostLineGain(b->line, &lineLeft, &lineRight);
  float gain = GainFromCentibels(b->volume);
  float left = gain * lineLeft;
  float right = gain * lineRight;
  if (b->pan > 0) left *= GainFromCentibels(-b->pan);
  if (b->pan < 0) right *= GainFromCentibels(b->pan);

  const Span span{b->data->data(), count, b->looping, (uint64_t(b->frequency) << 32) / kOutputRate, left, right};
  const uint64_t startFrame = b->position >> 32;
  uint64_t position = b->position;
  uint64_t moved = 0;  // whole frames passed, wraps included
  bool going;
  const bool wide = b->format.wBitsPerSample == 16;
  if (b->format.nChannels == 2)
    going = wide ? Resample<16, 2>(span, accumulator, frames, &position, &moved)
                 : Resample<8, 2>(span, accumulator, frames, &position, &moved);
  else
    going = wide ? Resample<16, 1>(span, accumulator, frames, &position, &moved)
                 : Resample<8, 1>(span, accumulator, frames, &position, &moved);
  const bool ended = !going;
  for (const DSBPOSITIONNOTIFY& n : b->notifications) {
    if (n.dwOffset == DSBPN_OFFSETSTOP) {
      if (ended) fired->push_back(n.hEventNotify);
      continue;
    }
    uint64_t target = n.dwOffset / b->format.nBlockAlign;
    if (moved > 0 && Reaches(startFrame, moved, target, count)) fired->push_back(n.hEventNotify);
  }
  if (ended) {
    b->playing = false;
    b->position = 0;
  } else {
    b->position = position;
  }
}

int OutputFromSetting() {
  const char* value = std::getenv("HOST_AUDIO_OUTPUT");
  if (!value || !*value || std::strcmp(value, "sdl") == 0) return kHostAudioSdl;
  if (std::strcmp(value, "manual") == 0) return kHostAudioManual;
  if (std::strcmp(value, "fast") == 0) return kHostAudioFast;
  return kHostAudioSdl;
}

int FastSpeed() {
  const char* value = std::getenv("HOST_AUDIO_SPEED");
  int speed = value ? std::atoi(value) : 0;
  return speed >= 1 && speed <= 1000 ? speed : 8;
}

// SDL's audio thread: it touches the mixer's own state only, under its lock.
void SdlPull(void*, Uint8* stream, int length) {
  std::vector<HANDLE> fired;
  {
    std::lock_guard<std::mutex> guard(Mixer().lock);
    if (Mixer().clockDriven) {
      std::memset(stream, 0, size_t(length));
      return;
    }
    MixFrames(reinterpret_cast<int16_t*>(stream), length / 4, &fired);
  }
  SetFiredEvents(&fired);
}

void FastLoop(int speed) {
  MixerState& m = Mixer();
  std::vector<int16_t> chunk(2 * kOutputChunk);
  const auto period = std::chrono::microseconds(int64_t(kOutputChunk) * 1000000 / kOutputRate / speed);
  auto next = std::chrono::steady_clock::now();
  std::vector<HANDLE> fired;
  std::unique_lock<std::mutex> guard(m.lock);
  while (!m.fastStop) {
    MixFrames(chunk.data(), kOutputChunk, &fired);
    if (!fired.empty()) {
      guard.unlock();
      SetFiredEvents(&fired);
      guard.lock();
    }
    next += period;
    m.fastWake.wait_until(guard, next, [&] { return m.fastStop; });
  }
}

}  // namespace

void MixFrames(int16_t* out, int frames, std::vector<HANDLE>* fired) {
  MixerState& m = Mixer();
  if (frames <= 0) return;
  if (m.paused) {
    std::fill(out, out + size_t(frames) * 2, int16_t(0));
    return;
  }
  m.accumulator.assign(size_t(frames) * 2, 0.0f);
  for (Buffer* b : m.buffers)
    if (b->playing && !b->lost) MixBuffer(b, m.accumulator.data(), frames, fired);
  for (HostPulledVoice* v : m.pulled) {
    m.pulledFrames.assign(size_t(frames) * 2, 0.0f);
    v->render(v->user, m.pulledFrames.data(), frames);
    float left = 1.0f, right = 1.0f;
    HostLineGain(v->line, &left, &right);
    for (size_t i = 0; i < m.pulledFrames.size(); i += 2) {
      m.accumulator[i] += m.pulledFrames[i] * left;
      m.accumulator[i + 1] += m.pulledFrames[i + 1] * right;
    }
  }
  for (size_t i = 0; i < m.accumulator.size(); ++i) {
    float v = std::nearbyint(m.accumulator[i]);
    out[i] = int16_t(std::clamp(v, -32768.0f, 32767.0f));
  }
  m.framesMixed += uint64_t(frames);
}

void SetFiredEvents(std::vector<HANDLE>* fired) {
  for (HANDLE e : *fired) SetEvent(e);
  fired->clear();
}

bool OpenOutput() {
  MixerState& m = Mixer();
  int kind;
  {
    std::lock_guard<std::mutex> guard(m.lock);
    kind = m.outputChoice >= 0 ? m.outputChoice : OutputFromSetting();
    m.framesMixed = 0;
  }
  if (kind == kHostAudioSdl) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want = {};
    want.freq = kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kOutputChunk;
    want.callback = SdlPull;
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    {
      std::lock_guard<std::mutex> guard(m.lock);
      m.sdlDevice = device;
      m.output = kind;
      m.clockDriven = HostClockIsVirtual();
      m.clockStartUs = HostVirtualMicroseconds();
      m.clockFrames = 0;
    }
    SDL_PauseAudioDevice(device, 0);
    return true;
  }
  std::lock_guard<std::mutex> guard(m.lock);
  m.output = kind;
  if (kind == kHostAudioFast) {
    m.fastStop = false;
    m.fastThread = std::thread(FastLoop, FastSpeed());
  }
  return true;
}

void CloseOutput() {
  MixerState& m = Mixer();
  int kind;
  uint32_t device;
  {
    std::lock_guard<std::mutex> guard(m.lock);
    kind = m.output;
    device = m.sdlDevice;
    m.output = -1;
    m.sdlDevice = 0;
    m.fastStop = true;
    m.clockDriven = false;
  }
  // Without the lock: both wait for a pull in progress to finish.
  if (kind == kHostAudioSdl && device) {
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (kind == kHostAudioFast) {
    m.fastWake.notify_all();
    if (m.fastThread.joinable()) m.fastThread.join();
  }
}

}  // namespace sound

void HostMixToVirtualClock() {
  sound::MixerState& m = sound::Mixer();
  std::vector<HANDLE> fired;
  {
    std::lock_guard<std::mutex> guard(m.lock);
    if (!m.clockDriven) return;
    const uint64_t due = (HostVirtualMicroseconds() - m.clockStartUs) * sound::kOutputRate / 1000000;
    m.clockChunk.resize(2 * sound::kOutputChunk);
    while (m.clockFrames < due) {
      const int frames = int(std::min<uint64_t>(due - m.clockFrames, sound::kOutputChunk));
      sound::MixFrames(m.clockChunk.data(), frames, &fired);
      m.clockFrames += uint64_t(frames);
    }
  }
  sound::SetFiredEvents(&fired);
}

void HostAddPulledVoice(HostPulledVoice* voice) {
  std::lock_guard<std::mutex> guard(sound::Mixer().lock);
  sound::Mixer().pulled.insert(voice);
}

void HostRemovePulledVoice(HostPulledVoice* voice) {
  std::lock_guard<std::mutex> guard(sound::Mixer().lock);
  sound::Mixer().pulled.erase(voice);
}

std::mutex& HostSoundLock() { return sound::Mixer().lock; }

int HostRenderAudio(int16_t* out, int frames) {
  sound::MixerState& m = sound::Mixer();
  std::vector<HANDLE> fired;
  {
    std::lock_guard<std::mutex> guard(m.lock);
    if (m.output != kHostAudioManual || !out || frames <= 0) return 0;
    sound::MixFrames(out, frames, &fired);
  }
  sound::SetFiredEvents(&fired);
  return frames;
}

uint64_t HostAudioFramesMixed() {
  std::lock_guard<std::mutex> guard(sound::Mixer().lock);
  return sound::Mixer().framesMixed;
}

void HostPauseAudioMixer(bool paused) {
  std::lock_guard<std::mutex> guard(sound::Mixer().lock);
  sound::Mixer().paused = paused;
}
