// The cursor over the program's windows, and the window-frame helpers.
#include <SDL.h>

#include "host_internal.h"

struct HostCursor {
  SDL_SystemCursor shape;
  SDL_Cursor* sdl = nullptr;
};

namespace {

struct CursorState {
  HostCursor arrow{SDL_SYSTEM_CURSOR_ARROW};
  HCURSOR current = &arrow;
};

CursorState& Cursors() {
  static auto* state = new CursorState;  // used by exit handlers
  return *state;
}

}  // namespace

HCURSOR LoadCursorA(HINSTANCE instance, const char* name) {
  if (instance || name != IDC_ARROW) return nullptr;
  return &Cursors().arrow;
}

HCURSOR SetCursor(HCURSOR cursor) {
  CursorState& s = Cursors();
  HCURSOR previous = s.current;
  s.current = cursor;
  // Never starts SDL's video for this: without it there is no pointer to show.
  if (!HostIsMainThread() || !SDL_WasInit(SDL_INIT_VIDEO)) return previous;
  if (cursor) {
    if (!cursor->sdl) cursor->sdl = SDL_CreateSystemCursor(cursor->shape);
    if (cursor->sdl) SDL_SetCursor(cursor->sdl);
    SDL_ShowCursor(SDL_ENABLE);
  } else {
    SDL_ShowCursor(SDL_DISABLE);
  }
  return previous;
}

HCURSOR GetCursor() { return Cursors().current; }

// SDL frees every cursor when its video ends.
void HostForgetSdlCursors() { Cursors().arrow.sdl = nullptr; }

BOOL ClientToScreen(HWND window, POINT* point) {
  HostWindow* w = HostWindowFromHandle(window);
  if (!w || w->foreign || !point) return FALSE;
  point->x += w->x;
  point->y += w->y;
  return TRUE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD) { return rect ? TRUE : FALSE; }

BOOL BringWindowToTop(HWND window) {
  HostWindow* w = HostWindowFromHandle(window);
  if (!w || w->foreign) return FALSE;
  if (w->sdl) SDL_RaiseWindow(w->sdl);
  return TRUE;
}
