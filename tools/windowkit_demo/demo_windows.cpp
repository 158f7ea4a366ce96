/*
 * Builds a window with a menu bar and an owner window with a modal child, then installs a handler
 * that reports menu choices. Each popup is filled before it is hung on the bar, and a submenu is
 * made before the item that opens it, since that item takes its pointer. The bar is shown once all
 * three popups are on it.
 */
#include "tools/windowkit_demo/demo_windows.h"

#include <cstdint>
#include <cstdio>

#include "engine/windowkit/gui_events.h"
#include "engine/windowkit/gui_menu.h"
#include "engine/windowkit/gui_window.h"
#include "engine/windowkit/widget_tree.h"

namespace {

constexpr uint32_t kFramed = uint32_t{kStyleBorder} | kWindowTitleBar | kWindowMovable;

// For a chosen item the first event argument is its id. Other events print nothing, and 0 is
// returned for all.
int TellChoice(int kind, int code, intptr_t a, intptr_t, void*, void*) {
  if (kind == kGUIEventToolkit && code == kMenuEventChosen) std::fprintf(stderr, "menu chosen %d\n", int(a));
  return 0;
}

// Ids run on from firstId: two texts from 31 get 31 and 32. The texts array must hold at least
// count entries.
CGUIMENU* Menu(const char* const* texts, int count, int firstId) {
  CGUIMENU* menu = CreateGUIMenu();
  if (!menu) return nullptr;
  for (int i = 0; i < count; ++i)
    if (AddGUIMenuItem(menu, firstId + i, texts[i], 0, nullptr) != 0) return nullptr;
  return menu;
}

// A null menu gives false without a message being sent. The message answers 1 on success, while
// AddGUIMenuItem answers 0.
bool AddToBar(CGUIObject* window, CGUIMENU* menu, const char* text) {
  return menu && SendWidgetMessage(window, kWindowAddMenuBarItem, reinterpret_cast<intptr_t>(menu),
                                   reinterpret_cast<intptr_t>(text)) == 1;
}

}  // namespace

bool BuildDemoWindows(int skin) {
  const DemoRect& m = kDemoMenuWindow;
  CGUIObject* menus = CreateWidget(
      "WINDOW", skin, "Menus", m.x, m.y, m.w, m.h,
      kFramed | kWindowResizable | kWindowMinimiseButton | kWindowMaximiseButton | kWindowCloseButton, nullptr);
  const DemoRect& o = kDemoModalOwner;
  CGUIObject* owner = CreateWidget("WINDOW", skin, "Owner", o.x, o.y, o.w, o.h, kFramed | kWindowCloseButton, nullptr);
  if (!menus || !owner) return false;
  const DemoRect& c = kDemoModalChild;
  if (!CreateWidget("WINDOW", skin, "Modal", c.x, c.y, c.w, c.h, kFramed | kStyleModal, owner)) return false;

  const char* const recentTexts[] = {"first.txt", "second.txt"};
  CGUIMENU* recent = Menu(recentTexts, 2, kDemoItemRecentFirst);
  CGUIMENU* file = CreateGUIMenu();
  if (!recent || !file) return false;
  // Ids name the items and do not set their order: the separator has 5 but is added between 2 and
  // 3. "Recent" carries the submenu.
  if (AddGUIMenuItem(file, 1, "&New", 0, nullptr) != 0 || AddGUIMenuItem(file, 2, "&Open", 0, nullptr) != 0 ||
      AddGUIMenuItem(file, 5, "", kMenuItemSeparator, nullptr) != 0 ||
      AddGUIMenuItem(file, 3, "Recent", 0, recent) != 0 || AddGUIMenuItem(file, 4, "Quit", 0, nullptr) != 0)
    return false;
  CGUIMENU* edit = CreateGUIMenu();
  // "Left" and "Right" are radio items; the first starts checked and the second disabled.
  if (!edit || AddGUIMenuItem(edit, 11, "Cut", 0, nullptr) != 0 ||
      AddGUIMenuItem(edit, 12, "Wrap", kMenuItemChecked, nullptr) != 0 ||
      AddGUIMenuItem(edit, 13, "Left", kMenuItemRadio | kMenuItemChecked, nullptr) != 0 ||
      AddGUIMenuItem(edit, 14, "Right", kMenuItemRadio | kMenuItemDisabled, nullptr) != 0)
    return false;
  CGUIMENU* list = CreateGUIMenu();
  if (!list) return false;
  // Runs from id 101, "Entry 1", to id 140, "Entry 40"; the longest text takes 9 of the 16 bytes
  // with its terminator.
  for (int i = 0; i < 40; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "Entry %d", i + 1);
    if (AddGUIMenuItem(list, 101 + i, text, 0, nullptr) != 0) return false;
  }
  if (!AddToBar(menus, file, "&File") || !AddToBar(menus, edit, "&Edit") || !AddToBar(menus, list, "&List"))
    return false;
  if (SendWidgetMessage(menus, kWindowShowMenuBar, 1, 0) != 1) return false;
  // Sets the default event handler, so TellChoice is not tied to one window here; a refusal fails
  // the page.
  return SetDefaultEventHandler(TellChoice, nullptr) == 0;
}
