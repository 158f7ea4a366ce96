// The message queue of the main thread, the window-procedure calls and the
// default window procedure.
//
// A peek takes, in this order: posted messages (PostMessage, and the
// characters TranslateMessage makes), then a pending WM_QUIT, then input
// (keys, mouse and the window manager's events, converted from SDL), then
// WM_PAINT. That is the system's order, and the engine's loops rely on it:
// what the program posts to itself overtakes input, the quit comes only
// once no posted message is left, and a paint, made up on demand for a
// window whose content is invalid, never holds up anything else. WM_QUIT is
// a latched flag, not a queued message: it is delivered once, with the
// code of the last PostQuitMessage.
#include <strings.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "host_internal.h"
#include "platform/hostctl.h"

namespace {

// Any thread may post, so the queues are guarded; window procedures are
// always called without the lock, so they may post and peek themselves.
struct QueueState {
  std::mutex lock;
  std::deque<MSG> posted;  // PostMessage and translated characters
  std::deque<MSG> input;   // from the event source, in arrival order
  bool quitPending = false;
  int quitCode = 0;
  BYTE keys[256] = {};  // bit 7 down, bit 0 toggled
  std::vector<std::string> registered;
};

QueueState& Queue() {
  static QueueState* state = new QueueState;  // outlives every exit handler
  return *state;
}

bool InRange(UINT message, UINT low, UINT high) {
  if (low == 0 && high == 0) return true;
  return message >= low && message <= high;
}

bool WindowMatches(HWND filter, HWND window) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(intptr_t(-1))) return window == nullptr;
  return filter == window;
}

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  return m;
}

void ApplyKeyMessage(QueueState& q, const MSG& m) {
  bool down;
  if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
    down = true;
  } else if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) {
    down = false;
  } else {
    return;
  }
  int vk = int(m.wParam & 0xFF);
  bool extended = (m.lParam >> 24) & 1;
  auto set = [&](int key) {
    if (down && !(q.keys[key] & 0x80)) q.keys[key] ^= 0x01;
    q.keys[key] = BYTE(down ? (q.keys[key] | 0x80) : (q.keys[key] & ~0x80));
  };
  set(vk);
  if (vk == VK_CONTROL) set(extended ? VK_RCONTROL : VK_LCONTROL);
  if (vk == VK_MENU) set(extended ? VK_RMENU : VK_LMENU);
  if (vk == VK_SHIFT) set(((m.lParam >> 16) & 0xFF) == 0x36 ? VK_RSHIFT : VK_LSHIFT);
}

// Takes the first matching message of a queue.
bool TakeFrom(std::deque<MSG>& queue, MSG* out, HWND window, UINT low, UINT high, bool remove) {
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (WindowMatches(window, it->hwnd) && InRange(it->message, low, high)) {
      *out = *it;
      if (remove) queue.erase(it);
      return true;
    }
  }
  return false;
}

// The queue order above, paint aside. Key state changes when a key message
// is taken, not when it arrives, so GetKeyState agrees with the message
// being handled.
bool PeekLocked(QueueState& q, MSG* msg, HWND window, UINT low, UINT high, bool remove) {
  if (TakeFrom(q.posted, msg, window, low, high, remove)) return true;
  if (q.quitPending && InRange(WM_QUIT, low, high)) {
    *msg = MakeMessage(nullptr, WM_QUIT, WPARAM(q.quitCode), 0);
    if (remove) q.quitPending = false;
    return true;
  }
  if (TakeFrom(q.input, msg, window, low, high, remove)) {
    if (remove) ApplyKeyMessage(q, *msg);
    return true;
  }
  return false;
}

}  // namespace

void HostPostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  QueueState& q = Queue();
  std::lock_guard<std::mutex> guard(q.lock);
  q.input.push_back(MakeMessage(window, message, wParam, lParam));
}

void HostDropWindowMessages(HWND window) {
  QueueState& q = Queue();
  std::lock_guard<std::mutex> guard(q.lock);
  auto drop = [&](std::deque<MSG>& d, bool keys) {
    for (auto it = d.begin(); it != d.end();) {
      if (it->hwnd != window) {
        ++it;
        continue;
      }
      // The keyboard went where these messages say even though no window
      // takes them: a release lost here would hold its key down for good.
      if (keys) ApplyKeyMessage(q, *it);
      it = d.erase(it);
    }
  };
  drop(q.posted, false);
  drop(q.input, true);
}

void HostSetKeyDown(int vk, bool down) {
  QueueState& q = Queue();
  std::lock_guard<std::mutex> guard(q.lock);
  q.keys[vk & 0xFF] = BYTE(down ? 0x80 : 0);
}

SHORT GetKeyState(int virtualKey) {
  QueueState& q = Queue();
  std::lock_guard<std::mutex> guard(q.lock);
  BYTE k = q.keys[virtualKey & 0xFF];
  return SHORT((k & 0x80 ? 0x8000 : 0) | (k & 0x01));
}

