// The race's sound effects: loaded into the sound bank's race group when a
// race starts, and the sound events a racing step recorded turned into the
// bank's calls.
//
// Rules: the samples sit in Race.samples in RaceSample order. The player's
// engine plays on the voice the race screen kept when it started it; each
// opponent engine slot (1 to 8) the rules hand out is mapped to the bank
// voice its looped start got. Nothing here runs with NoSoundFlag set. Main
// thread only.
#pragma once

#include <cstdint>

enum RaceSoundResult : int32_t {
  kRaceSoundsOk = 0,
  kRaceSoundsLoadFailed = -1,
};

// The ten samples, in their order, for CurrentTrack's vehicle kind; the
// first failure answers kRaceSoundsLoadFailed at once.
[[nodiscard]] int32_t LoadRaceSounds();
// Starts the player's engine looped at 0.3 of its rate and volume 30, and
// forgets every opponent voice of an earlier race.
void StartRaceEngineSound();
// Plays the events Rules holds (the caller clears them afterwards).
void PlayRaceSoundEvents();
// Stops every voice of both engine samples (a race won or lost).
void StopRaceEngineSounds();
