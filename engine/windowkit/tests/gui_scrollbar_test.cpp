// The scrollbar: geometry with and without a skin, press actions and their
// 50 ms repeat on the virtual clock, thumb drags past both ends, the range
// commands, keys delivered at once, skin elements of the three classes, and
// the arithmetic at the ends of the int range.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <vector>

#include "engine/graphics/driver_table.h"
#include "engine/windowkit/gui_draw.h"
#include "engine/windowkit/gui_scrollbar.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/tests/forwarding_recorder.h"
#include "engine/windowkit/tests/gui_fixture.h"
#include "tests/support/scoped_clock.h"

namespace {

// The tests create a bar at this position, press, drag or send it commands, and compare the
// positions it reports with its geometry. At turns points of the bar into screen positions for
// Step. Bars report changes through the event queue, so Scrolls and Clicks first deliver what is
// waiting and then read eventLog. NewBar empties queue and log, which lets a test start from
// silence. The helpers at the end record one DrawGUI and look skin tiles up in it by position.
constexpr int kBarX = 100, kBarY = 100;

class GUIScrollBarTest : public GUITest {
 protected:
  std::optional<ScopedVirtualClock> clock_;  // handed back after each test
  void SetUp() override {
    GUITest::SetUp();
    clock_.emplace(10000);
    SetDefaultEventHandler(LogEvent, nullptr);
  }
  // The sample skin's button pieces are 8 by 8.
  void LoadSampleSkin() { ASSERT_EQ(LoadSkin(WriteSkin(SampleLayout()).c_str(), 0), 0); }
  // The Drain at the end removes whatever creating the bar raised, so later counts hold just what
  // the test caused. A new bar has the range 0 to 100, the position 0 and the step 1.
  CGUIScrollBar* NewBar(int w, int h, uint32_t style) {
    auto* bar = static_cast<CGUIScrollBar*>(CreateWidget("SCROLLBAR", 0, "", kBarX, kBarY, w, h, style, nullptr));
    EXPECT_NE(bar, nullptr);
    Drain();
    return bar;
  }
  // Returns nothing because gtest's ASSERT needs a void function. The queue is delivered before
  // the log is cleared, or late events would turn up in the test's own results.
  static void Drain() {
    while (GetQueuedGUIEventCount() > 0) ASSERT_EQ(ProcessGUIInput(kGUIInputSkipDispatch), 0);
    eventLog.clear();
  }
  // Delivers what is queued, keeping the log.
  static void Flush() {
    while (GetQueuedGUIEventCount() > 0) ASSERT_EQ(ProcessGUIInput(kGUIInputSkipDispatch), 0);
  }
  // The 301 positions delivered for the bar so far, in order.
  static std::vector<intptr_t> Scrolls(const CGUIObject* bar) {
    // Posted events reach the log once they are delivered, so the queue has to be emptied before
    // reading.
    Flush();
    std::vector<intptr_t> out;
    for (const LoggedEvent& e : eventLog)
      if (e.object == bar && e.code == kEventScrolled) {
        EXPECT_EQ(e.b, 0);
        out.push_back(e.a);
      }
    return out;
  }
  // Counts clicks of this bar since the log was last cleared. Scroll events carry another code and
  // are left out.
  static int Clicks(const CGUIObject* bar) {
    Flush();
    int n = 0;
    for (const LoggedEvent& e : eventLog) n += e.object == bar && e.code == kEventClick;
    return n;
  }
  // A step at a point of the bar's client area (held: button 1 down).
  void At(int x, int y, bool held) { Step(held ? 1 : 0, kBarX + x, kBarY + y); }
};

TEST_F(GUIScrollBarTest, VerticalSixteenByHundredHasArrowsSixteenTrackSixtyEightThumbFourButtonBorders) {
  LoadSampleSkin();
  CGUIScrollBar* bar = NewBar(16, 100, kScrollBarVertical);
  ASSERT_EQ(bar->buttonBorderH, 8);
  ASSERT_EQ(SendWidgetMessage(bar, kScrollSetStep, 10, 0), 1);
  CGUIScrollBar::Geometry g = bar->GetGeometry();
  // An arrow is two button borders of 8, and the track is what two arrows leave of the length: 100
  // - 32 = 68.
  EXPECT_EQ(g.arrow, 16);
  EXPECT_EQ(g.track, 68);
  EXPECT_EQ(g.thumbLength, 32);  // 68 / 101 is 0, raised to 4 * 8
  EXPECT_EQ(g.thumbStart, 16);
  // The parts meet without a gap. Row 15 is the last of the arrow, 16 the first of the thumb,
  // which covers 16..47, and 84 = 16 + 68 the first of the other arrow. x = 16 is already outside
  // the bar.
  EXPECT_EQ(bar->HitPart(8, 15), kScrollPartDecrement);
  EXPECT_EQ(bar->HitPart(8, 16), kScrollPartThumb);
  EXPECT_EQ(bar->HitPart(8, 60), kScrollPartTrackAfter);
  EXPECT_EQ(bar->HitPart(8, 84), kScrollPartIncrement);
  EXPECT_EQ(bar->HitPart(16, 50), kScrollPartNone);
  ASSERT_EQ(SendWidgetMessage(bar, kScrollSetPos, 100, 0), 1);
  g = bar->GetGeometry();
  // At the maximum the thumb ends exactly where the track does, at 84, so its start is 84 - 32 =
  // 52.
  EXPECT_EQ(g.thumbStart, 16 + 68 - 32);
  EXPECT_EQ(bar->HitPart(8, 20), kScrollPartTrackBefore);
  // The minimum size keeps room for both arrow borders, and the border.
  int w = 0, h = 0;
  // Without a border the bar asks for 16 along its length and nothing across. The border then adds
  // 8 on each side in both directions.
  bar->GetMinSize(&w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 16);
  bar->m_style |= kScrollBarBorder;
  bar->GetMinSize(&w, &h);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 32);
}

