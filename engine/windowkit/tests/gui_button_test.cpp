// The button family, labels and frames with scripted mouse and keys: the
// click rules of BUTTON and CHECKBOX, Space clicks, radio groups, picture
// hot areas read only inside the picture, picture fall-backs, the looks
// drawn, minimum sizes, label and frame hit codes, and the arrow keys.
#include <gtest/gtest.h>

#include <vector>

#include "engine/graphics/driver_table.h"
#include "engine/graphics/pixel_formats.h"
#include "engine/windowkit/gui_button.h"
#include "engine/windowkit/gui_button_check.h"
#include "engine/windowkit/gui_draw.h"
#include "engine/windowkit/gui_frame.h"
#include "engine/windowkit/gui_label.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/tests/forwarding_recorder.h"
#include "engine/windowkit/tests/gui_fixture.h"

namespace {

constexpr int kSpace = 32;
constexpr int kDrawImageSlot = 25;

// Runs each test with the sample skin in slot 0 and an event log as the default handler. Tests
// drive widgets with scripted Steps, then read the log through Clicks or the driver calls through
// DrawnImages.
class GUIButtonTest : public GUITest {
 protected:
  void SetUp() override {
    GUITest::SetUp();
    SetDefaultEventHandler(LogEvent, nullptr);
    // LoadSkin answers the slot number, so 0 here also proves that the skin sits in slot 0, which
    // the tests pass to GetSkinFont and GetSkinImage.
    ASSERT_EQ(LoadSkin(WriteSkin(SampleLayout()).c_str(), 0), 0);
  }
  void TearDown() override {
    // Freed before the base teardown, so FreeImage does not depend on what that teardown leaves of
    // the driver.
    for (ImageHandle& image : images_) (void)GraphicsDriverTable.FreeImage(&image);
    GUITest::TearDown();
  }
  // Makes a widget without a parent, then delivers and drops the events its creation queued, so a
  // test's log starts empty. Earlier widgets' log entries are dropped with them.
  CGUIObject* Make(const char* type, int x, int y, int w, int h, uint32_t style, const char* text = "") {
    CGUIObject* widget = CreateWidget(type, 0, text, x, y, w, h, style, nullptr);
    EXPECT_NE(widget, nullptr);
    Flush();
    eventLog.clear();
    return widget;
  }
  // Delivers queued events until none is left. A failing pass returns from here, so an error
  // cannot keep the loop spinning.
  static void Flush() {
    while (GetQueuedGUIEventCount() > 0) ASSERT_EQ(ProcessGUIInput(kGUIInputSkipDispatch), 0);
  }
  // The clicks delivered for the widget so far, as their a.
  static std::vector<intptr_t> Clicks(const CGUIObject* widget) {
    // Events reach the log only when the queue is processed, so it is emptied first. The log
    // itself is kept: a second call answers the earlier clicks again unless the test clears
    // eventLog between them.
    Flush();
    std::vector<intptr_t> out;
    for (const LoggedEvent& e : eventLog)
      if (e.object == widget && e.code == kEventClick) {
        EXPECT_EQ(e.b, 1);
        out.push_back(e.a);
      }
    return out;
  }
  static int EventsFor(const CGUIObject* widget) {
    Flush();
    int n = 0;
    for (const LoggedEvent& e : eventLog) n += e.object == widget;
    return n;
  }
  // Press at one screen point and release at another.
  void PressRelease(int x0, int y0, int x1, int y1) {
    // Moves there with no button, presses, drags with the button held and only then releases, so
    // the widget sees hover, press, move and release as separate steps.
    Step(0, x0, y0);
    Step(1, x0, y0);
    Step(1, x1, y1);
    Step(0, x1, y1);
  }
  void Key(int code, bool down) {
    scriptedInput.changed = {code};
    if (down) {
      scriptedInput.down = {code};
    } else {
      scriptedInput.down.clear();
    }
    // Repeats the last buttons and mouse position, so the key is the only input that changes.
    Step(scriptedInput.buttons, scriptedInput.x, scriptedInput.y);
  }
  // A solid w x h picture (the key colour where hole says) keyed from the
  // hole's pixel, or unkeyed without a hole.
  ImageHandle Picture(int w, int h, int holeX = -1, int holeY = -1, int holeW = 0, int holeH = 0) {
    // The buffer stays in pixels_ for the fixture's life. When the outer vector grows, the inner
    // ones are moved and their bytes stay where they are, so a pointer given to the driver remains
    // valid.
    pixels_.emplace_back(size_t(w * h * 3));
    std::vector<uint8_t>& p = pixels_.back();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // With the default arguments this asks for x >= -1 and x < -1, which no pixel meets, so
        // the picture is solid.
        const bool hole = x >= holeX && x < holeX + holeW && y >= holeY && y < holeY + holeH;
        uint8_t* px = &p[size_t((y * w + x) * 3)];
        px[0] = hole ? 0xFF : 0x20;
        px[1] = hole ? 0x00 : 0xC0;
        px[2] = hole ? 0xFF : 0x40;
      }
    const ImageHandle image = GraphicsDriverTable.CreateImageFromPixels(p.data(), kGFXFormatRGB24, nullptr, uint16_t(w),
                                                                       uint16_t(h), 0, 0, 0);
    EXPECT_GT(image, 0);
    if (holeW > 0) {
      // The key colour is read from the hole's own first pixel, so exactly the hole's colour is
      // keyed and the solid colour is not.
      EXPECT_EQ(GraphicsDriverTable.SetImageColorKeyFromPixel(image, holeX, holeY), 0);
    }
    images_.push_back(image);
    return image;
  }
  // The DrawImage calls of one DrawGUI as (image, source left, source top).
  static std::vector<std::vector<int>> DrawnImages() {
    // Wraps the driver for a single frame and unwraps it below, so a test can call this repeatedly
    // without wrapping the wrappers.
    InstallForwardingRecorder();
    ForwardedCalls().clear();
    EXPECT_EQ(DrawGUI(), 0);
    std::vector<std::vector<int>> out;
    // DrawImage's source rectangle is spread into numbers 4 to 7 as left, top, right and bottom;
    // its corner is therefore at 4 and 5.
    for (const ForwardedCall& c : CallsOf(kDrawImageSlot))
      out.push_back({int(c.numbers[0]), int(c.numbers[4]), int(c.numbers[5])});
    RemoveForwardingRecorder();
    return out;
  }
  // Whether one DrawGUI drew the skin element (by its source corner).
  static bool DrewElement(int element) {
    // Draws a whole new frame on each call, so the answer reflects the widget's state at that
    // moment. The picture's handle and the source corner together identify the element.
    const int* r = GetSkinImageRect(0, element);
    for (const std::vector<int>& d : DrawnImages())
      if (d[0] == GetSkinImage(0, element) && d[1] == r[0] && d[2] == r[1]) return true;
    return false;
  }
  static bool DrewImage(ImageHandle image) {
    for (const std::vector<int>& d : DrawnImages())
      if (d[0] == image) return true;
    return false;
  }
  std::vector<std::vector<uint8_t>> pixels_;
  std::vector<ImageHandle> images_;
};

