// DrawGUI on both drivers: the order of windows and widgets, what each
// widget's drawing slots receive, the render state and clip kept for the
// caller, the 3D driver's depths, the caret's half second and the hotkey
// glyph hook. The calls are seen through a recording wrapper over the real
// driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/driver_table.h"
#include "engine/windowkit/gui_draw.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/skin_keys.h"
#include "engine/windowkit/tests/forwarding_recorder.h"
#include "engine/windowkit/tests/gui_fixture.h"
#include "tests/support/gl_test_display.h"
#include "tests/support/scoped_clock.h"

namespace {

using GUIDrawTest = GUITest;

// Copies the names out of Probe::drawn in the order they were recorded, so a test can compare the
// whole drawing order with one vector and a failure prints both lists.
std::vector<std::string> DrawnNames() {
  std::vector<std::string> names;
  for (const Probe::Drawn& d : Probe::drawn) names.push_back(d.what);
  return names;
}

// Gives the first record with this name, or null when nothing of that name was drawn. The pointer
// goes into Probe::drawn itself, so use it before the next clear or DrawGUI.
const Probe::Drawn* FindDrawn(const std::string& what) {
  for (const Probe::Drawn& d : Probe::drawn)
    if (d.what == what) return &d;
  return nullptr;
}

ProbeSetup Named(const char* name) {
  ProbeSetup setup;
  setup.name = name;
  return setup;
}

// Names in the record run from the back to the front, and in this 2D pass a window comes before
// its child. A hidden window takes its child with it, although the child itself was never hidden.
TEST_F(GUIDrawTest, FrontWindowComesLastAndHiddenOnesNotAtAll) {
  CGUIObject* back = NewProbeWindow("back", 0, 0, 200, 100);
  CGUIObject* front = NewProbeWindow("front", 50, 50, 200, 100);
  CGUIObject* hidden = NewProbeWindow("hidden", 100, 100, 200, 100);
  ASSERT_NE(NewProbe(Named("backChild"), 0, 0, 20, 20, 0, back), nullptr);
  ASSERT_NE(NewProbe(Named("hiddenChild"), 0, 0, 20, 20, 0, hidden), nullptr);
  // The last activation decides who is in front. Switching to back and returning makes the final
  // order depend on ActivateWindow and not just on the first call.
  ActivateWindow(front);
  ActivateWindow(back);
  ActivateWindow(front);
  ASSERT_EQ(ShowWidget(hidden, 0), 0);
  // Empties the record so that the names compared below come from this one DrawGUI.
  Probe::drawn.clear();
  ASSERT_EQ(DrawGUI(), 0);
  EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"back.frame", "back.client", "backChild.frame",
                                                    "backChild.client", "front.frame", "front.client"}));
}

// Opacity is set in percent and handed to the slots as a factor: 50 gives 0.5 for the window, and
// the child's own 50 gives 0.5 * 0.5 = 0.25. The disabled flag passes down to a child, while the
// active flag stays on the window alone.
TEST_F(GUIDrawTest, OpacityMultipliesAndFlagsFollowTheWindow) {
  CGUIObject* active = NewProbeWindow("active", 0, 0, 200, 100);
  CGUIObject* disabled = NewProbeWindow("disabled", 300, 0, 200, 100);
  CGUIObject* child = NewProbe(Named("child"), 10, 10, 50, 20, 0, active);
  ASSERT_NE(NewProbe(Named("inDisabled"), 10, 10, 50, 20, 0, disabled), nullptr);
  ASSERT_EQ(SetWidgetOpacity(active, 50.0f), 0);
  ASSERT_EQ(SetWidgetOpacity(child, 50.0f), 0);
  ActivateWindow(active);
  ASSERT_EQ(EnableWidget(disabled, 0), 0);
  Probe::drawn.clear();
  ASSERT_EQ(DrawGUI(), 0);
  ASSERT_NE(FindDrawn("child.frame"), nullptr);
  EXPECT_FLOAT_EQ(FindDrawn("active.frame")->info.opacity, 0.5f);
  EXPECT_FLOAT_EQ(FindDrawn("child.frame")->info.opacity, 0.25f);
  EXPECT_EQ(FindDrawn("active.frame")->info.flags, kDrawActiveWindow);
  EXPECT_EQ(FindDrawn("child.frame")->info.flags, 0u);
  EXPECT_EQ(FindDrawn("disabled.frame")->info.flags, kDrawDisabled);
  EXPECT_EQ(FindDrawn("inDisabled.client")->info.flags, kDrawDisabled);
  // The child's corner on the screen: the window's client corner plus its place.
  EXPECT_EQ(FindDrawn("child.frame")->x, 14);
  EXPECT_EQ(FindDrawn("child.frame")->y, 30);
  // The child lies wholly inside its parent's client area, so its clip is its full rectangle: 10 +
  // 4 = 14 and 10 + 20 = 30, with the 50 by 20 size uncut.
  const WidgetDrawInfo& clip = FindDrawn("child.frame")->info;
  EXPECT_EQ(std::vector<int>({clip.clipX, clip.clipY, clip.clipWidth, clip.clipHeight}),
            (std::vector<int>{14, 30, 50, 20}));
}