TEST_F(GUIScrollBarTest, RangeOfOneValueFillsTheTrack) {
  LoadSampleSkin();
  CGUIScrollBar* bar = NewBar(100, 16, 0);
  // From 0 to 0 there is one value, so the thumb is 68 / 1 long. There is also no distance to
  // divide the position by, which the geometry has to survive.
  ASSERT_EQ(SendWidgetMessage(bar, kScrollSetRange, 0, 0), 1);
  const CGUIScrollBar::Geometry g = bar->GetGeometry();
  EXPECT_EQ(g.thumbStart, 16);
  EXPECT_EQ(g.thumbLength, 68);
}

TEST_F(GUIScrollBarTest, HeldArrowRepeatsEveryFiftyMillisecondsUntilTheMouseMovesOff) {
  LoadSampleSkin();
  CGUIScrollBar* bar = NewBar(16, 100, kScrollBarVertical);
  // The mouse is first moved there with the button up, so that the next step is a fresh press on
  // the arrow.
  At(8, 90, false);
  At(8, 90, true);  // t = 0: one step at the press
  HostAdvanceClock(49);
  At(8, 90, true);  // 49 ms: not yet
  HostAdvanceClock(1);
  At(8, 90, true);  // 50 ms
  HostAdvanceClock(50);
  At(8, 90, true);  // 100 ms
  EXPECT_EQ(Scrolls(bar), (std::vector<intptr_t>{1, 2, 3}));
  HostAdvanceClock(10);
  // The press stays tied to the arrow it began on. Moving onto another part stops the repeat but
  // does not start paging there, even after 200 ms more.
  At(8, 50, true);  // moved off onto the track, still held
  for (int i = 0; i < 4; ++i) {
    HostAdvanceClock(50);
    At(8, 50, true);
  }
  EXPECT_EQ(Scrolls(bar), (std::vector<intptr_t>{1, 2, 3}));
  EXPECT_EQ(Clicks(bar), 0);
  At(8, 50, false);
  // The button went down on one part and up on another, yet both are on the bar, so the release
  // counts as one click.
  EXPECT_EQ(Clicks(bar), 1);
  HostAdvanceClock(100);
  // Hovering over the arrow again after the release must not wake the old repeat.
  At(8, 90, false);
  EXPECT_EQ(Scrolls(bar), (std::vector<intptr_t>{1, 2, 3}));
}

