// The small part of the graphics device interface the program uses: device
// contexts of windows and of the screen, black and white fills, and the
// system palette with logical palettes.
#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "host_internal.h"

// Hands out device contexts and logical palettes as heap objects and tracks the live ones in two
// sets of a shared GdiState. A handle is looked up in its set before it is read through, so a
// released one is refused. SelectPalette followed by RealizePalette copies a logical palette into
// the 256 system entries, which GetSystemPaletteEntries reads back. Painting runs from BeginPaint,
// which creates a context, to EndPaint, which shows the window and frees that context.
struct HostDC {
  HWND window = nullptr;  // null: the screen
  HPALETTE palette = nullptr;
  bool background = false;
};

struct HostPalette {
  std::vector<PALETTEENTRY> entries;
};

namespace {

struct GdiState {
  PALETTEENTRY system[256];
  std::set<HostPalette*> palettes;
  std::set<HostDC*> contexts;
  GdiState() {
    std::memset(system, 0, sizeof system);
    static const BYTE low[10][3] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                    {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                                    {192, 220, 192}, {166, 202, 240}};
    static const BYTE high[10][3] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                                     {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                                     {0, 255, 255},   {255, 255, 255}};
    // Ten fixed colours go at each end, entries 0-9 and 246-255, and those between stay black
    // until a palette is realised.
    for (int i = 0; i < 10; ++i) {
      system[i] = {low[i][0], low[i][1], low[i][2], 0};
      system[246 + i] = {high[i][0], high[i][1], high[i][2], 0};
    }
  }
};

GdiState& Gdi() {
  // Never deleted, so code that runs during exit can still release its handles.
  static auto* state = new GdiState;
  return *state;
}

bool ValidDC(HDC dc) { return dc && Gdi().contexts.count(dc); }

}  // namespace

// A null window gives a screen context, while an unknown handle gives null. Each success allocates
// a new context that needs its own ReleaseDC.
HDC GetDC(HWND window) {
  if (window && !HostWindowFromHandle(window)) return nullptr;
  HostDC* dc = new HostDC;
  dc->window = window;
  Gdi().contexts.insert(dc);
  return dc;
}

int ReleaseDC(HWND, HDC dc) {
  if (!ValidDC(dc)) return 0;
  Gdi().contexts.erase(dc);
  delete dc;
  return 1;
}

HostWindow* HostWindowOfDC(HDC dc) { return ValidDC(dc) ? HostWindowFromHandle(dc->window) : nullptr; }

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  HostWindow* w = HostWindowFromHandle(window);
  if (!w || !paint) return nullptr;
  std::memset(paint, 0, sizeof *paint);
  paint->hdc = GetDC(window);
  paint->rcPaint = RECT{0, 0, w->width, w->height};
  // Cleared here, so the paint request counts as met once painting begins.
  w->needsPaint = false;
  return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  if (!paint) return FALSE;
  // The context is released even when the window no longer exists.
  if (HostWindow* w = HostWindowFromHandle(window)) HostPresenterShow(w);
  ReleaseDC(window, paint->hdc);
  return TRUE;
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  if (!ValidDC(dc)) return FALSE;
  uint32_t colour;
  if (rop == BLACKNESS) {
    colour = 0x000000;
  } else if (rop == WHITENESS) {
    colour = 0xFFFFFF;
  } else {
    return FALSE;
  }
  HostWindow* w = HostWindowFromHandle(dc->window);
  if (!w) return TRUE;  // the screen: the host's desktop is not ours to paint
  HostPresenterFill(w, RECT{x, y, x + width, y + height}, colour);
  return TRUE;
}

UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries) {
  if (!ValidDC(dc) || !entries || start >= 256) return 0;
  // The test of start above keeps 256 - start from wrapping; start 250 with count 10 gives 6.
  count = std::min<UINT>(count, 256 - start);
  std::memcpy(entries, Gdi().system + start, count * sizeof(PALETTEENTRY));
  return count;
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
  if (!palette || palette->palNumEntries == 0 || palette->palNumEntries > 256) return nullptr;
  HostPalette* p = new HostPalette;
  // The entries are copied, so the caller may free its LOGPALETTE at once, as RealisePalette does.
  p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
  Gdi().palettes.insert(p);
  return p;
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground) {
  if (!ValidDC(dc)) return nullptr;
  HPALETTE previous = dc->palette;
  // Stored without a check; RealizePalette does the lookup, which also covers a palette deleted
  // while still selected.
  dc->palette = palette;
  dc->background = forceBackground != 0;
  return previous;
}

UINT RealizePalette(HDC dc) {
  if (!ValidDC(dc) || !dc->palette || !Gdi().palettes.count(dc->palette)) return 0;
  const std::vector<PALETTEENTRY>& e = dc->palette->entries;
  size_t n = std::min<size_t>(e.size(), 256);
  // Overwrites from entry 0 upwards, fixed colours included. A 16-entry palette replaces 0-15 and
  // leaves the rest.
  std::memcpy(Gdi().system, e.data(), n * sizeof(PALETTEENTRY));
  return UINT(n);
}

BOOL DeleteObject(HGDIOBJ object) {
  HostPalette* p = static_cast<HostPalette*>(object);
  // Only palettes are known here. Any other pointer, or a second delete, returns FALSE without
  // being read.
  if (!Gdi().palettes.count(p)) return FALSE;
  Gdi().palettes.erase(p);
  delete p;
  return TRUE;
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
  if (!palette || !entries || !Gdi().palettes.count(palette)) return 0;
  const std::vector<PALETTEENTRY>& e = palette->entries;
  if (start >= e.size()) return 0;
  count = std::min<UINT>(count, UINT(e.size()) - start);
  std::memcpy(entries, e.data() + start, count * sizeof(PALETTEENTRY));
  return count;
}
