// CGUIEdit ("EDIT"): a single-line or multi-line text box with a caret, a
// selection by mouse or keys, an optional password mask, alignment, word
// wrap and two child scrollbars that show as the text needs them.
//
// Rules of this interface:
// - Caret and selection always lie within 0..length; an empty selection has
//   selEnd <= selStart.
// - Every edit builds the whole new text first and offers it to the program
//   as event 202 (delivered at once, a: the text); a negative answer refuses
//   it and leaves text, caret and selection as they were before the key.
// - The layout refers to the widget's own text: it is handed the text again
//   after every change, so it never walks a freed copy.
// - A text box without style bit 6 never holds a line break.
#pragma once

#include <cstdint>

#include "engine/windowkit/gui_object.h"
#include "engine/windowkit/text_layout.h"

enum EditStyle : uint32_t {
  kEditTransparent = 1u << 1,
  kEditRight = 1u << 2,
  kEditCentre = 1u << 3,
  kEditPassword = 1u << 4,
  kEditNoSelectionLook = 1u << 5,
  kEditMultiLine = 1u << 6,
  kEditWordWrap = 1u << 7,
};

enum EditCommand : int32_t {
  kEditSetCaret = 1,
  kEditGetCaret = 2,      // a: int* or null
  kEditSetSelection = 3,  // b = -1: to the end
  kEditGetSelection = 4,  // a, b: int* or null
  kEditSetPasswordChar = 5,
  kEditSetReadOnly = 6,
  kEditSetMaxLength = 7,
  kEditGetFont = 8,
  kEditSetHBarMode = 9,
  kEditSetVBarMode = 10,
};

enum EditEvent : int {
  kEditEventSelection = 201,  // a selStart, b selEnd
  kEditEventChanging = 202,   // a const char* new text; negative refuses
  kEditEventEnter = 203,
  kEditEventEscape = 204,
};

enum BarMode : int { kBarNever = 0, kBarWhenNeeded = 1, kBarAlways = 2 };

class CGUIEdit : public CGUIObject {
 public:
  ~CGUIEdit() override;

  void SetText(const char* text) override;
  void SetRect(int x, int y, int width, int height) override;
  void Move(int x, int y) override;
  void Resize(int width, int height) override;
  void SetStyle(uint32_t style) override;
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
  void KeyDown(KeyCode code) override;
  void KeyUp(KeyCode code) override;
  void KeyPress(int character) override;
  void GotFocus() override;
  void LostFocus() override;
  const char* GetTypeName() override { return "EDIT"; }
  void ApplySkin() override;

  // Lays out again and places the bars and the caret.
  void LayOut();
  // Places the caret (with the focus) at the caret's laid-out position.
  void PlaceCaret();
  const CTextLayout& GetLayout() const { return layout_; }
  CGUIObject* GetVerticalBar() const { return vBar_; }
  CGUIObject* GetHorizontalBar() const { return hBar_; }

 private:
  [[nodiscard]] int CreateBars();
  void CutAtLineBreak();
  void UpdateHover(int x, int y);
  [[nodiscard]] bool BarShown(CGUIObject* bar) const;
  void ViewSize(int* vw, int* vh);
  void ScrollToCaret();
  // The character offset under a client point; -1 for none.
  [[nodiscard]] int HitOffset(int x, int y, bool strict);
  [[nodiscard]] int LineOf(int offset) const;
  [[nodiscard]] int LineStart(int line) const;
  [[nodiscard]] int CharX(int offset) const;
  [[nodiscard]] bool Navigate(int c);
  void Edit(int c);
  [[nodiscard]] char* Work(int64_t size);
  void SelectionChanged();
  void DrawSelection(int cx, int cy, int cw, int ch, const WidgetDrawInfo& info);

  int created_ = 0;  // the creation message came
  int borderW_ = 0, borderH_ = 0;
  int hover_ = 0;
  char passwordChar_ = '*';
  int readOnly_ = 0;
  int maxLength_ = 512;
  int caret_ = 0;
  int selStart_ = 0, selEnd_ = 0;
  int shiftHeld_ = 0, ctrlHeld_ = 0;
  int dragAnchor_ = -1;
  int hBarMode_ = kBarWhenNeeded, vBarMode_ = kBarWhenNeeded;
  CGUIObject* vBar_ = nullptr;
  CGUIObject* hBar_ = nullptr;
  CTextLayout layout_;
  char* work_ = nullptr;
  int64_t workCapacity_ = 0;
};

// The factory table's maker.
[[nodiscard]] CGUIObject* MakeEditWidget();