TEST_F(GUIScrollBarTest, TrackPressPagesAndStopsAtTheEnd) {
  LoadSampleSkin();
  CGUIScrollBar* bar = NewBar(16, 100, kScrollBarVertical);
  // With 26 values 68 / 26 is below the minimum, so the thumb is 32 long and moves over 36 pixels.
  // At position 20 it ends near 76, short of the mouse at 80. The next page, cut from 30 to 25,
  // puts it at 52..83 under the mouse, and paging stops.
  ASSERT_EQ(SendWidgetMessage(bar, kScrollSetRange, 0, 25), 1);
  ASSERT_EQ(SendWidgetMessage(bar, kScrollSetStep, 10, 0), 1);
  At(8, 80, false);
  At(8, 80, true);
  for (int i = 0; i < 5; ++i) {
    HostAdvanceClock(50);
    At(8, 80, true);  // the thumb comes under the mouse at the end
  }
  EXPECT_EQ(Scrolls(bar), (std::vector<intptr_t>{10, 20, 25}));
}

TEST_F(GUIScrollBarTest, ThumbDragMapsTheTrackAndClampsPastEitherEnd) {
  LoadSampleSkin();
  CGUIScrollBar* bar = NewBar(16, 100, kScrollBarVertical);
  At(8, 20, false);
  At(8, 20, true);  // on the thumb: nothing at the press
  EXPECT_TRUE(Scrolls(bar).empty());
  struct Case {
    const char* name;
    int y;
    intptr_t pos;
  };
  const Case cases[] = {
      {"middle of the track", 16 + 34, 50}, {"below the bar", 200, 100},  {"above the bar", -30, 0},
      {"last track pixel", 16 + 67, 99},    {"first track pixel", 16, 0},
  };
  // One drag runs through all the cases with the button held. Each position differs from the one
  // before, so each gives exactly one event; two equal neighbours would break that.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    eventLog.clear();
    // The position follows the mouse's place on the track and not where the thumb was gripped: the
    // press was 4 pixels into the thumb, yet y = 16 still gives 0. Halfway, 34 of 68, gives 50,
    // and the last pixel gives 99, so 100 needs a point past the track.
    At(8, c.y, true);
    EXPECT_EQ(Scrolls(bar), (std::vector<intptr_t>{c.pos}));
    EXPECT_EQ(bar->pos, c.pos);
  }
  At(8, 16, false);
  EXPECT_EQ(Clicks(bar), 1);
}

TEST_F(GUIScrollBarTest, RangeGivenBackwardsIsStoredInOrderAndPostsTheClampedPosition) {
  CGUIScrollBar* bar = NewBar(100, 16, 0);
  ASSERT_EQ(SendWidgetMessage(bar, kScrollSetPos, 5, 0), 1);
  EXPECT_EQ(GetQueuedGUIEventCount(), 0);  // command 1 raises nothing
  // The ends are swapped to 10 and 50, and the position 5 is raised to 10. Unlike setting the
  // position directly, this change is reported.
  EXPECT_EQ(SendWidgetMessage(bar, kScrollSetRange, 50, 10), 1);
  EXPECT_EQ(GetQueuedGUIEventCount(), 1);  // posted, not delivered
  int lo = 0, hi = 0, pos = 0;
  EXPECT_EQ(SendWidgetMessage(bar, kScrollGetRange, reinterpret_cast<intptr_t>(&lo), reinterpret_cast<intptr_t>(&hi)),
            1);
  EXPECT_EQ(lo, 10);
  EXPECT_EQ(hi, 50);
  // The position comes back twice, as the answer and through the pointer.
  EXPECT_EQ(SendWidgetMessage(bar, kScrollGetPos, reinterpret_cast<intptr_t>(&pos), 0), 10);
  EXPECT_EQ(pos, 10);
  EXPECT_EQ(Scrolls(bar), (std::vector<intptr_t>{10}));
  eventLog.clear();
  // The position is already 10 and fits the new range, so there is no change to report.
  ASSERT_EQ(SendWidgetMessage(bar, kScrollSetRange, 10, 10), 1);  // equal ends; pos stays
  EXPECT_TRUE(Scrolls(bar).empty());
}

TEST_F(GUIScrollBarTest, CommandsAnswerTheirValuesAndOthersTheDefault) {
  CGUIScrollBar* bar = NewBar(100, 16, 0);
  EXPECT_EQ(SendWidgetMessage(bar, kScrollSetPos, 1000, 0), 1);
  // The 1000 was cut to the maximum of 100. The pointer may be null when the answer alone is
  // wanted.
  EXPECT_EQ(SendWidgetMessage(bar, kScrollGetPos, 0, 0), 100);
  EXPECT_EQ(SendWidgetMessage(bar, kScrollSetStep, -3, 0), 1);
  // A step below 1 is stored as 1, so paging cannot stand still or run backwards.
  EXPECT_EQ(SendWidgetMessage(bar, kScrollGetStep, 0, 0), 1);
  // One past the last picture command, 18, so it falls through to the default answer.
  EXPECT_EQ(SendWidgetMessage(bar, 19, 0, 0), -1);
  EXPECT_EQ(SendWidgetMessage(bar, kMessageDestroying, 0, 0), 0);
}

