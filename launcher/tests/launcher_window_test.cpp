// The launcher's window, headless: the composed picture with the buttons
// the product's state calls for, the language switch, the hover button's
// states, and dragging the window.
#include <gtest/gtest.h>

#include <string>

#include "launcher/launcher_dlg.h"
#include "launcher/launcher_resources.h"
#include "launcher/launcher_texts.h"
#include "launcher/tests/launcher_cd.h"
#include "platform/hostctl.h"
#include "tests/support/scoped_env.h"

namespace {

// Whether the picture's rectangle shows the bitmap resource of that name.
testing::AssertionResult Shows(HBITMAP picture, const RECT& r, const char* name) {
  // Owned by this function: every path after the null check reaches the DeleteBitmap at the end.
  HBITMAP b = LoadBitmapImage(name, 0);
  if (!b) return testing::AssertionFailure() << "no bitmap " << name;
  int pw, ph, bw, bh;
  // The picture's width is its row length in the index below. Of the rectangle only the left and
  // top count; the size compared is the bitmap's, which must fit inside the picture from there.
  GetBitmapSize(picture, &pw, &ph);
  GetBitmapSize(b, &bw, &bh);
  const uint32_t* p = GetBitmapPixels(picture);
  const uint32_t* q = GetBitmapPixels(b);
  testing::AssertionResult result = testing::AssertionSuccess();
  // The test of the result ends the rows after a difference, since the break below leaves only the
  // current row.
  for (int y = 0; y < bh && result; ++y)
    for (int x = 0; x < bw; ++x) {
      // With a picture 640 wide and a corner at (22, 22), bitmap pixel (3, 1) is compared with
      // picture index 23 * 640 + 25 = 14745.
      uint32_t got = p[size_t(r.top + y) * size_t(pw) + size_t(r.left + x)], want = q[size_t(y) * size_t(bw) + x];
      if (got != want) {
        result = testing::AssertionFailure() << name << " differs at (" << x << ", " << y << "): 0x" << std::hex
                                             << got << " for 0x" << want;
        break;
      }
    }
  DeleteBitmap(b);
  return result;
}

// Rows follow each other without gaps: (400, 240) in a picture 640 wide is index 240 * 640 + 400 =
// 154000. The point must lie inside the picture.
uint32_t PixelAt(HBITMAP picture, int x, int y) {
  int w, h;
  GetBitmapSize(picture, &w, &h);
  return GetBitmapPixels(picture)[size_t(y) * size_t(w) + size_t(x)];
}

// The dialog is declared last and so destroyed first, because it keeps working with the
// application object it was given. Each test gets its own CD folder, application and dialog.
class LauncherWindow : public testing::Test {
 protected:
  // Control timers run on the tick count, so a virtual clock lets the hover tests pass time
  // without depending on the machine's speed.
  static void SetUpTestSuite() { HostUseVirtualClock(1000); }
  static void TearDownTestSuite() { HostUseClockSetting(); }
  void SetUp() override {
    ForgetInstall();
    // A plain colour, so that product pixels can be recognised as 0x336699 in the composed
    // picture.
    cd_.WritePicture(640, 480, "#336699");
  }
  void TearDown() override {
    dialog_.reset();
    ForgetInstall();
  }
  // Reads the settings and opens the dialog; false when either fails.
  bool Open(const std::string& settings) {
    // The order matters: the settings must be on the CD before they are read, and the section
    // loaded before the dialog is built on it.
    cd_.WriteSettings(settings);
    app_.SetProgramPath(cd_.ProgramPath());
    if (!app_.ReadGeneralSettings() || !app_.LoadProductSection()) return false;
    dialog_ = std::make_unique<CLauncherDlg>(&app_);
    if (!dialog_->Create()) return false;
    // There is no picture before the first paint, and painting happens in these passes.
    Pump(3);
    return true;
  }
  void Pump(int passes) {
    // Runs a fixed number of passes and ignores the answer, so a test can go on to look at a
    // dialog that has ended.
    for (int i = 0; i < passes; ++i) dialog_->PumpMessages();
  }
  // Moves the virtual clock on while the dialog runs.
  void PumpFor(uint32_t ms) {
    // The loop ends only because the virtual clock moves on while messages are pumped. From 5000,
    // a call with 150 runs until the clock reaches 5150.
    uint32_t until = HostClockElapsed() + ms;
    while (HostClockElapsed() < until) dialog_->PumpMessages();
    // Lets a repaint asked for by the last timer reach the picture.
    Pump(2);
  }
  HBITMAP Picture() const { return dialog_->GetPicture(); }
  // In client coordinates, the same as the picture's, so the result serves both for comparing
  // pixels and for placing the mouse.
  RECT Rect(int id) { return dialog_->GetDlgItem(id)->GetWindowRect(); }

