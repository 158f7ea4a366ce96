/*
 * Holds the state shared by the racing rules and queues their sounds in Rules until the race
 * screen has played them. Picture widths arrive through a function the screen installs.
 */
#include "game/race/race_rules.h"

RaceRules Rules = {};

namespace {

struct RulesModule {
  RaceRulesImports imports;
};

RulesModule rulesModule = {};

}  // namespace

void SetRaceRulesImports(const RaceRulesImports& imports) { rulesModule.imports = imports; }

void ResetRaceRules(uint32_t seed) {
  const int32_t noSound = Rules.noSound;
  Rules = RaceRules{};
  Rules.noSound = noSound;
  Rules.lastWholeSpeed = -1;  // the first step always sets the engine's pitch
  Rules.randState = seed;
}

void ClearSoundEvents() {
  Rules.soundEventCount = 0;
  Rules.soundEventsLost = 0;
}

void RecordSound(SoundEventKind kind, RaceSample sample, int32_t voice, float factor, int32_t volume) {
  // With sound off nothing is queued, so the lost count stays 0 as well.
  if (Rules.noSound) return;
  if (Rules.soundEventCount >= kMaxSoundEvents) {
    ++Rules.soundEventsLost;
    return;
  }
  Rules.soundEvents[Rules.soundEventCount++] = SoundEvent{kind, sample, voice, volume, factor};
}

// Bits 16 to 30 of the new state are the answer: from state 0 the first is 38.
int32_t RulesRand() {
  Rules.randState = Rules.randState * 214013u + 2531011u;
  return static_cast<int32_t>((Rules.randState >> 16) & 0x7FFF);
}

int32_t RulesImageWidth(ImageHandle image) {
  if (rulesModule.imports.imageWidth == nullptr) return 0;
  return rulesModule.imports.imageWidth(image);
}
