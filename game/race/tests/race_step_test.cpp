/*
 * Checks the rules of one race step, then that a whole race depends on nothing but its level, its
 * seeds and its input. The short tests set the global Race, Rules and track by hand, call StepRace
 * and look at the outcome and the state left behind. The replay builds a level, drives it with a
 * pilot that records its input, builds the same level again and plays the recording back. The two
 * runs must then leave identical bytes, so every source of chance or time has to be set in
 * BuildLevel or held in the recording.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/race/collisions.h"
#include "game/race/opponents.h"
#include "game/race/race_step.h"
#include "game/race/tests/rules_fixture.h"
#include "game/race/track_generation.h"
#include "platform/crt.h"

namespace {

using RaceStep = RaceRulesTest;

// The clock loses one tick a step: 2 becomes 1 and the race goes on, 1 becomes 0 and it is lost.
TEST_F(RaceStep, TheClockLosesTheRaceAndAWinStopsIt) {
  Race.timeLeft = 2;
  EXPECT_EQ(StepRace(RaceInput{0, 0}), kRaceGoesOn);
  EXPECT_EQ(StepRace(RaceInput{0, 0}), kRaceLost);

  // A finish-line level: no pickups, no kill goal.
  Track().trackLength = 10;
  Race.timeLeft = 1;
  // 10 x 16 + 10 = 170 lies past the ten rows of the track. With one tick left the clock would
  // lose this step, so the result shows that the win is decided first.
  Race.position = 10 * 16 + 10;
  EXPECT_EQ(StepRace(RaceInput{0, 0}), kRaceWon);
  EXPECT_EQ(Race.timeLeft, 1) << "a won step runs no clock";
}

TEST_F(RaceStep, AKillGoalReachedWinsBeforeTheVehicleMoves) {
  UseVehicle(kVehicleNave, 136);
  Track().killGoal = 2;
  Race.kills = 2;
  Race.speed = 100.0f;
  EXPECT_EQ(StepRace(RaceInput{kRaceKeyUp, 0}), kRaceWon);
  // The position is still 1 in spite of speed 100 and the throttle, so the step ended before any
  // movement.
  EXPECT_EQ(Race.position, 1);
  EXPECT_EQ(Track().gatePhase, 0);
}

TEST_F(RaceStep, NoSoundRecordsNothing) {
  Rules.noSound = 1;
  Race.speed = 50.0f;
  Race.lateralX = -300.0f;
  (void)StepRace(RaceInput{kRaceKeyUp, 0});
  EXPECT_EQ(Rules.soundEventCount, 0);
  // ResetRaceRules keeps this switch, as the next test shows, so leaving it on could silence later
  // tests.
  Rules.noSound = 0;
}

TEST_F(RaceStep, ResetRaceRulesClearsTheRaceButKeepsTheSoundSwitch) {
  Rules.boost = 1;
  Rules.vergeSounding = 1;
  Rules.opponentVoiceSlots = 6;
  Rules.noSound = 1;
  ResetRaceRules(7);
  EXPECT_EQ(Rules.boost, 0);
  EXPECT_EQ(Rules.vergeSounding, 0);
  EXPECT_EQ(Rules.opponentVoiceSlots, 0u);
  EXPECT_EQ(Rules.lastWholeSpeed, -1);
  EXPECT_EQ(Rules.noSound, 1);
  Rules.noSound = 0;
}

// A generated level with every kind of element, two kinds of opponent and
// roadside objects, driven by a recorded input sequence.
class RaceReplay : public RaceRulesTest {
 protected:
  struct Kind {
    int32_t behaviour;
    int32_t quantity;
  };

  void BuildLevel(int32_t vehicle, int32_t killGoal, bool pickups) {
    // Clears the padding along with the fields, which matters because Run compares the track as
    // raw bytes. It also wipes the vehicle and amplitudes set earlier, so they are set again
    // below.
    std::memset(static_cast<void*>(&Track()), 0, sizeof(TrackData));
    UseVehicle(vehicle, 180);
    Track().curveAmplitude = 100;
    Track().slopeAmplitude = 100;
    Track().curvePercent = 60;
    Track().slopePercent = 40;
    Track().opponentCount = 80;
    Track().killGoal = killGoal;
    Track().trackLength = 3000;
    for (GatePostPair& pair : Track().gatePostImages) pair = GatePostPair{30, 30};

    const Kind kinds[] = {{kElementChoque, 60},
                          {kElementRecoger, pickups ? 40 : 0},
                          {kElementDisminuyeVelocidad, 40},
                          {kElementMovimientoBrusco, 40}};
    // Points at the place where the next element's address goes, first the list head, then the
    // last element's next. A kind with quantity 0 is passed over without leaving a gap.
    TrackElement** link = &Track().elements;
    for (int i = 0; i < 4; ++i) {
      elements_[i] = TrackElement{};
      frames_[i] = 60 + 10 * i;
      // The behaviour sits in the low byte and the quantity above it, so 60 pieces are stored as
      // 60 x 256 + behaviour.
      elements_[i].behaviourAndQuantity = kinds[i].quantity * 256 + kinds[i].behaviour;
      elements_[i].pickupsNeeded = kinds[i].behaviour == kElementRecoger ? kinds[i].quantity : 0;
      elements_[i].frameCount = 1;
      elements_[i].frames = &frames_[i];
      if (kinds[i].quantity == 0) continue;
      *link = &elements_[i];
      link = &elements_[i].next;
    }
    types_[0] = OpponentType{&types_[1], {0, 0, 40, 0, 0}, 100, 50};
    types_[1] = OpponentType{nullptr, {0, 0, 56, 0, 0}, 150, 50};
    Track().opponentTypes = &types_[0];
    set_ = ImageSet{nullptr, 1, nullptr};

    // The same seed before generation is what makes both builds of a case place the same curves,
    // elements and opponents.
    CrtSrand(2026);
    GenerateCurvesAndSlopes();
    PlaceTrackElements();
    PlaceOpponents();
    for (int32_t row = 0; row < kTrackLoopRows; row += 5) {
      for (int32_t column : {3, 8, 12, 17}) {
        Track().roadsideGrid[row][column].imageSet = &set_;
        // The remainder runs from 0 to 10, so the offsets run from -5 to 5 and objects stand on
        // both sides of their column.
        Track().roadsideGrid[row][column].offset = row % 11 - 5;
      }
    }
    // Has to come after the elements, opponents and roadside objects are placed, so that the
    // copied rows contain them.
    CopyTrackWrapRows();

    ResetRaceState();
    // Set after ResetRaceState, which would clear it. At one tick a step, 20000 outlasts the 10000
    // steps of a run.
    Race.timeLeft = 20000;
    Race.shotImages[0] = 8;
    ResetRaceRules(99);
    UpdateOpponentsSilently();
    UpdateRoadProjectionAt(0);
  }

  // Drives the level for that many steps. Without a recording it drives by
  // a small pilot (throttle, steering back toward the middle, random taps and
  // shots) and records its input; with one it plays the recording back.
  // Returns the whole race state's bytes, with a digest of every step's
  // outcome and sound events behind them.
  std::vector<unsigned char> Run(int steps, std::vector<RaceInput>* recording) {
    // An empty recording means record, so a playback must be given one that is already filled,
    // with at least as many entries as steps.
    const bool record = recording->empty();
    uint32_t lcg = 4242;
    // The pilot draws numbers while recording but not in playback. Its own generator keeps those
    // draws from moving the C runtime's random sequence, which would then differ between the two
    // runs.
    auto next = [&lcg]() {
      lcg = lcg * 1103515245u + 12345u;
      return (lcg >> 16) & 0x7FFF;
    };
    uint32_t tick = 1000;
    uint64_t digest = 1469598103934665603ull;
    auto mix = [&digest](const void* p, size_t n) {
      const auto* b = static_cast<const unsigned char*>(p);
      // The FNV-1a step, a byte mixed in and then a multiplication, makes the digest depend on the
      // order of outcomes and sounds as well as on their content. A difference halfway shows even
      // if both runs end in the same state.
      for (size_t i = 0; i < n; ++i) digest = (digest ^ b[i]) * 1099511628211ull;
    };
    for (int step = 0; step < steps; ++step) {
      RaceInput input{};
      if (record) {
        const uint32_t r = next();
        uint32_t keys = r % 10 == 9 ? kRaceKeyDown : kRaceKeyUp;
        if (Race.lateralX > 60.0f || (r >> 4) % 16 == 1) keys |= kRaceKeyLeft;
        if (Race.lateralX < -60.0f || (r >> 4) % 16 == 2) keys |= kRaceKeyRight;
        if ((r >> 8) % 20 == 0) keys |= kRaceKeyFirePressed;
        // step % 3 / 2 gives 0, 0, 1, so the steps last 16, 16 and 17 ms, or 49 ms for three.
        tick += 16 + static_cast<uint32_t>(step % 3 / 2);
        input = RaceInput{keys, tick};
        recording->push_back(input);
      } else {
        input = (*recording)[static_cast<size_t>(step)];
      }
      const RaceStepOutcome outcome = StepRace(input);
      mix(&outcome, sizeof outcome);
      mix(Rules.soundEvents, sizeof(SoundEvent) * static_cast<size_t>(Rules.soundEventCount));
      for (int32_t i = 0; i < Rules.soundEventCount; ++i) {
        if (Rules.soundEvents[i].kind == kSoundPlayOnce) ++played_[Rules.soundEvents[i].sample];
      }
    }
    std::vector<unsigned char> bytes(sizeof(TrackData) + sizeof(RaceState) + sizeof(RaceRules) + sizeof digest);
    unsigned char* out = bytes.data();
    std::memcpy(out, &Track(), sizeof(TrackData));
    std::memcpy(out += sizeof(TrackData), &Race, sizeof(RaceState));
    std::memcpy(out += sizeof(RaceState), &Rules, sizeof(RaceRules));
    std::memcpy(out + sizeof(RaceRules), &digest, sizeof digest);
    return bytes;
  }

  int32_t played_[kRaceSamples] = {};

 private:
  // The track's bytes hold pointers to these. As members they keep their addresses between the two
  // builds of a case, so the pointers compare equal.
  TrackElement elements_[4] = {};
  ImageHandle frames_[4] = {};
  OpponentType types_[2] = {};
  ImageSet set_ = {};
};

// Equal vectors give their length, which the test compares with first.size(); otherwise the result
// is the index of the first differing byte, which tells where in the state to look.
size_t FirstDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) return i;
  }
  return a.size() == b.size() ? a.size() : std::min(a.size(), b.size());
}

TEST_F(RaceReplay, TenThousandRecordedStepsReplayByteForByte) {
  struct Case {
    const char* name;
    int32_t vehicle;
    int32_t killGoal;
    bool pickups;
  } cases[] = {
      {"car with every element", kVehicleAuto, 0, true},
      {"boat", kVehicleBarco, 0, true},
      {"spaceship with gates and a kill goal", kVehicleNave, 500, false},
      {"plane with bubbled pickups", kVehicleAvion, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuildLevel(c.vehicle, c.killGoal, c.pickups);
    for (int32_t& n : played_) n = 0;
    std::vector<RaceInput> recording;
    const std::vector<unsigned char> first = Run(10000, &recording);
    // The position and the sound counts are read now because the second build resets the race and
    // the second run adds to played_.
    const int32_t position = Race.position;
    int32_t effects = 0;
    // The laser is left out because the pilot's own shots could play it without meeting anything.
    for (int32_t i = 0; i < kRaceSamples; ++i) effects += i == kSampleLaser ? 0 : played_[i];
    BuildLevel(c.vehicle, c.killGoal, c.pickups);
    const std::vector<unsigned char> second = Run(10000, &recording);
    EXPECT_EQ(FirstDifference(first, second), first.size()) << "the replay differs at this byte";
    EXPECT_GT(position, 1000) << "the race went somewhere";
    EXPECT_GT(effects, 0) << "and met something on the way";
  }
}

}  // namespace
