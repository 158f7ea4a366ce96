// Shared state and helpers inside the platform layer; nothing outside
// platform/src includes this.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32.h"

struct SDL_Window;
union SDL_Event;

struct HostIcon {
  int width = 0;
  int height = 0;
  uint32_t* pixels = nullptr;  // ARGB, top row first
};

struct HostWindow {
  uint32_t magic = 0;
  uint32_t id = 0;  // stable number other processes use for this window
  bool foreign = false;
  int foreignPid = 0;  // for a window of another process
  std::string className;
  std::string title;  // cp1252
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, width = 0, height = 0;
  bool visible = false;
  bool minimised = false;
  bool needsPaint = false;
  bool destroying = false;
  HICON iconBig = nullptr;
  HICON iconSmall = nullptr;
  SDL_Window* sdl = nullptr;
  bool openGL = false;  // sdl was made for OpenGL: painted through GL only
};

constexpr uint32_t kWindowMagic = 0x574E4457;  // "WDNW"

// Windows (window.cpp)
HostWindow* HostWindowFromHandle(HWND window);  // null unless a live local window
HostWindow* HostWindowFromSdlId(uint32_t sdlId);
HostWindow* HostDefaultInputWindow();  // the active top-level window, else the first
bool HostAnySdlWindow();                 // whether a window holds an SDL window now
// Carries out ShowWindow requests that other processes made.
void HostRunRemoteRequests();
// Looks up a local top-level window for another process; 0 when none.
uint32_t HostFindLocalWindowId(const char* className, const char* title);
void HostQueueRemoteShow(uint32_t windowId, int command);
void HostMarkAllMinimised(HostWindow* w, bool minimised);

// SDL (sdl_events.cpp)
bool HostEnsureSdlVideo();
// SDL's video is ending: its cursors are made again next time (cursor.cpp).
void HostForgetSdlCursors();
void HostPumpSdlEvents();
// Waits up to the timeout for an SDL event and converts it; true if one came.
bool HostWaitSdlEvent(int timeoutMs);
void HostTranslateSdlEvent(const SDL_Event& event);

// Key tables (keymap.cpp)
int HostVkFromScancode(int sdlScancode);
int HostSet1FromScancode(int sdlScancode, bool* extended);

// Message queue (message_queue.cpp)
void HostPostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void HostDropWindowMessages(HWND window);
void HostSetKeyDown(int vk, bool down);

// Painting (presenter.cpp)
void HostPresenterFill(HostWindow* w, const RECT& rect, uint32_t xrgb);
void HostPresenterShow(HostWindow* w);
void HostPresenterRelease(HostWindow* w);
// Shows a whole frame of 0x00RRGGBB pixels (top row first) in the window,
// scaled with its aspect kept; fullScreen makes the window cover the screen
// on a real display. True when the present waited for the display's refresh.
bool HostPresenterShowFrame(HostWindow* w, const uint32_t* pixels, int width, int height, bool fullScreen);
// Forwards a gamma ramp to the window's display; failure is ignored.
void HostPresenterSetGamma(HostWindow* w, const uint16_t* red, const uint16_t* green, const uint16_t* blue);

// Single instance and the window directory (instance_ipc.cpp)
std::string HostRuntimeDir();  // empty when no safe folder exists
// The process entry marks a program start; its first window ends it. In
// between, the program's look at the global atoms holds the start lock.
void HostBeginProgramStart();
void HostEndProgramStart();
// Answers other processes' window look-ups from now on; false when they
// cannot reach this process (no usable folder or socket).
bool HostStartWindowDirectory();
bool HostFindRemoteWindow(const char* className, const char* title, int* pid, uint32_t* id);
bool HostSendRemoteShow(int pid, uint32_t id, int command);
void HostStopWindowDirectory();

// Input script (input_script.cpp)
void HostFeedInputScript();
// Loads the HOST_INPUT_SCRIPT file now unless a script is loaded already;
// false when it is refused (the file, line and reason are on standard
// error) and nothing of it is to run.
bool HostLoadInputScriptSetting();

// Text (text.cpp)
std::string HostUtf8FromCp1252(const char* text);
std::string HostCp1252FromUtf8(const char* text);

// Clock (clock.cpp): the virtual clock's share of a message pump.
void HostClockPumpTick();
void HostClockWaitTick(uint32_t milliseconds);
// The virtual clock's microseconds, read without the cost of a reading.
uint64_t HostVirtualMicroseconds();
// Multimedia timers (winmm/timer.cpp): after the virtual clock moved, runs
// every tick that fell due and returns when they ran.
void HostRunDueTimers();
// Threads (threads/sync.cpp): the thread about to move the virtual clock is
// no longer waited for as a woken one (a timer's callback that sleeps must
// not wait for the thread that runs the timers); after the move, returns
// when every thread that the move woke has come to its next wait (bounded).
void HostClockMoverGoesOn();
void HostSettleVirtualWaiters();
// Sound (directsound/mixer.cpp): on the virtual clock the SDL output mixes
// as the clock moves, not as the sound card asks; mixes up to the clock.
void HostMixToVirtualClock();

// Process (process.cpp)
bool HostIsMainThread();
void HostPlatformShutdown();  // after the exit handlers: directory, SDL

// More window helpers (window.cpp)
HostWindow* HostNextPaintWindow();  // a visible window that waits for WM_PAINT
HICON HostSetWindowIcon(HostWindow* w, int which, HICON icon);  // returns the previous one
// Records an activation change reported by the window manager; false when it
// changes nothing.
bool HostSetActiveFromEvent(HostWindow* w, bool gained);

// The window of a device context from GetDC; null for the screen or a bad
// context (gdi.cpp).
HostWindow* HostWindowOfDC(HDC dc);
// A frame shown on the screen other than through the DirectDraw primary (an
// OpenGL swap): kept for HostGetPresentedFrame and the frame capture
// (directdraw.cpp).
void HostRecordPresentedFrame(const uint32_t* pixels, int width, int height);
// Whether a display mode is in force that OpenGL windows show full screen
// (opengl/display_mode.cpp).
bool HostFullScreenModeSet();

// Events and threads (threads/sync.cpp): CloseHandle for their handles;
// FALSE with ERROR_INVALID_HANDLE for any other value.
BOOL HostCloseSyncHandle(HANDLE handle);
