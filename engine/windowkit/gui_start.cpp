// The toolkit's state record, its start and its stop.
#include <cstdlib>
#include <new>

#include "engine/graphics/graphics.h"
#include "engine/windowkit/gui.h"
#include "engine/windowkit/gui_desktop.h"
#include "engine/windowkit/gui_menu_internal.h"
#include "engine/windowkit/gui_state.h"
#include "engine/windowkit/widget_tree.h"

GUIStateRecord GUIState{};

int SetGUIError(int code) {
  GUIState.lastError = code;
  return code;
}

int GetGUIError() { return GUIState.lastError; }

namespace {

// Everything InitGUI sets, back to its empty state.
void ClearState() {
  // The running calls and the widgets they still hold outlive a restart.
  const int32_t error = GUIState.lastError, reserved = GUIState.reserved, depth = GUIState.callDepth,
                destroyDepth = GUIState.destroyDepth;
  CGUIObject* doomed = GUIState.doomed;
  GUIState = GUIStateRecord{};
  GUIState.lastError = error;
  GUIState.reserved = reserved;
  GUIState.callDepth = depth;
  GUIState.destroyDepth = destroyDepth;
  GUIState.doomed = doomed;
  GUIState.caretHeight = -1;
  GUIState.caretSkin = -1;
}

}  // namespace

int InitGUI(int reserved) {
  if (GUIState.started) return SetGUIError(kGUIAlreadyStarted);
  if (GetDisplayKind() == 0) return SetGUIError(kGUIGraphicsNotOpen);
  ClearState();
  GUIState.mouseX = GetScreenWidth() / 2;
  GUIState.mouseY = GetScreenHeight() / 2;
  GUIState.reserved = reserved;
  // Zeroed: a slot that holds no skin draws nothing.
  GUIState.skins = static_cast<SkinRecord*>(std::calloc(kSkinSlots, sizeof(SkinRecord)));
  if (!GUIState.skins) return SetGUIError(kGUINoMemory);
  CGUIObject* desktop = new (std::nothrow) CGUIDesktop();
  if (!desktop) {
    std::free(GUIState.skins);
    GUIState.skins = nullptr;
    return SetGUIError(kGUINoMemory);
  }
  GUIState.desktop = desktop;
  desktop->m_skin = 0;
  int created = 0;
  {
    GUICallScope scope;
    desktop->ApplySkin();
    created = desktop->HandleMessage(kMessageCreated, 0, 0);
  }
  if (created < 0) {
    delete desktop;
    std::free(GUIState.skins);
    FreeGUIEventQueue();
    ClearState();
    return SetGUIError(kGUIWidgetRefused);
  }
  GUIState.activeWindow = desktop;
  GUIState.focus = desktop;
  GUIState.hovered = desktop;
  desktop->SetRect(0, 0, 0, 0);
  GUIState.started = 1;
  return SetGUIError(0);
}

void ShutdownGUI() {
  if (!GUIState.started) return (void)SetGUIError(kGUINotStarted);
  {
    GUICallScope scope;
    while (CGUIObject* child = GUIState.desktop->m_firstChild) {
      if (DestroyWidget(child) != 0) GUIState.desktop->m_firstChild = child->m_next;
    }
    for (WidgetBucket& bucket : GUIState.widgets) {
      while (bucket.count > 0) {
        CGUIObject* widget = bucket.widgets[bucket.count - 1];
        if (DestroyWidget(widget) != 0) UnregisterWidget(widget);
      }
    }
    GUIState.activeWindow = GUIState.focus = GUIState.hovered = GUIState.capture = nullptr;
  }
  // Menus outlive the DESKTOP by a step: none may name its menu bar.
  CloseAllGUIMenus();
  GUIState.menuBarHoverWindow = nullptr;
  delete GUIState.desktop;
  GUIState.desktop = nullptr;
  FreeWidgetRegistry();
  // Menus the collector has already deleted left the registry themselves.
  DestroyAllGUIMenus();
  FreeGUIEventQueue();
  ReleaseAllSkins();
  std::free(GUIState.skins);
  ClearState();
  SetGUIError(0);
}
