// MIDI music: one sequencer device of the media control interface playing
// a MIDI file.
//
// Rules: results are 0 (or the answer asked for) or a negative SoundError,
// kept in the shared word (sound_error.h): kSoundMIDINotOpen before
// OpenMIDI, kSoundMIDICommandFailed when the device refuses a command.
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/media/cd_audio.h"  // CDAudioState
#include "engine/media/sound_error.h"

// file: the MIDI file's path (Windows form).
[[nodiscard]] int32_t OpenMIDI(const char* file);
// Nothing when not open.
void CloseMIDI();
// From the start, without waiting.
int32_t PlayMIDI();
int32_t StopMIDI();
// The CDAudioState 0..3, also written to *state.
int32_t GetMIDIStatus(int32_t* state);