TEST_F(GUIDrawTest, KeepsTheCallersClipAndAsksToSaveTheRenderState) {
  ASSERT_NE(NewProbeWindow("w", 0, 0, 200, 100), nullptr);
  // Set before the recorder goes in, with values that match neither the window nor the screen
  // corner, so a clip left over from drawing cannot pass for the caller's.
  ASSERT_EQ(SetClipRect(10, 20, 300, 200), 0);
  InstallForwardingRecorder();
  ASSERT_EQ(DrawGUI(), 0);
  int x, y, w, h;
  (void)GetClipRect(&x, &y, &w, &h);
  EXPECT_EQ(std::vector<int>({x, y, w, h}), (std::vector<int>{10, 20, 300, 200}));
  // The size, then the save, restored at the end; no depths on DirectDraw.
  const std::vector<ForwardedCall> saves = CallsOf(kGFXSlotSaveRenderState);
  ASSERT_EQ(saves.size(), 2u);
  EXPECT_EQ(saves[1].numbers.back(), double{0x31FD});
  ASSERT_EQ(CallsOf(kGFXSlotRestoreRenderState).size(), 1u);
  // The restore must be the very last call sent to the driver. A drawing call made after it would
  // change the state the caller gets back.
  EXPECT_EQ(ForwardedCalls().back().slot, kGFXSlotRestoreRenderState);
  EXPECT_TRUE(CallsOf(kGFXSlotLoadMatrixfv).empty());
  RemoveForwardingRecorder();
  // Draws once more with the real driver table in place, which shows that taking the wrapper out
  // leaves the table usable.
  EXPECT_EQ(DrawGUI(), 0);
}

// The time within the second decides: 1499 is at 499 and shows nothing, 1500 is at 500 and shows
// the caret, and 2000 is at 0 again and hides it. The caret of height 12 at x 100 is drawn from x
// 98 in three pieces, with the bottom one at 50 + 12 - 3 = 59.
TEST_F(GUIDrawTest, CaretShowsInTheSecondHalfOfEachSecondCutToItsHeight) {
  const int skin = LoadSkin(WriteSkin(SampleLayout()).c_str(), 0);
  ASSERT_EQ(skin, 0);
  ScopedVirtualClock clock(1499);
  SetCaret(100, 50, 12, skin);
  InstallForwardingRecorder();
  ASSERT_EQ(DrawGUI(), 0);
  EXPECT_TRUE(CallsOf(kGFXSlotDrawImage).empty());
  HostAdvanceClock(1);
  ForwardedCalls().clear();
  ASSERT_EQ(DrawGUI(), 0);
  std::vector<std::vector<double>> pieces;
  for (const ForwardedCall& c : CallsOf(kGFXSlotDrawImage))
    pieces.push_back({c.numbers[1], c.numbers[2], c.numbers[5], c.numbers[7], c.numbers[8]});
  // x, y, source top and bottom, alpha: top, bottom, then the middle between.
  EXPECT_EQ(pieces, (std::vector<std::vector<double>>{{98, 50, 0, 3, 1}, {98, 59, 9, 12, 1}, {98, 53, 3, 9, 1}}));
  // A height of 2 is less than the 3 rows of the top piece, so that piece alone is drawn and its
  // source ends at row 2.
  SetCaret(100, 50, 2, skin);
  ForwardedCalls().clear();
  ASSERT_EQ(DrawGUI(), 0);
  ASSERT_EQ(CallsOf(kGFXSlotDrawImage).size(), 1u);
  EXPECT_EQ(CallsOf(kGFXSlotDrawImage)[0].numbers[7], 2);
  HostAdvanceClock(500);
  ForwardedCalls().clear();
  ASSERT_EQ(DrawGUI(), 0);
  EXPECT_TRUE(CallsOf(kGFXSlotDrawImage).empty());
  HideCaret();
}