  ScopedEnv lcAll_{"LC_ALL", nullptr};
  ScopedEnv lang_{"LANG", "es_AR.UTF-8"};
  LauncherCd cd_;
  RecordingApp app_;
  std::unique_ptr<CLauncherDlg> dialog_;
};

TEST_F(LauncherWindow, PictureShowsTheButtonsTheStateCallsFor) {
  TempFolder install("kestrova-install dir");
  struct Case {
    const char* what;
    bool installed;
    const char* runEnabled;
    const char* catalogue;
    const char* first;  // button 1000's bitmap, or null when hidden
    bool uninstall;
  } cases[] = {
      {"not installed", false, "SI", "SI", "BOTON_INSTALAR_NORMAL_ESP", false},
      {"installed", true, "SI", "SI", "BOTON_EJECUTAR_NORMAL_ESP", true},
      {"installed, run disabled", true, "NO", "NO", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The installed state is read while Open loads the section, so the registration has to be
    // settled before it.
    ForgetInstall();
    if (c.installed) RegisterInstall(install, "Rukaldo");
    // The dialog of the previous case goes before Open reloads the application object it points
    // to.
    dialog_.reset();
    ASSERT_TRUE(Open(SampleSettings(c.catalogue, c.runEnabled)));
    HWND window = FindWindowA(nullptr, texts::kWindowTitle);
    ASSERT_EQ(window, dialog_->GetSafeHwnd());
    const uint32_t* shown;
    int w, h;
    // Asks for the picture by window handle, as an outside observer would, rather than through the
    // dialog object.
    ASSERT_TRUE(HostGetDialogPicture(window, &shown, &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // The product shows where the mask is white; the logo sits at (22, 22).
    EXPECT_EQ(PixelAt(Picture(), 400, 240), 0x336699u);
    EXPECT_TRUE(Shows(Picture(), {22, 22, 116, 63}, "LOGO_BRELLOC"));
    EXPECT_EQ(dialog_->GetDlgItem(kIdInstallOrRun)->IsWindowVisible(), c.first != nullptr);
    if (c.first) {
      EXPECT_TRUE(Shows(Picture(), Rect(kIdInstallOrRun), c.first));
    }
    EXPECT_EQ(dialog_->GetDlgItem(kIdUninstall)->IsWindowVisible(), c.uninstall);
    if (c.uninstall) {
      EXPECT_TRUE(Shows(Picture(), Rect(kIdUninstall), "BOTON_DESINSTALAR_NORMAL_ESP"));
    }
    bool catalogue = std::string(c.catalogue) == "SI";
    EXPECT_EQ(dialog_->GetDlgItem(kIdCatalogue)->IsWindowVisible(), catalogue);
    if (catalogue) {
      EXPECT_TRUE(Shows(Picture(), Rect(kIdCatalogue), "BOTON_CATALOGO_NORMAL_ESP"));
    }
    EXPECT_TRUE(Shows(Picture(), Rect(kIdClose), "BOTON_CERRAR_NORMAL_ESP"));
    // Two languages: flags at 32 and 82, no arrows.
    EXPECT_EQ(Rect(kIdFlag1).left, 32);
    EXPECT_EQ(Rect(kIdFlag2).left, 82);
    EXPECT_TRUE(Shows(Picture(), Rect(kIdFlag1), "BANDERA_ARGENTINA"));
    EXPECT_TRUE(Shows(Picture(), Rect(kIdFlag2), "BANDERA_BRASIL"));
    EXPECT_FALSE(dialog_->GetDlgItem(kIdFlag3)->IsWindowVisible());
    EXPECT_FALSE(dialog_->GetDlgItem(kIdArrowLeft)->IsWindowVisible());
    // The close button has the focus from the start; the Space case of
    // CloseButtonAndKeysEndTheDialog relies on it.
    EXPECT_EQ(dialog_->GetFocus(), dialog_->GetDlgItem(kIdClose));
  }
}

TEST_F(LauncherWindow, FlagSwitchReskinsTheButtons) {
  TempFolder install("kestrova-install dir");
  RegisterInstall(install, "Rukaldo");  // installed in Spanish only
  ASSERT_TRUE(Open(SampleSettings()));
  EXPECT_TRUE(Shows(Picture(), Rect(kIdInstallOrRun), "BOTON_EJECUTAR_NORMAL_ESP"));
  RECT flag = Rect(kIdFlag2);
  // A press and a release inside the same button make a click, here at 5 pixels in from the second
  // flag's corner.
  HostInjectMouseMove(flag.left + 5, flag.top + 5);
  HostInjectMouseButton(1, true);
  HostInjectMouseButton(1, false);
  // Takes the pointer off the buttons, so that the checks below find the normal pictures and not a
  // hover one.
  HostInjectMouseMove(300, 200);
  PumpFor(300);
  EXPECT_TRUE(app_.errors.empty());
  EXPECT_EQ(app_.currentLanguage, kLanguagePortuguese);
  EXPECT_EQ(app_.productName, "Rukaldo PT");
  // Not installed in Portuguese: the install button, no uninstall.
  EXPECT_TRUE(Shows(Picture(), Rect(kIdInstallOrRun), "BOTON_INSTALAR_NORMAL_PORT"));
  EXPECT_TRUE(Shows(Picture(), Rect(kIdClose), "BOTON_CERRAR_NORMAL_PORT"));
  EXPECT_FALSE(dialog_->GetDlgItem(kIdUninstall)->IsWindowVisible());
  EXPECT_FALSE(dialog_->HasEnded());
}

// The Portuguese section names a picture that cannot be read. The dialog opens in Spanish, and the
// fault appears only when the flag is clicked.
TEST_F(LauncherWindow, FailedSwitchShowsItsTextAndClosesTheDialog) {
  std::string settings = SampleSettings();
  size_t portuguese = settings.find("[Portugu\xE9s]");
  // The search starts at the Portuguese heading, so a picture name before it stays good and Open
  // succeeds. If the name were not found, replace would throw and fail the test.
  settings.replace(settings.find("FONDO.BMP", portuguese), 9, "NADA.BMP");
  ASSERT_TRUE(Open(settings));
  RECT flag = Rect(kIdFlag2);
  HostInjectMouseMove(flag.left + 5, flag.top + 5);
  HostInjectMouseButton(1, true);
  HostInjectMouseButton(1, false);
  PumpFor(100);
  char text[512];
  std::snprintf(text, sizeof text, texts::kBadPictureFormat, "Portugu\xE9s");
  // Exactly one message, naming the section switched to and not the one on show.
  EXPECT_EQ(app_.errors, std::vector<std::string>{text});
  EXPECT_TRUE(dialog_->HasEnded());
  EXPECT_EQ(dialog_->EndCode(), IDCANCEL);
  // The buttons still borrow live bitmaps: the ones of the section before.
  EXPECT_TRUE(Shows(Picture(), Rect(kIdClose), "BOTON_CERRAR_NORMAL_ESP"));
  // A failed load must leave the earlier section's background in place, unlike a failed first
  // load, which leaves none.
  EXPECT_NE(app_.background, nullptr);
}

TEST_F(LauncherWindow, HoverAndPressStates) {
  ASSERT_TRUE(Open(SampleSettings()));
  // The rectangle is kept because the button does not move during the test; its picture is
  // compared there in each state.
  RECT b = Rect(kIdCatalogue);
  auto* button = dialog_->Button(kIdCatalogue);
  HostInjectMouseMove(b.left + 10, b.top + 10);
  // Entering a button needs no timer: the mouse move itself sets the hover state and the next
  // paint shows it.
  Pump(2);
  EXPECT_TRUE(button->IsHovering());
  EXPECT_TRUE(Shows(Picture(), b, "BOTON_CATALOGO_OVER_ESP"));
  // Onto another button: the timer notices within about 100 ms.
  RECT other = Rect(kIdClose);
  HostInjectMouseMove(other.left + 10, other.top + 10);
  PumpFor(150);
  EXPECT_FALSE(button->IsHovering());
  // The timer is only needed while the pointer is over the button, and must stop once it has
  // noticed the pointer leave.
  EXPECT_FALSE(button->HasTimer(CBitmapHoverButton::kHoverTimer));
  EXPECT_TRUE(Shows(Picture(), b, "BOTON_CATALOGO_NORMAL_ESP"));
  EXPECT_TRUE(Shows(Picture(), other, "BOTON_CERRAR_OVER_ESP"));

  // Held down: the click picture; dragged off while held: normal once the
  // timer notices; released outside: no command.
  HostInjectMouseMove(b.left + 10, b.top + 10);
  HostInjectMouseButton(1, true);
  Pump(2);
  EXPECT_TRUE(button->IsPressed());
  EXPECT_TRUE(Shows(Picture(), b, "BOTON_CATALOGO_CLICK_ESP"));
  // Now over the background. The button still has the mouse captured, so the release below goes to
  // it, but outside its rectangle, which makes it no click.
  HostInjectMouseMove(400, 100);
  PumpFor(150);
  EXPECT_TRUE(Shows(Picture(), b, "BOTON_CATALOGO_NORMAL_ESP"));
  HostInjectMouseButton(1, false);
  PumpFor(150);
  EXPECT_FALSE(button->IsPressed());
  EXPECT_TRUE(app_.errors.empty());  // the catalogue was not asked for
  EXPECT_FALSE(dialog_->HasEnded());
}

// The press at (300, 100) lies on no control, so it starts a window drag. Moving to (350, 130)
// must shift the window by the same 50 and 30 pixels.
TEST_F(LauncherWindow, PressOnTheBackgroundDragsTheWindow) {
  ASSERT_TRUE(Open(SampleSettings()));
  // Read after Open, since creating the window centres it; only the difference is checked, so the
  // desktop's size does not matter.
  POINT before = dialog_->GetWindowOrigin();
  HostInjectMouseMove(300, 100);
  HostInjectMouseButton(1, true);
  HostInjectMouseMove(350, 130);
  HostInjectMouseButton(1, false);
  Pump(4);
  POINT after = dialog_->GetWindowOrigin();
  EXPECT_EQ(after.x - before.x, 50);
  EXPECT_EQ(after.y - before.y, 30);
}

TEST_F(LauncherWindow, BackgroundShowsTheProductInsideTheMaskAndTheLogoBySetting) {
  std::string settings = SampleSettings();
  // Both texts are 14 characters long, the count replaced.
  settings.replace(settings.find("MostrarLogo=SI"), 14, "MostrarLogo=NO");
  ASSERT_TRUE(Open(settings));
  // The expected pixels come from the same resources the launcher composes with, so the test needs
  // no table of colours.
  HBITMAP base = LoadBitmapImage("FONDO_PRINCIPAL", 0);
  HBITMAP mask = LoadBitmapImage("FONDO_MASCARA", 0);
  ASSERT_TRUE(base && mask);
  // Wherever no control lies: the product where the mask is white, the
  // base elsewhere; without the logo, the base at its place too.
  for (POINT p : std::vector<POINT>{{5, 5}, {30, 30}, {130, 100}, {143, 240}, {144, 240}, {400, 240}, {631, 471},
                                    {639, 479}}) {
    SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
    // Only pure white lets the product through; a mask pixel of any other value counts as base.
    bool product = PixelAt(mask, p.x, p.y) == 0xFFFFFFu;
    EXPECT_EQ(PixelAt(Picture(), p.x, p.y), product ? 0x336699u : PixelAt(base, p.x, p.y));
  }
  DeleteBitmap(base);
  DeleteBitmap(mask);
}

TEST_F(LauncherWindow, CloseButtonAndKeysEndTheDialog) {
  for (const char* how : {"close button", "Escape", "Space on the focused close button"}) {
    SCOPED_TRACE(how);
    std::string way = how;
    // An ended dialog stays ended, so each way of closing needs a new one.
    dialog_.reset();
    ASSERT_TRUE(Open(SampleSettings()));
    if (way == "Escape") {
      HostInjectKey("Escape", true);
      HostInjectKey("Escape", false);
    } else if (way != "close button") {
      // No mouse move is needed: Space clicks the focused button, and Open leaves the focus on the
      // close button.
      HostInjectKey("Space", true);
      HostInjectKey("Space", false);
    } else {
      RECT c = Rect(kIdClose);
      HostInjectMouseMove(c.left + 5, c.top + 5);
      HostInjectMouseButton(1, true);
      HostInjectMouseButton(1, false);
    }
    Pump(4);
    EXPECT_TRUE(dialog_->HasEnded());
    // All three ways must give the same code, as a caller cannot tell them apart.
    EXPECT_EQ(dialog_->EndCode(), IDCANCEL);
  }
}

TEST(HoverButton, ChoosesItsBitmapByState) {
  // The named arrow bitmap loaded at the end is found only among registered resources.
  RegisterLauncherResources();
  // The three look alike; the checks compare handles, not pixels.
  HBITMAP normal = CreateBitmapOfSize(4, 4), over = CreateBitmapOfSize(4, 4), click = CreateBitmapOfSize(4, 4);
  {
    CBitmapHoverButton only;
    // With only a normal picture, all four mixes of selected and disabled fall back to it.
    ASSERT_TRUE(only.SetBitmaps(normal, nullptr, nullptr, nullptr));
    for (bool selected : {false, true})
      for (bool disabled : {false, true}) EXPECT_EQ(only.ChooseBitmap(selected, disabled), normal);
    CBitmapHoverButton all;
    // Gives the button a size, so that the point (1, 1) used below lies inside it. The handlers
    // are called directly, without a dialog.
    all.MoveWindow(0, 0, 4, 4);
    // The normal picture is required, since the other states fall back to it.
    EXPECT_FALSE(all.SetBitmaps(nullptr, over, click, nullptr));
    ASSERT_TRUE(all.SetBitmaps(normal, over, click, nullptr));
    EXPECT_EQ(all.ChooseBitmap(false, false), normal);
    EXPECT_EQ(all.ChooseBitmap(true, false), click);
    EXPECT_EQ(all.ChooseBitmap(false, true), normal);  // no disabled picture
    all.OnLButtonDown({1, 1});
    EXPECT_EQ(all.ChooseBitmap(false, false), normal);  // pressed alone selects nothing
    all.OnMouseMove({1, 1});
    EXPECT_EQ(all.ChooseBitmap(false, false), click);  // pressed and over it
    all.OnLButtonUp({1, 1});
    // Releasing inside ends the press but not the hover, so the button goes to its over picture,
    // not to normal.
    EXPECT_EQ(all.ChooseBitmap(false, false), over);
    // Disabled outranks hovering, even without a picture of its own.
    EXPECT_EQ(all.ChooseBitmap(false, true), normal);
    CBitmapHoverButton fresh;
    fresh.MoveWindow(0, 0, 4, 4);
    ASSERT_TRUE(fresh.SetBitmaps(normal, over, click, nullptr));
    // The usual order of events, hover first and then press, as against the press before any move
    // above.
    fresh.OnMouseMove({1, 1});
    EXPECT_EQ(fresh.ChooseBitmap(false, false), over);
    fresh.OnLButtonDown({1, 1});
    EXPECT_EQ(fresh.ChooseBitmap(false, false), click);
    CBitmapHoverButton owned;
    EXPECT_FALSE(owned.LoadBitmaps("FLECHA_IZQ", "NO_EXISTE", nullptr, nullptr));
    // One missing name fails the whole load: the arrow that does exist is not kept as the normal
    // picture.
    EXPECT_EQ(owned.ChooseBitmap(false, false), nullptr);
    // A failed load leaves the button usable for another try.
    EXPECT_TRUE(owned.LoadBitmaps("FLECHA_IZQ", nullptr, nullptr, nullptr));
  }
  // Borrowed bitmaps outlive the buttons (the sanitizers see a double free
  // otherwise).
  DeleteBitmap(normal);
  DeleteBitmap(over);
  DeleteBitmap(click);
}

}  // namespace
