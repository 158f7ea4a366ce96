// CD audio: one cdaudio device through the media control interface, with
// the track table, play of a track, stop, pause and resume.
//
// Rules: results are 0 (or the answer asked for) or a negative SoundError,
// kept in the shared word (sound_error.h): kSoundCDNotOpen before
// OpenCDAudio, kSoundCDCommandFailed when the device refuses a command.
// Positions and lengths are minutes, seconds and frames (75 a second).
// Answer pointers may be null.
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/media/sound_error.h"

enum CDAudioState : int32_t {
  kCDAudioOther = 0,
  kCDAudioPlaying = 1,
  kCDAudioStopped = 2,
  kCDAudioPaused = 3,
  kCDAudioNoDisc = 4,  // the CD only
};

// drive: a letter, or 0 for the default CD drive.
[[nodiscard]] int32_t OpenCDAudio(char drive);
// Stops first when asked; nothing when not open.
void CloseCDAudio(int32_t stopFirst);
// The number of tracks, also written to *count.
int32_t GetCDTrackCount(int32_t* count);
// The track's start on the disc and its length.
int32_t GetCDTrackStart(int32_t track, int32_t* minute, int32_t* second, int32_t* frame);
int32_t GetCDTrackLength(int32_t track, int32_t* minute, int32_t* second, int32_t* frame);
// *audio: 1 for an audio track, else 0.
int32_t IsCDTrackAudio(int32_t track, int32_t* audio);
// Plays the whole track without waiting.
int32_t PlayCDTrack(int32_t track);
int32_t StopCDAudio();
// While playing, keeps the position for ResumeCDAudio; otherwise forgets it.
int32_t PauseCDAudio();
// Plays from the kept position to the end of its track; 0 and nothing done
// when no position is kept.
int32_t ResumeCDAudio();
// The CDAudioState, also written to *state.
int32_t GetCDAudioStatus(int32_t* state);