// The hook sees one character a call and answers 0 to show it, so it has to remember a preceding
// ampersand between calls. In "&&&x" the first is hidden, the second shown, the third hidden again
// and x shown, which leaves "&x".
TEST_F(GUIDrawTest, HotkeyHookHidesASingleAmpersand) {
  const struct {
    const char* text;
    std::string shown;
  } cases[] = {{"&File", "File"}, {"a&&b", "a&b"}, {"&&&x", "&x"}, {"plain", "plain"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string shown;
    for (const char* p = c.text; *p; ++p)
      if (HotkeyGlyphHook(*p, nullptr, nullptr) == 0) shown += *p;
    // The closing 0 is fed too, as at the end of a string, before the next case starts with a new
    // text.
    EXPECT_EQ(HotkeyGlyphHook(0, nullptr, nullptr), 0);
    EXPECT_EQ(shown, c.shown);
  }
  // Through a skin font's real drawing: one glyph image per character shown.
  ASSERT_EQ(LoadSkin(WriteSkin(SampleLayout()).c_str(), 0), 0);
  const FontHandle font = GetSkinFont(0, 2);
  InstallForwardingRecorder();
  const struct {
    const char* text;
    int on;
    size_t glyphs;
  } drawn[] = {{"&File", 1, 4}, {"a&&b", 1, 3}, {"&File", 0, 5}};
  for (const auto& d : drawn) {
    SCOPED_TRACE(d.text);
    EnableHotkeyUnderline(d.on);
    ForwardedCalls().clear();
    // PrintText takes a format, so the text goes in as an argument of "%s". With the underline off
    // the hook plays no part, and "&File" draws all 5 of its characters.
    ASSERT_EQ(GraphicsDriverTable.PrintText(font, 0, 0, 0, "%s", d.text), 0);
    EXPECT_EQ(CallsOf(kGFXSlotDrawImage).size(), d.glyphs);
  }
  EnableHotkeyUnderline(0);
  // A widget's text is never a format.
  ForwardedCalls().clear();
  ASSERT_EQ(PrintGUIText(font, 0, 0, 0, "100%s %d"), 0);
  ASSERT_EQ(CallsOf(kGFXSlotPrintText).size(), 1u);
  EXPECT_EQ(CallsOf(kGFXSlotPrintText)[0].text, "100%s %d");
  // The text has 8 characters, and the count shows that the space gets an image as well.
  EXPECT_EQ(CallsOf(kGFXSlotDrawImage).size(), 8u);
}

// The same drawing on the OpenGL driver (the 3D branch), on SDL's offscreen
// driver with Mesa's software rasteriser.
class GUIOpenGLDrawTest : public ::testing::Test {
 protected:
  // The order matters: the display must exist before the driver opens on it, and the driver must
  // be open before InitGUI. The probe records are shared by all tests, so they are emptied before
  // the GUI starts.
  void SetUp() override {
    display_ = std::make_unique<GLTestDisplay>();
    ASSERT_TRUE(display_->Ready());
    ASSERT_EQ(GLTestDisplay::Open(), 0);
    probeLog.clear();
    Probe::drawn.clear();
    ASSERT_EQ(InitGUI(0), 0);
  }
  // Undoes SetUp backwards. The recorder goes first so that ShutdownGUI talks to the real driver,
  // and the display goes last because the GUI may still need it while closing.
  void TearDown() override {
    RemoveForwardingRecorder();
    ShutdownGUI();
    display_.reset();
  }

 private:
  std::unique_ptr<GLTestDisplay> display_;
};

// Unlike the 2D pass, a window here comes after its children: first and second, in the order they
// were created, precede back.
TEST_F(GUIOpenGLDrawTest, EachListEntryGetsItsDepthAndWidgetsDrawAfterTheirChildren) {
  CGUIObject* back = NewProbeWindow("back", 0, 0, 200, 100);
  CGUIObject* front = NewProbeWindow("front", 50, 50, 200, 100);
  ASSERT_NE(NewProbe(Named("first"), 0, 0, 20, 20, 0, back), nullptr);
  ASSERT_NE(NewProbe(Named("second"), 30, 0, 20, 20, 0, back), nullptr);
  ActivateWindow(front);
  (void)back;
  InstallForwardingRecorder();
  Probe::drawn.clear();
  ASSERT_EQ(DrawGUI(), 0);
  // Three entries, 500 apart from -1000: the desktop at the back, once.
  std::vector<double> depths;
  for (const ForwardedCall& c : ForwardedCalls()) {
    if (c.slot == kGFXSlotRestoreRenderState) break;  // which loads the caller's matrices again
    if (c.slot == kGFXSlotLoadMatrixfv) depths.push_back(c.numbers.at(0));
  }
  // In drawing order: 500 for the desktop, -500 for the back window and -1000 for the front one,
  // so a smaller value lies nearer to the viewer.
  EXPECT_EQ(depths, (std::vector<double>{500, -500, -1000}));
  EXPECT_EQ(CallsOf(kGFXSlotTranslate3f).size(), 1u + 4u);  // the desktop, two windows, two children
  EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"first.frame", "first.client", "second.frame", "second.client",
                                                    "back.frame", "back.client", "front.frame", "front.client"}));
  for (const Probe::Drawn& d : Probe::drawn) EXPECT_NE(d.info.flags & kDraw3DPass, 0u) << d.what;
  const std::vector<ForwardedCall> saves = CallsOf(kGFXSlotSaveRenderState);
  ASSERT_EQ(saves.size(), 2u);  // the size, then the save
  EXPECT_EQ(saves[1].numbers.back(), double{0x31FD});
  EXPECT_EQ(CallsOf(kGFXSlotRestoreRenderState).size(), 1u);
}

}  // namespace