namespace {

bool PaintPending(HWND filter, HWND* which);

bool PeekAll(MSG* msg, HWND window, UINT low, UINT high, UINT flags) {
  // SDL's event calls belong to the main thread; so do the requests of other
  // processes and the input script, which act on windows.
  if (HostIsMainThread()) {
    HostRunRemoteRequests();
    HostFeedInputScript();
    HostPumpSdlEvents();
  }
  QueueState& q = Queue();
  {
    std::lock_guard<std::mutex> guard(q.lock);
    if (PeekLocked(q, msg, window, low, high, flags & PM_REMOVE)) return true;
  }
  HWND painted;
  if (InRange(WM_PAINT, low, high) && PaintPending(window, &painted)) {
    // A paint request stays until the window is validated.
    *msg = MakeMessage(painted, WM_PAINT, 0, 0);
    return true;
  }
  return false;
}

bool PaintPending(HWND filter, HWND* which) {
  HostWindow* w = filter ? HostWindowFromHandle(filter) : HostNextPaintWindow();
  if (!w || !w->needsPaint || !w->visible) return false;
  *which = reinterpret_cast<HWND>(w);
  return true;
}

}  // namespace

BOOL PeekMessageA(MSG* msg, HWND window, UINT low, UINT high, UINT flags) {
  if (!msg) return FALSE;
  if (PeekAll(msg, window, low, high, flags)) return TRUE;
  HostClockPumpTick();
  if (!HostClockIsVirtual() && (flags & PM_REMOVE) && HostIsMainThread()) {
    // A loop that pumps again within the same millisecond has nothing to
    // wait for but time: it waits here instead of spinning a whole core.
    static DWORD lastEmpty = 0;
    if (GetTickCount() == lastEmpty) Sleep(1);
    lastEmpty = GetTickCount();
  }
  return FALSE;
}

BOOL WaitMessage() {
  for (;;) {
    MSG m;
    if (PeekAll(&m, nullptr, 0, 0, PM_NOREMOVE)) return TRUE;
    if (!HostIsMainThread()) {
      Sleep(5);
      continue;
    }
    if (HostClockIsVirtual()) {
      // Nothing will happen by itself on a virtual clock but what the input
      // script schedules or another thread posts: move time on briskly.
      if (!HostWaitSdlEvent(1)) HostClockWaitTick(10);
    } else {
      HostWaitSdlEvent(10);
    }
  }
}

// FALSE for WM_QUIT, TRUE for any other message, -1 without a message
// record.
BOOL GetMessageA(MSG* msg, HWND window, UINT low, UINT high) {
  if (!msg) return -1;
  while (!PeekAll(msg, window, low, high, PM_REMOVE)) WaitMessage();
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

// A null window posts a message for the thread itself.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window && !HostWindowFromHandle(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  QueueState& q = Queue();
  std::lock_guard<std::mutex> guard(q.lock);
  q.posted.push_back(MakeMessage(window, message, wParam, lParam));
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  QueueState& q = Queue();
  std::lock_guard<std::mutex> guard(q.lock);
  q.quitPending = true;
  q.quitCode = exitCode;
}

// Sending calls the window procedure at once, on the caller's thread, past
// the queue; the procedure's result, or 0 for a window that is gone or not
// of this process.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HostWindow* w = HostWindowFromHandle(window);
  if (!w || !w->proc) return 0;
  return w->proc(window, message, wParam, lParam);
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  // Printable characters arrive as typed text from the event source; the
  // keys that type control characters are translated here.
  int vk = int(msg->wParam & 0xFF);
  bool control = GetKeyState(VK_CONTROL) & 0x8000;
  bool alt = GetKeyState(VK_MENU) & 0x8000;
  int ch = 0;
  switch (vk) {
    case VK_BACK: ch = control ? 0x7F : 8; break;
    case VK_TAB: ch = control ? 0 : 9; break;
    case VK_RETURN: ch = control ? 10 : 13; break;
    case VK_ESCAPE: ch = 27; break;
    default:
      if (control && !alt && vk >= 'A' && vk <= 'Z') ch = vk - 'A' + 1;
  }
  if (!ch) return FALSE;
  UINT message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  QueueState& q = Queue();
  std::lock_guard<std::mutex> guard(q.lock);
  // Ahead of whatever was posted since, as the character belongs to this key.
  q.posted.push_front(MakeMessage(msg->hwnd, message, WPARAM(ch), msg->lParam));
  return TRUE;
}

UINT RegisterWindowMessageA(const char* name) {
  if (!name || !*name) return 0;
  QueueState& q = Queue();
  std::lock_guard<std::mutex> guard(q.lock);
  for (size_t i = 0; i < q.registered.size(); ++i)
    if (strcasecmp(q.registered[i].c_str(), name) == 0) return UINT(0xC000 + i);
  if (q.registered.size() >= 0x3FFF) return 0;
  q.registered.push_back(name);
  return UINT(0xC000 + q.registered.size() - 1);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HostWindow* w = HostWindowFromHandle(window);
  if (!w) return 0;
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessageA(window, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(window, SW_RESTORE); break;
        case SC_MAXIMIZE: ShowWindow(window, SW_SHOWMAXIMIZED); break;
        default: break;
      }
      return 0;
    case WM_SYSKEYDOWN:
      if ((wParam & 0xFF) == 0x73 && (lParam & (1 << 29))) SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SETICON: {
      return reinterpret_cast<LRESULT>(HostSetWindowIcon(w, int(wParam), reinterpret_cast<HICON>(lParam)));
    }
    case WM_POWERBROADCAST:
      return TRUE;
    default:
      return 0;
  }
}
