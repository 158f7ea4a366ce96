// What the sound mixer (directsound/) and the mixer lines (winmm/) share
// inside the platform layer.
#pragma once

#include "platform/directsound.h"

// The lines that govern a sound buffer's gain.
enum HostMixerLineKind { kHostLineMaster = 0, kHostLineWave, kHostLineCD, kHostLineSynth, kHostLineCount };

// The gain of a line's voices for each side: the line's own value times the
// master line's, 0..1. Any thread.
void HostLineGain(int line, float* left, float* right);

// Moves a buffer from the wave line (its default) to another line.
void HostSetSoundBufferLine(IDirectSoundBuffer* buffer, int line);
