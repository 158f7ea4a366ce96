// Windows-shaped platform services for the engine, the game and the launcher.
//
// Rules of this interface:
// - Everything here is the project's own, declared from what the program
//   calls; it is implemented over SDL2 and POSIX in platform/src.
// - Text is code page 1252. The layer converts to and from UTF-8 only at its
//   edge (window titles, message boxes, typed text, standard error).
// - Paths are given in Windows form ("C:\GAME\GFX\GFX.DAT"); the drive map
//   (platform/drives.h) turns them into host paths when a file is touched.
// - Window, message and GDI calls belong to the main thread. PostMessageA and
//   PostQuitMessage may be called from any thread.
// - One process-wide message queue serves the main thread: posted messages
//   are taken before the quit flag, the quit flag before input, input before
//   paint requests, as the game's pump expects.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- basic types ----------------------------------------------------------
typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t UINT;
typedef int16_t SHORT;
typedef uint16_t ATOM;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef int32_t HRESULT;
typedef uint32_t COLORREF;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

struct HostWindow;
struct HostModule;
struct HostIcon;
struct HostCursor;
struct HostDC;
struct HostPalette;
struct HostMenu;
struct HostBrush;
typedef HostWindow* HWND;
typedef HostModule* HINSTANCE;
typedef HostIcon* HICON;
typedef HostCursor* HCURSOR;
typedef HostDC* HDC;
typedef HostPalette* HPALETTE;
typedef HostMenu* HMENU;
typedef HostBrush* HBRUSH;
typedef void* HGDIOBJ;
typedef void* HANDLE;

struct POINT { LONG x, y; };
struct RECT { LONG left, top, right, bottom; };

#define LOWORD(l) ((WORD)(((uintptr_t)(l)) & 0xFFFF))
#define HIWORD(l) ((WORD)((((uintptr_t)(l)) >> 16) & 0xFFFF))
#define MAKELPARAM(lo, hi) ((LPARAM)(((uint32_t)(WORD)(lo)) | (((uint32_t)(WORD)(hi)) << 16)))

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)

// ---- errors -----------------------------------------------------------------
#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_PARAMETER 87
#define ERROR_CLASS_ALREADY_EXISTS 1410
#define ERROR_CLASS_DOES_NOT_EXIST 1411
#define ERROR_INVALID_WINDOW_HANDLE 1400
#define ERROR_CANNOT_FIND_WND_CLASS 1407

DWORD GetLastError();
void SetLastError(DWORD error);

// ---- process ----------------------------------------------------------------
#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOOPENFILEERRORBOX 0x8000
UINT SetErrorMode(UINT mode);

// The program file's full path in Windows form; returns its length, or 0.
// A buffer that is too small gets the path cut to size - 1 characters.
DWORD GetModuleFileNameA(HINSTANCE module, char* buffer, DWORD size);
// The command line rebuilt from the process arguments with the Windows
// quoting rules, the program name first.
const char* GetCommandLineA();
HINSTANCE GetModuleHandleA(const char* name);

HRESULT CoInitialize(void* reserved);
void CoUninitialize();

// ---- drives, folders and file attributes --------------------------------------
#define MAX_PATH 260
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define FILE_ATTRIBUTE_READONLY 0x0001u
#define FILE_ATTRIBUTE_DIRECTORY 0x0010u
#define FILE_ATTRIBUTE_NORMAL 0x0080u
// The drive type of a root such as "D:" (platform/drives.h has the values).
UINT GetDriveTypeA(const char* root);
// Bit n set for each mapped drive letter 'A' + n.
DWORD GetLogicalDrives();
// The current folder in Windows form, without a trailing backslash; its
// length, or the size needed (with the terminator) when the buffer is short.
DWORD GetCurrentDirectoryA(DWORD size, char* buffer);
DWORD GetFileAttributesA(const char* path);
// The host has no system folders of that platform: both give 0.
UINT GetWindowsDirectoryA(char* buffer, UINT size);
UINT GetSystemDirectoryA(char* buffer, UINT size);
// The user's special folders that exist on the host (documents, desktop,
// application data), by their shell identifier; fails for the others.
HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, char* path);

// ---- time -------------------------------------------------------------------
DWORD GetTickCount();
void Sleep(DWORD milliseconds);
BOOL QueryPerformanceCounter(int64_t* count);
BOOL QueryPerformanceFrequency(int64_t* frequency);

// ---- windows ----------------------------------------------------------------
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002

struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
  HICON hIconSm;
};

ATOM RegisterClassExA(const WNDCLASSEXA* wc);
BOOL UnregisterClassA(const char* className, HINSTANCE instance);

