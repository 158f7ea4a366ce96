// The mixer: the volumes of the master, wave-out, CD and synthesizer lines
// of the mixer that belongs to the wave-out device, in percent, with their
// start-up values put back when it closes.
//
// Rules: results are 0 or a negative SoundError, kept in the shared word
// (sound_error.h). The change messages go to the main window from the
// imports (media_imports.h), where MixerMessageHook swallows them. A percent
// read back after it was set is the percent that was set, so a fade and
// its restore leave a line where it was. Main thread only.
#pragma once

#include <cstdint>

#include "engine/media/sound_error.h"
#include "platform/win32.h"

enum MixerLine : int32_t {
  kMixerLineMaster = 0,
  kMixerLineWave = 1,
  kMixerLineCD = 2,
  kMixerLineSynth = 3,
  kMixerLineCount = 4,
};

int32_t OpenMixer();
// Puts the start-up values back and closes; nothing when not open.
void CloseMixer();

// Either pointer may be null.
int32_t GetMasterVolume(int32_t* left, int32_t* right);
int32_t GetWaveVolume(int32_t* left, int32_t* right);
int32_t GetCDVolume(int32_t* left, int32_t* right);
int32_t GetSynthVolume(int32_t* left, int32_t* right);
// Percent, clamped to 0..100; a one-channel line takes their mean.
int32_t SetMasterVolume(int32_t left, int32_t right);
int32_t SetWaveVolume(int32_t left, int32_t right);
int32_t SetCDVolume(int32_t left, int32_t right);
int32_t SetSynthVolume(int32_t left, int32_t right);

// Marks the mixer's change messages handled; 0.
LRESULT MixerMessageHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int* continueFlag);
