// CGUIWindow ("WINDOW"): the top-level container: a skinned border, an
// optional title bar with its caption and up to three buttons, an optional
// menu bar, and the client area holding the child widgets. Windows move by
// the title bar, resize by the border, and minimise, maximise and restore
// in an animation of 20 input passes.
//
// Rules of this class:
// - Event 101 (kEventSizeLimits) is delivered at once with a pointing at a
//   WindowSizeLimits the handler may change; a negative answer refuses the
//   maximise or the resize step.
// - Commands (HandleMessage): WindowCommand below. Command 6 takes a
//   CGUIMENU pointer in a and a text pointer in b; message
//   kMessageMenuBarItemRect an int[4] pointer in b.
// - Two presses are a double press when the second comes less than 500 ms
//   after the first.
#pragma once

#include <cstdint>

#include "engine/windowkit/gui_menubar.h"
#include "engine/windowkit/gui_object.h"

enum WindowStyle : uint32_t {
  kWindowMinimiseButton = 0x1,
  kWindowMaximiseButton = 0x2,
  kWindowCloseButton = 0x4,
  kWindowTitleBar = 0x8,
  kWindowMovable = 0x40,
  kWindowResizable = 0x80,
};

enum WindowHit : int {
  kWindowHitOutside = 0,
  kWindowHitClient = 1,
  kWindowHitClose = 2,
  kWindowHitMinimise = 3,
  kWindowHitMaximise = 4,
  kWindowHitRestore = 5,
  kWindowHitLeft = 6,
  kWindowHitRight = 7,
  kWindowHitTop = 8,
  kWindowHitTopLeft = 9,
  kWindowHitTopRight = 10,
  kWindowHitBottom = 11,
  kWindowHitBottomLeft = 12,
  kWindowHitBottomRight = 13,
  kWindowHitTitle = 15,
  kWindowHitMenuBar = 16,
};

enum WindowShowState : int { kWindowNormal = 0, kWindowMaximised = 1, kWindowMinimised = 2 };

enum WindowCommand : int32_t {
  kWindowMinimise = 1,
  kWindowMaximise = 2,
  kWindowRestore = 3,
  kWindowShowMenuBar = 4,     // a: on
  kWindowMenuBarSkin = 5,     // a: 0..3
  kWindowAddMenuBarItem = 6,  // a: CGUIMENU*, b: const char*
  kWindowRemoveMenuBarItem = 7,
  kWindowEnableMenuBarItem = 8,  // a: CGUIMENU*, b: on
  kWindowOwnMenus = 9,
  kWindowCaptionFont = 10,
};

// The record of event 101.
struct WindowSizeLimits {
  int32_t minWidth, minHeight, maxWidth, maxHeight;
  int32_t x, y, width, height;
};

// The title-bar buttons, in the order of buttonW, buttonH and buttonState.
enum WindowButton : int { kButtonMinimise = 0, kButtonMaximise = 1, kButtonRestore = 2, kButtonClose = 3 };

constexpr int kWindowDoublePressMs = 500;

class CGUIWindow : public CGUIObject {
 public:
  CGUIWindow() = default;
  // The bar's items go while the window is whole: a menu freed with them
  // looks for the bars naming it.
  ~CGUIWindow() override { menuBar.FreeItems(); }

  int HandleMessage(int32_t code, intptr_t a, intptr_t b) override;
  int* GetClientRect(int out[4]) override;
  void GetMinSize(int* width, int* height) override;
  void DrawFrame(int x, int y, const WidgetDrawInfo& info) override;
  void DrawClient(int x, int y, const WidgetDrawInfo& info) override;
  int HitTest(int x, int y) override;
  void FrameMouseEnter(uint32_t buttons, int x, int y) override;
  void FrameMouseLeave() override;
  void FrameMouseDown(uint32_t button, int x, int y) override;
  void FrameMouseUp(uint32_t button, int x, int y) override;
  void FrameMouseMove(uint32_t buttons, int x, int y) override;
  void MouseDown(uint32_t button, int x, int y) override;
  void MouseUp(uint32_t button, int x, int y) override;
  const char* GetTypeName() override { return "WINDOW"; }
  void Animate() override;
  void ApplySkin() override;

  // The buttons shown, from the right edge leftwards (WindowButton), by
  // style and showState; their count.
  int ButtonOrder(int out[3]) const;
  // Button rectangles in frame coordinates, in ButtonOrder's order.
  int ButtonRects(int rects[3][4], int order[3]) const;
  // The caption band's height (0 without style 0x8).
  [[nodiscard]] int CaptionBand() const;
  // Where the menu bar lies in frame coordinates: {x, y, w, h}.
  void MenuBarRect(int out[4]) const;

  int32_t borderW = 0, borderH = 0;
  int32_t captionCornerW = 0, captionCornerH = 0;
  int32_t buttonW[4] = {}, buttonH[4] = {};
  int32_t captionH = 0;
  int32_t showState = kWindowNormal;
  uint32_t buttonState[4] = {};  // bit 0 over, bit 1 pressed
  int32_t dragging = 0, resizing = 0;
  int32_t animStep = -1;
  int32_t animTarget[4] = {}, animStart[4] = {};
  int32_t normalRect[4] = {};
  int32_t dragPoint[2] = {};
  int32_t dragStartRect[4] = {};  // left, top, right, bottom
  int32_t dragPart = 0;
  uint32_t lastPressTick = 0;
  int32_t pressed = 0;  // a press was seen: lastPressTick means something
  CGUIMenuBar menuBar;

 protected:
  // The messages the DESKTOP shares with a window.
  int MenuBarMessage(int32_t code, intptr_t a, intptr_t b, bool* handled);
  // Client presses: the tick of the last and whether there was one.
  int ClientPress(uint32_t* lastTick, int32_t* seen);

 private:
  void Minimise();
  int Maximise();
  void Restore();
  void StartAnimation(int x, int y, int w, int h);
  void UpdateButtonHover(int hit);
  void ResizeStep(int x, int y);
};

// The menu bar of a window made by the toolkit's WINDOW or DESKTOP class,
// or null for anything else.
[[nodiscard]] CGUIMenuBar* GetWindowMenuBar(CGUIObject* widget);
// The toolkit's maker for "WINDOW".
[[nodiscard]] CGUIObject* MakeGUIWindow();
