// The main window: class, creation, the window procedure and activation.
#include <cstdio>
#include <cstring>

#include "engine/app/app.h"
#include "engine/app/app_state.h"
#include "engine/app/console.h"
#include "engine/app/main_window.h"
#include "engine/input/input.h"
#include "platform/crt.h"

namespace {

// Creates the window and answers its messages, which pass the hook chain before they reach the
// switch in MainWindowProc. Keys come to the console or the typed-character buffer by two routes:
// navigation keys from WM_KEYDOWN, characters from WM_CHAR. Size and activation messages meet in
// SetAppActive, which keeps the two flags in App and saves or restores the system palette when
// their combined state changes. Closing only posts the quit message; the window goes in
// DestroyMainWindow.
constexpr int kConsoleScanCode = 0x29;  // the key left of 1 on the top row

// Windows sends no WM_CHAR for these keys, so they must be passed on from WM_KEYDOWN. Backspace,
// Tab and Enter do arrive as characters (8, 9 and 13) and must stay out of this list, or they
// would count twice.
bool IsNavigationKey(WPARAM vk) {
  switch (vk) {
    case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME: case VK_LEFT:
    case VK_UP: case VK_RIGHT: case VK_DOWN: case VK_INSERT: case VK_DELETE:
      return true;
    default:
      return false;
  }
}

bool ConsoleTakesKeys() { return InputConfig.ConsoleEnabled && IsConsoleVisible(); }

void OnKeyDown(HWND window, WPARAM wParam, LPARAM lParam) {
  // Bits 16 to 23 of lParam hold the scan code, which names the key's place whatever the keyboard
  // layout.
  if (((lParam >> 16) & 0xFF) == kConsoleScanCode) {
    // Bit 30 is set when the key was already down, so holding it does not toggle the console again
    // and again.
    if (InputConfig.ConsoleEnabled && !(lParam & (LPARAM(1) << 30))) SetConsoleOpen(IsConsoleOpen() ? 0 : 1, 0);
    return;
  }
  if (IsNavigationKey(wParam)) {
    KeyCode code = VkToKeyCode[unsigned(wParam)];
    if (ConsoleTakesKeys()) {
      ConsoleKey(code);
    } else {
      PushTypedChar(code);
    }
    return;
  }
  if (wParam == 'Q' && (GetKeyState(VK_CONTROL) & 0x8000)) {
    PostMessageA(window, WM_CLOSE, 0, 0);
    return;
  }
  if (wParam == VK_F12 && GraphicsConfig.Enabled && GraphicsConfig.ScreenshotKey) SaveScreenshot();
}

void PaintWindow(HWND window) {
  // The area must still be validated, or Windows would keep sending WM_PAINT.
  if (!App.StartingUp && App.AppActive) {
    ValidateRect(window, nullptr);
    return;
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT client;
  GetClientRect(window, &client);
  PatBlt(dc, client.left, client.top, client.right - client.left, client.bottom - client.top, BLACKNESS);
  EndPaint(window, &ps);
  ValidateRect(window, nullptr);
}

}  // namespace

int CreateMainWindow() {
  std::memcpy(App.WindowClassName, "DXAPP", 5);
  // Places 5 to 62 get 58 decimal digits; with the prefix and the terminator the name takes 64
  // bytes.
  for (int i = 5; i < 63; ++i) App.WindowClassName[i] = char('0' + CrtRand() % 10);
  App.WindowClassName[63] = 0;

  HICON icon = static_cast<HICON>(LoadImageA(App.AppInstance, AppInfo.IconName, IMAGE_ICON, 0, 0, 0));

  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MainWindowProc;
  wc.hInstance = App.AppInstance;
  wc.hIcon = icon;
  wc.hIconSm = icon;
  wc.lpszClassName = App.WindowClassName;
  if (!RegisterClassExA(&wc)) {
    SetErrorMessage(kErrorWindow, "No puedo crear clase de ventana principal. (%08X)", unsigned(GetLastError()));
    return 0;
  }
  // The window starts hidden and without size. MainWindowProc already runs during this call, while
  // App.MainWindow is not yet set.
  App.MainWindow = CreateWindowExA(WS_EX_CLIENTEDGE, App.WindowClassName, AppInfo.Title, 0, 0, 0, 0, 0, nullptr,
                                   nullptr, App.AppInstance, nullptr);
  if (!App.MainWindow) {
    UnregisterClassA(App.WindowClassName, App.AppInstance);
    SetErrorMessage(kErrorWindow, "Insuficiente memoria para crear ventana principal.");
    return 0;
  }
  SendMessageA(App.MainWindow, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessageA(App.MainWindow, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  return 1;
}

void DestroyMainWindow() {
  if (App.MainWindow) {
    HWND window = App.MainWindow;
    // Cleared first, because DestroyWindow sends WM_DESTROY before it returns and that case calls
    // this function again; the null handle prevents a second DestroyWindow.
    App.MainWindow = nullptr;
    DestroyWindow(window);
  }
  UnregisterClassA(App.WindowClassName, App.AppInstance);
  RedrawWindow(nullptr, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT hooked;
  if (RunMessageHooks(window, message, wParam, lParam, &hooked)) return hooked;

  switch (message) {
    case WM_DESTROY:
      // DestroyWindow is already under way; the class and desktop follow.
      App.MainWindow = nullptr;
      DestroyMainWindow();
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      // Each of the two messages changes its own flag and passes the other back as it stands.
      SetAppActive(App.AppActive, (wParam == SIZE_MINIMIZED || wParam == SIZE_MAXHIDE) ? 1 : 0);
      break;
    case WM_ACTIVATE:
      SetAppActive(LOWORD(wParam) != 0 ? 1 : 0, App.AppMinimised);
      break;
    case WM_PAINT:
      PaintWindow(window);
      return 0;
    case WM_CLOSE:
      PostQuitMessage(0);
      return 0;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of the command itself, so they are masked off before the
      // comparison.
      switch (wParam & 0xFFF0) {
        case SC_TASKLIST: case SC_NEXTWINDOW: case SC_PREVWINDOW: case SC_SCREENSAVE: case SC_MONITORPOWER:
          return 0;
        default:
          break;
      }
      break;
    case WM_POWERBROADCAST:
      return BROADCAST_QUERY_DENY;
    case WM_CHAR:
    case WM_SYSCHAR:
      // 0x60 is the backquote, which the console key types on a US layout; it is dropped so that
      // toggling the console leaves no character behind.
      if ((wParam & 0xFFFF) != 0x60) {
        if (ConsoleTakesKeys()) {
          ConsoleKey(uint16_t(wParam));
        } else {
          PushTypedChar(uint16_t(wParam));
        }
      }
      break;
    case WM_KEYDOWN:
      OnKeyDown(window, wParam, lParam);
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

int IsAppActive() { return App.AppActive && !App.AppMinimised ? 1 : 0; }

void SetAppActive(int active, int minimised) {
  bool before = App.AppActive && !App.AppMinimised;
  App.AppActive = active;
  App.AppMinimised = minimised;
  bool after = active && !minimised;
  // The palette work is for a real change only: minimising a window that is already inactive ends
  // here.
  if (before == after) return;
  HDC screen = GetDC(nullptr);
  if (!screen) return;
  if (after) {
    GetSystemPaletteEntries(screen, 0, 256, App.SavedSystemPalette);
  } else {
    // Put the desktop's colours back while another program has the screen.
    alignas(LOGPALETTE) unsigned char storage[sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY)];
    // LOGPALETTE has room for one entry, so the storage adds 255 more: 8 + 255 * 4 = 1028 bytes,
    // aligned for the cast.
    LOGPALETTE* palette = reinterpret_cast<LOGPALETTE*>(storage);
    palette->palVersion = 0x300;
    palette->palNumEntries = 256;
    std::memcpy(reinterpret_cast<unsigned char*>(palette) + offsetof(LOGPALETTE, palPalEntry), App.SavedSystemPalette,
                sizeof App.SavedSystemPalette);
    if (HPALETTE created = CreatePalette(palette)) {
      HPALETTE previous = SelectPalette(screen, created, TRUE);
      RealizePalette(screen);
      // The old palette goes back in first, since a palette must not be deleted while it is
      // selected.
      SelectPalette(screen, previous, FALSE);
      DeleteObject(created);
    }
  }
  ReleaseDC(nullptr, screen);
}
