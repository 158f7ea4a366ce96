/*
 * Checks how computer-driven opponents move, wake, swerve, vanish and share engine voices, and how
 * the player's shots fly, burst bubbles and destroy opponents. The tests write opponent records
 * and race fields straight into the shared Race and Track() state, run an update, then read back
 * the same records, the element grid and the recorded sound events. Shots builds on the Opponents
 * fixture and adds a spaceship, a kill goal and a road projection. After moving Race.position, the
 * shot tests refresh that projection before they fire, test hits or check collisions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "game/race/collisions.h"
#include "game/race/opponents.h"
#include "game/race/tests/rules_fixture.h"

namespace {

class Opponents : public RaceRulesTest {
 protected:
  void SetUp() override {
    RaceRulesTest::SetUp();
    Race.shotImages[0] = 8;
  }
  // Overwrites the whole record, so nothing from an earlier use of slot i survives. The count
  // grows to i + 1 but never shrinks. The result refers to the track's own slot, so a test sees
  // later updates through it.
  Opponent& Place(int32_t i, int32_t speed, float lateral, float position) {
    Opponent& o = Track().opponents[i];
    o = Opponent{&opponentType_, speed, lateral, position, 0, 0, 0, -1, 0};
    if (Track().opponentCount < i + 1) Track().opponentCount = i + 1;
    return o;
  }
};

TEST_F(Opponents, AFreeOpponentAdvancesEightTenthsOfASubStep) {
  Race.position = 1000;
  Opponent& o = Place(0, 100, 0.0f, 1010.0f);
  UpdateOpponents();
  // One pass moves an opponent by speed x 0.008, here 100 x 0.008 = 0.8.
  EXPECT_FLOAT_EQ(o.position, 1010.8f);
  // Integer division gives the row: 1010 / 16 = 63. Lateral 0 falls in lane 4, and state 1 marks a
  // cell whose opponentIndex names the opponent there.
  EXPECT_EQ(Track().elementGrid[1010 / 16][4].state, 1);
  EXPECT_EQ(Track().elementGrid[1010 / 16][4].opponentIndex, 0);
}

TEST_F(Opponents, TheLoadsPassPlacesThemWithoutSound) {
  Race.position = 1000;
  Place(0, 100, 0.0f, 1010.0f);
  UpdateOpponentsSilently();
  EXPECT_EQ(Track().elementGrid[1010 / 16][4].state, 1);
  EXPECT_EQ(Rules.soundEventCount, 0);
  EXPECT_EQ(Track().opponents[0].voice, -1);
  EXPECT_EQ(Rules.noSound, 0) << "sound is back on for the race";
}

TEST_F(Opponents, AWaitingOpponentStartsWithin168RowsAhead) {
  Race.position = 1000;
  // A negative speed means waiting, and its size is the speed to start with. The bound is strict:
  // 168 rows x 16 = 2688 sub-steps ahead still waits, 2687 starts.
  Opponent& far = Place(0, -100, 0.0f, 1000.0f + 2688.0f);
  Opponent& near = Place(1, -100, 0.0f, 1000.0f + 2687.0f);
  UpdateOpponents();
  EXPECT_EQ(far.speed, -100);
  EXPECT_EQ(far.position, 1000.0f + 2688.0f) << "skipped entirely";
  EXPECT_EQ(near.speed, 100);
}

TEST_F(Opponents, SwerveTowardTheFreeSideAndExchangeBoosts) {
  Race.position = 1000;
  // The one ahead first, so that its cell is marked when the other looks.
  Opponent& ahead = Place(0, 100, 0.0f, 1040.0f);
  // Rows 1040 / 16 = 65 and 1008 / 16 = 63: the follower is two rows back and close enough to be
  // blocked.
  Opponent& behind = Place(1, 100, 0.2f, 1008.0f);
  UpdateOpponents();
  EXPECT_EQ(ahead.boostTimer, 300);
  EXPECT_EQ(ahead.boostSpeed, 130);
  // 500, less one for each further pass it spent blocked.
  EXPECT_LE(behind.boostTimer, 500);
  EXPECT_GE(behind.boostTimer, 497);
  EXPECT_EQ(behind.boostSpeed, 76);
  EXPECT_GT(behind.lateral, 0.2f) << "lanes 5 to 7 are free: to the right";
  // 1008.8 is where a free run at 100 would end, 1008 + 0.8.
  EXPECT_LT(behind.position, 1008.8f) << "it advances less behind an obstacle";

  // The boosts then drive them: 130 x 0.008 ahead.
  const float before = ahead.position;
  // The position was saved after the first pass, so only this one is measured: 1.04 at the boost
  // speed instead of 0.8 at the opponent's own 100. The timer drops by one per pass, from 300 to
  // 299.
  UpdateOpponents();
  EXPECT_NEAR(ahead.position - before, 130.0f * 0.008f, 0.001f);
  EXPECT_EQ(ahead.boostTimer, 299);
}

TEST_F(Opponents, LeftBehindOrAtTheEndOfTheGridsTheyGo) {
  Race.position = 2000;
  Opponent& behind = Place(0, 10, 0.0f, 1935.0f);
  // A free step of 0.8 would take it from 49598.5 to 49599.3, so it has to be removed in this very
  // pass. A null type marks the emptied slot.
  Opponent& end = Place(1, 100, 0.0f, 49598.5f);
  Race.position = 2000;
  UpdateOpponents();
  EXPECT_EQ(behind.type, nullptr);
  EXPECT_EQ(end.type, nullptr);
}

TEST_F(Opponents, AtMostEightEnginesSoundAndAFreedVoiceIsTaken) {
  Race.position = 1000;
  // Spaced 40 apart, more than a 16 sub-step row, so no two share a cell. Index 8 stands 320
  // ahead, inside the 336 that the volume formula in the next test runs over, and index 9 stands
  // 360 ahead, outside it.
  for (int32_t i = 0; i < 10; ++i) Place(i, 100, static_cast<float>(i % 7 - 3), 1000.0f + 40.0f * static_cast<float>(i));
  UpdateOpponents();
  EXPECT_EQ(Track().activeOpponentVoices, 8);
  EXPECT_EQ(CountEvents(kSoundPlayLooped, kSampleOpponentEngine), 8);
  // The set drops duplicates, so a size of 8 proves that no two opponents hold the same voice.
  // With the lowest at 1 and the highest at 8, the slots have no gap.
  std::set<int32_t> slots;
  for (int32_t i = 0; i < 10; ++i) {
    const int32_t v = Track().opponents[i].voice;
    if (v > 0) slots.insert(v);
  }
  EXPECT_EQ(slots.size(), 8u);
  EXPECT_EQ(*slots.begin(), 1);
  EXPECT_EQ(*slots.rbegin(), 8);
  EXPECT_EQ(Track().opponents[8].voice, -1) << "the ninth waits silently";

  // One goes out of hearing: its voice stops and the ninth takes its slot.
  ClearSoundEvents();
  // 400 ahead is beyond the 336 range. The single update that follows must both release this voice
  // and hand it to index 8, keeping the total at eight.
  Track().opponents[0].position = 1000.0f + 400.0f;
  const int32_t freed = Track().opponents[0].voice;
  UpdateOpponents();
  EXPECT_EQ(Track().opponents[0].voice, -1);
  EXPECT_EQ(CountEvents(kSoundStop, kSampleOpponentEngine), 1);
  EXPECT_EQ(Track().opponents[8].voice, freed);
  EXPECT_EQ(Track().activeOpponentVoices, 8);
}

TEST_F(Opponents, EngineVolumeFollowsDistance) {
  Race.position = 1000;
  Opponent& o = Place(0, 100, 0.0f, 1100.0f);
  // The first pass starts the voice. The events are then cleared so that the second pass shows
  // only its adjustments.
  UpdateOpponents();
  ASSERT_GT(o.voice, 0);
  ClearSoundEvents();
  UpdateOpponents();
  // The volume uses the position after the move, cut to a whole number. Two passes give 1101.6, so
  // d = 101 and the volume is 235 x 60 / 336 + 20 = 41 + 20 = 61 in integer arithmetic.
  const int32_t d = static_cast<int32_t>(o.position) - 1000;
  ASSERT_EQ(CountEvents(kSoundSetVolume, kSampleOpponentEngine), 1);
  EXPECT_EQ(Rules.soundEvents[1].volume, (336 - d) * 60 / 336 + 20);
}

class Shots : public Opponents {
 protected:
  void SetUp() override {
    Opponents::SetUp();
    UseVehicle(kVehicleNave, 136);
    Track().killGoal = 5;
    UpdateRoadProjectionAt(0);
  }
  // A distance of zero or more is a shot in flight; a negative one marks a free slot.
  int32_t LiveShots() const {
    int32_t n = 0;
    for (float d : Race.shotDistance) n += d >= 0.0f;
    return n;
  }
};

TEST_F(Shots, AShotLives186Steps) {
  FireShot(RaceInput{kRaceKeyFirePressed, 0});
  ASSERT_EQ(Race.shotDistance[0], 3.0f);
  EXPECT_EQ(CountEvents(kSoundPlayOnce, kSampleLaser), 1);
  int steps = 0;
  // The step that turns the distance negative is counted too. The cap of 1000 ends the loop if the
  // shot never expires.
  while (Race.shotDistance[0] >= 0.0f && steps < 1000) {
    UpdateShots(0);
    ++steps;
  }
  EXPECT_EQ(steps, 186);
}

TEST_F(Shots, TwentyFlyAtOnce) {
  // No UpdateShots runs in between, so no slot is freed and the last five presses must be ignored.
  for (int i = 0; i < 25; ++i) FireShot(RaceInput{kRaceKeyFirePressed, 0});
  EXPECT_EQ(LiveShots(), 20);
  for (int i = 20; i < kShotSlots; ++i) EXPECT_LT(Race.shotDistance[i], 0.0f) << i;
}

TEST_F(Shots, FiringNeedsAFlyingLevelWithSomethingToShoot) {
  // Firing takes both a flying kind and a target, which is either a kill goal or pickups. The last
  // two cases each lack one of the two.
  struct Case {
    const char* name;
    int32_t kind;
    int32_t killGoal;
    bool pickups;
    bool fires;
  } cases[] = {
      {"spaceship with a kill goal", kVehicleNave, 5, false, true},
      {"plane with pickups", kVehicleAvion, 0, true, true},
      {"spaceship with neither", kVehicleNave, 0, false, false},
      {"car with a kill goal", kVehicleAuto, 5, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseVehicle(c.kind, 136);
    // Clears the shot and the crash left by the case before; otherwise the plane could not fire or
    // would count two shots.
    ResetRaceState();
    Track().killGoal = c.killGoal;
    // Drops elements of the previous case, so that the pickups of the plane case do not let the
    // next spaceship fire.
    Track().elements = nullptr;
    if (c.pickups) AddElement(kElementRecoger, 60, 3);
    UpdateRoadProjectionAt(0);
    FireShot(RaceInput{kRaceKeyFirePressed, 0});
    EXPECT_EQ(LiveShots(), c.fires ? 1 : 0);
    Race.condition = kConditionCrashed;
    FireShot(RaceInput{kRaceKeyFirePressed, 0});
    EXPECT_EQ(LiveShots(), c.fires ? 1 : 0) << "no firing while crashed";
  }
}

TEST_F(Shots, ABubbleTakesAShotAndThenThePickupIsCollected) {
  Track().killGoal = 0;
  TrackElement* pickup = AddElement(kElementRecoger, 60, 1);
  const int32_t row = 3;
  PutElement(row, 4, pickup, 1);
  // 3 x 16 - 6 = 42, six sub-steps short of the pickup's row, which is near enough to collect it
  // once the bubble is gone.
  Race.position = row * 16 - 6;
  UpdateRoadProjectionAt(0);
  CheckPlayerCollisions(0);
  EXPECT_EQ(pickup->pickupsTaken, 0) << "driven through in its bubble";

  // Back to the start, so that the pickup lies ahead of the shot.
  Race.position = 1;
  UpdateRoadProjectionAt(0);
  FireShot(RaceInput{kRaceKeyFirePressed, 0});
  ClearSoundEvents();
  int steps = 0;
  while (Track().elementGrid[row][4].inBubble && steps < 200) {
    UpdateShots(0);
    ++steps;
  }
  EXPECT_EQ(Track().elementGrid[row][4].inBubble, 0);
  EXPECT_LT(Race.shotDistance[0], 0.0f) << "the shot is spent";
  EXPECT_EQ(CountEvents(kSoundPlayOnce, kSamplePickup), 1);

  Race.position = row * 16 - 6;
  UpdateRoadProjectionAt(0);
  CheckPlayerCollisions(0);
  EXPECT_EQ(pickup->pickupsTaken, 1);
  EXPECT_EQ(AllPickupsCollected(), 1);
}

TEST_F(Shots, AHitOpponentExplodesWithItsOwnLateral) {
  Race.position = 100;
  const int32_t line = 40;
  // Position 140 is row 140 / 16 = 8, and lateral 1.2 falls in lane 5, the cell prepared below.
  Opponent& o = Place(0, 100, 1.2f, static_cast<float>(100 + line));
  // Its cell still names something else: a stale explosion's lateral.
  ElementCell& cell = Track().elementGrid[(100 + line) / 16][5];
  cell.opponentIndex = 2999;
  UpdateRoadProjectionAt(0);
  Race.shotDistance[0] = static_cast<float>(line);
  // Converts the opponent's lateral to the shot's own scale: 1.2 x 0.5 / 0.185185 is about 3.24.
  // Distance and lateral are set by hand, so the hit does not depend on FireShot or UpdateShots;
  // UpdateOpponents finds it.
  Race.shotLateral[0] = 1.2f * 0.5f / 0.185185f;  // over the opponent on the screen
  UpdateOpponents();
  EXPECT_EQ(o.type, nullptr);
  EXPECT_EQ(cell.state, 1000);
  // Once a cell explodes, from state 1000, opponentIndex no longer names an opponent but holds the
  // lateral in thousandths: 1.2 becomes 1200, replacing the stale 2999.
  EXPECT_EQ(cell.opponentIndex, 1200);
  EXPECT_EQ(Race.kills, 1);
  EXPECT_LT(Race.shotDistance[0], 0.0f);
  EXPECT_EQ(o.position, static_cast<float>(100 + line)) << "flying opponents never move";
}

TEST_F(Shots, KillsCountOnlyWithAKillGoal) {
  Track().killGoal = 0;
  AddElement(kElementRecoger, 60, 1);  // so that firing is possible at all
  Race.position = 100;
  Place(0, 100, 0.0f, 140.0f);
  UpdateRoadProjectionAt(0);
  Race.shotDistance[0] = 40.0f;
  Race.shotLateral[0] = 0.0f;
  UpdateOpponents();
  // The opponent is still destroyed; only the counter stays at zero.
  EXPECT_EQ(Track().opponents[0].type, nullptr);
  EXPECT_EQ(Race.kills, 0);
}

// Many opponents crowded over explosions and shots: every index the rules
// follow stays inside the table (the sanitizer build reads past it otherwise).
TEST_F(Shots, ACrowdedExplosionNeverReadsOutOfRange) {
  Race.position = 200;
  Track().opponentCount = kMaxOpponents;
  for (int32_t i = 0; i < kMaxOpponents; ++i) {
    // Laterals run from -1.5 to 1.5 and positions from 200 to 239, so the whole table crowds into
    // rows 12 to 14.
    Place(i, 100, static_cast<float>(i % 31) * 0.1f - 1.5f, 200.0f + static_cast<float>(i % 40));
  }
  for (int32_t row = 10; row < 20; ++row) {
    for (ElementCell& cell : Track().elementGrid[row]) {
      cell.state = 1500;
      // In an exploding cell these are laterals of 2.999 on odd rows and -2.999 on even ones.
      // Taken for an opponent index, the negative ones would read before the table.
      cell.opponentIndex = (row % 2 ? 1 : -1) * 2999;
    }
  }
  UpdateRoadProjectionAt(0);
  for (int step = 0; step < 300; ++step) {
    if (step % 3 == 0) FireShot(RaceInput{kRaceKeyFirePressed, 0});
    UpdateShots(1);
    UpdateShots(0);
    UpdateOpponents();
  }
  EXPECT_GT(Race.kills, 0);
  for (int32_t row = 0; row < kTrackRows; ++row) {
    for (const ElementCell& cell : Track().elementGrid[row]) {
      // Only state 1 promises a valid opponent index; an explosion may hold a negative number
      // here.
      if (cell.state != 1) continue;
      ASSERT_GE(cell.opponentIndex, 0) << "row " << row;
      ASSERT_LT(cell.opponentIndex, kMaxOpponents) << "row " << row;
    }
  }
}

}  // namespace
