// Window classes and windows.
//
// A window is a record first; its SDL window is made when it is both shown
// and given a size. The main window is created 0 x 0 and sized only when
// graphics opens: an SDL window made at creation would appear at a wrong
// size (or fail, with no size at all), and headless runs would make windows
// nobody asked to see.
//
// Handles are pointers to records. A destroyed window's record stays
// allocated, its magic cleared, so a handle the engine still holds is seen
// as no window at all, instead of reading freed memory or naming a new
// window that happens to reuse the address.
//
// Windows of other processes, found by FindWindowA through the window
// directory, are foreign records: only ShowWindowAsync reaches them.
#include <SDL.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "host_internal.h"
#include "input_host.h"
#include "platform/hostctl.h"

namespace {

struct WindowClass {
  std::string name;
  WNDCLASSEXA info;
};

struct Remote {
  uint32_t id;
  int command;
};

struct WindowState {
  std::recursive_mutex lock;
  std::vector<WindowClass> classes;
  std::vector<HostWindow*> windows;    // live, local and foreign
  std::vector<HostWindow*> graveyard;  // destroyed records stay allocated, so a stale handle is never reused
  HostWindow* active = nullptr;
  uint32_t nextId = 1;
  std::vector<Remote> remote;
};

WindowState& State() {
  static WindowState* state = new WindowState;  // used by exit handlers
  return *state;
}

WindowClass* FindClass(const char* name) {
  for (WindowClass& c : State().classes)
    if (strcasecmp(c.name.c_str(), name) == 0) return &c;
  return nullptr;
}

HostWindow* Local(HWND window) {
  HostWindow* w = HostWindowFromHandle(window);
  return w && !w->foreign ? w : nullptr;
}

void SetSdlIcon(HostWindow* w) {
  HostIcon* icon = w->iconBig ? w->iconBig : w->iconSmall;
  if (!w->sdl || !icon || !icon->pixels) return;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(icon->pixels, icon->width, icon->height, 32,
                                                      icon->width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return;
  SDL_SetWindowIcon(w->sdl, s);
  SDL_FreeSurface(s);
}

// Makes the SDL window once the record is visible and has a size; hidden
// first, so that it appears with its icon and state already set.
void EnsureSdlWindow(HostWindow* w) {
  if (w->sdl || !w->visible || w->width <= 0 || w->height <= 0) return;
  if (!HostEnsureSdlVideo()) return;
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if ((w->style & WS_POPUP) || !(w->style & WS_CAPTION)) flags |= SDL_WINDOW_BORDERLESS;
  std::string title = HostUtf8FromCp1252(w->title.c_str());
  w->sdl = SDL_CreateWindow(title.c_str(), w->x, w->y, w->width, w->height, flags);
  if (!w->sdl) {
    HostLog("window-create-failed %s", SDL_GetError());
    return;
  }
  SetSdlIcon(w);
  if (w->minimised) SDL_MinimizeWindow(w->sdl);
  SDL_ShowWindow(w->sdl);
  HostPresenterShow(w);  // a new window shows black, never stale pixels
  HostLog("window-shown %ux%u \"%s\"", unsigned(w->width), unsigned(w->height), title.c_str());
}

void Activate(HostWindow* w) {
  WindowState& s = State();
  if (s.active == w) return;
  HostWindow* previous = s.active;
  s.active = w;
  if (previous) SendMessageA(reinterpret_cast<HWND>(previous), WM_ACTIVATE, WA_INACTIVE, 0);
  if (w) SendMessageA(reinterpret_cast<HWND>(w), WM_ACTIVATE, WA_ACTIVE, 0);
}

LPARAM ClientSize(const HostWindow* w) { return MAKELPARAM(w->width, w->height); }

}  // namespace

HostWindow* HostWindowFromHandle(HWND window) {
  if (!window) return nullptr;
  WindowState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  HostWindow* w = reinterpret_cast<HostWindow*>(window);
  if (std::find(s.windows.begin(), s.windows.end(), w) == s.windows.end()) return nullptr;
  return w->magic == kWindowMagic ? w : nullptr;
}

HostWindow* HostWindowFromSdlId(uint32_t sdlId) {
  WindowState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  for (HostWindow* w : s.windows)
    if (w->sdl && SDL_GetWindowID(w->sdl) == sdlId) return w;
  return nullptr;
}

bool HostAnySdlWindow() {
  WindowState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  return std::any_of(s.windows.begin(), s.windows.end(), [](const HostWindow* w) { return w->sdl != nullptr; });
}

HostWindow* HostDefaultInputWindow() {
  WindowState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (s.active) return s.active;
  for (HostWindow* w : s.windows)
    if (!w->foreign) return w;
  return nullptr;
}

HostWindow* HostNextPaintWindow() {
  WindowState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  for (HostWindow* w : s.windows)
    if (!w->foreign && w->visible && w->needsPaint) return w;
  return nullptr;
}

HICON HostSetWindowIcon(HostWindow* w, int which, HICON icon) {
  HICON previous = which == ICON_BIG ? w->iconBig : w->iconSmall;
  (which == ICON_BIG ? w->iconBig : w->iconSmall) = icon;
  SetSdlIcon(w);
  return previous;
}

void HostMarkAllMinimised(HostWindow* w, bool minimised) {
  if (w->minimised == minimised) return;
  w->minimised = minimised;
  SendMessageA(reinterpret_cast<HWND>(w), WM_SIZE, minimised ? SIZE_MINIMIZED : SIZE_RESTORED,
               minimised ? 0 : ClientSize(w));
}

uint32_t HostFindLocalWindowId(const char* className, const char* title) {
  WindowState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  for (HostWindow* w : s.windows) {
    if (w->foreign || w->destroying) continue;
    if (title && strcasecmp(w->title.c_str(), title) != 0) continue;
    if (className && *className && strcasecmp(w->className.c_str(), className) != 0) continue;
    return w->id;
  }
  return 0;
}

void HostQueueRemoteShow(uint32_t windowId, int command) {
  WindowState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  s.remote.push_back({windowId, command});
}

void HostRunRemoteRequests() {
  WindowState& s = State();
  std::vector<Remote> todo;
  {
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (s.remote.empty()) return;
    todo.swap(s.remote);
  }
  for (const Remote& r : todo) {
    HostWindow* target = nullptr;
    {
      std::lock_guard<std::recursive_mutex> guard(s.lock);
      for (HostWindow* w : s.windows)
        if (!w->foreign && w->id == r.id) target = w;
    }
    if (!target) continue;
    HostLog("remote-show %d \"%s\"", r.command, HostUtf8FromCp1252(target->title.c_str()).c_str());
    ShowWindow(reinterpret_cast<HWND>(target), r.command);
    if (target->sdl) SDL_RaiseWindow(target->sdl);
  }
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WindowState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (FindClass(wc->lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  s.classes.push_back({wc->lpszClassName, *wc});
  s.classes.back().info.lpszClassName = nullptr;  // the name is kept in the record
  return ATOM(0xC000 + s.classes.size());
}

BOOL UnregisterClassA(const char* className, HINSTANCE) {
  WindowState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  for (auto it = s.classes.begin(); it != s.classes.end(); ++it) {
    if (strcasecmp(it->name.c_str(), className) == 0) {
      s.classes.erase(it);
      return TRUE;
    }
  }
  SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return FALSE;
}

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y, int width,
                     int height, HWND, HMENU, HINSTANCE, void*) {
  WindowState& s = State();
  HostWindow* w;
  {
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    WindowClass* c = className ? FindClass(className) : nullptr;
    if (!c) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    w = new HostWindow;
    w->magic = kWindowMagic;
    w->id = s.nextId++;
    w->className = c->name;
    w->title = title ? title : "";
    w->proc = c->info.lpfnWndProc;
    w->style = style;
    w->exStyle = exStyle;
    w->x = x;
    w->y = y;
    w->width = std::max(0, width);
    w->height = std::max(0, height);
    w->iconBig = c->info.hIcon;
    w->iconSmall = c->info.hIconSm;
    s.windows.push_back(w);
  }
  // The record is in the list and the directory answers: another start can
  // find this window from here on, so this program's start is complete.
  HostStartWindowDirectory();
  HostEndProgramStart();
  HWND h = reinterpret_cast<HWND>(w);
  SendMessageA(h, WM_CREATE, 0, 0);
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  return h;
}

BOOL DestroyWindow(HWND window) {
  HostWindow* w = Local(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w->destroying) return TRUE;
  w->destroying = true;
  WindowState& s = State();
  if (s.active == w) {
    s.active = nullptr;
    SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
  }
  SendMessageA(window, WM_DESTROY, 0, 0);
  HostPresenterRelease(w);
  if (w->sdl) SDL_DestroyWindow(w->sdl);
  w->sdl = nullptr;
  HostDropWindowMessages(window);
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  s.windows.erase(std::find(s.windows.begin(), s.windows.end(), w));
  // Kept allocated: a stale handle must stay "no window", never reused.
  w->magic = 0;
  s.graveyard.push_back(w);
  return TRUE;
}

BOOL IsWindow(HWND window) { return HostWindowFromHandle(window) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND window) {
  HostWindow* w = Local(window);
  return w && w->visible ? TRUE : FALSE;
}

BOOL IsIconic(HWND window) {
  HostWindow* w = Local(window);
  return w && w->minimised ? TRUE : FALSE;
}

// This process's windows first, then other processes' through the window
// directory; one foreign record per window found, kept for later calls.
HWND FindWindowA(const char* className, const char* title) {
  if (uint32_t id = HostFindLocalWindowId(className, title)) {
    WindowState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    for (HostWindow* w : s.windows)
      if (!w->foreign && w->id == id) return reinterpret_cast<HWND>(w);
  }
  int pid;
  uint32_t id;
  if (!HostFindRemoteWindow(className, title, &pid, &id)) return nullptr;
  WindowState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  for (HostWindow* w : s.windows)
    if (w->foreign && w->foreignPid == pid && w->id == id) return reinterpret_cast<HWND>(w);
  HostWindow* w = new HostWindow;
  w->magic = kWindowMagic;
  w->foreign = true;
  w->foreignPid = pid;
  w->id = id;
  w->title = title ? title : "";
  s.windows.push_back(w);
  return reinterpret_cast<HWND>(w);
}

BOOL SetWindowTextA(HWND window, const char* text) {
  HostWindow* w = Local(window);
  if (!w) return FALSE;
  w->title = text ? text : "";
  if (w->sdl) SDL_SetWindowTitle(w->sdl, HostUtf8FromCp1252(w->title.c_str()).c_str());
  return TRUE;
}

int GetWindowTextA(HWND window, char* buffer, int size) {
  HostWindow* w = Local(window);
  if (!w || !buffer || size <= 0) return 0;
  int n = std::min<int>(int(w->title.size()), size - 1);
  w->title.copy(buffer, size_t(n));
  buffer[n] = 0;
  return n;
}

// Answers whether the window was visible before, as the system does, not
// whether the call worked.
BOOL ShowWindow(HWND window, int command) {
  HostWindow* w = Local(window);
  if (!w) return FALSE;
  BOOL wasVisible = w->visible ? TRUE : FALSE;
  switch (command) {
    case SW_HIDE:
      if (w->visible) {
        w->visible = false;
        if (w->sdl) SDL_HideWindow(w->sdl);
        SendMessageA(window, WM_SHOWWINDOW, FALSE, 0);
        if (State().active == w) Activate(nullptr);
      }
      return wasVisible;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      if (!w->visible) {
        w->visible = true;
        SendMessageA(window, WM_SHOWWINDOW, TRUE, 0);
      }
      EnsureSdlWindow(w);
      if (w->sdl) SDL_MinimizeWindow(w->sdl);
      HostMarkAllMinimised(w, true);
      if (State().active == w) Activate(nullptr);
      return wasVisible;
    default:
      break;
  }
  if (!w->visible) {
    w->visible = true;
    w->needsPaint = true;
    SendMessageA(window, WM_SHOWWINDOW, TRUE, 0);
  }
  EnsureSdlWindow(w);
  if (w->sdl) {
    SDL_ShowWindow(w->sdl);
    if (command == SW_RESTORE || command == SW_SHOWNORMAL) SDL_RestoreWindow(w->sdl);
  }
  if (command == SW_RESTORE || command == SW_SHOWNORMAL || command == SW_SHOWDEFAULT) HostMarkAllMinimised(w, false);
  if (command != SW_SHOWNA && command != SW_SHOWNOACTIVATE) Activate(w);
  return wasVisible;
}

// Queued, for this process's windows, until the next peek of the main
// thread; sent through the window directory for another process's. FALSE
// when the window is unknown or the other process cannot be reached.
BOOL ShowWindowAsync(HWND window, int command) {
  HostWindow* w = HostWindowFromHandle(window);
  if (!w) return FALSE;
  if (w->foreign) return HostSendRemoteShow(w->foreignPid, w->id, command) ? TRUE : FALSE;
  HostQueueRemoteShow(w->id, command);
  return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
  HostWindow* w = Local(window);
  if (!w) return FALSE;
  w->needsPaint = true;
  return TRUE;
}

BOOL ValidateRect(HWND window, const RECT*) {
  HostWindow* w = Local(window);
  if (!w) return FALSE;
  w->needsPaint = false;
  return TRUE;
}

BOOL UpdateWindow(HWND window) {
  HostWindow* w = Local(window);
  if (!w) return FALSE;
  if (w->needsPaint && w->visible) SendMessageA(window, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL RedrawWindow(HWND window, const RECT* rect, void*, UINT flags) {
  // The desktop belongs to the host's window manager; it repaints itself.
  if (!window) return TRUE;
  if (flags & RDW_INVALIDATE) InvalidateRect(window, rect, TRUE);
  if (flags & RDW_UPDATENOW) UpdateWindow(window);
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  HostWindow* w = Local(window);
  if (!w || !rect) return FALSE;
  *rect = RECT{0, 0, w->width, w->height};
  return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  HostWindow* w = Local(window);
  if (!w || !rect) return FALSE;
  *rect = RECT{w->x, w->y, w->x + w->width, w->y + w->height};
  return TRUE;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
  HostWindow* w = Local(window);
  if (!w) return FALSE;
  bool moved = false, sized = false;
  if (!(flags & SWP_NOMOVE) && (x != w->x || y != w->y)) {
    w->x = x;
    w->y = y;
    moved = true;
  }
  if (!(flags & SWP_NOSIZE) && (width != w->width || height != w->height)) {
    w->width = std::max(0, width);
    w->height = std::max(0, height);
    w->needsPaint = true;
    sized = true;
  }
  if (w->sdl) {
    if (moved) SDL_SetWindowPosition(w->sdl, w->x, w->y);
    if (sized) SDL_SetWindowSize(w->sdl, w->width, w->height);
  }
  if (sized) SendMessageA(window, WM_SIZE, SIZE_RESTORED, ClientSize(w));
  if (moved) SendMessageA(window, WM_MOVE, 0, MAKELPARAM(w->x, w->y));
  if (flags & SWP_SHOWWINDOW) {
    ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  } else {
    // A shown window that was 0 x 0 gets its SDL window with its first size.
    EnsureSdlWindow(w);
  }
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND SetFocus(HWND window) {
  HostWindow* previous = State().active;
  HostWindow* w = Local(window);
  if (w) Activate(w);
  return reinterpret_cast<HWND>(previous);
}

HWND GetActiveWindow() { return reinterpret_cast<HWND>(State().active); }

BOOL SetForegroundWindow(HWND window) {
  HostWindow* w = Local(window);
  if (!w) return FALSE;
  if (w->sdl) SDL_RaiseWindow(w->sdl);
  Activate(w);
  return TRUE;
}

LONG GetWindowLongA(HWND window, int index) {
  HostWindow* w = Local(window);
  if (!w) return 0;
  if (index == GWL_STYLE) return LONG(w->style);
  if (index == GWL_EXSTYLE) return LONG(w->exStyle);
  return 0;
}

LONG SetWindowLongA(HWND window, int index, LONG value) {
  HostWindow* w = Local(window);
  if (!w) return 0;
  LONG previous = GetWindowLongA(window, index);
  if (index == GWL_STYLE) {
    w->style = DWORD(value);
    if (w->sdl) SDL_SetWindowBordered(w->sdl, (w->style & WS_CAPTION) && !(w->style & WS_POPUP) ? SDL_TRUE : SDL_FALSE);
  } else if (index == GWL_EXSTYLE) {
    w->exStyle = DWORD(value);
  }
  return previous;
}

int GetSystemMetrics(int index) {
  SDL_Rect bounds{0, 0, 640, 480};
  if ((index == SM_CXSCREEN || index == SM_CYSCREEN) && HostEnsureSdlVideo()) SDL_GetDisplayBounds(0, &bounds);
  switch (index) {
    case SM_CXSCREEN: return bounds.w;
    case SM_CYSCREEN: return bounds.h;
    case SM_SWAPBUTTON: return HostMouseButtonsSwapped() ? 1 : 0;
    default: return 0;
  }
}

bool HostSetActiveFromEvent(HostWindow* w, bool gained) {
  WindowState& s = State();
  if (gained == (s.active == w)) return false;
  s.active = gained ? w : nullptr;
  return true;
}
