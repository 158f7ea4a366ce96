/*
 * Turns mouse, focus and timer events into flags and asks for a repaint, in which DrawItem copies
 * the bitmap that ChooseBitmap picks from them. A move inside the button sets hover_, and timer
 * ticks clear it once the pointer has gone. One flag, borrowed_, covers all four bitmaps, so both
 * ways of setting them go through FreeBitmaps first.
 */
#include "launcher/bitmap_hover_button.h"

CBitmapHoverButton::~CBitmapHoverButton() { FreeBitmaps(); }

void CBitmapHoverButton::FreeBitmaps() {
  if (!borrowed_) {
    DeleteBitmap(normal_);
    DeleteBitmap(over_);
    DeleteBitmap(click_);
    DeleteBitmap(disabled_);
  }
  normal_ = over_ = click_ = disabled_ = nullptr;
  borrowed_ = false;
}

BOOL CBitmapHoverButton::SetBitmaps(HBITMAP normal, HBITMAP over, HBITMAP click, HBITMAP disabled) {
  // Tested before anything is freed, so a refused call keeps the current bitmaps; LoadBitmaps
  // frees first and ends up empty.
  if (!normal) return FALSE;
  FreeBitmaps();
  borrowed_ = true;
  normal_ = normal, over_ = over, click_ = click, disabled_ = disabled;
  Invalidate();
  return TRUE;
}

BOOL CBitmapHoverButton::LoadBitmaps(const char* normal, const char* over, const char* click, const char* disabled) {
  FreeBitmaps();
  if (!normal) return FALSE;
  HBITMAP* slots[] = {&normal_, &over_, &click_, &disabled_};
  const char* names[] = {normal, over, click, disabled};
  for (int i = 0; i < 4; ++i) {
    if (!names[i]) continue;
    *slots[i] = LoadBitmapImage(names[i], LR_CREATEDIBSECTION);
    if (!*slots[i]) {
      FreeBitmaps();
      return FALSE;
    }
  }
  Invalidate();
  return TRUE;
}

void CBitmapHoverButton::OnLButtonDown(POINT) {
  pressed_ = true;
  if (!hover_) SetTimer(kHoverTimer, kHoverIntervalMs);
  Invalidate();
}

void CBitmapHoverButton::OnLButtonUp(POINT) {
  pressed_ = false;
  Invalidate();
}

void CBitmapHoverButton::OnMouseMove(POINT point) {
  if (hover_) return;
  if (!pressed_) SetTimer(kHoverTimer, kHoverIntervalMs);
  if (point.x >= 0 && point.x < Width() && point.y >= 0 && point.y < Height()) {
    hover_ = true;
    Invalidate();
  }
}

void CBitmapHoverButton::OnSetFocus() {
  focus_ = true;
  Invalidate();
}

void CBitmapHoverButton::OnKillFocus() {
  focus_ = false;
  Invalidate();
}

void CBitmapHoverButton::OnTimer(UINT timerId) {
  if (timerId != kHoverTimer) return;
  if (!IsUnderCursor()) {
    hover_ = false;
    // The timer must outlive a pointer that leaves while the button is held: OnMouseMove starts
    // none when pressed_ is set, so after a return hover_ would stay set.
    if (!pressed_) KillTimer(kHoverTimer);
    Invalidate();
  }
}

HBITMAP CBitmapHoverButton::ChooseBitmap(bool selected, bool disabled) const {
  if (!normal_) return nullptr;
  if (disabled) return disabled_ ? disabled_ : normal_;
  HBITMAP clickOr = click_ ? click_ : over_ ? over_ : normal_;
  if (!pressed_) {
    if (selected) return clickOr;
    if (hover_) return over_ ? over_ : normal_;
    return normal_;
  }
  // Dragging off a held button shows normal again, unless the system still reports it selected.
  return selected || hover_ ? clickOr : normal_;
}

void CBitmapHoverButton::DrawItem(const DrawItemInfo& info) {
  HBITMAP chosen = ChooseBitmap(info.selected, info.disabled);
  int width = info.rect.right - info.rect.left, height = info.rect.bottom - info.rect.top;
  if (!chosen) {
    FillBitmapRect(info.target, info.rect, 0x000000);
    return;
  }
  BlitBitmap(info.target, info.rect.left, info.rect.top, width, height, chosen, 0, 0, SRCCOPY);
}
