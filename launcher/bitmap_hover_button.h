// An owner-drawn push button that shows one of four bitmaps: normal, under
// the pointer ("over"), pushed ("click") and disabled. It notices the
// pointer leaving with a 100 ms timer, since a button hears nothing then.
#pragma once

#include "platform/dialogs.h"

class CBitmapHoverButton : public CDialogControl {
 public:
  static constexpr UINT kHoverTimer = 1;
  static constexpr UINT kHoverIntervalMs = 100;

  CBitmapHoverButton() = default;
  ~CBitmapHoverButton() override;

  // Borrowed bitmaps, never deleted by the button; FALSE without normal.
  BOOL SetBitmaps(HBITMAP normal, HBITMAP over, HBITMAP click, HBITMAP disabled);
  // Owned bitmaps from the program's resources; any but the first name may
  // be null. FALSE (holding none) when the first is missing or any named
  // one cannot be loaded.
  BOOL LoadBitmaps(const char* normal, const char* over, const char* click, const char* disabled);
  void FreeBitmaps();

  bool IsPressed() const { return pressed_; }
  bool IsHovering() const { return hover_; }
  bool HasFocus() const { return focus_; }
  // The bitmap DrawItem would choose for that state; null without normal.
  HBITMAP ChooseBitmap(bool selected, bool disabled) const;

  void OnLButtonDown(POINT point) override;
  void OnLButtonUp(POINT point) override;
  void OnMouseMove(POINT point) override;
  void OnSetFocus() override;
  void OnKillFocus() override;
  void OnTimer(UINT timerId) override;
  void DrawItem(const DrawItemInfo& info) override;

 private:
  bool pressed_ = false;
  bool hover_ = false;
  bool focus_ = false;
  bool borrowed_ = false;
  HBITMAP normal_ = nullptr;
  HBITMAP over_ = nullptr;
  HBITMAP click_ = nullptr;
  HBITMAP disabled_ = nullptr;
};
