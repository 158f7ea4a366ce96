// What the sound mixer (directsound/) and the mixer lines (winmm/) share
// inside the platform layer.
#pragma once

#include <mutex>

#include "platform/directsound.h"

// The lines that govern a sound buffer's gain.
enum HostMixerLineKind { kHostLineMaster = 0, kHostLineWave, kHostLineCD, kHostLineSynth, kHostLineCount };

// The gain of a line's voices for each side: the line's own value times the
// master line's, 0..1. Any thread.
void HostLineGain(int line, float* left, float* right);

// Moves a buffer from the wave line (its default) to another line.
void HostSetSoundBufferLine(IDirectSoundBuffer* buffer, int line);

// A voice the mixer pulls instead of reading a buffer (the MCI devices):
// render adds nothing itself but writes `frames` stereo frames at 44100 Hz,
// as floats in the range of 16-bit samples, into out (zeroed); the mixer
// scales them by the voice's line. render runs on the output's thread under
// the mixer's lock (HostSoundLock), so it must call no sound interface.
struct HostPulledVoice {
  void (*render)(void* user, float* out, int frames) = nullptr;
  void* user = nullptr;
  int line = kHostLineWave;
};
// Both take the mixer's lock; once Remove returns, render is not running.
void HostAddPulledVoice(HostPulledVoice* voice);
void HostRemovePulledVoice(HostPulledVoice* voice);
// The mixer's lock, for the state that a pulled voice's render reads.
std::mutex& HostSoundLock();
