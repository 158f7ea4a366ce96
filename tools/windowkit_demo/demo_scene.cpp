/*
 * Defines a window and a swatch widget that draw themselves as flat skin elements, and builds the
 * scene from them. The toolkit makes these objects through a callback that receives only a slot,
 * so Window and Swatch leave the constructor's arguments in a shared variable just before
 * CreateWidget. BuildDemoScene makes the core widgets, sets their states, adds the pages asked
 * for, and then activates a window and places the caret.
 */
#include "tools/windowkit_demo/demo_scene.h"

#include <cstdio>
#include <new>

#include "engine/windowkit/gui_draw.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/widget_tree.h"
#include "tools/windowkit_demo/demo_controls.h"
#include "tools/windowkit_demo/demo_windows.h"
#include "tools/windowkit_demo/demo_text.h"

namespace {

// Fills a screen rectangle with a skin element.
void Fill(int skin, int element, int x, int y, int w, int h, float alpha) {
  (void)DrawSkinImageTiled(GetSkinImage(skin, element), x, y, w, h, 0, 0, GetSkinImageRect(skin, element), alpha);
}

// A WINDOW whose frame shows the caption element (active or not) and whose
// client shows its own element.
class CDemoWindow : public CGUIObject {
 public:
  explicit CDemoWindow(int clientElement) : client_(clientElement) {}
  // Told on standard error, so a run shows that the engine's exit stopped
  // the toolkit, which destroyed the windows.
  ~CDemoWindow() override { std::fputs("window freed\n", stderr); }
  const char* GetTypeName() override { return "WINDOW"; }
  // Corner and size, relative to the window: window A, 240 x 180, gives {4, 20, 232, 156}.
  // DrawClient fills this same area, so the two must change together.
  int* GetClientRect(int out[4]) override {
    out[0] = kDemoSide;
    out[1] = kDemoTitle;
    out[2] = m_width - 2 * kDemoSide;
    out[3] = m_height - kDemoTitle - kDemoSide;
    return out;
  }
  // Takes a point relative to the window: 0 is outside, 2 the title band, 3 a side, 1 the client.
  // The title is tested before the sides, so (2, 5) gives 2 although it lies within the side's
  // width.
  int HitTest(int x, int y) override {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    if (y < kDemoTitle) return 2;
    if (x < kDemoSide || x >= m_width - kDemoSide || y >= m_height - kDemoSide) return 3;
    return 1;
  }
  // The title band and the three other sides; the client is left to
  // DrawClient (on the 3D driver both are drawn at one depth).
  void DrawFrame(int x, int y, const WidgetDrawInfo& info) override {
    const int element = (info.flags & kDrawActiveWindow) ? kDemoActiveCaption : kDemoInactiveCaption;
    // The sides start under the title and the bottom band fits between them, so no pixel is filled
    // twice; at partial opacity an overlap would blend twice and show. For window A the sides are
    // 160 high and the bottom band 232 wide.
    const int below = m_height - kDemoTitle;
    Fill(m_skin, element, x, y, m_width, kDemoTitle, info.opacity);
    Fill(m_skin, element, x, y + kDemoTitle, kDemoSide, below, info.opacity);
    Fill(m_skin, element, x + m_width - kDemoSide, y + kDemoTitle, kDemoSide, below, info.opacity);
    Fill(m_skin, element, x + kDemoSide, y + m_height - kDemoSide, m_width - 2 * kDemoSide, kDemoSide, info.opacity);
  }
  // The point is the window's corner, not the client's, so the insets are added here.
  void DrawClient(int x, int y, const WidgetDrawInfo& info) override {
    Fill(m_skin, client_, x + kDemoSide, y + kDemoTitle, m_width - 2 * kDemoSide, m_height - kDemoTitle - kDemoSide,
         info.opacity);
  }

