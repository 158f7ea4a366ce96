// The demo's scene: its widget classes (made through the toolkit's factory)
// and where everything lies, for the demo and for the test that checks its
// frames. Every look is a flat skin element, so a pixel tells which one
// was drawn (tools/make_skin/skin_writer.h gives each element's colour).
#pragma once

#include <cstdint>

constexpr uint32_t kDemoBackground = 0;  // the frame's clear colour

// Skin image elements.
enum DemoElement : int {
  kDemoActiveCaption = 16,    // WND_CAPTION_ACTIVE_BACKGROUND
  kDemoInactiveCaption = 25,  // WND_CAPTION_INACTIVE_BACKGROUND
  kDemoClientA = 34,          // WND_CLIENT_BACKGROUND
  kDemoClientB = 149,         // MENUBAR_BACKGROUND
  kDemoSwatch = 55,           // BUTTON_BACKGROUND
  kDemoSwatchHot = 64,        // BUTTON_BACKGROUND_OVER
  kDemoInner = 100,           // EDIT_BORDER_TOP
  kDemoEnabledLook = 107,     // EDIT_BACKGROUND
  kDemoDisabledLook = 116,    // LABEL_BORDER_BOTTOM
};

struct DemoRect {
  int x, y, w, h;
};

// Windows in screen coordinates; the title band is 20 pixels, the other
// sides 4.
constexpr DemoRect kDemoWindowA{60, 60, 240, 180};
constexpr DemoRect kDemoWindowB{200, 150, 240, 160};  // opacity 50, active at start
constexpr DemoRect kDemoWindowHidden{460, 40, 150, 100};
// Inside A's client area: the swatch (with the inner one in it) and the
// disabled one.
constexpr DemoRect kDemoSwatchRect{10, 10, 120, 80};
constexpr DemoRect kDemoInnerRect{10, 10, 40, 30};
constexpr DemoRect kDemoDisabledRect{140, 10, 80, 40};
constexpr int kDemoTitle = 20, kDemoSide = 4;
// The caret: its centre line, top and height.
constexpr int kDemoCaretX = 520, kDemoCaretY = 300, kDemoCaretHeight = 12;

// The demo's pages beside the core scene: each family of widgets has the
// bottom band of the screen (or its own places) to itself, so a page is
// shown alone with the core scene.
enum DemoPage : uint32_t {
  kDemoPageWindows = 1,   // "windows": menus, a modal child
  kDemoPageControls = 2,  // "controls": buttons, labels, a frame, scrollbars
  kDemoPageText = 4,      // "text": text boxes and a grid
};

// Makes the core scene and the pages with that skin; false when a widget
// could not be made. Each window says "window freed" on standard error when
// it is destroyed.
bool BuildDemoScene(int skin, uint32_t pages);