TEST_F(GUIScrollBarTest, KeysDeliverTheNewPositionAtOnceAndNothingAtTheEnds) {
  CGUIScrollBar* bar = NewBar(100, 16, 0);
  ASSERT_EQ(SendWidgetMessage(bar, kScrollSetStep, 10, 0), 1);
  struct Case {
    const char* name;
    int start, key;
    std::vector<intptr_t> delivered;
  };
  // Page keys move by the step of 10 and arrow keys by 1, whichever axis the arrow belongs to.
  // Near an end the move is shortened, so 5 less a page gives 0. A key that changes nothing
  // delivers nothing.
  const Case cases[] = {
      {"Home", 50, kKeyHome, {0}},
      {"End", 50, kKeyEnd, {100}},
      {"End at max", 100, kKeyEnd, {}},
      {"Home at min", 0, kKeyHome, {}},
      {"Page Up", 50, kKeyPageUp, {40}},
      {"Page Up near min", 5, kKeyPageUp, {0}},
      {"Page Down", 95, kKeyPageDown, {100}},
      {"Left", 50, kKeyLeft, {49}},
      {"Up at min", 0, kKeyUp, {}},
      {"Right", 50, kKeyRight, {51}},
      {"Down at max", 100, kKeyDown, {}},
      {"a letter", 50, 'a', {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Setting the position raises no event, so the log holds just what the key caused.
    ASSERT_EQ(SendWidgetMessage(bar, kScrollSetPos, c.start, 0), 1);
    eventLog.clear();
    bar->KeyPress(c.key);
    EXPECT_EQ(Scrolls(bar), c.delivered);
    EXPECT_EQ(GetQueuedGUIEventCount(), 0);
  }
}

TEST_F(GUIScrollBarTest, TypedKeyReachesTheFocusedBar) {
  CGUIScrollBar* bar = NewBar(100, 16, 0);
  ASSERT_EQ(SetWidgetFocus(bar), 0);
  Drain();
  // The mouse is at 0, 0, far from the bar, so the key can reach it by focus alone. The Drain
  // before it removes the events of the focus change.
  Step(0, 0, 0, kKeyEnd);
  EXPECT_EQ(Scrolls(bar), (std::vector<intptr_t>{100}));
}

TEST_F(GUIScrollBarTest, SkinElementsOfTheThreeClasses) {
  LoadSampleSkin();
  CGUIScrollBar* plain = NewBar(100, 16, 0);
  // With the factory type name the text argument carries the function that makes the widget.
  CGUIObject* borderless = CreateWidget(kFactoryTypeName, 0, MakeBorderlessScrollBar, 0, 0, 100, 16, 0, nullptr);
  CGUIObject* grid = CreateWidget(kFactoryTypeName, 0, MakeGridScrollBar, 0, 20, 100, 16, 0, nullptr);
  ASSERT_NE(borderless, nullptr);
  ASSERT_NE(grid, nullptr);
  EXPECT_STREQ(grid->GetTypeName(), "SCROLLBAR");
  struct Case {
    const char* name;
    int part;
    uint32_t flags;
    int state;
    int bar, borderless, grid;
  };
  // For button parts and the background state 1 adds 9, state 3 adds 18 and the disabled flag 27,
  // whatever the state; state 2 looks like the normal one. Part 5 has no element and the numbers
  // close up behind it, so part 4 is 171 and part 6 is 172. The grid's elements lie 84 above the
  // plain bar's.
  const Case cases[] = {
      {"button left-top", 1, 0, 0, 168, 168, 252},
      {"button right-bottom over", 9, 0, 1, 175 + 9, 175 + 9, 259 + 9},
      {"button top click", 2, 0, 3, 169 + 18, 169 + 18, 253 + 18},
      {"button left pressed off", 4, 0, 2, 171, 171, 255},
      {"button right disabled over", 6, kDrawDisabled, 1, 172 + 27, 172 + 27, 256 + 27},
      {"keypad 5", 5, 0, 0, -1, -1, -1},
      {"background", 100, 0, 0, 176, 176, 260},
      {"background click", 100, 0, 3, 194, 194, 278},
      {"background disabled", 100, kDrawDisabled, 3, 203, 203, 287},
      {"outer left-top", 1001, 0, 0, 151, -1, -1},
      {"outer right-bottom", 1009, 0, 0, 158, -1, -1},
      {"outer 1005", 1005, 0, 0, -1, -1, -1},
      {"track", 1100, 0, 0, 167, 167, 251},
      {"up", 2001, 0, 0, 159, 159, 243},
      {"down disabled", 2002, kDrawDisabled, 0, 164, 164, 248},
      {"left", 2011, 0, 0, 162, 162, 246},
      {"right disabled", 2012, kDrawDisabled, 0, 165, 165, 249},
      {"other", 3, 0, 0, 170, 170, 254},
      {"unknown", 7777, 0, 0, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plain->GetSkinElement(c.part, c.flags, c.state), c.bar);
    EXPECT_EQ(borderless->GetSkinElement(c.part, c.flags, c.state), c.borderless);
    EXPECT_EQ(grid->GetSkinElement(c.part, c.flags, c.state), c.grid);
  }
  // The variants have no outer border to measure.
  EXPECT_EQ(plain->borderW, 8);
  // No outer border is measured, but the button borders still are, so arrows and thumb keep their
  // size.
  EXPECT_EQ(static_cast<CGUIScrollBar*>(borderless)->borderW, 0);
  EXPECT_EQ(static_cast<CGUIScrollBar*>(grid)->buttonBorderW, 8);
}

TEST_F(GUIScrollBarTest, FullIntRangeStaysInsideTheTrack) {
  LoadSampleSkin();
  CGUIScrollBar* bar = NewBar(16, 100, kScrollBarVertical);
  // From INT_MIN to INT_MAX there are 2^32 values, more than an int can count, so lengths and
  // positions have to be worked out in a wider type.
  ASSERT_EQ(SendWidgetMessage(bar, kScrollSetRange, INT_MAX, INT_MIN), 1);
  ASSERT_EQ(SendWidgetMessage(bar, kScrollSetStep, INT_MAX, 0), 1);
  for (int pos : {INT_MIN, -1, 0, INT_MAX}) {
    SCOPED_TRACE(pos);
    ASSERT_EQ(SendWidgetMessage(bar, kScrollSetPos, pos, 0), 1);
    const CGUIScrollBar::Geometry g = bar->GetGeometry();
    // The track divided by that many values is 0, so the minimum of 32 applies at each position.
    EXPECT_EQ(g.thumbLength, 32);
    EXPECT_GE(g.thumbStart, 16);
    EXPECT_LE(g.thumbStart + g.thumbLength, 16 + 68);
  }
  ASSERT_EQ(SendWidgetMessage(bar, kScrollSetPos, INT_MIN, 0), 1);
  EXPECT_EQ(bar->GetGeometry().thumbStart, 16);
  ASSERT_EQ(SendWidgetMessage(bar, kScrollSetPos, INT_MAX, 0), 1);
  EXPECT_EQ(bar->GetGeometry().thumbStart, 16 + 68 - 32);
  // Keys, pages and presses at both ends.
  eventLog.clear();
  // The position is INT_MAX here. Adding a step before comparing with the maximum would overflow,
  // and nothing may be delivered.
  bar->KeyPress(kKeyPageDown);
  bar->KeyPress(kKeyDown);
  EXPECT_TRUE(Scrolls(bar).empty());
  bar->KeyPress(kKeyPageUp);
  bar->KeyPress(kKeyPageUp);
  bar->KeyPress(kKeyPageUp);
  bar->KeyPress(kKeyUp);
  // A page is INT_MAX long, so from INT_MAX it leads to 0 and then to -INT_MAX. The third has just
  // 1 left to go and stops at INT_MIN, and the Up key finds nothing more.
  EXPECT_EQ(Scrolls(bar), (std::vector<intptr_t>{0, -INT_MAX, INT_MIN}));
  // A drag over the whole range.
  At(8, 20, false);
  // The position is INT_MIN again, so the thumb lies at 16..47 and the press at 20 takes hold of
  // it.
  At(8, 20, true);
  eventLog.clear();
  At(8, 16 + 34, true);
  At(8, 16 + 67, true);
  At(8, 500, true);
  At(8, 500, false);
  const std::vector<intptr_t> dragged = Scrolls(bar);
  ASSERT_GE(dragged.size(), 3u);
  EXPECT_EQ(dragged[0], 0);
  // Pixel 67 of 68 over the full range lies at about 66/68 of INT_MAX, since the middle of the
  // track is 0. The bound divides first so that it does not overflow itself.
  EXPECT_GT(dragged[1], INT_MAX / 68 * 66);
  EXPECT_EQ(dragged[2], INT_MAX);
  // A position from a wider argument is clamped, not cut.
  ASSERT_EQ(SendWidgetMessage(bar, kScrollSetPos, intptr_t{1} << 40, 0), 1);
  EXPECT_EQ(bar->pos, INT_MAX);
}

TEST_F(GUIScrollBarTest, BarOnlyTwoArrowsLongHasNoThumbAndNoDrag) {
  struct Case {
    const char* name;
    bool skin;
    int height;
  };
  // The arrows take 32, so the tracks are 0, 1, 0 and 8 pixels long. With the skin a thumb needs
  // 32, which 8 cannot hold. The cases without a skin come first because a skin, once loaded,
  // stays for the rest of the test.
  const Case cases[] = {{"no skin, no track", false, 32},
                        {"no skin, one pixel", false, 33},
                        {"skin, no track", true, 32},
                        {"skin, track below the minimum", true, 40}};
  bool loaded = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.skin && !loaded) {
      LoadSampleSkin();
      loaded = true;
    }
    CGUIScrollBar* bar = NewBar(16, c.height, kScrollBarVertical);
    const CGUIScrollBar::Geometry g = bar->GetGeometry();
    // A start of -1 with length 0 means that there is no thumb, so this start must not be used as
    // a coordinate.
    EXPECT_EQ(g.thumbStart, -1);
    EXPECT_EQ(g.thumbLength, 0);
    // Every point between the arrows is nothing: no press there drags.
    for (int y = 16; y < c.height - 16; ++y) EXPECT_EQ(bar->HitPart(8, y), kScrollPartNone);
    At(8, c.height / 2, false);
    // At height 32 the middle, 16, is already the first row of the increment arrow, which may step
    // once. At 33 and 40 the middle lies on the bare track and does nothing.
    At(8, c.height / 2, true);
    At(8, -50, true);
    At(8, 500, true);
    At(8, 500, false);
    EXPECT_TRUE(Scrolls(bar).size() <= 1u);  // an arrow press at most
    // The next bar is created at the same place, so this one has to go first and its last events
    // with it.
    EXPECT_EQ(DestroyWidget(bar), 0);
    Drain();
  }
}