TEST_F(GUIButtonTest, ButtonReleasedOffStillClicksWithTheReleasePoint) {
  CGUIObject* button = Make("BUTTON", 100, 100, 60, 20, kButtonBorder, "OK");
  PressRelease(110, 110, 80, 95);
  // The click carries the release point relative to the button's corner: 80 - 100 = -20 and 95 -
  // 100 = -5. Points outside the button therefore come out negative or past its size.
  EXPECT_EQ(Clicks(button), (std::vector<intptr_t>{PackGUIPoint(-20, -5)}));
  // The release must also give up the mouse capture, or later mouse input would still go to this
  // button.
  EXPECT_EQ(GetWidgetCapture(), nullptr);
  // A press that started elsewhere does not click when released on it.
  eventLog.clear();
  PressRelease(300, 300, 110, 110);
  EXPECT_TRUE(Clicks(button).empty());
}

TEST_F(GUIButtonTest, PicButtonClicksLikeAButton) {
  CGUIObject* button = Make("PICBUTTON", 100, 100, 40, 40, 0);
  PressRelease(110, 110, 300, 300);
  // 300 - 100 = 200 on both axes, far outside the 40 x 40 button, and it still clicks.
  EXPECT_EQ(Clicks(button), (std::vector<intptr_t>{PackGUIPoint(200, 200)}));
}

