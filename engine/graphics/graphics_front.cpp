/*
 * Opens and closes the display through the driver chosen by kind, and keeps what the drivers share
 * in one global record that the clip, gamma, restore-list and window code here reads and changes.
 * InitGraphics hands control to a driver's open, which comes back into OpenGraphicsFrontEnd for
 * the tables, the gamma variable and the window. ShutdownGraphics runs the driver's Close hook
 * first, and only then puts in the null table and clears the record. Window messages enter through
 * GraphicsWindowHook and reach the driver as Activate and Moved calls.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/graphics/fonts.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/image_table.h"

struct GraphicsStateRecord GraphicsState {};
struct GlyphDrawHook GlyphDrawHook {};

namespace {

constexpr float kMinGamma = 0.1f;
constexpr float kMaxGamma = 20.0f;
// Entries added each time the restore list is full; the list never shrinks while graphics is open.
constexpr int kRestoreGrowth = 16;
constexpr DWORD kWindowedStyle = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;  // 0xCE0000
constexpr DWORD kWindowedExStyle = WS_EX_CLIENTEDGE;
constexpr DWORD kFullScreenStyle = WS_POPUP;
constexpr DWORD kFullScreenExStyle = WS_EX_TOPMOST;

const char kGammaVariable[] = "gfx_gamma";

// Kept apart from GraphicsState: opening and closing clear that, and the
// imports outlive both.
GraphicsImports imports{};
GraphicsErrorReporter errorReporter = nullptr;

void TellScreenChanged(int width, int height, int windowed) {
  if (imports.ScreenChanged) imports.ScreenChanged(width, height, windowed);
}

// Overwrites the record without freeing anything it points to, so the restore list must already
// have been released by CloseGraphicsFrontEnd.
void ClearGraphicsState() {
  GraphicsState = GraphicsStateRecord{};
  GraphicsDriverHooks = {};
}

// Cuts the rectangle to the part inside 0..screenWidth by 0..screenHeight, in place. With a width
// of 640, x -10 and width 100 become 0 and 90, and x 600 with width 100 keeps 40.
void ClampRect(int* x, int* y, int* width, int* height, int screenWidth, int screenHeight) {
  if (*x < 0) {
    *width += *x;
    *x = 0;
  }
  if (*x + *width > screenWidth) *width = screenWidth - *x;
  if (*y < 0) {
    *height += *y;
    *y = 0;
  }
  if (*y + *height > screenHeight) *height = screenHeight - *y;
  // A rectangle wholly outside comes out negative above: x 700 and width 50 on a 640 screen give
  // -60. It becomes empty here, while x stays at 700.
  if (*width < 0) *width = 0;
  if (*height < 0) *height = 0;
}

float ClampGamma(float gamma) {
  if (gamma < kMinGamma) return kMinGamma;
  if (gamma > kMaxGamma) return kMaxGamma;
  return gamma;
}

// Sizes the window so that its client area matches the display, then centres it; full screen
// simply covers the display size from the corner. The styles must be set before this, because the
// frame size is computed from those the window has now.
void PlaceWindow(HWND window) {
  const GraphicsStateRecord& g = GraphicsState;
  if (g.windowed) {
    RECT frame{0, 0, g.width, g.height};
    AdjustWindowRectEx(&frame, DWORD(GetWindowLongA(window, GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongA(window, GWL_EXSTYLE)));
    int windowWidth = frame.right - frame.left;
    int windowHeight = frame.bottom - frame.top;
    // The size goes first and the position is left alone; the second call below moves the window
    // without touching the size.
    SetWindowPos(window, nullptr, 0, 0, windowWidth, windowHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    int x = (GetSystemMetrics(SM_CXSCREEN) - windowWidth) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - windowHeight) / 2;
    RECT work{0, 0, 0, 0};  // the host without a work-area answer: the whole screen
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // A window larger than the screen gets a negative centred position: 2000 wide on 1920 gives
    // -40. Raising it to the work area's edge keeps the title bar and the left border reachable,
    // also beside a taskbar at the top or left.
    if (x < work.left) x = work.left;
    if (y < work.top) y = work.top;
    // HWND_NOTOPMOST takes away a topmost position that an earlier full-screen display may have
    // left on the same window.
    SetWindowPos(window, HWND_NOTOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  } else {
    SetWindowPos(window, nullptr, 0, 0, g.width, g.height, SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
  }
}

}  // namespace

// ---- imports ----------------------------------------------------------------

void SetGraphicsImports(const GraphicsImports* given) { imports = given ? *given : GraphicsImports{}; }

void SetGraphicsErrorReporter(GraphicsErrorReporter reporter) { errorReporter = reporter; }

// The text goes through "%s" so that a percent sign in it is not read as a format.
void ReportGraphicsError(int32_t code, const char* text) {
  if (errorReporter) errorReporter(code, "%s", text);
}

// Asked anew at each use and never kept, so the program may change its window between calls. Null
// when there is no import.
HWND GetGraphicsWindow() { return imports.GetWindow ? imports.GetWindow() : nullptr; }

// ---- open and close ---------------------------------------------------------

int InitGraphics(int kind, int width, int height, int bits, uint32_t flags) {
  int r;
  if (kind == kGraphicsDirectDraw) {
    r = OpenDirectDrawDriver(width, height, bits, flags);
  } else if (kind == kGraphicsOpenGL) {
    r = OpenOpenGLDriver(width, height, bits, flags);
  } else {
    // An open display stays as it is: a bad call must not take it away.
    if (!GraphicsState.open) FillNullDriverTable();
    return SetGraphicsLastError(kGraphicsBadArgument);
  }
  if (r < 0) {
    // A second open is refused by the driver before it touches anything;
    // the open driver keeps its table.
    if (!(r == kGraphicsAlreadyOpen && GraphicsState.open)) FillNullDriverTable();
    return SetGraphicsLastError(r);
  }
  // These are set before ScreenChanged is called, so that a callback which queries the display
  // already finds it open, active and at its new size.
  GraphicsState.frameCounter = 0;
  GraphicsState.active = 1;
  GraphicsState.open = 1;
  GraphicsState.minimised = 0;
  TellScreenChanged(GraphicsState.width, GraphicsState.height, GraphicsState.windowed);
  return SetGraphicsLastError(r);
}

void ShutdownGraphics() {
  if (!GraphicsState.open) {
    SetGraphicsLastError(kGraphicsNotOpen);
    return;
  }
  // The hook must run while the driver table is still in place, since releasing fonts and images
  // goes through the driver.
  if (GraphicsDriverHooks.Close) GraphicsDriverHooks.Close();
  // A driver whose close left the front-end open would leak its list and
  // leave "gfx_gamma" calling into a closed display.
  if (GraphicsState.frontEndOpen) {
    ReleaseImageAndFontTables();
    CloseGraphicsFrontEnd();
  }
  FillNullDriverTable();
  ClearGraphicsState();
  // Told after the record is cleared, so queries made from the callback agree with the 0 x 0 it
  // receives.
  TellScreenChanged(0, 0, 0);
  SetGraphicsLastError(0);
}

namespace {
// Counts opens across closes, so that a caller can tell a reopened display
// from the one it made its images for.
uint32_t openCount = 0;
}  // namespace

uint32_t GetGraphicsOpenCount() { return openCount; }

int OpenGraphicsFrontEnd() {
  GraphicsStateRecord& g = GraphicsState;
  ++openCount;
  // The image module keeps the records and the deferred-slot override.
  if (CreateImageTable() < 0) return SetGraphicsLastError(kGraphicsNoMemory);
  // A failure here takes the image table down again, so neither table is left behind by a failed
  // open.
  if (CreateFontTable() < 0) {
    DestroyImageTable();
    return SetGraphicsLastError(kGraphicsNoMemory);
  }
  g.gammaVariable = RegisterVariable(kGammaVariable, "1.0", 0, GammaVariableChanged, nullptr);
  SetVariableFloat(kGammaVariable, 1.0, SetQuiet);
  HWND window = GetGraphicsWindow();
  // With a null window GetDC gives the device context of the whole screen, so the desktop ramp can
  // be saved even without an imported window. The flag records whether there is a ramp to put back
  // on closing.
  if (HDC dc = GetDC(window)) {
    g.desktopGammaSaved = GetDeviceGammaRamp(dc, g.desktopGammaRamp) ? 1 : 0;
    ReleaseDC(window, dc);
  }
  std::free(g.restoreCallbacks);
  g.restoreCallbacks = nullptr;
  g.restoreCapacity = 0;
  g.frontEndOpen = 1;
  // The order matters: the styles decide the frame size PlaceWindow computes, and the window is
  // shown and raised once it has its final place.
  ApplyWindowStyle();
  PlaceWindow(window);
  ShowWindow(window, SW_RESTORE);
  ShowWindow(window, SW_SHOW);
  BringWindowToTop(window);
  // Setting the topmost style bit does not by itself move the window in the stacking order; this
  // call does.
  if (!g.windowed) SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(window);
  SetFocus(window);
  return 0;
}

// Undoes OpenGraphicsFrontEnd except for the image and font tables, which
// ReleaseImageAndFontTables drops before it. The saved flag is cleared after the ramp is put back,
// so a repeated call does not write it again.
void CloseGraphicsFrontEnd() {
  GraphicsStateRecord& g = GraphicsState;
  std::free(g.restoreCallbacks);
  g.restoreCallbacks = nullptr;
  g.restoreCapacity = 0;
  UnregisterVariable(kGammaVariable);
  g.gammaVariable = nullptr;
  if (g.desktopGammaSaved) {
    HWND window = GetGraphicsWindow();
    if (HDC dc = GetDC(window)) {
      SetDeviceGammaRamp(dc, g.desktopGammaRamp);
      ReleaseDC(window, dc);
    }
    g.desktopGammaSaved = 0;
  }
  g.frontEndOpen = 0;
}

// Each table is checked for being open, so a second call does nothing.
void ReleaseImageAndFontTables() {
  // Fonts go first: each frees its glyph image through the driver.
  if (IsFontTableOpen()) {
    for (int slot = 1; slot <= kFontSlotCount; slot++) {
      // FreeFont changes the handle it is given, so it gets a copy and the loop counter stays
      // intact. Unused slots are skipped, as they would leave kGraphicsBadFont as the last error.
      int font = slot;
      if (GetFontRecord(font)) FreeFont(&font);
    }
    DestroyFontTable();
  }
  if (IsImageTableOpen()) {
    ReleaseEveryImage();
    DestroyImageTable();
  }
}

// Neither style contains WS_VISIBLE; OpenGraphicsFrontEnd shows the window afterwards with
// ShowWindow.
void ApplyWindowStyle() {
  HWND window = GetGraphicsWindow();
  bool windowed = GraphicsState.windowed != 0;
  SetWindowLongA(window, GWL_EXSTYLE, LONG(windowed ? kWindowedExStyle : kFullScreenExStyle));
  SetWindowLongA(window, GWL_STYLE, LONG(windowed ? kWindowedStyle : kFullScreenStyle));
}

// Keeps the screen position of the client area's top left corner. Full screen it stays 0, 0,
// because the window covers the display from the corner.
void UpdateClientOrigin() {
  POINT origin{0, 0};
  if (GraphicsState.windowed) ClientToScreen(GetGraphicsWindow(), &origin);
  GraphicsState.clientOriginX = origin.x;
  GraphicsState.clientOriginY = origin.y;
}

// ---- queries ----------------------------------------------------------------

int GetScreenWidth() { return GraphicsState.width; }
int GetScreenHeight() { return GraphicsState.height; }
int GetScreenBits() { return GraphicsState.bits; }
int GetClientOriginX() { return GraphicsState.clientOriginX; }
int GetClientOriginY() { return GraphicsState.clientOriginY; }

int GetDisplayKind() {
  if (!GraphicsState.open) return 0;
  if (!GraphicsState.openGL) return 1;
  return GraphicsState.mode2D ? 3 : 2;
}

int IsWindowed() { return GraphicsState.open && GraphicsState.windowed ? 1 : 0; }
// Asks the program through the import rather than reading the active flag, which follows the
// window messages.
int IsDisplayActive() {
  int programActive = imports.IsProgramActive ? imports.IsProgramActive() : 1;
  return GraphicsState.open && programActive ? 1 : 0;
}
uint32_t GetFrameCount() { return GraphicsState.frameCounter; }

// ---- clip rectangle ---------------------------------------------------------

int GetClipRect(int* x, int* y, int* width, int* height) {
  // Right and bottom are exclusive, so the differences are the width and height.
  const RECT& c = GraphicsState.clip;
  if (x) *x = c.left;
  if (y) *y = c.top;
  if (width) *width = c.right - c.left;
  if (height) *height = c.bottom - c.top;
  return 0;
}

int SetClipRect(int x, int y, int width, int height) {
  if (width < 0 || height < 0) return SetGraphicsLastError(kGraphicsBadArgument);
  // A rectangle that reaches outside is cut, not refused: x 600 and width 100 on a 640 screen
  // store left 600 and right 640. One wholly outside leaves an empty clip.
  ClampRectToScreen(&x, &y, &width, &height);
  GraphicsState.clip = RECT{x, y, x + width, y + height};
  return 0;
}

void ClampRectToScreen(int* x, int* y, int* width, int* height) {
  ClampRect(x, y, width, height, GraphicsState.width, GraphicsState.height);
}

void ClampRectToDesktop(int* x, int* y, int* width, int* height) {
  ClampRect(x, y, width, height, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

// ---- colours ----------------------------------------------------------------

void GetMaskBitsAndShift(uint32_t mask, int* bits, int* shift) {
  // Finds the lowest set bit, then counts the unbroken run of ones above it: 0x07E0 gives shift 5
  // and 6 bits. Ones after a gap are not counted.
  int s = 0;
  while (s < 31 && !(mask & (1u << s))) ++s;
  // The test s + b < 32 keeps the shift within the word: for 0x80000000, s is 31 and the count
  // stops at 1. A full mask gives 31, not 32.
  int b = 0;
  while (b < 31 && s + b < 32 && (mask & (1u << (s + b)))) ++b;
  if (bits) *bits = b;
  if (shift) *shift = s;
}

uint32_t PackColor(GFXColor color, uint32_t redMask, uint32_t greenMask, uint32_t blueMask, uint32_t alphaMask) {
  const uint32_t masks[4] = {redMask, greenMask, blueMask, alphaMask};
  uint32_t pixel = 0;
  // Channel 0 is red in the lowest byte of the colour, then green, blue and alpha, in the order of
  // the masks array.
  for (int channel = 0; channel < 4; ++channel) {
    if (masks[channel] == 0) continue;
    int bits, shift;
    GetMaskBitsAndShift(masks[channel], &bits, &shift);
    uint32_t value = (color >> (8 * channel)) & 0xFF;
    // A narrow channel keeps its highest bits. With red mask 0xF800 there are 5 bits at shift 11,
    // so red 0xFF becomes 0x1F and lands as 0xF800. Channels of 8 bits or more take the byte
    // unchanged.
    uint32_t kept = bits >= 8 ? value : value >> (8 - bits);
    pixel |= uint32_t(uint64_t(kept) << shift);
  }
  return pixel;
}

// ---- gamma ------------------------------------------------------------------

int ApplyGamma(float gamma) {
  if (!GraphicsState.open) return SetGraphicsLastError(kGraphicsNotOpen);
  gamma = ClampGamma(gamma);
  // A driver without this hook is no error: the call still returns 0.
  if (GraphicsDriverHooks.SetGamma) GraphicsDriverHooks.SetGamma(gamma);
  return 0;
}

int SetDisplayGamma(float gamma) {
  int r = ApplyGamma(gamma);
  // Returning here leaves the variable untouched when graphics is closed.
  if (r < 0) return r;
  SetVariableFloat(kGammaVariable, gamma, SetQuiet);
  return r;
}

float GetDisplayGamma() {
  ConsoleVariable* node = FindVariable(kGammaVariable);
  return node ? node->FloatValue : 1.0f;
}

int GammaVariableChanged(ConsoleVariable* node, void*) {
  // A missing node becomes NAN, which fails both comparisons below and is refused with them. The
  // negated test also catches a variable that itself holds NAN.
  float value = node ? node->FloatValue : NAN;
  if (!(value >= kMinGamma && value <= kMaxGamma)) return -1;
  // A value in range is still refused while graphics is closed, because ApplyGamma then fails.
  return ApplyGamma(value) < 0 ? -1 : 0;
}

// ---- restore callbacks ------------------------------------------------------

int AddRestoreCallback(RestoreCallback callback, void* data) {
  GraphicsStateRecord& g = GraphicsState;
  if (!g.open) return SetGraphicsLastError(kGraphicsNotOpen);
  // A null callback marks a free entry, so places left by RemoveRestoreCallback are used again
  // before the list grows.
  for (int i = 0; i < g.restoreCapacity; ++i) {
    if (!g.restoreCallbacks[i].callback) {
      g.restoreCallbacks[i] = {callback, data};
      return 0;
    }
  }
  int capacity = g.restoreCapacity + kRestoreGrowth;
  auto* grown = static_cast<RestoreCallbackEntry*>(
      std::realloc(g.restoreCallbacks, size_t(capacity) * sizeof(RestoreCallbackEntry)));
  // A failed realloc leaves the old block valid, and the record still points to it.
  if (!grown) return SetGraphicsLastError(kGraphicsNoMemory);
  // realloc does not clear the added part, and the search above relies on null for free entries.
  // The 17th callback grows the list from 16 to 32 and goes in at index 16.
  std::memset(grown + g.restoreCapacity, 0, kRestoreGrowth * sizeof(RestoreCallbackEntry));
  grown[g.restoreCapacity] = {callback, data};
  g.restoreCallbacks = grown;
  g.restoreCapacity = capacity;
  return 0;
}

void RemoveRestoreCallback(RestoreCallback callback) {
  GraphicsStateRecord& g = GraphicsState;
  if (!g.open) {
    SetGraphicsLastError(kGraphicsNotOpen);
    return;
  }
  for (int i = 0; i < g.restoreCapacity; ++i) {
    // Matches by function alone and clears the first match, so a callback added twice with
    // different data needs two removals. The others keep their places.
    if (g.restoreCallbacks[i].callback == callback) {
      g.restoreCallbacks[i].callback = nullptr;
      return;
    }
  }
}

int SetGlyphDrawHook(GlyphDrawCallback callback, void* data) {
  GlyphDrawHook = {callback, data};
  return 0;
}

// ---- window state -----------------------------------------------------------

void SetDisplayActiveState(int active, int minimised) {
  GraphicsStateRecord& g = GraphicsState;
  if (!g.open || (active == g.active && minimised == g.minimised)) return;
  // The driver is told only when the display becomes visible or stops being so, visible meaning
  // active and not minimised. Losing activation and then being minimised gives one Activate(0),
  // not two.
  int wasVisible = g.active && !g.minimised;
  // Stored before the hook runs, so the driver sees the new state during Activate.
  g.active = active;
  g.minimised = minimised;
  int visible = active && !minimised;
  if (visible != wasVisible && GraphicsDriverHooks.Activate) GraphicsDriverHooks.Activate(visible);
}

void NotifyWindowMoved() {
  if (GraphicsState.open && GraphicsDriverHooks.Moved) GraphicsDriverHooks.Moved();
}

LRESULT GraphicsWindowHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int* continueFlag) {
  GraphicsStateRecord& g = GraphicsState;
  switch (message) {
    case WM_MOVE:
      NotifyWindowMoved();
      break;
    case WM_SIZE:
      // SIZE_MAXHIDE, sent when another window is maximised over this one, counts as minimised
      // too. Activation is passed on unchanged.
      SetDisplayActiveState(g.active, wParam == SIZE_MINIMIZED || wParam == SIZE_MAXHIDE ? 1 : 0);
      break;
    case WM_ACTIVATE: {
      // The low word is 0 for deactivation and nonzero for activation by any means; the high word
      // carries the minimised state and is left out.
      int active = LOWORD(wParam) != 0 ? 1 : 0;
      // Only a full-screen display gives the desktop back by minimising; a
      // window simply stays where it is when another one is chosen.
      if (g.open && active != g.active && !g.windowed) ShowWindow(window, active ? SW_RESTORE : SW_MINIMIZE);
      // ShowWindow can send WM_SIZE back into this hook before it returns, so the minimised flag
      // is read here, after it.
      SetDisplayActiveState(active, g.minimised);
      break;
    }
    case WM_SETCURSOR:
      if (g.active == 1) {
        // A null cursor hides the pointer: everywhere in full screen, and over the client area of
        // a window. Over the frame the arrow stays, so the user can move or size the window.
        SetCursor(g.windowed && LOWORD(lParam) != HTCLIENT ? LoadCursorA(nullptr, IDC_ARROW) : nullptr);
        *continueFlag = 0;
        // The cleared flag and the result 1 mark the message as handled, so that default handling
        // does not set the cursor again.
        return 1;
      }
      break;
    default:
      break;
  }
  return 0;
}
