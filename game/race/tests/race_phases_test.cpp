/*
 * Drives the race's phase machine and its cheat recogniser step by step, with no level, screen or
 * real clock. The phase tests build a RacePhases, step it until the phase changes and compare the
 * number of steps, the time left and the bonus still to come. The time left lives outside
 * RacePhases and is passed by pointer, so the tests hold it themselves. The cheat tests play a
 * timed list of presses through a static "key now down" that the recogniser reads by callback, and
 * collect the outcomes with their times.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "game/race/race_phases.h"

namespace {

// Runs the start phase until racing begins, counting its steps and the steps
// that moved bonus time in.
struct StartRun {
  int steps = 0;
  int projected = 0;
  int bonusSteps = 0;
  int32_t timeLeft = 0;
};

// The phases are taken by reference so the caller can read what the start left behind, but the
// time is a copy: the new value is in the result. The limit of 10000 steps ends a start phase that
// would never finish.
StartRun RunStart(RacePhases& p, int32_t timeLeft) {
  StartRun run;
  run.timeLeft = timeLeft;
  while (p.phase == kRacePhaseStart && run.steps < 10000) {
    const int32_t before = run.timeLeft;
    run.projected += StepStartPhase(&p, &run.timeLeft);
    // The comparison adds 1 for a step that changed the time, however many ticks it moved.
    run.bonusSteps += run.timeLeft != before;
    ++run.steps;
  }
  return run;
}

TEST(RacePhases, TheStartPhaseByChallengeAndLevel) {
  // Bonus seconds become ticks at 60 a second and go in at ten a step during the 300-step
  // count-in. 45 s is 2700 ticks, done in 270 steps; 60 s is 3600, of which 3000 fit and 600 are
  // left for racing. Without a challenge the whole bonus goes in on the first step.
  struct Case {
    const char* name;
    int bonusSeconds, challengeResult, firstLevel;
    int steps, bonusSteps;
    int32_t timeAfterStart;  // from 5 s of time limit
    int32_t bonusLeft;       // for the racing phase to count in
  } cases[] = {
      {"first level, challenge passed, 45 s", 45, 1, 1, 300, 270, 300 + 2700, 0},
      {"first level, challenge failed, 10 s", 10, 0, 1, 300, 60, 300 + 600, 0},
      {"first level, bonus longer than the count-in", 60, 1, 1, 300, 300, 300 + 3000, 600},
      {"no challenge: the bonus at once", 60, -1, 1, 1, 1, 300 + 3600, 0},
      {"no challenge on a later level", 60, -1, 0, 1, 1, 300 + 3600, 0},
      {"a later level: racing at once, bonus still to come", 30, 1, 0, 1, 0, 300, 1800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RacePhases p = StartRacePhases(c.bonusSeconds, c.challengeResult, c.firstLevel);
    ASSERT_EQ(p.phase, kRacePhaseStart);
    ASSERT_EQ(p.timer, 300);
    const StartRun run = RunStart(p, 300);
    EXPECT_EQ(p.phase, kRacePhaseRacing);
    EXPECT_EQ(run.steps, c.steps);
    EXPECT_EQ(run.bonusSteps, c.bonusSteps);
    EXPECT_EQ(run.timeLeft, c.timeAfterStart);
    EXPECT_EQ(p.bonusTicks, c.bonusLeft);
    // The road keeps moving through the count-in, the last step excepted.
    EXPECT_EQ(run.projected, c.steps == 300 ? 299 : 0);
  }
}

TEST(RacePhases, RacingCountsTheRestOfTheBonusTenTicksAStep) {
  // On a later level with a challenge the start lasts one step and moves no bonus, so all 30 x 60
  // = 1800 ticks are left for the loop below, and timeLeft is still 300.
  RacePhases p = StartRacePhases(30, 1, 0);
  int32_t timeLeft = 300;
  (void)RunStart(p, timeLeft);
  int steps = 0;
  while (p.bonusTicks > 0 && steps < 1000) {
    CountInBonus(&p, &timeLeft);
    ++steps;
  }
  EXPECT_EQ(steps, 180);
  EXPECT_EQ(timeLeft, 300 + 1800);
  CountInBonus(&p, &timeLeft);
  EXPECT_EQ(timeLeft, 300 + 1800) << "nothing once the bonus is in";

  // A bonus that is not a multiple of ten is counted in whole.
  RacePhases odd = StartRacePhases(0, 1, 0);
  // Whole seconds give multiples of 60, so an uneven remainder has to be set by hand. The calls
  // move 10, 10 and 5, and the last two find nothing to move.
  odd.bonusTicks = 25;
  int32_t t = 0;
  for (int i = 0; i < 5; ++i) CountInBonus(&odd, &t);
  EXPECT_EQ(t, 25);
  EXPECT_EQ(odd.bonusTicks, 0);
}

TEST(RacePhases, WonAndLostPicturesLastTheirTicksThenAnswer) {
  struct Case {
    const char* name;
    void (*enter)(RacePhases*);
    int ticks, result;
  } cases[] = {{"won", EnterWonPhase, 300, 1}, {"lost", EnterLostPhase, 420, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RacePhases p = StartRacePhases(0, -1, 1);
    // Setting the phase directly skips the start, which this test does not need.
    p.phase = kRacePhaseRacing;
    c.enter(&p);
    int steps = 0;
    // The limit lies above the longer ending of 420 steps, so a picture that never ended would
    // fail the count and not hang the test.
    while (p.phase != kRacePhaseLeave && steps < 1000) {
      StepEndingPhase(&p);
      ++steps;
    }
    EXPECT_EQ(steps, c.ticks);
    EXPECT_EQ(p.result, c.result);
  }
}

// The cheat recogniser fed from a timed list of key presses, one logic step
// every 16 ms.
class CheatKeys : public testing::Test {
 protected:
  struct Press {
    uint32_t at;
    KeyCode key;
  };

  // Passed to StepCheatKeys as the key reader. It has no object to work on, which is why
  // pressedNow is static too.
  static int Pressed(KeyCode key) { return pressedNow == key; }

  // The outcomes (and their times) over the presses, from tick `start`.
  std::vector<std::pair<uint32_t, CheatOutcome>> Run(const std::vector<Press>& presses, uint32_t start,
                                                     uint32_t end) {
    std::vector<std::pair<uint32_t, CheatOutcome>> outcomes;
    CheatRecognizer cheats;
    // The first window is counted from here, so the distance between start and the first press
    // matters to the result.
    cheats.lastKeyTime = start;
    size_t next = 0;
    for (uint32_t now = start; now < end; now += 16) {
      pressedNow = 0;
      // One press at most is delivered a step, and it is down for that step alone. A press at
      // start + 20 is seen at start + 32. The list must be in time order, since a late entry holds
      // back those behind it.
      if (next < presses.size() && presses[next].at <= now) pressedNow = presses[next++].key;
      const CheatOutcome o = StepCheatKeys(&cheats, now, Pressed);
      if (o != kCheatNothing) outcomes.emplace_back(now, o);
    }
    pressedNow = 0;
    return outcomes;
  }

  // The key lists end with a 0, which is not sent as a press.
  static std::vector<Press> Sequence(const KeyCode* keys, uint32_t from, uint32_t gap) {
    std::vector<Press> presses;
    for (int i = 0; keys[i] != 0; ++i) presses.push_back({from + gap * uint32_t(i), keys[i]});
    return presses;
  }

  static inline KeyCode pressedNow = 0;
};

TEST_F(CheatKeys, TheSequencesAreNineAndFiveKeysOfTheirOwn) {
  std::set<KeyCode> win, boost;
  int n = 0;
  for (; kCheatWinKeys[n] != 0; ++n) win.insert(kCheatWinKeys[n]);
  EXPECT_EQ(n, 9);
  for (n = 0; kCheatBoostKeys[n] != 0; ++n) boost.insert(kCheatBoostKeys[n]);
  EXPECT_EQ(n, 5);
  // The first key decides which sequence is under way, so the two must not begin alike.
  EXPECT_NE(kCheatWinKeys[0], kCheatBoostKeys[0]);
  for (const std::set<KeyCode>* keys : {&win, &boost}) {
    for (KeyCode k : *keys) {
      SCOPED_TRACE(std::string(1, char(k)));
      EXPECT_TRUE(k >= 'A' && k <= 'Z') << "no key the race reads for itself";
    }
  }
}

TEST_F(CheatKeys, SequencesTypedInTimeAndTooSlowly) {
  const uint32_t t0 = 100000;
  std::vector<Press> boostTwice = Sequence(kCheatBoostKeys, t0 + 20, 100);
  for (const Press& p : Sequence(kCheatBoostKeys, t0 + 1520, 100)) boostTwice.push_back(p);
  std::vector<Press> interrupted = Sequence(kCheatWinKeys, t0 + 20, 100);
  interrupted.insert(interrupted.begin() + 4, Press{t0 + 20 + 350, 'Q'});  // another key between: ignored
  // Moving the later keys keeps the list in time order: the fifth key goes from t0 + 420 to t0 +
  // 520, which is 150 ms after the Q.
  for (size_t i = 5; i < interrupted.size(); ++i) interrupted[i].at += 100;
  std::vector<Press> pause = Sequence(kCheatWinKeys, t0 + 20, 100);
  for (size_t i = 5; i < pause.size(); ++i) pause[i].at += 700;  // 800 ms after the fifth key

  struct Case {
    const char* name;
    std::vector<Press> presses;
    std::vector<CheatOutcome> outcomes;
  } cases[] = {
      {"the nine keys win", Sequence(kCheatWinKeys, t0 + 20, 100), {kCheatWinLevel}},
      {"keys 600 ms apart still count", Sequence(kCheatWinKeys, t0 + 20, 600), {kCheatWinLevel}},
      {"the five keys toggle the boost, twice back off", boostTwice, {kCheatToggleBoost, kCheatToggleBoost}},
      {"another key in between is ignored", interrupted, {kCheatWinLevel}},
      {"a pause of 700 ms starts over", pause, {}},
      {"the boost's keys after the win's first are not the boost", [] {
         // The boost's keys come 100 ms apart, well inside the window, so it is the win key before
         // them that keeps them from counting.
         std::vector<Press> p = Sequence(kCheatBoostKeys, t0 + 120, 100);
         p.insert(p.begin(), Press{t0 + 20, kCheatWinKeys[0]});
         return p;
       }(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcomes = Run(c.presses, t0, t0 + 8000);
    std::vector<CheatOutcome> kinds;
    for (const auto& o : outcomes) kinds.push_back(o.second);
    EXPECT_EQ(kinds, c.outcomes);
  }
}

TEST_F(CheatKeys, KeysSixHundredMsApartCountWhenTheFirstComesEarlyInTheWindow) {
  // The first key does not restart the 700 ms: the second must come within
  // 700 ms of the window's start, the rest within 700 ms of each other.
  const uint32_t t0 = 5000;
  // The second key is due 616 ms after the window opens, inside the 700.
  const auto early = Run(Sequence(kCheatWinKeys, t0 + 16, 600), t0, t0 + 9000);
  ASSERT_EQ(early.size(), 1u);
  EXPECT_EQ(early[0].second, kCheatWinLevel);
  // Here the second key comes 800 ms after the window opened. The first is forgotten by then, and
  // the eight keys left cannot make up the nine.
  const auto late = Run(Sequence(kCheatWinKeys, t0 + 200, 600), t0, t0 + 9000);
  EXPECT_TRUE(late.empty());
}

TEST_F(CheatKeys, AClockThatGoesBackStartsOver) {
  CheatRecognizer cheats;
  cheats.lastKeyTime = 1000;
  pressedNow = kCheatWinKeys[0];
  EXPECT_EQ(StepCheatKeys(&cheats, 1010, Pressed), kCheatNothing);
  EXPECT_EQ(cheats.active, 1);
  pressedNow = 0;
  // Time 500 lies before the stored 1000. The half-typed sequence is dropped and the window
  // restarts at 500, or it would be measured from a moment still to come.
  EXPECT_EQ(StepCheatKeys(&cheats, 500, Pressed), kCheatNothing);
  EXPECT_EQ(cheats.active, 0);
  EXPECT_EQ(cheats.lastKeyTime, 500u);
}

}  // namespace