TEST_F(GUIButtonTest, CheckBoxReleasedOffChangesNothing) {
  CGUIObject* box = Make("CHECKBOX", 100, 100, 80, 16, 0, "Sound");
  // The press lands at (3, 8) in the widget, inside its 8-pixel box, so only the release point can
  // be what cancels the click.
  PressRelease(103, 108, 300, 300);
  EXPECT_TRUE(Clicks(box).empty());
  EXPECT_EQ(SendWidgetMessage(box, kCheckGetChecked, 0, 0), 0);
  // Pressed and released over the box: checked and one click.
  PressRelease(103, 108, 104, 108);
  // Release at (104, 108) gives (4, 8), not the press point (3, 8).
  EXPECT_EQ(Clicks(box), (std::vector<intptr_t>{PackGUIPoint(4, 8)}));
  EXPECT_EQ(SendWidgetMessage(box, kCheckGetChecked, 0, 0), 1);
}

TEST_F(GUIButtonTest, CheckBoxHotOverTheBoxAndTheTextOnly) {
  auto* box = static_cast<CGUICheckBase*>(Make("CHECKBOX", 100, 100, 120, 16, 0, "Sound"));
  // The cases below rest on this size: in a 16-pixel high widget the box starts at row (16 - 8) /
  // 2 = 4, and the text at column 8 + 2 = 10. "Sound" is 5 glyphs of 5 pixels, so it covers
  // columns 10 to 34.
  ASSERT_EQ(box->boxW, 8);
  struct Case {
    const char* name;
    int x, y;
    bool over;
  };
  // The box at 0..7 (rows 4..11), the text from 10, 5 x 8 glyphs.
  const Case cases[] = {{"box", 2, 8, true},        {"box, above", 2, 2, false},
                        {"text", 12, 8, true},     {"between box and text", 9, 8, false},
                        {"past the text", 100, 8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Calls the handler directly with widget coordinates. The hot bit is expected anywhere in the
    // widget, while the over-box bit also needs the box or the text.
    box->MouseMove(0, c.x, c.y);
    EXPECT_TRUE(box->state & kButtonHot);
    EXPECT_EQ((box->state & kButtonOverBox) != 0, c.over);
  }
  // With the box at the right the text ends boxW + 2 before the edge.
  box->m_style = kCheckBoxAtRight;
  // The box now covers columns 112 to 119. The 25-pixel text ends at 120 - 8 - 2 = 110 and covers
  // 85 to 109, so 115 and 108 count and 2 does not.
  box->MouseMove(0, 115, 8);
  EXPECT_TRUE(box->state & kButtonOverBox);
  box->MouseMove(0, 108, 8);
  EXPECT_TRUE(box->state & kButtonOverBox);
  box->MouseMove(0, 2, 8);
  EXPECT_FALSE(box->state & kButtonOverBox);
}

TEST_F(GUIButtonTest, CheckBoxWithoutAutoCheckClicksButNeverChecks) {
  CGUIObject* box = Make("CHECKBOX", 100, 100, 80, 16, kCheckNoAutoCheck, "Sound");
  PressRelease(103, 108, 103, 108);
  ASSERT_EQ(SetWidgetFocus(box), 0);
  Key(kSpace, true);
  Key(kSpace, false);
  // One click from the mouse with its point (3, 8), then one from Space, whose value is 0 because
  // a key has no point.
  EXPECT_EQ(Clicks(box), (std::vector<intptr_t>{PackGUIPoint(3, 8), 0}));
  EXPECT_EQ(SendWidgetMessage(box, kCheckGetChecked, 0, 0), 0);
}

TEST_F(GUIButtonTest, SpaceClicksWithZeroAndDrawsTheClickLookMeanwhile) {
  // Each look takes a block of nine elements, eight border pieces and a background, so the same
  // piece is 9 further on for hover and 18 for click.
  constexpr int kLeftTop = 47, kLeftTopOver = 47 + 9, kLeftTopClick = 47 + 18;
  CGUIObject* button = Make("BUTTON", 100, 100, 60, 20, kButtonBorder, "OK");
  EXPECT_TRUE(DrewElement(kLeftTop));
  ASSERT_EQ(SetWidgetFocus(button), 0);
  EXPECT_TRUE(DrewElement(kLeftTopOver));  // the focus counts as hover
  Key(kSpace, true);
  EXPECT_TRUE(DrewElement(kLeftTopClick));
  // The look changes on key down, but the click waits for key up.
  EXPECT_TRUE(Clicks(button).empty());
  Key(kSpace, false);
  EXPECT_EQ(Clicks(button), (std::vector<intptr_t>{0}));
  EXPECT_TRUE(DrewElement(kLeftTopOver));
  // Losing the focus forgets a Space held down.
  eventLog.clear();
  Key(kSpace, true);
  // The focus goes while Space is still down, so the key up that follows must not be taken as the
  // end of a click.
  ASSERT_EQ(SetWidgetFocus(nullptr), 0);
  Key(kSpace, false);
  EXPECT_TRUE(Clicks(button).empty());
}

TEST_F(GUIButtonTest, RadioGroupsUncheckOnlyTheirOwnSiblingsWithoutEvents) {
  // The first three radio buttons share 0x10 and form one group; the fourth has 0x20 and stands
  // alone. The check box also carries 0x10, to show that a matching style is not enough without
  // the type.
  const uint32_t styles[] = {0x10, 0x10, 0x10, 0x20};
  CGUIObject* radios[4];
  for (int i = 0; i < 4; ++i) radios[i] = Make("RADIOBUTTON", 100, 100 + 20 * i, 80, 16, styles[i], "Choice");
  CGUIObject* check = Make("CHECKBOX", 300, 100, 80, 16, 0x10, "Other");
  for (CGUIObject* r : {radios[0], radios[1], radios[3], check})
    ASSERT_EQ(SendWidgetMessage(r, kCheckSetChecked, 1, 0), 1);
  // Checking one by command unchecked the earlier ones of its group.
  EXPECT_EQ(SendWidgetMessage(radios[0], kCheckGetChecked, 0, 0), 0);
  eventLog.clear();
  PressRelease(103, 148, 103, 148);  // the third one's box
  EXPECT_EQ(Clicks(radios[2]), (std::vector<intptr_t>{PackGUIPoint(3, 8)}));
  // The click moves the mark from radio 1 to radio 2, and radio 3 keeps its own in the other
  // group.
  const int expected[] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(SendWidgetMessage(radios[i], kCheckGetChecked, 0, 0), expected[i]);
  }
  EXPECT_EQ(SendWidgetMessage(check, kCheckGetChecked, 0, 0), 1);  // not a RADIOBUTTON
  // Radio 1 has just lost its mark, yet nothing at all was logged for it: only the clicked button
  // reports.
  EXPECT_EQ(EventsFor(radios[1]), 0);
  EXPECT_EQ(EventsFor(radios[3]), 0);
  // Space on a checked radio button keeps it checked.
  ASSERT_EQ(SetWidgetFocus(radios[2]), 0);
  Key(kSpace, true);
  Key(kSpace, false);
  // A check box would toggle here; a radio button is only unchecked through another one of its
  // group or by command.
  EXPECT_EQ(SendWidgetMessage(radios[2], kCheckGetChecked, 0, 0), 1);
}

