// The wave-out device record, shared by the mixer lines (which hand out and
// check the handles) and the queue voice that plays its blocks.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/directsound.h"
#include "platform/winmm.h"
#include "sound_internal.h"

struct HostWaveOut {
  std::mutex lock;  // the queue; taken inside the mixer's lock
  WAVEFORMATEX format = {};
  LPWAVECALLBACK callback = nullptr;
  DWORD_PTR instance = 0;
  std::deque<WAVEHDR*> queue;
  uint64_t position = 0;  // frames into the front block, 32.32 fixed point
  uint64_t step = 0;      // the block rate over the mixer's, 32.32
  HostPulledVoice voice;
  IDirectSound8* sound = nullptr;
};

// Starts the voice of a handle just made.
bool WaveOutBegin(HostWaveOut* w, const WAVEFORMATEX& format, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
// MMSYSERR_NOERROR once the voice is gone; WAVERR_STILLPLAYING while blocks
// are queued. Called without the lines' lock (the mixer's lock is taken).
MMRESULT WaveOutEnd(HostWaveOut* w);
