// The software mixer's state, shared by the sound interfaces
// (directsound.cpp) and the mixing loop with its outputs (mixer.cpp).
// Everything here is guarded by MixerState::lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/directsound.h"
#include "platform/hostctl.h"
#include "sound_internal.h"

namespace sound {

constexpr int kOutputRate = 44100;
constexpr int kOutputChunk = 1024;  // frames per pull of SDL and the fast output

struct Buffer;

struct Notify : IDirectSoundNotify {
  uint32_t refs = 1;
  Buffer* buffer = nullptr;
};

struct OpenLock {
  std::unique_ptr<uint8_t[]> copy;
  DWORD offset = 0;
  DWORD firstBytes = 0;
  DWORD secondBytes = 0;
};

struct Buffer : IDirectSoundBuffer {
  uint32_t refs = 1;
  std::shared_ptr<std::vector<uint8_t>> data;  // shared by duplicates
  WAVEFORMATEX format = {};
  DWORD flags = 0;
  int line = kHostLineWave;
  bool playing = false;
  bool looping = false;
  bool lost = false;
  uint64_t position = 0;  // frames, 32.32 fixed point
  DWORD frequency = 0;
  LONG volume = 0;
  LONG pan = 0;
  std::vector<DSBPOSITIONNOTIFY> notifications;
  Notify* notify = nullptr;
  std::vector<std::unique_ptr<OpenLock>> locks;

  uint32_t Frames() const { return uint32_t(data->size() / format.nBlockAlign); }
};

struct Object : IDirectSound8 {
  uint32_t refs = 1;
  HWND window = nullptr;
  DWORD level = 0;
};

struct MixerState {
  std::mutex lock;
  std::set<Buffer*> buffers;
  std::set<HostPulledVoice*> pulled;
  std::vector<float> pulledFrames;
  std::set<Object*> objects;
  int availability = 2;
  int outputChoice = -1;  // -1: the setting
  int32_t failResult[kHostDSCallCount] = {};
  int failCount[kHostDSCallCount] = {};
  // The open output.
  int output = -1;
  uint32_t sdlDevice = 0;
  std::thread fastThread;
  bool fastStop = false;
  std::condition_variable fastWake;
  uint64_t framesMixed = 0;
  std::vector<float> accumulator;
  bool paused = false;  // HostPauseAudioMixer: silence, cursors stay
  // The SDL output on the virtual clock: the clock's microseconds when it
  // opened, the frames mixed since then, and where they are mixed.
  bool clockDriven = false;
  uint64_t clockStartUs = 0;
  uint64_t clockFrames = 0;
  std::vector<int16_t> clockChunk;
};

MixerState& Mixer();

// True (and *result set) when a test made the next call of that kind fail.
bool TakeFailure(int call, HRESULT* result);

// Mixes frames into out (stereo pairs) and moves the cursors on; the caller
// holds the lock. Events to set are added to fired, to be set after the lock
// is given up.
void MixFrames(int16_t* out, int frames, std::vector<HANDLE>* fired);
// Sets the events and clears the list.
void SetFiredEvents(std::vector<HANDLE>* fired);

// Opens the chosen output for the first sound object; false when it cannot
// be opened. Called without the lock.
bool OpenOutput();
void CloseOutput();

}  // namespace sound