TEST_F(GUIButtonTest, PictureHotAreaIsTheSolidPartInsideThePictureOnly) {
  // A 40 x 10 picture whose left half is the button's, with a keyed hole
  // at 8..11 x 3..6; its right half is solid art of something else.
  const ImageHandle image = Picture(40, 10, 8, 3, 4, 4);
  auto* button = static_cast<CGUIButton*>(Make("BUTTON", 100, 100, 40, 10, kButtonPictureMode));
  // Left, top, right and bottom edges, not a width and height.
  const int left[4] = {0, 0, 20, 10};
  ASSERT_EQ(SendWidgetMessage(button, kButtonSetNormalPicture, image, reinterpret_cast<intptr_t>(left)), 1);
  struct Case {
    const char* name;
    int x, y;
    bool hot;
  };
  // Centred: the picture covers 10..29 of the button.
  const Case cases[] = {{"solid", 12, 1, true},
                        {"keyed hole", 19, 4, false},
                        {"left of the picture", 5, 4, false},
                        {"right of the picture, over the rest of its image", 35, 4, false},
                        {"last solid column", 29, 4, true}};
  // Subtracting the 10 pixels of centring gives the picture column. Column 19 is picture column 9,
  // in the hole; 29 is column 19, the last one of the rectangle; 35 is column 25, solid in the
  // image but outside the rectangle, so it must not be hot.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    button->MouseMove(0, c.x, c.y);
    EXPECT_EQ((button->state & kButtonHot) != 0, c.hot);
  }
  // The hole does not click.
  PressRelease(119, 104, 119, 104);
  EXPECT_TRUE(Clicks(button).empty());
  PressRelease(112, 101, 112, 101);
  EXPECT_EQ(Clicks(button).size(), 1u);
}

