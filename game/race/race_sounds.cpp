/*
 * Loads the race's samples and carries out the sound events the rules queued. LoadRaceSounds fills
 * Race.samples, StartRaceEngineSound then resets State and keeps the player's engine voice, and
 * PlayRaceSoundEvents goes through the queue after a racing step. State links the rules' opponent
 * slots to the bank's voices, so a later stop, pitch or volume event reaches the voice its start
 * was given.
 */
#include "game/race/race_sounds.h"

#include <initializer_list>

#include "engine/media/sound_bank.h"
#include "game/game_hooks.h"
#include "game/race/race_data.h"
#include "game/race/race_rules.h"

namespace {

constexpr float kEngineStartFactor = 0.3f;
constexpr int32_t kEngineStartVolume = 30;

struct RaceSoundState {
  int32_t engineVoice = 0;
  // One element more than there are slots, so slots from 1 index it directly and element 0 stays
  // unused.
  int32_t opponentVoices[kMaxOpponentVoices + 1] = {};  // by the rules' slot; 0 none
};

RaceSoundState State;

const char* EngineFile(int32_t kind) {
  switch (kind) {
    case kVehicleBarco:
      return "motor_lancha.wav";
    case kVehicleAvion:
      return "motor_avion.wav";
    case kVehicleNave:
      return "motor_nave.wav";
    default:
      return "motor_f1.wav";
  }
}

// The bank voice an event names: the kept engine voice, an opponent slot's
// voice, or 0 (every voice) for the rest.
int32_t BankVoice(const SoundEvent& e) {
  if (e.sample == kSampleEngine) return State.engineVoice;
  if (e.sample == kSampleOpponentEngine) {
    // -1 rather than 0, because a stop on voice 0 would silence the whole sample.
    if (e.voice < 1 || e.voice > kMaxOpponentVoices) return -1;
    return State.opponentVoices[e.voice];
  }
  return 0;
}

void PlayEvent(const SoundEvent& e) {
  if (e.sample < 0 || e.sample >= kRaceSamples) return;
  const SampleHandle sample = Race.samples[e.sample];
  if (sample <= 0) return;
  switch (e.kind) {
    case kSoundPlayOnce:
      (void)PlaySample(sample, 0, nullptr, 0, e.factor);
      break;
    case kSoundPlayLooped: {
      int32_t voice = 0;
      (void)PlaySample(sample, kSamplePlayLooping, &voice, 0, e.factor);
      // Only opponents' voices are kept here; the player's engine voice comes from
      // StartRaceEngineSound.
      if (e.sample == kSampleOpponentEngine && e.voice >= 1 && e.voice <= kMaxOpponentVoices)
        State.opponentVoices[e.voice] = voice;
      break;
    }
    case kSoundStop: {
      const int32_t voice = BankVoice(e);
      // An opponent slot with no voice is skipped: passing its 0 on would stop the other
      // opponents' engines too.
      if (voice < 0 || (e.sample == kSampleOpponentEngine && voice == 0)) break;
      (void)StopSample(sample, voice);
      // Forgotten at once, so a second stop for this slot does nothing.
      if (e.sample == kSampleOpponentEngine) State.opponentVoices[e.voice] = 0;
      break;
    }
    case kSoundStopAll:
      (void)StopSample(sample, 0);
      break;
    case kSoundSetFrequency: {
      const int32_t voice = BankVoice(e);
      // Pitch and volume need one definite voice, so 0 and -1 are both ignored.
      if (voice > 0) (void)SetSampleFrequency(sample, voice, e.factor);
      break;
    }
    case kSoundSetVolume: {
      const int32_t voice = BankVoice(e);
      if (voice > 0) (void)SetSampleVolume(sample, voice, e.volume);
      break;
    }
    default:
      break;
  }
}

}  // namespace

int32_t LoadRaceSounds() {
  const char* engine = EngineFile(CurrentTrack != nullptr ? CurrentTrack->vehicleKind : kVehicleAuto);
  // The rows follow RaceSample's order, as the index is the sample number. The engine file is
  // loaded twice, so the player's single voice is separate from the opponents'.
  const struct {
    const char* member;
    int32_t voices;
  } files[kRaceSamples] = {
      {"auto_crash.wav", 1},     {engine, 1},         {engine, kMaxOpponentVoices}, {"item_pickup.wav", 2},
      {"nave_laser.wav", 2},     {"charco_splash.wav", 2}, {"explosion.wav", 2},   {"choque.wav", 2},
      {"aceite.wav", 2},         {"banquina.wav", 1},
  };
  for (int32_t i = 0; i < kRaceSamples; ++i) {
    Race.samples[i] = LoadSampleFromArchive(SoundArchive, files[i].member, files[i].voices, kSampleLoadGroup);
    if (Race.samples[i] <= 0) return kRaceSoundsLoadFailed;
  }
  return kRaceSoundsOk;
}

void StartRaceEngineSound() {
  // Has to come before the start below, which stores the new engine voice in State.
  State = RaceSoundState{};
  const SampleHandle engine = Race.samples[kSampleEngine];
  if (engine <= 0) return;
  (void)PlaySample(engine, kSamplePlayLooping, &State.engineVoice, 0, kEngineStartFactor);
  if (State.engineVoice > 0) (void)SetSampleVolume(engine, State.engineVoice, kEngineStartVolume);
}

void PlayRaceSoundEvents() {
  // Played in recorded order, so a slot stopped and restarted within one step ends up sounding.
  for (int32_t i = 0; i < Rules.soundEventCount; ++i) PlayEvent(Rules.soundEvents[i]);
}

void StopRaceEngineSounds() {
  for (RaceSample s : {kSampleEngine, kSampleOpponentEngine})
    if (Race.samples[s] > 0) (void)StopSample(Race.samples[s], 0);
  // The slots' voices were just stopped, so a late event must not find their old numbers.
  for (int32_t& voice : State.opponentVoices) voice = 0;
}
