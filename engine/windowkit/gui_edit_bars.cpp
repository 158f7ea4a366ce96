/*
 * Makes an owner's child scrollbars through the widget factory and drives them by command
 * messages, plus a helper that draws nine consecutive skin elements as a border. Creation attaches
 * the owner's handler first and then sends range, position and step. The later position, range and
 * placement helpers accept a null bar, with a position read as 0, so an owner whose bar could not
 * be made needs no test of its own.
 */
#include "engine/windowkit/gui_edit_bars.h"

#include "engine/windowkit/gui_button_skin.h"
#include "engine/windowkit/gui_scrollbar.h"
#include "engine/windowkit/widget_tree.h"

namespace {

void MakePlainScrollBar(CGUIObject** slot) { *slot = MakeGUIScrollBar(); }

}  // namespace

CGUIObject* CreateChildScrollBar(CGUIObject* owner, uint32_t style, GUIEventHandler handler) {
  CGUIObject* bar = CreateWidget(kFactoryTypeName, owner->m_skin, MakePlainScrollBar, 0, 0, 100, 100, style, owner);
  if (!bar) return nullptr;
  (void)SetWidgetEventHandler(bar, handler, owner);
  (void)bar->HandleMessage(kScrollSetRange, 0, 0);
  (void)bar->HandleMessage(kScrollSetPos, 0, 0);
  (void)bar->HandleMessage(kScrollSetStep, 1, 0);
  return bar;
}

bool IsBarNavigationKey(intptr_t key) {
  return (key >= kKeyHome && key <= kKeyPageDown) || (key >= kKeyLeft && key <= kKeyDown);
}

int GetBarPos(CGUIObject* bar) { return bar ? bar->HandleMessage(kScrollGetPos, 0, 0) : 0; }
void SetBarPos(CGUIObject* bar, int pos) {
  if (bar) (void)bar->HandleMessage(kScrollSetPos, pos, 0);
}
void SetBarRange(CGUIObject* bar, int low, int high) {
  if (bar) (void)bar->HandleMessage(kScrollSetRange, low, high);
}

void PlaceBar(CGUIObject* bar, bool shown, int x, int y, int width, int height) {
  if (!bar) return;
  // A hidden bar keeps its old rectangle until it is next shown.
  if (shown && (bar->m_x != x || bar->m_y != y || bar->m_width != width || bar->m_height != height))
    (void)MoveWidget(bar, x, y, width, height);
  // Showing comes after moving, so the bar appears already in its new place, and an unchanged
  // state causes no call.
  if ((bar->m_visible != 0) != shown) (void)ShowWidget(bar, shown ? 1 : 0);
}

void DrawSkinBorder(int skin, int first, int x, int y, int w, int h, float alpha) {
  int elements[kBorderPieces];
  for (int i = 0; i < kBorderPieces; ++i) elements[i] = first + i;
  DrawNinePieceBorder(skin, elements, x, y, w, h, alpha);
}
