#include "engine/windowkit/gui_edit_bars.h"

#include <algorithm>
#include <new>

#include "engine/windowkit/gui_events.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/widget_tree.h"

namespace {

constexpr int kTrackElement = 167;  // "SCROLLBAR_TRACKBAR_BACKGROUND"

// Until the toolkit's scrollbar class joins, the owners' bars are this
// stand-in: the scrollbar's commands and keys, drawn as a plain track. It
// keeps the owners on the bar's command interface alone, so the real class
// replaces it in MakeChildBar without a change to them.
class CChildBarStandIn : public CGUIObject {
 public:
  int HandleMessage(int32_t code, intptr_t a, intptr_t b) override {
    switch (code) {
      case kBarSetPos:
        pos_ = std::clamp(static_cast<int>(a), min_, max_);
        return 1;
      case kBarGetPos:
        if (a) *reinterpret_cast<int*>(a) = pos_;
        return pos_;
      case kBarSetRange: {
        min_ = static_cast<int>(std::min(a, b));
        max_ = static_cast<int>(std::max(a, b));
        const int old = pos_;
        pos_ = std::clamp(pos_, min_, max_);
        if (pos_ != old) (void)PostWidgetEvent(this, kEventBarMoved, pos_, 0);
        return 1;
      }
      case kBarSetStep:
        step_ = std::max(1, static_cast<int>(a));
        return 1;
      case 6:
        if (a) *reinterpret_cast<int*>(a) = step_;
        return step_;
      default:
        return DefaultMessageResult(code, a, b);
    }
  }
  void KeyPress(int c) override {
    int p = pos_;
    switch (c) {
      case kKeyHome: p = min_; break;
      case kKeyEnd: p = max_; break;
      case kKeyPageUp: p -= step_; break;
      case kKeyPageDown: p += step_; break;
      case kKeyLeft:
      case kKeyUp: --p; break;
      case kKeyRight:
      case kKeyDown: ++p; break;
      default: return;
    }
    p = std::clamp(p, min_, max_);
    if (p == pos_) return;
    pos_ = p;
    (void)DeliverWidgetEvent(this, kEventBarMoved, pos_, 0);
  }
  void DrawClient(int x, int y, const WidgetDrawInfo& info) override {
    (void)DrawSkinImageTiled(GetSkinImage(m_skin, kTrackElement), x, y, m_width, m_height, 0, 0,
                             GetSkinImageRect(m_skin, kTrackElement), info.opacity);
  }
  const char* GetTypeName() override { return "SCROLLBAR"; }

 private:
  int min_ = 0, max_ = 100, pos_ = 0, step_ = 1;
};

void MakeChildBar(CGUIObject** slot) { *slot = new (std::nothrow) CChildBarStandIn; }

}  // namespace

CGUIObject* CreateChildScrollBar(CGUIObject* owner, uint32_t style, GUIEventHandler handler) {
  CGUIObject* bar = CreateWidget(kFactoryTypeName, owner->m_skin, MakeChildBar, 0, 0, 100, 100, style, owner);
  if (!bar) return nullptr;
  (void)SetWidgetEventHandler(bar, handler, owner);
  (void)bar->HandleMessage(kBarSetRange, 0, 0);
  (void)bar->HandleMessage(kBarSetPos, 0, 0);
  (void)bar->HandleMessage(kBarSetStep, 1, 0);
  return bar;
}

bool IsBarNavigationKey(intptr_t key) {
  return (key >= kKeyHome && key <= kKeyPageDown) || (key >= kKeyLeft && key <= kKeyDown);
}

int GetBarPos(CGUIObject* bar) { return bar ? bar->HandleMessage(kBarGetPos, 0, 0) : 0; }
void SetBarPos(CGUIObject* bar, int pos) {
  if (bar) (void)bar->HandleMessage(kBarSetPos, pos, 0);
}
void SetBarRange(CGUIObject* bar, int low, int high) {
  if (bar) (void)bar->HandleMessage(kBarSetRange, low, high);
}

void PlaceBar(CGUIObject* bar, bool shown, int x, int y, int width, int height) {
  if (!bar) return;
  if (shown && (bar->m_x != x || bar->m_y != y || bar->m_width != width || bar->m_height != height))
    (void)MoveWidget(bar, x, y, width, height);
  if ((bar->m_visible != 0) != shown) (void)ShowWidget(bar, shown ? 1 : 0);
}

void DrawSkinBorder(int skin, int first, int x, int y, int w, int h, float alpha) {
  const int* r[8];
  ImageHandle im[8];
  for (int i = 0; i < 8; ++i) {
    r[i] = GetSkinImageRect(skin, first + i);
    im[i] = GetSkinImage(skin, first + i);
  }
  // 0 LT, 1 T, 2 RT, 3 L, 4 R, 5 LB, 6 B, 7 RB
  (void)DrawSkinImage(im[0], x, y, r[0], alpha);
  (void)DrawSkinImage(im[2], x + w - r[2][2], y, r[2], alpha);
  (void)DrawSkinImage(im[5], x, y + h - r[5][3], r[5], alpha);
  (void)DrawSkinImage(im[7], x + w - r[7][2], y + h - r[7][3], r[7], alpha);
  (void)DrawSkinImageTiled(im[1], x + r[0][2], y, w - r[0][2] - r[2][2], r[1][3], 0, 0, r[1], alpha);
  (void)DrawSkinImageTiled(im[6], x + r[5][2], y + h - r[6][3], w - r[5][2] - r[7][2], r[6][3], 0, 0, r[6], alpha);
  (void)DrawSkinImageTiled(im[3], x, y + r[0][3], r[3][2], h - r[0][3] - r[5][3], 0, 0, r[3], alpha);
  (void)DrawSkinImageTiled(im[4], x + w - r[4][2], y + r[2][3], r[4][2], h - r[2][3] - r[7][3], 0, 0, r[4], alpha);
}

void BorderedClientRect(const CGUIObject& widget, int bw, int bh, int out[4]) {
  const bool border = (widget.m_style & kStyleBorder) != 0;
  if (!border) bw = bh = 0;
  out[0] = bw;
  out[1] = bh;
  out[2] = std::max(0, widget.m_width - 2 * bw);
  out[3] = std::max(0, widget.m_height - 2 * bh);
}

int BorderedHitTest(const CGUIObject& widget, int bw, int bh, int x, int y) {
  if (x < 0 || y < 0 || x >= widget.m_width || y >= widget.m_height) return 0;
  int c[4];
  BorderedClientRect(widget, bw, bh, c);
  return x >= c[0] && y >= c[1] && x < c[0] + c[2] && y < c[1] + c[3] ? 1 : 14;
}