TEST_F(GUIButtonTest, PictureOfTheLookOrTheNormalOneWhenMissing) {
  // The two pictures have the same pixels and are told apart only by their handles.
  const ImageHandle normal = Picture(20, 10), over = Picture(20, 10);
  CGUIObject* button = Make("BUTTON", 100, 100, 40, 20, kButtonPictureMode);
  ASSERT_EQ(SendWidgetMessage(button, kButtonSetNormalPicture, normal, 0), 1);
  Step(0, 120, 110);  // hovered
  // No hover picture is set yet, so the hovered button falls back to the normal one.
  EXPECT_TRUE(DrewImage(normal));
  ASSERT_EQ(SendWidgetMessage(button, kButtonSetOverPicture, over, 0), 1);
  EXPECT_TRUE(DrewImage(over));
  EXPECT_FALSE(DrewImage(normal));
  Step(0, 300, 300);
  EXPECT_TRUE(DrewImage(normal));
  // A handle of -1 takes the picture away, and the message still answers 1.
  ASSERT_EQ(SendWidgetMessage(button, kButtonSetNormalPicture, -1, 0), 1);
  EXPECT_FALSE(DrewImage(normal));  // no normal picture: nothing
}

TEST_F(GUIButtonTest, PictureRectanglesAreClampedToThePicture) {
  const ImageHandle image = Picture(20, 10);
  auto* button = static_cast<CGUIButton*>(Make("BUTTON", 100, 100, 40, 20, kButtonPictureMode));
  struct Case {
    const char* name;
    int given[4];
    int stored[4];
  };
  // Each edge is clamped by itself against the 20 x 10 picture. A negative corner moves to 0
  // without shifting the right edge, so {-4, -1, 5, 5} ends at 5 still. Right and bottom are cut
  // to 20 and 10, and where they lie before left and top they are raised to them: {15, 8, 4, 2}
  // becomes the empty {15, 8, 15, 8}.
  const Case cases[] = {{"inside", {2, 3, 10, 8}, {2, 3, 10, 8}},
                        {"negative corner", {-4, -1, 5, 5}, {0, 0, 5, 5}},
                        {"past the picture", {5, 5, 99, 99}, {5, 5, 20, 10}},
                        {"backwards", {15, 8, 4, 2}, {15, 8, 15, 8}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(SendWidgetMessage(button, kButtonSetClickPicture, image, reinterpret_cast<intptr_t>(c.given)), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(button->picture[kLookClick].rect[i], c.stored[i]);
  }
}

TEST_F(GUIButtonTest, MinimumSizesFollowTheBorderAndTheBox) {
  struct Case {
    const char* name;
    const char* type;
    uint32_t style;
    int width, height;
  };
  // A border needs its two 8-pixel corners, 8 + 8 = 16 each way, and a check or radio button its
  // 8-pixel box. Picture mode lifts the minimum from a BUTTON even with the border style, while a
  // bordered PICBUTTON keeps it.
  const Case cases[] = {
      {"plain BUTTON", "BUTTON", 0, 0, 0},
      {"bordered BUTTON", "BUTTON", kButtonBorder, 16, 16},
      {"bordered picture BUTTON", "BUTTON", kButtonBorder | kButtonPictureMode, 0, 0},
      {"PICBUTTON without border", "PICBUTTON", 0, 0, 0},
      {"bordered PICBUTTON", "PICBUTTON", kPicButtonBorder, 16, 16},
      {"CHECKBOX", "CHECKBOX", 0, 8, 8},
      {"RADIOBUTTON", "RADIOBUTTON", 0, 8, 8},
      {"bordered LABEL", "LABEL", kLabelBorder, 16, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Asks for a size of 0 x 0, so whatever size comes back is the minimum the widget enforced.
    CGUIObject* w = Make(c.type, 0, 0, 0, 0, c.style);
    EXPECT_EQ(w->GetWidth(), c.width);
    EXPECT_EQ(w->GetHeight(), c.height);
  }
}

TEST_F(GUIButtonTest, BorderedLabelInsetsItsClientAndClicksOnlyThere) {
  CGUIObject* label = Make("LABEL", 100, 100, 100, 30, kLabelBorder, "Name");
  int c[4];
  label->GetClientRect(c);
  EXPECT_EQ(c[0], 8);
  EXPECT_EQ(c[1], 8);
  // 100 - 2 * 8 = 84 wide, and 30 - 2 * 8 = 14 high.
  EXPECT_EQ(c[2], 84);
  EXPECT_EQ(c[3], 14);
  EXPECT_EQ(label->HitTest(2, 10), kHitBorder);
  EXPECT_EQ(label->HitTest(50, 15), 1);
  // Column 100 is one past the last column, 99, of a widget 100 wide, so it misses.
  EXPECT_EQ(label->HitTest(100, 15), 0);
  PressRelease(150, 115, 150, 116);
  // The point counts from the client corner: 150 - 100 - 8 = 42 and 116 - 100 - 8 = 8. The
  // bordered BUTTON above counts from its outer corner instead.
  EXPECT_EQ(Clicks(label), (std::vector<intptr_t>{PackGUIPoint(42, 8)}));
  eventLog.clear();
  // Row 160 is 60 below the label's top and the label is 30 high. Unlike a BUTTON, a label drops a
  // click released outside it.
  PressRelease(150, 115, 150, 160);
  EXPECT_TRUE(Clicks(label).empty());
}

TEST_F(GUIButtonTest, FrameTitleBandAnswersFourteenOverTheTitleAndFifteenBeside) {
  auto* frame = static_cast<CGUIFrame*>(Make("FRAME", 100, 100, 200, 80, 0, "Settings"));
  ASSERT_EQ(frame->band, 8);  // the 5 x 8 font and the 8-pixel border
  const int tw = MeasureTextWidth(GetSkinFont(0, 18), "%s", "Settings");
  // These limits keep the fixed points below meaningful: column 100 lies well inside the centred
  // title, and column 20 stays left of it as long as (200 - tw) / 2 is above 20.
  ASSERT_GT(tw, 20);
  ASSERT_LT(tw, 160);
  EXPECT_EQ(frame->HitTest(100, 3), kFrameHitBorder);
  EXPECT_EQ(frame->HitTest(20, 3), kFrameHitBand);
  // The last column before the title and its first column, so the edge is checked to the pixel.
  // The title answers the same code as the border; only the band beside it differs.
  EXPECT_EQ(frame->HitTest((200 - tw) / 2 - 1, 3), kFrameHitBand);
  EXPECT_EQ(frame->HitTest((200 - tw) / 2, 3), kFrameHitBorder);
  EXPECT_EQ(frame->HitTest(2, 40), kFrameHitBorder);
  EXPECT_EQ(frame->HitTest(100, 40), 1);
  EXPECT_EQ(frame->HitTest(100, 75), kFrameHitBorder);
  // A title at the right ends borderW + 2 before the edge.
  frame->m_style = kFrameTitleRight;
  // The title ends at 200 - 8 - 2 = 190, so 189 is its last column and 190 is band again.
  EXPECT_EQ(frame->HitTest(200 - 8 - 2 - 1, 3), kFrameHitBorder);
  EXPECT_EQ(frame->HitTest(200 - 8 - 2, 3), kFrameHitBand);
  // Without a title the whole band is border.
  SetWidgetText(frame, nullptr);
  EXPECT_EQ(frame->HitTest(100, 3), kFrameHitBorder);
  // Its client rectangle lies under the band.
  int c[4];
  frame->GetClientRect(c);
  EXPECT_EQ(c[0], 8);
  EXPECT_EQ(c[1], 8);
  // 200 - 2 * 8 = 184 wide. The height loses the 8-pixel band and the 8-pixel bottom border: 80 -
  // 8 - 8 = 64.
  EXPECT_EQ(c[2], 184);
  EXPECT_EQ(c[3], 64);
}

TEST_F(GUIButtonTest, FrameWithATitleWiderThanItsGapDrawsNoBrokenEdge) {
  // Titles that leave gap pieces of 0, 1 and less than 0 pixels: none is
  // drawn with a width under one pixel.
  for (const char* title : {"", "A", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"}) {
    SCOPED_TRACE(title);
    CGUIObject* frame = Make("FRAME", 100, 100, 30, 40, 0, title);
    InstallForwardingRecorder();
    ForwardedCalls().clear();
    ASSERT_EQ(DrawGUI(), 0);
    // Checks the source rectangle of everything in the frame: numbers 4 to 7 are left, top, right
    // and bottom, so an empty or backwards piece fails here.
    for (const ForwardedCall& call : CallsOf(kDrawImageSlot)) {
      EXPECT_GT(call.numbers[6], call.numbers[4]);  // right past left
      EXPECT_GT(call.numbers[7], call.numbers[5]);
    }
    RemoveForwardingRecorder();
    // Removed before the next title, so each pass draws one frame only.
    ASSERT_EQ(DestroyWidget(frame), 0);
  }
}

TEST_F(GUIButtonTest, ArrowKeysMoveTheFocusAlongTheSiblings) {
  CGUIObject* buttons[3];
  // Each has the tab stop style, and creation order is the order the arrow keys follow.
  for (int i = 0; i < 3; ++i) buttons[i] = Make("BUTTON", 100 + 70 * i, 100, 60, 20, kStyleTabStop, "B");
  struct Case {
    const char* name;
    int from, key, to;
  };
  const Case cases[] = {{"Left", 1, kKeyLeft, 0},   {"Up", 1, kKeyUp, 0},          {"Right", 1, kKeyRight, 2},
                        {"Down", 1, kKeyDown, 2},   {"Right wraps", 2, kKeyRight, 0}, {"Left wraps", 0, kKeyLeft, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(SetWidgetFocus(buttons[c.from]), 0);
    // The mouse rests at (0, 0) with no button down, away from the buttons, so only the key can
    // move the focus.
    Step(0, 0, 0, uint16_t(c.key));
    EXPECT_EQ(GetWidgetFocus(), buttons[c.to]);
  }
}

TEST_F(GUIButtonTest, CommandsAnswerFontsAndCheckedState) {
  CGUIObject* button = Make("BUTTON", 0, 0, 10, 10, 0);
  CGUIObject* box = Make("CHECKBOX", 0, 0, 10, 10, 0);
  CGUIObject* radio = Make("RADIOBUTTON", 0, 0, 10, 10, 0);
  CGUIObject* frame = Make("FRAME", 0, 0, 10, 10, 0);
  CGUIObject* label = Make("LABEL", 0, 0, 10, 10, 0);
  CGUIObject* pic = Make("PICBUTTON", 0, 0, 10, 10, 0);
  EXPECT_EQ(SendWidgetMessage(button, kButtonGetFont, 0, 0), GetSkinFont(0, 2));
  EXPECT_EQ(SendWidgetMessage(box, kCheckGetFont, 0, 0), GetSkinFont(0, 4));
  EXPECT_EQ(SendWidgetMessage(radio, kCheckGetFont, 0, 0), GetSkinFont(0, 6));
  EXPECT_EQ(SendWidgetMessage(frame, kFrameGetFont, 0, 0), GetSkinFont(0, 18));
  EXPECT_EQ(SendWidgetMessage(box, kCheckSetChecked, 7, 0), 1);
  // The 7 was stored as plain 1: a nonzero value means checked and is not kept as given.
  EXPECT_EQ(SendWidgetMessage(box, kCheckGetChecked, 0, 0), 1);
  for (CGUIObject* w : {button, box, radio, frame, label, pic}) {
    SCOPED_TRACE(w->GetTypeName());
    // -1 is the answer to a message number the type does not handle, while the creation message is
    // known to each type and answers 0.
    EXPECT_EQ(SendWidgetMessage(w, 12, 0, 0), -1);
    EXPECT_EQ(SendWidgetMessage(w, kMessageCreated, 0, 0), 0);
  }
  EXPECT_EQ(SendWidgetMessage(label, 1, 0, 0), -1);
  EXPECT_EQ(SendWidgetMessage(pic, 3, 0, 0), -1);
}

TEST_F(GUIButtonTest, ButtonSkinElementsByLook) {
  struct Case {
    const char* name;
    int part;
    uint32_t flags;
    int state, element;
  };
  // Parts are laid out like a numeric keypad. Parts 1 to 4 are elements 47 to 50 and parts 6 to 9
  // are 51 to 54, as the middle key 5 has no piece and answers -1. The look then adds 9 for hover,
  // 18 for click and 27 for disabled: part 9 hovered is 54 + 9 = 63. State 2, pressed with the
  // mouse off the button, draws the normal look, and disabled wins over hover. The font changes
  // only when disabled.
  const Case cases[] = {
      {"left-top normal", 1, 0, 0, 47},     {"right-bottom over", 9, 0, 1, 54 + 9},
      {"top click 3", 2, 0, 3, 48 + 18},    {"top click 5", 2, 0, 5, 48 + 18},
      {"top click 7", 2, 0, 7, 48 + 18},    {"left pressed off", 4, 0, 2, 50},
      {"disabled over", 6, kDrawDisabled, 1, 51 + 27},
      {"background", 100, 0, 0, 55},        {"background click", 100, 0, 3, 55 + 18},
      {"font", 1001, 0, 3, 2},              {"font disabled", 1001, kDrawDisabled, 0, 3},
      {"keypad 5", 5, 0, 0, -1},
  };
  CGUIObject* button = Make("BUTTON", 0, 0, 10, 10, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(button->GetSkinElement(c.part, c.flags, c.state), c.element);
  }
}

}  // namespace