 private:
  int client_;
};

// A flat swatch: one element normally, another under the mouse, a third
// when drawn disabled.
class CDemoSwatch : public CGUIObject {
 public:
  CDemoSwatch(int normal, int hot, int disabled) : normal_(normal), hot_(hot), disabled_(disabled) {}
  void MouseEnter(uint32_t, int, int) override { over_ = true; }
  void MouseLeave() override { over_ = false; }
  void DrawFrame(int x, int y, const WidgetDrawInfo& info) override {
    // Disabled wins over hovered, whatever over_ holds.
    const int element = (info.flags & kDrawDisabled) ? disabled_ : over_ ? hot_ : normal_;
    Fill(m_skin, element, x, y, m_width, m_height, info.opacity);
  }

 private:
  int normal_, hot_, disabled_;
  bool over_ = false;
};

// Carries constructor arguments from Window or Swatch to the factory functions. Each creation
// overwrites it, so it must be set right before its own CreateWidget call. A window uses only the
// first value.
struct PendingWidget {
  int a = 0, b = 0, c = 0;
} pending;

// With nothrow a failed allocation leaves null in the slot instead of throwing.
void MakeWindow(CGUIObject** slot) { *slot = new (std::nothrow) CDemoWindow(pending.a); }
void MakeSwatch(CGUIObject** slot) { *slot = new (std::nothrow) CDemoSwatch(pending.a, pending.b, pending.c); }

// With kFactoryTypeName the third argument is the factory function, where other types take their
// text. The null parent makes this a top-level window.
CGUIObject* Window(int skin, const DemoRect& r, int clientElement) {
  pending = {clientElement, 0, 0};
  return CreateWidget(kFactoryTypeName, skin, MakeWindow, r.x, r.y, r.w, r.h, 0, nullptr);
}

CGUIObject* Swatch(int skin, const DemoRect& r, CGUIObject* parent, int normal, int hot, int disabled) {
  pending = {normal, hot, disabled};
  return CreateWidget(kFactoryTypeName, skin, MakeSwatch, r.x, r.y, r.w, r.h, 0, parent);
}

}  // namespace

bool BuildDemoScene(int skin, uint32_t pages) {
  CGUIObject* a = Window(skin, kDemoWindowA, kDemoClientA);
  CGUIObject* b = Window(skin, kDemoWindowB, kDemoClientB);
  CGUIObject* hidden = Window(skin, kDemoWindowHidden, kDemoClientA);
  if (!a || !b || !hidden) return false;
  // The inner swatch is a child of the first, so its place counts from there. It and the disabled
  // one pass the same element for normal and hot, so hovering does not change their look.
  CGUIObject* swatch = Swatch(skin, kDemoSwatchRect, a, kDemoSwatch, kDemoSwatchHot, kDemoDisabledLook);
  CGUIObject* inner = Swatch(skin, kDemoInnerRect, swatch, kDemoInner, kDemoInner, kDemoDisabledLook);
  CGUIObject* disabled = Swatch(skin, kDemoDisabledRect, a, kDemoEnabledLook, kDemoEnabledLook, kDemoDisabledLook);
  if (!swatch || !inner || !disabled) return false;
  // These calls answer 0 on success, unlike the creation calls, which answer null on failure.
  if (SetWidgetOpacity(b, 50.0f) != 0 || ShowWidget(hidden, 0) != 0 || EnableWidget(disabled, 0) != 0) return false;
  // The pages are bits and can be combined: 3 adds both the windows and the controls.
  if ((pages & kDemoPageControls) && !BuildDemoControls(skin)) return false;
  if ((pages & kDemoPageWindows) && !BuildDemoWindows(skin)) return false;
  if ((pages & kDemoPageText) && !BuildDemoText(skin)) return false;
  // Comes after the pages, so that B is the active window at the start whichever of them were
  // added.
  ActivateWindow(b);
  SetCaret(kDemoCaretX, kDemoCaretY, kDemoCaretHeight, skin);
  return true;
}