TEST_F(GUIScrollBarTest, PicturesAreStoredInTwelveSlotsWithClampedRectangles) {
  CGUIScrollBar* bar = NewBar(100, 16, 0);
  ImageHandle image = GraphicsDriverTable.CreateImage(0, 0, 20, 10, 0, 0, 0);
  ASSERT_GT(image, 0);
  int rect[4] = {-5, 2, 50, 1};
  // Commands 7 to 18 fill slots 0 to 11. The image is 20 by 10: the left edge -5 becomes 0, the
  // right edge 50 becomes 20, and the bottom 1, which lies above the top, is raised to 2 and
  // leaves an empty height.
  EXPECT_EQ(SendWidgetMessage(bar, 18, image, reinterpret_cast<intptr_t>(rect)), 1);
  EXPECT_EQ(bar->picture[11].image, image);
  EXPECT_EQ(bar->picture[11].rect[0], 0);
  EXPECT_EQ(bar->picture[11].rect[1], 2);
  EXPECT_EQ(bar->picture[11].rect[2], 20);
  EXPECT_EQ(bar->picture[11].rect[3], 2);
  // Without a rectangle the slot takes the whole image.
  EXPECT_EQ(SendWidgetMessage(bar, 7, image, 0), 1);
  EXPECT_EQ(bar->picture[0].rect[2], 20);
  EXPECT_EQ(bar->picture[0].rect[3], 10);
  // An image of -1 is stored as it is and leaves the slot without a picture.
  EXPECT_EQ(SendWidgetMessage(bar, 7, -1, 0), 1);
  EXPECT_EQ(bar->picture[0].image, -1);
  (void)GraphicsDriverTable.FreeImage(&image);
}

}  // namespace

