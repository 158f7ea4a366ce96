// The race's head-up display on the recording driver: where each picture and
// text goes for the speed, the time, the goals, the lives, the challenge's
// messages and the won or lost picture, and what blinks.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/graphics/image_table.h"
#include "game/game_fonts.h"
#include "game/race/race_hud.h"
#include "game/race/tests/race_fixture.h"
#include "tests/support/recording_driver.h"

namespace {

// The recorder tells calls apart by slot number, so Images() and Texts() filter on these two and
// leave the driver's other calls out.
constexpr int kDrawImageSlot = 25;
constexpr int kPrintTextSlot = 31;

// An image drawn: handle and top-left; a text printed: font, point, alignment.
using Drawn = std::tuple<int64_t, int64_t, int64_t>;
struct Printed {
  int64_t font, x, y, align;
  std::string text;
  // Comparing all five fields lets a test check a whole list of texts at once, their order
  // included.
  bool operator==(const Printed&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in Printed's namespace for
// a failed comparison to show readable text.
void PrintTo(const Printed& p, std::ostream* os) {
  *os << "font " << p.font << " at " << p.x << ", " << p.y << " align " << p.align << " \"" << p.text << "\"";
}

class RaceHud : public RaceTrackTest {
 protected:
  void SetUp() override {
    RaceTrackTest::SetUp();
    // The table has to exist before the record of picture 123 is asked for below.
    ASSERT_EQ(CreateImageTable(), 0);
    InstallRecordingDriver();
    RaceImages& images = RaceScreenImages;
    images = RaceImages{};
    // Each picture gets its own handle, so a recorded handle tells which one was drawn: digits 100
    // to 109, colon 110, bars 111 to 119. Digits() and the bar check compute handles from this
    // numbering and must change with it.
    for (int i = 0; i < 10; ++i) images.digits[i] = 100 + i;
    images.colon = 110;
    for (int i = 1; i <= 9; ++i) images.bars[i] = 110 + i;
    images.slash = 120;
    images.speedUnit = 121;
    images.livesIcon = 122;
    images.phasePicture = 123;
    GFXImage* phase = GetImageRecord(123);
    ASSERT_NE(phase, nullptr);
    // The size matters because the ending picture is centred by it: (640 - 200) / 2 = 220 and (480
    // - 100) / 2 = 190, the point the last test expects.
    phase->width = 200;
    phase->height = 100;
    phase->bits = 16;
    phase->flags = kImageFlagInUse;
    for (int f = 0; f < kGameFontCount; ++f) GameFonts[f] = 500 + f;
  }
  void TearDown() override {
    // The fonts and race pictures are globals that outlive the fixture, so they are put back here
    // lest a later test see handles from this one.
    for (FontHandle& f : GameFonts) f = -1;
    RaceScreenImages = RaceImages{};
    DestroyImageTable();
    RaceTrackTest::TearDown();
  }

  static std::vector<Drawn> Images() {
    std::vector<Drawn> out;
    for (const RecordedCall& c : GetRecordedCalls())
      if (c.slot == kDrawImageSlot) out.emplace_back(c.integers[0], c.integers[1], c.integers[2]);
    return out;
  }
  static std::vector<Printed> Texts() {
    std::vector<Printed> out;
    for (const RecordedCall& c : GetRecordedCalls())
      if (c.slot == kPrintTextSlot) out.push_back({c.integers[0], c.integers[1], c.integers[2], c.integers[3], c.printed});
    return out;
  }
  static bool Has(const std::vector<Drawn>& drawn, Drawn d) {
    for (const Drawn& x : drawn)
      if (x == d) return true;
    return false;
  }
  // The digit pictures of text drawn 22 pixels apart from x.
  static std::vector<Drawn> Digits(const std::string& text, int x, int y) {
    std::vector<Drawn> out;
    for (char c : text) {
      // "2:05" from x 276 gives 102 at 276, the colon 110 at 298, 100 at 320 and 105 at 342; the
      // colon is as wide as a digit.
      out.emplace_back(c == ':' ? 110 : 100 + (c - '0'), x, y);
      x += 22;
    }
    return out;
  }
  // Looks for the expected pictures among those drawn, in any order. An extra picture does not
  // fail it, so a test that forbids one must check that itself.
  static void ExpectDrawn(const std::vector<Drawn>& drawn, const std::vector<Drawn>& expected) {
    for (const Drawn& d : expected) {
      EXPECT_TRUE(Has(drawn, d)) << "image " << std::get<0>(d) << " at " << std::get<1>(d) << ", " << std::get<2>(d);
    }
  }

  TrackElement coins_{};
};

// The unit stands at x 576 and the number grows leftward from it: "199" starts at 576 - 3 x 22 =
// 510, "0" at 554. The boost doubles the number but leaves the bar at 6, since the bar follows the
// speed alone.
TEST_F(RaceHud, SpeedBarDigitsAndUnit) {
  struct Case {
    const char* name;
    float speed;
    int boost;
    int bar;  // 0 none
    const char* shown;
  } cases[] = {
      {"standing", 0.0f, 0, 0, "0"},
      {"a car's top speed", 136.0f, 0, 6, "199"},
      {"with the boost the number doubles", 136.0f, 1, 6, "398"},
      {"just under the first bar", 20.0f, 0, 0, "29"},
      {"the fastest speed stays on the last bar", 201.9f, 0, 9, "296"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a picture recorded in an earlier case could satisfy the checks of a later one.
    ClearRecordedCalls();
    RaceHudView view;
    view.speed = c.speed;
    view.boost = c.boost;
    DrawRaceHud(view);
    const std::vector<Drawn> drawn = Images();
    const std::string shown = c.shown;
    ExpectDrawn(drawn, Digits(shown, 576 - 22 * int(shown.size()), 440));
    ExpectDrawn(drawn, {{121, 576, 440}});
    // ExpectDrawn would miss a second bar, so the bars are counted: one at most, and none when the
    // case says 0.
    int bars = 0;
    for (const Drawn& d : drawn)
      if (std::get<0>(d) >= 111 && std::get<0>(d) <= 119) {
        ++bars;
        EXPECT_EQ(d, Drawn(110 + c.bar, 470, 380));
      }
    EXPECT_EQ(bars, c.bar > 0 ? 1 : 0);
  }
}

// Time is in ticks, 60 to the second, and the fraction is dropped: 7530 / 60 = 125.5 shows as
// 2:05, and 59 ticks show as 0:00.
TEST_F(RaceHud, TimeLivesAndGoals) {
  struct Case {
    const char* name;
    int32_t timeLeft;
    const char* time;
    int32_t needed, taken, killGoal, kills;
  } cases[] = {
      {"two minutes five, no goal", 7530, "2:05", 0, 0, 0, 0},
      {"no time limit", 0, "0:00", 0, 0, 0, 0},
      {"pickups", 59, "0:00", 5, 2, 0, 0},
      {"a kill goal", 3600, "1:00", 0, 0, 3, 1},
      {"pickups and a kill goal", 36000, "10:00", 12, 7, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearRecordedCalls();
    coins_ = TrackElement{};
    coins_.behaviourAndQuantity = kElementRecoger;
    coins_.pickupsNeeded = c.needed;
    coins_.pickupsTaken = c.taken;
    Track().elements = c.needed > 0 ? &coins_ : nullptr;
    Track().killGoal = c.killGoal;
    Race.kills = c.kills;
    RaceHudView view;
    view.timeLeft = c.timeLeft;
    view.lives = 2;
    DrawRaceHud(view);
    const std::vector<Drawn> drawn = Images();
    const std::vector<Printed> texts = Texts();
    const std::string time = c.time;
    ExpectDrawn(drawn, Digits(time, (640 - 22 * int(time.size())) / 2, 30));
    ExpectDrawn(drawn, {{122, 556, 5}});
    std::vector<Printed> expected;
    // The kill goal takes the bottom place at 425 when it stands alone, and moves up to 370 when
    // the pickups hold that place. Its count follows 15 rows lower, at 440 or 385.
    int base = 425;
    if (c.needed > 0) {
      expected.push_back({500 + kFontSmallGreen, 72, 425, 1, "Para escolher"});
      expected.push_back({500 + kFontLargeYellow, 50, 440, 2, std::to_string(c.taken)});
      ExpectDrawn(drawn, {{120, 50, 440}});
      ExpectDrawn(drawn, Digits(std::to_string(c.needed), 69, 440));
      base = 370;
    }
    if (c.killGoal > 0) {
      expected.push_back({500 + kFontSmallGreen, 72, base, 1, "Inimigos demolished"});
      expected.push_back({500 + kFontLargeYellow, 50, base + 15, 2, std::to_string(c.kills)});
      ExpectDrawn(drawn, {{120, 50, base + 15}});
      ExpectDrawn(drawn, Digits(std::to_string(c.killGoal), 69, base + 15));
    }
    expected.push_back({500 + kFontLargeRed, 605, 14, 0, "X 2"});
    // The whole list is compared, so the order counts too: pickups, then kills, then lives, with
    // nothing else printed.
    EXPECT_EQ(texts, expected);
  }
  // The element belongs to the fixture, so the track must not still point at it when TearDown
  // deletes the track.
  Track().elements = nullptr;
}

TEST_F(RaceHud, ChallengeMessagesBlinkOnTheTickCount) {
  const Printed bonus{500 + kFontLargeRed, 320, 55, 1, "TEMPO DO B\xD4NUS"};
  // The literal is split because a hex escape takes in all hex digits that follow, and the "a"
  // would be read as one of them.
  const Printed failed{500 + kFontSmallRed, 320, 185, 1, "Voc\xEA come\xE7" "a somente"};
  const Printed passed{500 + kFontSmallRed, 320, 185, 1, "Voc\xEA come\xE7" "a"};
  const Printed seconds{500 + kFontLargeRed, 320, 200, 1, "45"};
  const Printed rest{500 + kFontSmallRed, 320, 220, 1, "segundos do tempo."};
  // The blink has a period of 500 ms, on for the first 250: 1249 leaves 249 and shows the text,
  // 1250 leaves 250 and hides it. The first level's messages belong to phase 1, while a later
  // level shows the bonus line in phase 2 as long as bonus ticks remain.
  struct Case {
    const char* name;
    int challengeResult, firstLevel, phase;
    int32_t bonusTicks;
    uint32_t tick;
    bool popup;
    std::vector<Printed> texts;
  } cases[] = {
      {"no challenge: nothing", -1, 1, 1, 0, 100, false, {}},
      {"first level, failed, blink on", 0, 1, 1, 0, 1100, true, {failed, seconds, rest}},
      {"first level, passed, blink on", 1, 1, 1, 0, 1249, true, {passed, seconds, rest}},
      {"first level, blink off: the picture alone", 1, 1, 1, 0, 1250, true, {}},
      {"first level once racing: nothing", 1, 1, 2, 0, 100, false, {}},
      {"later level counting the bonus in", 1, 0, 2, 900, 100, false, {bonus}},
      {"later level, blink off", 1, 0, 2, 900, 400, false, {}},
      {"later level, bonus all in", 1, 0, 2, 0, 100, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearRecordedCalls();
    RaceHudView view;
    view.challengeResult = c.challengeResult;
    view.firstLevel = c.firstLevel;
    view.phase = c.phase;
    view.bonusTicks = c.bonusTicks;
    view.bonusSeconds = 45;
    view.tickCount = c.tick;
    DrawRaceHud(view);
    std::vector<Printed> texts = Texts();
    std::erase_if(texts, [](const Printed& t) { return t.x == 605 && t.y == 14; });  // the lives
    EXPECT_EQ(texts, c.texts);
    // The popup does not blink with its text. It uses the same picture 123 as the ending, so its
    // position is what identifies it here.
    EXPECT_EQ(Has(Images(), {123, 188, 100}), c.popup);
  }
}

// Phases 3 and 4 show the picture, 1 and 2 do not. The ticks sit on both edges of the blink: 249
// is the last one lit, 250 the first one dark.
TEST_F(RaceHud, TheWonOrLostPictureBlinksInTheMiddle) {
  for (int phase : {1, 2, 3, 4}) {
    for (uint32_t tick : {0u, 249u, 250u, 499u}) {
      SCOPED_TRACE("phase " + std::to_string(phase) + ", tick " + std::to_string(tick));
      ClearRecordedCalls();
      RaceHudView view;
      view.phase = phase;
      view.tickCount = tick;
      DrawRaceHud(view);
      EXPECT_EQ(Has(Images(), {123, 220, 190}), phase >= 3 && tick < 250);
    }
  }
}

}  // namespace
