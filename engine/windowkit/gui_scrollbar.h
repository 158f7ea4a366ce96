// CGUIScrollBar ("SCROLLBAR"): a horizontal or vertical bar of two arrow
// buttons, a track and a thumb, holding a position inside a range, with a
// page step, auto-repeat while an arrow or the track is held, thumb
// dragging and keyboard control.
//
// Rules of this class:
// - Position changes made with the mouse are posted as event 301 (pos, 0);
//   those made with keys are delivered at once. Command 1 raises nothing.
// - Range arithmetic runs in 64 bits: the full int range is a valid range.
// - A track of length 0 or less has no thumb and maps no drag.
// - CGUIBorderlessScrollBar and CGUIGridScrollBar behave alike and differ
//   only in their skin elements; programs make them through the factory of
//   kFactoryTypeName with MakeBorderlessScrollBar and MakeGridScrollBar.
#pragma once

#include <cstdint>

#include "engine/windowkit/gui_button_skin.h"
#include "engine/windowkit/gui_object.h"

enum ScrollBarStyle : uint32_t {
  kScrollBarVertical = 0x2,     // else horizontal
  kScrollBarFlatButtons = 0x4,  // arrows and thumb drawn as background only
  kScrollBarBorder = kStyleBorder,
};

enum ScrollBarPart : int {
  kScrollPartNone = 0,
  kScrollPartDecrement = 1,  // left or top arrow
  kScrollPartIncrement = 2,  // right or bottom arrow
  kScrollPartThumb = 3,
  kScrollPartTrackBefore = 11,
  kScrollPartTrackAfter = 12,
};

enum ScrollBarCommand : int32_t {
  kScrollSetPos = 1,    // a: the position, clamped; no event
  kScrollGetPos = 2,    // a: int* or 0; answers pos
  kScrollSetRange = 3,  // a, b: the ends in either order
  kScrollGetRange = 4,  // a: int* min, b: int* max (each may be 0)
  kScrollSetStep = 5,   // a: the page step, at least 1
  kScrollGetStep = 6,   // a: int* or 0; answers step
  kScrollFirstPicture = 7,
  kScrollLastPicture = 18,
};

constexpr int kEventScrolled = 301;
constexpr uint32_t kScrollRepeatMs = 50;
constexpr int kScrollPictureSlots = kScrollLastPicture - kScrollFirstPicture + 1;

// The parts GetSkinElement answers for besides the keypad border parts.
enum ScrollBarSkinPart : int {
  kScrollSkinButtonBackground = 100,
  kScrollSkinOuterBorder = 1000,  // + keypad part 1..9
  kScrollSkinTrack = 1100,
  kScrollSkinUpArrow = 2001,
  kScrollSkinDownArrow = 2002,
  kScrollSkinLeftArrow = 2011,
  kScrollSkinRightArrow = 2012,
};

class CGUIScrollBar : public CGUIObject {
 public:
  CGUIScrollBar() = default;

  int HandleMessage(int32_t code, intptr_t a, intptr_t b) override;
  int* GetClientRect(int out[4]) override;
  void GetMinSize(int* width, int* height) override;
  void DrawFrame(int x, int y, const WidgetDrawInfo& info) override;
  void DrawClient(int x, int y, const WidgetDrawInfo& info) override;
  int HitTest(int x, int y) override;
  void MouseEnter(uint32_t buttons, int x, int y) override;
  void MouseLeave() override;
  void MouseDown(uint32_t button, int x, int y) override;
  void MouseUp(uint32_t button, int x, int y) override;
  void MouseMove(uint32_t buttons, int x, int y) override;
  void KeyPress(int character) override;
  void LostFocus() override;
  const char* GetTypeName() override;
  void Animate() override;
  void ApplySkin() override;
  int GetSkinElement(int part, uint32_t flags, int state) override;

  // Geometry in client coordinates: the arrow size s, the track length L
  // (length - 2s) and the thumb (start -1 and length 0 when it has no size).
  struct Geometry {
    int length, arrow, track;
    int thumbStart, thumbLength;
  };
  [[nodiscard]] Geometry GetGeometry();
  [[nodiscard]] int HitPart(int x, int y);

  int32_t borderW = 0, borderH = 0;
  int32_t buttonBorderW = 0, buttonBorderH = 0;
  uint32_t state = 0;  // ScrollBarState
  int32_t pressedPart = 0;
  int32_t pressPoint[2] = {0, 0};
  uint32_t repeatTick = 0;
  int32_t hoverPart = 0;
  int32_t min = 0, max = 100;
  int32_t pos = 0;
  int32_t step = 1;
  GUIPicture picture[kScrollPictureSlots];

 protected:
  enum ScrollBarState : uint32_t { kStateHot = 1, kStatePressed = 2 };

 private:
  bool Vertical() const { return (m_style & kScrollBarVertical) != 0; }
  void UpdateHot(int x, int y);
  // The press action of a part; posts 301 when pos changes.
  void Act(int part);
  void MoveTo(int64_t value, bool atOnce);
  void DrawButtonBox(int x, int y, int w, int h, int boxState, const WidgetDrawInfo& d);
};

class CGUIBorderlessScrollBar : public CGUIScrollBar {
 public:
  int GetSkinElement(int part, uint32_t flags, int state) override;
};

class CGUIGridScrollBar : public CGUIScrollBar {
 public:
  int GetSkinElement(int part, uint32_t flags, int state) override;
};

// The factory's maker of "SCROLLBAR".
[[nodiscard]] CGUIObject* MakeGUIScrollBar();
// Makers for CreateWidget (kFactoryTypeName, ...).
void MakeBorderlessScrollBar(CGUIObject** slot);
void MakeGridScrollBar(CGUIObject** slot);