#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_APPWINDOW 0x00040000u

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
// Finds a top-level window by title (and class when given), in this process
// or in another process of the same user.
HWND FindWindowA(const char* className, const char* title);
BOOL SetWindowTextA(HWND window, const char* text);
int GetWindowTextA(HWND window, char* buffer, int size);

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
BOOL ShowWindow(HWND window, int command);
// Works on windows of other processes too: the request is carried out by the
// window's own process at its next message pump.
BOOL ShowWindowAsync(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
#define RDW_INVALIDATE 0x0001
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
BOOL RedrawWindow(HWND window, const RECT* rect, void* region, UINT flags);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL GetWindowRect(HWND window, RECT* rect);
#define HWND_TOP ((HWND)0)
#define HWND_TOPMOST ((HWND)(intptr_t)-1)
#define HWND_NOTOPMOST ((HWND)(intptr_t)-2)
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOACTIVATE 0x0010
#define SWP_SHOWWINDOW 0x0040
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
HWND SetFocus(HWND window);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND window);

#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
LONG GetWindowLongA(HWND window, int index);
LONG SetWindowLongA(HWND window, int index, LONG value);

// ---- messages ---------------------------------------------------------------
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_SETICON 0x0080
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_KEYLAST 0x0109
#define WM_SYSCOMMAND 0x0112
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSELAST 0x020A
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
#define WM_POWERBROADCAST 0x0218
#define WM_ENTERSIZEMOVE 0x0231
#define WM_EXITSIZEMOVE 0x0232
#define WM_USER 0x0400
#define WM_APP 0x8000

#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
#define SIZE_MAXSHOW 3
#define SIZE_MAXHIDE 4

#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

#define ICON_SMALL 0
#define ICON_BIG 1

#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_NEXTWINDOW 0xF040
#define SC_PREVWINDOW 0xF050
#define SC_CLOSE 0xF060
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120
#define SC_TASKLIST 0xF130
#define SC_SCREENSAVE 0xF140
#define SC_MONITORPOWER 0xF170

#define BROADCAST_QUERY_DENY 0x424D5144

#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// -1 on error, 0 for WM_QUIT, else non-zero.
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
// Blocks until a message is waiting.
BOOL WaitMessage();
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Registered message numbers come from 0xC000 up; names compare without case.
UINT RegisterWindowMessageA(const char* name);

// ---- keyboard state ---------------------------------------------------------
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_NUMPAD0 0x60
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_F24 0x87
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE
#define VK_OEM_102 0xE2

// State of a key as of the message being handled: high bit down, bit 0 toggled.
SHORT GetKeyState(int virtualKey);

// ---- message boxes and beeps ------------------------------------------------
#define MB_OK 0x00000000u
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONASTERISK 0x00000040u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define IDOK 1
// Shows the text in a box where a display exists and always writes it to
// standard error, so headless runs keep it.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
BOOL MessageBeep(UINT type);

// ---- global atoms -----------------------------------------------------------
// Shared by the processes of one user through a private runtime folder.
ATOM GlobalAddAtomA(const char* name);
ATOM GlobalFindAtomA(const char* name);
ATOM GlobalDeleteAtom(ATOM atom);

// ---- resources and icons ----------------------------------------------------
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x0000
HANDLE LoadImageA(HINSTANCE instance, const char* name, UINT type, int width, int height, UINT flags);
BOOL DestroyIcon(HICON icon);

// ---- device contexts, palettes, painting ------------------------------------
struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};
struct LOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];
};
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// GetDC(0) is the screen; its palette is the system palette.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries);
// A LOGPALETTE here carries palNumEntries entries after its header, as the
// caller allocated them.
HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC dc);
BOOL DeleteObject(HGDIOBJ object);

// ---- system metrics ---------------------------------------------------------
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_SWAPBUTTON 23
int GetSystemMetrics(int index);

// ---- the program's entry ----------------------------------------------------
// Defined by the program; the layer's main() calls it and ends the process
// with its result through CrtExit.
int WinMain(HINSTANCE instance, HINSTANCE previous, char* commandLine, int show);