namespace {

constexpr int kDrawImageSlot = 25;

// The DrawImage calls of one DrawGUI as {image, x, y, source left, source top}.
std::vector<std::vector<int>> DrawnImages() {
  // The recorder is in place just for this one DrawGUI. Earlier calls are dropped first, so a
  // second picture in the same test does not contain the first.
  InstallForwardingRecorder();
  ForwardedCalls().clear();
  EXPECT_EQ(DrawGUI(), 0);
  std::vector<std::vector<int>> out;
  for (const ForwardedCall& c : CallsOf(kDrawImageSlot))
    out.push_back({int(c.numbers[0]), int(c.numbers[1]), int(c.numbers[2]), int(c.numbers[4]), int(c.numbers[5])});
  RemoveForwardingRecorder();
  return out;
}

// Whether element was drawn with its tile corner at (x, y), offset into the
// tile by (dx, dy).
bool DrewAt(const std::vector<std::vector<int>>& drawn, int element, int x, int y, int dx = 0, int dy = 0) {
  // Compares the image as well as the source corner, since elements from different images could
  // share the same coordinates.
  const int* r = GetSkinImageRect(0, element);
  for (const std::vector<int>& d : drawn)
    if (d[0] == GetSkinImage(0, element) && d[1] == x && d[2] == y && d[3] == r[0] + dx && d[4] == r[1] + dy)
      return true;
  return false;
}

TEST_F(GUIScrollBarTest, TrackIsTiledInOnePatternAroundTheThumb) {
  LoadSampleSkin();
  CGUIScrollBar* bar = NewBar(100, 16, 0);
  ASSERT_EQ(SendWidgetMessage(bar, kScrollSetPos, 50, 0), 1);
  // s 16, L 68, t 32: the thumb starts at 16 + 36 / 2.
  ASSERT_EQ(bar->GetGeometry().thumbStart, 34);
  const std::vector<std::vector<int>> drawn = DrawnImages();
  constexpr int kTrack = 167, kButtonLeftTop = 168;
  EXPECT_TRUE(DrewAt(drawn, kTrack, kBarX + 16, kBarY));
  // The thumb covers 34..65 and the track goes on at 66. Counted from the track's start at 16 that
  // is 50 pixels, and 50 % 8 = 2, so the first tile is drawn from its third column. Starting the
  // pattern anew there would make it jump as the thumb moves.
  EXPECT_TRUE(DrewAt(drawn, kTrack, kBarX + 66, kBarY, 50 % 8, 0));  // the pattern carries on past the thumb
  EXPECT_TRUE(DrewAt(drawn, kButtonLeftTop, kBarX + 34, kBarY));     // the thumb's box
  EXPECT_TRUE(DrewAt(drawn, kButtonLeftTop, kBarX, kBarY));          // the decrement arrow's box
  EXPECT_TRUE(DrewAt(drawn, kButtonLeftTop, kBarX + 84, kBarY));     // the increment arrow's box
}

TEST_F(GUIScrollBarTest, FlatArrowGlyphIsCentredAndMovesWhilePressed) {
  LoadSampleSkin();
  ASSERT_NE(NewBar(100, 16, kScrollBarFlatButtons), nullptr);
  constexpr int kLeftArrow = 162, kBackground = 176, kBackgroundClick = 194;
  std::vector<std::vector<int>> drawn = DrawnImages();
  // An arrow is 16 by 16 and its glyph 8 by 8, which leaves (16 - 8) / 2 = 4 on each side.
  EXPECT_TRUE(DrewAt(drawn, kLeftArrow, kBarX + 4, kBarY + 4));
  // A flat button has no border pieces, so its background starts right at the corner of the arrow.
  EXPECT_TRUE(DrewAt(drawn, kBackground, kBarX, kBarY));
  At(4, 4, false);
  At(4, 4, true);
  drawn = DrawnImages();
  // While pressed the glyph moves right and down by the button border of 8.
  EXPECT_TRUE(DrewAt(drawn, kLeftArrow, kBarX + 4 + 8, kBarY + 4 + 8));
  // The click look's background pattern is moved back by the button border.
  EXPECT_TRUE(DrewAt(drawn, kBackgroundClick, kBarX, kBarY, 0, 0));
  At(4, 4, false);
}

}  // namespace
