/*
 * Gives the root of the widget tree its geometry, its menu bar and its mouse presses. The height
 * of a visible menu bar feeds the client rectangle, the hit test and the drawing alike, so all
 * three agree on where the client begins. A press of button 1 on the bar is turned into an item
 * index and posted as a message, which the message handler passes on to the menu bar code.
 */
#include "engine/windowkit/gui_desktop.h"

#include <algorithm>

#include "engine/graphics/graphics.h"
#include "engine/windowkit/gui_draw.h"
#include "engine/windowkit/gui_events.h"
#include "engine/windowkit/widget_tree.h"

int CGUIDesktop::HandleMessage(int32_t code, intptr_t a, intptr_t b) {
  const bool barCommand = code >= kWindowShowMenuBar && code <= kWindowOwnMenus;
  const bool barMessage = code == kMessageCreated || code == kMessageMenuBarItemAt || code == kMessageMenuBarItemRect ||
                          code == kMessageOpenMenuBarItem;
  if (!barCommand && !barMessage) return DefaultMessageResult(code, a, b);
  bool handled = false;
  return MenuBarMessage(code, a, b, &handled);
}

int* CGUIDesktop::GetClientRect(int out[4]) {
  // On a 1024 by 768 screen with a bar 20 high the client is x 0, y 20, 1024 wide and 748 high; a
  // hidden bar takes no room.
  const int bar = menuBar.visible ? menuBar.GetHeight() : 0;
  out[0] = 0;
  out[1] = bar;
  out[2] = GetScreenWidth();
  out[3] = GetScreenHeight() - bar;
  return out;
}

void CGUIDesktop::GetMinSize(int* width, int* height) {
  *width = GetScreenWidth();
  *height = GetScreenHeight();
}

int CGUIDesktop::HitTest(int x, int y) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return kWindowHitOutside;
  if (menuBar.visible && y < menuBar.GetHeight()) return kWindowHitMenuBar;
  return kWindowHitClient;
}

void CGUIDesktop::DrawFrame(int x, int y, const WidgetDrawInfo& info) {
  if (!menuBar.visible) return;
  const int clip[4] = {info.clipX, info.clipY, info.clipWidth, info.clipHeight};
  const int h = std::min(menuBar.GetHeight(), GetScreenHeight());
  if (h <= 0 || SetClipIntersection(x, y, GetScreenWidth(), h, clip) < 0) return;
  menuBar.Draw(x, y, GetScreenWidth(), h, info);
  (void)SetClipFromRect(clip);
}

void CGUIDesktop::FrameMouseDown(uint32_t button, int x, int y) {
  if (button != 1 || HitTest(x, y) != kWindowHitMenuBar) return;
  const int item = HandleMessage(kMessageMenuBarItemAt, x, y);
  if (item >= 0) (void)PostWidgetEvent(this, kMessageOpenMenuBarItem, item, 0);
}

void CGUIDesktop::MouseDown(uint32_t button, int x, int y) {
  // Runs before the button is tested, so presses of the other buttons are recorded too.
  const bool twice = ClientPress(&lastClientPressTick, &clientPressed) != 0;
  if (button != 1) return;
  int c[4];
  GetClientRect(c);
  // x and y count from the client's corner but HitTest counts from the desktop's, so the client
  // offset is added first.
  const int fx = x + c[0], fy = y + c[1];
  if (twice && HitTest(fx, fy) == kWindowHitClient)
    (void)PostWidgetEvent(this, kEventDoubleClick, PackGUIPoint(x, y), 1);
  (void)SetWidgetCapture(this);
}