// ---- mouse settings and state -----------------------------------------------
#define SPI_GETMOUSE 0x0003
#define SPI_SETMOUSE 0x0004
#define SPI_SETMOUSEBUTTONSWAP 0x0021
// SPI_GETMOUSE and SPI_SETMOUSE take three ints in param: threshold 1,
// threshold 2, acceleration level. SPI_SETMOUSEBUTTONSWAP takes the flag in
// uiParam; GetSystemMetrics(SM_SWAPBUTTON) reports it.
BOOL SystemParametersInfoA(UINT action, UINT uiParam, void* param, UINT winIni);
// The pointer's last known position in screen coordinates.
BOOL GetCursorPos(POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
// The physical mouse buttons (VK_LBUTTON, VK_RBUTTON, VK_MBUTTON): high bit
// set while held. Other keys read 0.
SHORT GetAsyncKeyState(int virtualKey);

// ---- cursor, window frame and display gamma ---------------------------------
#define WM_SETCURSOR 0x0020
#define HTCLIENT 1
#define IDC_ARROW ((const char*)(intptr_t)32512)
#define SWP_NOREDRAW 0x0008
#define SPI_GETWORKAREA 0x0030
// The cursor shown over the program's windows; null hides it.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Only the system's standard cursors (instance null) exist here.
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
BOOL ClientToScreen(HWND window, POINT* point);
// The host's window manager draws the frame outside the window's record, so
// the window rectangle for a client area is that same rectangle.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL BringWindowToTop(HWND window);
// Three ramps of 256 words (red, green, blue) for the display that the
// context's window is on. Without a display that takes ramps, the ramp is
// kept in memory and reads back as set.
BOOL GetDeviceGammaRamp(HDC dc, void* ramp);
BOOL SetDeviceGammaRamp(HDC dc, const void* ramp);

// ---- threads, events and critical sections ------------------------------------
// Handles of events and threads are closed with CloseHandle
// (platform/file_mapping.h). Every wait takes a bound in milliseconds: there
// is no endless wait, so a thread always comes back to look at its stop
// request. The waits and the thread calls may be made from any thread.
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define STILL_ACTIVE 259u
#define MAXIMUM_WAIT_OBJECTS 64

// manualReset: the event stays set until ResetEvent; otherwise one waiter
// that sees it set takes it and it is clear again. Name must be null.
HANDLE CreateEventA(void* security, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// An event, or a thread (set once the thread has ended).
DWORD WaitForSingleObject(HANDLE object, DWORD timeoutMs);
// waitAll FALSE: WAIT_OBJECT_0 + the lowest index that is set (an
// auto-reset event is taken); TRUE: waits until all are set at once.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD timeoutMs);

typedef DWORD (*LPTHREAD_START_ROUTINE)(void* parameter);
#define CREATE_SUSPENDED 0x00000004u
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
// stackSize 0 takes the default; a size below the host's minimum is raised
// to it (and to 1 MB under the sanitizers, whose frames are larger).
HANDLE CreateThread(void* security, size_t stackSize, LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags,
                    DWORD* threadId);
DWORD ResumeThread(HANDLE thread);
// STILL_ACTIVE while the thread runs, then its result.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
// Priorities need privileges on the host: accepted and ignored.
BOOL SetThreadPriority(HANDLE thread, int priority);
DWORD GetCurrentThreadId();

// Recursive: the owning thread may enter again, and leaves as often.
struct CRITICAL_SECTION {
  void* impl;
};
void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

// ---- modules, display settings and device capabilities ----------------------
// Modules are found by their file name alone (folders and case ignored):
// "opengl32.dll" is the host's OpenGL library by its soname, never a file of
// the program's or the current folder; "gdi32.dll" offers the layer's
// pixel-format, swap and gamma calls; no other name exists (the 3dfx and
// Glide libraries among them), unless a test added a module of that name
// (platform/hostctl.h). Each LoadLibraryA is matched by one FreeLibrary.
typedef HINSTANCE HMODULE;
// The generic entry type: cast to the entry's own type before calling.
typedef void (*FARPROC)();
HMODULE LoadLibraryA(const char* name);
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);

#define CCHDEVICENAME 32
#define CCHFORMNAME 32
#define DM_BITSPERPEL 0x00040000u
#define DM_PELSWIDTH 0x00080000u
#define DM_PELSHEIGHT 0x00100000u
#define CDS_FULLSCREEN 0x00000004u
#define DISP_CHANGE_SUCCESSFUL 0
#define DISP_CHANGE_FAILED (-1)
#define DISP_CHANGE_BADMODE (-2)
// The fields a display-settings request names; the rest stay 0.
struct DEVMODEA {
  char dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFlags;
  DWORD dmDisplayFrequency;
};
// A mode (with CDS_FULLSCREEN: until the next change) shows the program's
// OpenGL windows full screen at the mode's size, or in a window of that size
// with HOST_WINDOWED=1; null puts the desktop's mode back.
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags);

#define SWP_NOSENDCHANGING 0x0400

#define BITSPIXEL 12
#define PLANES 14
// The screen's (or a window's display's) bits per pixel and planes.
int GetDeviceCaps(HDC dc, int index);
// ---- logical palette entries --------------------------------------------------
// Copies up to count entries from start of a palette made by CreatePalette;
// answers how many were copied (0 for an unknown palette or start past its end).
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
