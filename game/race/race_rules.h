// What the race rules share beside TrackData and RaceState: the rules' own
// values (boost, the verge rumble, the engine's last pitch, the random
// generator), the input of one logic step, and the sound events the step
// records for the race screen to turn into sound-bank calls.
//
// Rules: the racing rules are a pure function of (CurrentTrack, Race, Rules,
// the step's input): they read no clock, draw nothing and call no sound
// function, so a recorded input sequence replays to the same state. The tick
// count the gates and the animation clocks need comes in with the input; the
// jolt's random numbers come from Rules' own generator, which the race screen
// seeds from the run-time generator when a race starts. Picture widths come
// through an imports record, since the sizes of sprites decide collisions.
#pragma once

#include <cstdint>

#include "game/race/race_data.h"

// The race's sound effects, in their load order (RaceState.samples).
enum RaceSample : int32_t {
  kSampleCrash = 0,
  kSampleEngine = 1,
  kSampleOpponentEngine = 2,
  kSamplePickup = 3,
  kSampleLaser = 4,
  kSampleSplash = 5,
  kSampleExplosion = 6,
  kSampleChoque = 7,  // loaded, played by no rule
  kSampleOil = 8,
  kSampleVerge = 9,
};

enum SoundEventKind : int32_t {
  kSoundPlayOnce = 1,    // factor
  kSoundPlayLooped = 2,  // voice (opponent engines: the slot 1-8), factor
  kSoundStop = 3,        // voice
  kSoundStopAll = 4,
  kSoundSetFrequency = 5,  // voice, factor
  kSoundSetVolume = 6,     // voice, volume
};

// voice: 0 for the player's own samples (the engine's kept voice, the
// rumble); for the opponents' engine the slot 1 to 8 the rules gave the
// opponent, which the race screen maps to the bank's voice.
struct SoundEvent {
  int32_t kind;  // SoundEventKind
  int32_t sample;  // RaceSample
  int32_t voice;
  int32_t volume;
  float factor;
};

constexpr int32_t kMaxSoundEvents = 512;

// Keys held in this step, and the fire key's fresh press.
enum RaceKey : uint32_t {
  kRaceKeyLeft = 1u << 0,
  kRaceKeyRight = 1u << 1,
  kRaceKeyUp = 1u << 2,
  kRaceKeyDown = 1u << 3,
  kRaceKeyFirePressed = 1u << 4,
};

struct RaceInput {
  uint32_t keys;       // RaceKey bits
  uint32_t tickCount;  // milliseconds: the gates' barrier, the animations
};

struct RaceRules {
  int32_t boost;           // the cheat's double distance
  int32_t noSound;         // record no sound events at all
  int32_t vergeSounding;   // the rumble plays
  int32_t lastWholeSpeed;  // the speed the engine pitch was last set for
  uint32_t randState;      // run-time-compatible generator
  uint32_t opponentVoiceSlots;  // bit n: slot n (1 to 8) sounds an opponent's engine
  int32_t soundEventCount;
  int32_t soundEventsLost;  // events past the list's end in this step
  SoundEvent soundEvents[kMaxSoundEvents];
};

// Picture sizes, handed in by the race screen (the image table's widths).
struct RaceRulesImports {
  int32_t (*imageWidth)(ImageHandle image);
};

extern RaceRules Rules;

void SetRaceRulesImports(const RaceRulesImports& imports);

// Puts the rules' values back for a new race; keeps noSound.
void ResetRaceRules(uint32_t seed);
// Empties the event list; the race screen calls it after playing a step's events.
void ClearSoundEvents();
void RecordSound(SoundEventKind kind, RaceSample sample, int32_t voice = 0, float factor = 1.0f, int32_t volume = 0);
// 0 to 32767, the run-time rule on Rules' own state.
[[nodiscard]] int32_t RulesRand();
// 0 when no width is known.
[[nodiscard]] int32_t RulesImageWidth(ImageHandle image);

inline int32_t RuleTrunc(float v) { return static_cast<int32_t>(v); }
inline float ClampFloat(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline bool FlyingLevel(const TrackData& track) {
  return track.vehicleKind == kVehicleAvion || track.vehicleKind == kVehicleNave;
}
