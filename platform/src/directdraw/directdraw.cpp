// DirectDraw over memory surfaces. The primary is the screen: every change
// that reaches it (a flip, an unlocked write lock, a released DC, a blit) is
// converted to 32-bit pixels by our own row loop and handed to the presenter,
// which scales it into the window. Flips are paced to the display's refresh,
// or move the virtual clock on by one refresh.
//
// Video memory never runs out and surfaces are never lost by themselves:
// both happen only through the test controls (hostctl.h), so the engine's
// paths for them can be driven. A lost surface keeps its memory and answers
// DDERR_SURFACELOST until restored, which clears it to zeros.
#include "platform/directdraw.h"

#include <strings.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host_internal.h"
#include "platform/hostctl.h"

// Implements the DirectDraw interfaces on plain memory: each interface method casts itself to its
// private struct, checks its arguments and any armed test failure, and works on the surface's
// pixel array. Writes that reach the primary go through AfterScreenWrite to Present, which fills
// the shared frame, counts it, captures it if asked and shows it; PaceFrame then waits where the
// call ends a frame. One DdState holds the live surfaces, the DC tokens, the last frame, the
// settings and the test controls. The flip chain is a front surface that owns one back buffer.
const GUID IID_IDirectDraw7 = {0x52756B01, 0x4444, 0x0007, {0x8D, 0x44, 0x52, 0x41, 0x57, 0x37, 0x00, 0x01}};
const GUID IID_IDirectDrawGammaControl = {0x52756B02, 0x4444, 0x0007, {0x8D, 0x47, 0x41, 0x4D, 0x4D, 0x41, 0x00, 0x02}};

namespace {

struct Object;
struct Surface;

// Reference counted on its own: the creator holds one reference and each surface it is set on
// holds another.
struct Clipper : IDirectDrawClipper {
  uint32_t refs = 1;
  HWND window = nullptr;
};

struct Palette : IDirectDrawPalette {
  uint32_t refs = 1;
  PALETTEENTRY entries[256] = {};
};

struct Gamma : IDirectDrawGammaControl {
  uint32_t refs = 1;
  // A plain pointer without a reference, cleared by DestroySurface; a gamma control may outlive
  // its surface.
  Surface* surface = nullptr;
  DDGAMMARAMP ramp = {};
};

struct Format {
  int bits = 16;
  uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
};

struct Surface : IDirectDrawSurface7 {
  uint32_t refs = 1;
  // Also without a reference: when the object is released this becomes null, and Present then
  // shows nothing for the surface.
  Object* owner = nullptr;
  int width = 0, height = 0, pitch = 0;
  Format format;
  DWORD caps = 0;
  std::unique_ptr<uint8_t[]> pixels;
  bool primary = false;
  Surface* attached = nullptr;  // the flipping chain's back buffer
  Surface* frontOf = nullptr;   // set on that back buffer
  bool hasKey = false;
  uint32_t key = 0;
  bool lost = false;
  // A write lock makes Unlock show the primary and bars the surface as a blit source; a read lock
  // does neither. Both bar it as a blit target.
  int lock = 0;  // 0 none, 1 read, 2 write
  // Points to the DcToken while a DC is out, which excludes locks and blits just as a lock does.
  void* dc = nullptr;
  Palette* palette = nullptr;
  Clipper* clipper = nullptr;
  Gamma* gamma = nullptr;
};

struct Object : IDirectDraw7 {
  uint32_t refs = 1;
  HWND window = nullptr;
  DWORD coop = 0;
  bool modeSet = false;
  int modeWidth = 0, modeHeight = 0, modeBits = 0;
};

// Its address serves as the HDC, so a handle can be looked up in DdState::dcs before it is
// dereferenced.
struct DcToken {
  Surface* surface;
};

struct DdState {
  // At 0 the library does not load, at 1 it loads but offers no entry point, and at 2 it works.
  int availability = 2;
  int32_t failResult[kHostDDCallCount] = {};
  // How many coming calls of each kind still fail; the result to give is in failResult at the same
  // index.
  int failCount[kHostDDCallCount] = {};
  bool videoExhausted = false;
  std::set<Surface*> surfaces;
  std::set<DcToken*> dcs;
  // The last frame shown, 0x00RRGGBB, rows without padding; later frames reuse the memory.
  std::vector<uint32_t> frame;
  int frameWidth = 0, frameHeight = 0;
  uint32_t frameCount = 0;
  // Pacing
  uint64_t paceFrames = 0;
  std::chrono::steady_clock::time_point nextRefresh{};
  // Settings
  bool settingsRead = false;
  bool windowed = false;
  std::string captureDir;
  std::vector<std::pair<uint32_t, uint32_t>> captureFrames;  // empty: all
};

DdState& Dd() {
  static auto* s = new DdState;
  return *s;
}

// Only its address matters: it is the library handle that GetDirectDrawEntry recognises.
int libraryToken;

// "1,5,10-20": numbers and ranges split by commas; reading stops at the
// first entry that does not start with a number.
// Entries "N" or "N-M" (N <= M, decimal digits only, 32-bit), separated by
// single commas; false for anything else, so an odd list is refused rather
// than read as a shorter one (an empty list means every frame).
bool ParseFrameList(const char* list, std::vector<std::pair<uint32_t, uint32_t>>* ranges) {
  ranges->clear();
  if (!list || !*list) return true;
  const auto number = [](const char*& p, uint32_t* value) {
    if (*p < '0' || *p > '9') return false;
    uint64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
      v = v * 10 + uint64_t(*p - '0');
      // Tested after each digit, so the 64-bit sum cannot overflow however long the number is.
      if (v > UINT32_MAX) return false;
    }
    *value = uint32_t(v);
    return true;
  };
  for (const char* p = list;;) {
    uint32_t first = 0, last = 0;
    if (!number(p, &first)) return false;
    last = first;
    if (*p == '-' && (!number(++p, &last) || last < first)) return false;
    ranges->emplace_back(first, last);
    if (*p == '\0') return true;
    if (*p++ != ',') return false;
  }
}

// Reads the environment once; HostResetDirectDraw clears the flag so that the next call reads it
// anew.
void ReadSettings() {
  DdState& s = Dd();
  if (s.settingsRead) return;
  s.settingsRead = true;
  const char* windowed = std::getenv("HOST_WINDOWED");
  s.windowed = windowed && std::strcmp(windowed, "1") == 0;
  const char* dir = std::getenv("HOST_FRAME_CAPTURE");
  if (dir && *dir) s.captureDir = dir;
  // A list that cannot be read leaves no ranges, which CaptureWanted takes as all frames.
  // HostCheckFrameCaptureSetting is what reports such a list.
  if (!ParseFrameList(std::getenv("HOST_FRAME_CAPTURE_FRAMES"), &s.captureFrames)) s.captureFrames.clear();
}

// Uses up one armed failure of this call and returns its result, or DD_OK when none is armed. The
// place of the call within a method matters: arguments rejected before it leave the count as it
// is.
HRESULT Injected(int call) {
  DdState& s = Dd();
  if (s.failCount[call] <= 0) return DD_OK;
  --s.failCount[call];
  return s.failResult[call];
}

Surface* Self(IDirectDrawSurface7* p) { return static_cast<Surface*>(p); }
Object* Self(IDirectDraw7* p) { return static_cast<Object*>(p); }
Clipper* Self(IDirectDrawClipper* p) { return static_cast<Clipper*>(p); }
Palette* Self(IDirectDrawPalette* p) { return static_cast<Palette*>(p); }
Gamma* Self(IDirectDrawGammaControl* p) { return static_cast<Gamma*>(p); }

// 15-bit pixels fill two bytes, while 15 / 8 would give one.
int BytesPerPixel(int bits) { return bits == 15 ? 2 : bits / 8; }

// 8-bit formats have no masks, as their pixels are palette indices; 16 bits keeps the defaults of
// Format, and 24 and 32 share one layout.
Format FormatOfBits(int bits) {
  Format f;
  f.bits = bits;
  switch (bits) {
    case 8: f.masks[0] = f.masks[1] = f.masks[2] = 0; break;
    case 15: f.masks[0] = 0x7C00; f.masks[1] = 0x03E0; f.masks[2] = 0x001F; break;
    case 16: break;
    default: f.masks[0] = 0xFF0000; f.masks[1] = 0x00FF00; f.masks[2] = 0x0000FF; break;
  }
  return f;
}

bool ValidBits(DWORD bits) { return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// The display's format and size for a new primary: the mode when full screen,
// else the desktop's (32 bits).
void DisplayOf(const Object* o, int* width, int* height, Format* format) {
  // A mode set earlier counts only under full-screen cooperation.
  if ((o->coop & DDSCL_FULLSCREEN) && o->modeSet) {
    *width = o->modeWidth;
    *height = o->modeHeight;
    *format = FormatOfBits(o->modeBits);
    return;
  }
  *width = GetSystemMetrics(SM_CXSCREEN);
  *height = GetSystemMetrics(SM_CYSCREEN);
  if (*width <= 0) *width = 640;
  if (*height <= 0) *height = 480;
  *format = FormatOfBits(32);
}

Surface* NewSurface(Object* owner, int width, int height, const Format& format, DWORD caps) {
  auto* s = new (std::nothrow) Surface;
  if (!s) return nullptr;
  s->owner = owner;
  s->width = width;
  s->height = height;
  s->format = format;
  s->caps = caps;
  // Rows are rounded up to four bytes: three 24-bit pixels take 9 bytes and get a pitch of 12. The
  // 16- and 32-bit row loops depend on this alignment.
  s->pitch = (width * BytesPerPixel(format.bits) + 3) & ~3;
  // The trailing parentheses zero the memory, so a new surface starts out black, or at index 0 in
  // 8-bit formats.
  s->pixels.reset(new (std::nothrow) uint8_t[size_t(s->pitch) * size_t(height)]());
  if (!s->pixels) {
    delete s;
    return nullptr;
  }
  Dd().surfaces.insert(s);
  return s;
}

// Takes the back buffer along, gives back the references to palette and clipper, and cuts the
// gamma control loose instead of deleting it, since its holder may still release it.
void DestroySurface(Surface* s) {
  if (s->attached) DestroySurface(s->attached);
  if (s->palette) s->palette->Release();
  if (s->clipper) s->clipper->Release();
  if (s->gamma) s->gamma->surface = nullptr;
  // Tokens still out are deleted too, so a DC kept past its surface is no longer found by
  // SurfaceFromDC or HostGetDCPixels.
  for (auto it = Dd().dcs.begin(); it != Dd().dcs.end();) {
    if ((*it)->surface == s) {
      delete *it;
      it = Dd().dcs.erase(it);
    } else {
      ++it;
    }
  }
  Dd().surfaces.erase(s);
  delete s;
}

// ---- pixels -------------------------------------------------------------------

inline uint32_t ReadPixel(const uint8_t* p, int bpp) {
  switch (bpp) {
    case 1: return p[0];
    case 2: return uint32_t(p[0] | p[1] << 8);
    case 3: return uint32_t(p[0] | p[1] << 8 | p[2] << 16);
    default: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

inline void WritePixel(uint8_t* p, int bpp, uint32_t v) {
  switch (bpp) {
    case 1: p[0] = uint8_t(v); break;
    case 2: p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); break;
    case 3: p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); break;
    default: std::memcpy(p, &v, 4); break;
  }
}

// Columns left to right - 1 of a row set to a colour: one memset when all
// the colour's bytes are alike (black, white), else eight bytes of the
// repeated colour at a time; 3-byte pixels one by one.
void FillRow(uint8_t* row, int left, int right, int bpp, uint32_t color) {
  if (bpp != 1 && bpp != 2 && bpp != 4) {
    for (int x = left; x < right; ++x) WritePixel(row + size_t(x) * size_t(bpp), bpp, color);
    return;
  }
  uint8_t* p = row + size_t(left) * size_t(bpp);
  const size_t bytes = size_t(right - left) * size_t(bpp);
  // Repeats the colour through 64 bits: the 16-bit colour 0x1234 becomes 0x1234123412341234. Bits
  // above the pixel's size are cut off first, or they would spill into the neighbouring copies.
  const uint64_t pattern = bpp == 1   ? uint8_t(color) * 0x0101010101010101ull
                           : bpp == 2 ? uint16_t(color) * 0x0001000100010001ull
                                      : uint64_t(color) * 0x0000000100000001ull;
  // True when the eight bytes are equal, as for 0xFFFF; 0x1234 fails the test and goes on to the
  // loop.
  if (pattern == uint8_t(pattern) * 0x0101010101010101ull) {
    std::memset(p, int(uint8_t(pattern)), bytes);
    return;
  }
  size_t i = 0;
  for (; i + 8 <= bytes; i += 8) std::memcpy(p + i, &pattern, 8);
  // The tail is whole pixels, and the pattern starts with one.
  std::memcpy(p + i, &pattern, bytes - i);
}

// At 15 bits the unused top bit is included, because KeyedRow16 and StretchRow compare whole
// 16-bit values. At 32 the mask is given outright, as shifting a 32-bit one by 32 is undefined.
uint32_t KeyMask(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << (bits == 15 ? 16 : bits)) - 1; }

// One row of the primary into 0x00RRGGBB pixels.
void ConvertRow(const Surface* s, const uint8_t* src, uint32_t* out, int count) {
  switch (s->format.bits) {
    case 16: {
      // Arithmetic rather than a table: the loop vectorises and stays in cache.
      const auto* in = reinterpret_cast<const uint16_t*>(src);
      for (int i = 0; i < count; ++i) {
        const uint32_t v = in[i];
        const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        // The top bits are repeated at the bottom so that the full range is reached: red 31 gives
        // 248 | 7 = 255 and green 63 gives 252 | 3 = 255, where a bare shift would stop at 248 and
        // 252.
        out[i] = (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
      }
      break;
    }
    case 15: {
      const auto* in = reinterpret_cast<const uint16_t*>(src);
      for (int i = 0; i < count; ++i) {
        const uint32_t v = in[i];
        const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        out[i] = (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
      }
      break;
    }
    case 24:
      for (int i = 0; i < count; ++i)
        out[i] = uint32_t(src[3 * i]) | uint32_t(src[3 * i + 1]) << 8 | uint32_t(src[3 * i + 2]) << 16;
      break;
    case 32:
      for (int i = 0; i < count; ++i) {
        uint32_t v;
        std::memcpy(&v, src + 4 * i, 4);
        // The unused top byte is cleared, as programs may leave anything in it.
        out[i] = v & 0xFFFFFF;
      }
      break;
    default:
      for (int i = 0; i < count; ++i) {
        uint8_t index = src[i];
        if (s->palette) {
          const PALETTEENTRY& e = s->palette->entries[index];
          out[i] = uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue;
        } else {
          // Without a palette the index is shown as a grey level, so index 128 becomes 0x808080.
          out[i] = uint32_t(index) * 0x010101u;
        }
      }
      break;
  }
}

// ---- presentation -------------------------------------------------------------

bool CaptureWanted(uint32_t number) {
  const DdState& s = Dd();
  if (s.captureFrames.empty()) return true;
  for (const auto& r : s.captureFrames)
    if (number >= r.first && number <= r.second) return true;
  return false;
}

void PutU16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

void CaptureFrame(uint32_t number) {
  const DdState& s = Dd();
  // BMP rows are padded to four bytes: a width of 5 takes 15 bytes and is stored as 16.
  const size_t row = (size_t(s.frameWidth) * 3 + 3) & ~size_t(3);
  const size_t image = row * size_t(s.frameHeight);
  // The 54 bytes are the 14-byte file header and the 40-byte info header; fields not set below
  // stay zero.
  std::vector<uint8_t> file(54 + image, 0);
  file[0] = 'B';
  file[1] = 'M';
  PutU32(file, 2, uint32_t(54 + image));
  PutU32(file, 10, 54);
  PutU32(file, 14, 40);
  PutU32(file, 18, uint32_t(s.frameWidth));
  PutU32(file, 22, uint32_t(s.frameHeight));
  PutU16(file, 26, 1);
  PutU16(file, 28, 24);
  PutU32(file, 34, uint32_t(image));
  for (int y = 0; y < s.frameHeight; ++y) {
    // A positive height in the header means bottom row first, so row 0 of the frame goes to the
    // end of the file.
    uint8_t* out = file.data() + 54 + row * size_t(s.frameHeight - 1 - y);
    const uint32_t* in = s.frame.data() + size_t(y) * size_t(s.frameWidth);
    for (int x = 0; x < s.frameWidth; ++x) {
      out[3 * x] = uint8_t(in[x]);
      out[3 * x + 1] = uint8_t(in[x] >> 8);
      out[3 * x + 2] = uint8_t(in[x] >> 16);
    }
  }
  char name[32];
  std::snprintf(name, sizeof name, "/frame%06u.bmp", number);
  std::string path = s.captureDir + name;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    // A failed capture is logged and the program carries on, since capturing is an aid beside the
    // display.
    if (std::fwrite(file.data(), 1, file.size(), f) != file.size()) HostLog("frame capture: short write %s", path.c_str());
    std::fclose(f);
  } else {
    HostLog("frame capture: cannot write %s", path.c_str());
  }
}

// Converts what the screen shows of the primary and hands it on; true when
// the presenter waited for the display's refresh.
bool Present(Surface* primary) {
  Object* o = primary->owner;
  // The object may have been released before its surfaces; with it the window is gone, and there
  // is nothing to show on.
  if (!o) return false;
  ReadSettings();
  DdState& d = Dd();
  int left = 0, top = 0, width = primary->width, height = primary->height;
  bool fullScreen = (o->coop & DDSCL_FULLSCREEN) != 0;
  if (!fullScreen) {
    // The window's client area of the desktop-sized primary.
    RECT client{};
    POINT origin{0, 0};
    if (!o->window || !GetClientRect(o->window, &client) || !ClientToScreen(o->window, &origin)) return false;
    left = origin.x;
    top = origin.y;
    width = client.right - client.left;
    height = client.bottom - client.top;
    if (width <= 0 || height <= 0) return false;
  }
  // In a window the frame is cleared each time, because parts off the desktop are not written
  // below. In full screen all pixels are overwritten, so clearing is needed only when the size
  // changes.
  if (d.frameWidth != width || d.frameHeight != height || !fullScreen) {
    // Parts of a window off the desktop show black.
    d.frame.assign(size_t(width) * size_t(height), 0);
    d.frameWidth = width;
    d.frameHeight = height;
  }
  const int bpp = BytesPerPixel(primary->format.bits);
  for (int y = 0; y < height; ++y) {
    int sy = top + y;
    if (sy < 0 || sy >= primary->height) continue;
    // Columns are cut to the primary: left = -20 and width = 100 start at x0 = 20; left = 600 and
    // width = 100 on a 640-wide primary end at x1 = 40.
    int x0 = left < 0 ? -left : 0;
    int x1 = left + width > primary->width ? primary->width - left : width;
    if (x1 <= x0) continue;
    ConvertRow(primary, primary->pixels.get() + size_t(sy) * size_t(primary->pitch) + size_t(left + x0) * size_t(bpp),
               d.frame.data() + size_t(y) * size_t(width) + size_t(x0), x1 - x0);
  }
  // Counted before the capture, so frame numbers start at 1. The count also goes up when no host
  // window is found to show it in.
  ++d.frameCount;
  if (!d.captureDir.empty() && CaptureWanted(d.frameCount)) CaptureFrame(d.frameCount);
  HostWindow* w = HostWindowFromHandle(o->window);
  if (!w) return false;
  return HostPresenterShowFrame(w, d.frame.data(), width, height, fullScreen && !d.windowed);
}

// Waits for the next 60 Hz refresh; the virtual clock moves on by one
// refresh instead (16 or 17 ms, 60 of them a second).
void PaceFrame(bool waitedForDisplay) {
  DdState& d = Dd();
  if (HostClockIsVirtual()) {
    ++d.paceFrames;
    // Differences of rounded totals lose nothing over time: the first three steps are 16, 17 and
    // 17 ms, and 60 steps add up to exactly 1000.
    uint32_t step = uint32_t(d.paceFrames * 1000 / 60 - (d.paceFrames - 1) * 1000 / 60);
    HostAdvanceClock(step);
    return;
  }
  auto now = std::chrono::steady_clock::now();
  // The presenter has waited already, so no second wait follows; storing the moment lets later
  // frames continue from it if the presenter stops waiting.
  if (waitedForDisplay) {
    d.nextRefresh = now;
    return;
  }
  const auto interval = std::chrono::microseconds(16667);
  // On the first frame, or when more than three refreshes behind, the schedule restarts at the
  // present moment. Otherwise a long pause would be followed by a burst of frames without any
  // wait.
  if (d.nextRefresh.time_since_epoch().count() == 0 || now > d.nextRefresh + interval * 3) d.nextRefresh = now;
  d.nextRefresh += interval;
  if (d.nextRefresh > now) std::this_thread::sleep_for(d.nextRefresh - now);
}

// ---- blits --------------------------------------------------------------------

bool Intersect(RECT* r, const RECT& with) {
  if (r->left < with.left) r->left = with.left;
  if (r->top < with.top) r->top = with.top;
  if (r->right > with.right) r->right = with.right;
  if (r->bottom > with.bottom) r->bottom = with.bottom;
  return r->left < r->right && r->top < r->bottom;
}

// Where blits onto s may write: the surface, and its clipper's window's
// client area in screen coordinates.
bool ClipArea(const Surface* s, RECT* area) {
  *area = RECT{0, 0, s->width, s->height};
  // A clipper without a window does not restrict the area.
  if (s->clipper && s->clipper->window) {
    RECT client{};
    POINT origin{0, 0};
    // False means that nothing is visible: the blit then writes no pixel but still succeeds.
    if (!GetClientRect(s->clipper->window, &client) || !ClientToScreen(s->clipper->window, &origin)) return false;
    RECT window{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    return Intersect(area, window);
  }
  return true;
}

// The test for a blit's target, where a read lock is enough to refuse it. Sources are tested
// separately in Blt and BltFast.
HRESULT UsableForBlit(const Surface* s) {
  if (s->lost) return DDERR_SURFACELOST;
  if (s->lock || s->dc) return DDERR_SURFACEBUSY;
  return DD_OK;
}

// Copies source rectangle src onto destination rectangle dst (either size),
// writing only inside clip; keyed pixels stay out.
// n 16-bit pixels copied but for those of the key colour, eight at a time
// where the processor has the vector registers for it.
void KeyedRow16(const uint16_t* sp, uint16_t* dp, int n, uint16_t k) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i key = _mm_set1_epi16(static_cast<short>(k));
  for (; i + 8 <= n; i += 8) {
    const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sp + i));
    const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dp + i));
    // Lanes equal to the key become all ones and select the pixel already there; the others select
    // the source pixel. All eight are stored, the kept ones with their old value.
    const __m128i keep = _mm_cmpeq_epi16(from, key);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dp + i),
                     _mm_or_si128(_mm_and_si128(keep, under), _mm_andnot_si128(keep, from)));
  }
#endif
  // Finishes the last n % 8 pixels, or the whole row where the vector loop is not compiled in.
  for (; i < n; ++i) dp[i] = sp[i] != k ? sp[i] : dp[i];
}

// The source column of each destination column of a stretched row, the
// centre of the destination pixel mapped back, (2i + 1) sw / 2 dw, stepped
// as quotient and remainder instead of divided per pixel.
struct ColumnStep {
  int64_t first, remainder, step, stepRemainder, divisor;
  // For sw = 2 and dw = 4 the divisor is 8, the start is 0 remainder 2 and the step is 0 remainder
  // 4, which gives source columns 0, 0, 1, 1. firstColumn counts from the unclipped left edge, so
  // a clipped row picks the same columns as a full one.
  ColumnStep(int firstColumn, int sw, int dw) : divisor(2 * int64_t(dw)) {
    const int64_t numerator = (2 * int64_t(firstColumn) + 1) * sw;
    first = numerator / divisor;
    remainder = numerator % divisor;
    step = 2 * int64_t(sw) / divisor;
    stepRemainder = 2 * int64_t(sw) % divisor;
  }
};

// One stretched row of pixels the size of Pixel, whose key (when keyed)
// covers every bit of it.
template <typename Pixel>
void StretchRow(const uint8_t* srow, uint8_t* drow, int left, int right, int srcLeft, const ColumnStep& columns,
                bool keyed, uint32_t key) {
  const Pixel* sp = reinterpret_cast<const Pixel*>(srow) + srcLeft;
  Pixel* dp = reinterpret_cast<Pixel*>(drow);
  int64_t sx = columns.first, r = columns.remainder;
  const Pixel k = Pixel(key);
  for (int x = left; x < right; ++x) {
    const Pixel v = sp[sx];
    if (!keyed || v != k) dp[x] = v;
    sx += columns.step;
    r += columns.stepRemainder;
    // One correction is enough, since both remainders were below the divisor and their sum is
    // below twice that.
    if (r >= columns.divisor) {
      r -= columns.divisor;
      ++sx;
    }
  }
}

// Both surfaces must have the same depth and src must lie inside the source; the callers check
// this. dst may reach beyond the target as long as clip does not.
void CopyPixels(Surface* dest, const RECT& dst, const Surface* source, const RECT& src, const RECT& clip, bool keyed,
                uint32_t key) {
  RECT out = dst;
  if (!Intersect(&out, clip)) return;
  const int bpp = BytesPerPixel(dest->format.bits);
  const int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  const int sw = src.right - src.left, sh = src.bottom - src.top;
  // A blit within one surface reads from a copy.
  std::unique_ptr<uint8_t[]> copy;
  const uint8_t* srcBase = source->pixels.get();
  // Without the copy, overlapping rows would be read after they had been overwritten. If there is
  // no memory for it, the blit draws nothing.
  if (source == dest) {
    size_t bytes = size_t(source->pitch) * size_t(source->height);
    copy.reset(new (std::nothrow) uint8_t[bytes]);
    if (!copy) return;
    std::memcpy(copy.get(), srcBase, bytes);
    srcBase = copy.get();
  }
  const uint32_t mask = KeyMask(source->format.bits);
  key &= mask;
  const bool stretched = dw != sw || dh != sh;
  for (int y = out.top; y < out.bottom; ++y) {
    // The centre of the target row is mapped back, in 64 bits to avoid overflow. With sh = 4 and
    // dh = 2, rows 0 and 1 read source rows 1 and 3.
    const int sy = stretched ? src.top + int((2 * int64_t(y - dst.top) + 1) * sh / (2 * int64_t(dh))) : src.top + (y - dst.top);
    const uint8_t* srow = srcBase + size_t(sy) * size_t(source->pitch);
    uint8_t* drow = dest->pixels.get() + size_t(y) * size_t(dest->pitch);
    // A plain copy moves whole row pieces; the source offset grows by as much as clipping cut off
    // the left edge.
    if (!stretched && !keyed) {
      std::memcpy(drow + size_t(out.left) * size_t(bpp), srow + size_t(src.left + (out.left - dst.left)) * size_t(bpp),
                  size_t(out.right - out.left) * size_t(bpp));
      continue;
    }
    if (!stretched && bpp == 2) {
      // Rows are 2-byte aligned: the pitch is a multiple of 4.
      const auto* sp = reinterpret_cast<const uint16_t*>(srow + size_t(src.left + (out.left - dst.left)) * 2);
      auto* dp = reinterpret_cast<uint16_t*>(drow + size_t(out.left) * 2);
      KeyedRow16(sp, dp, out.right - out.left, uint16_t(key));
      continue;
    }
    if (stretched && (bpp == 2 || bpp == 4)) {
      const ColumnStep columns(out.left - dst.left, sw, dw);
      if (bpp == 2) {
        StretchRow<uint16_t>(srow, drow, out.left, out.right, src.left, columns, keyed, key);
      } else {
        StretchRow<uint32_t>(srow, drow, out.left, out.right, src.left, columns, keyed, key);
      }
      continue;
    }
    // What is left for this slower loop: keyed copies in 8, 24 and 32 bits, and stretched ones in
    // 8 and 24 bits.
    for (int x = out.left; x < out.right; ++x) {
      const int sx = stretched ? src.left + int((2 * int64_t(x - dst.left) + 1) * sw / (2 * int64_t(dw))) : src.left + (x - dst.left);
      uint32_t v = ReadPixel(srow + size_t(sx) * size_t(bpp), bpp);
      if (keyed && (v & mask) == key) continue;
      WritePixel(drow + size_t(x) * size_t(bpp), bpp, v);
    }
  }
}

bool InsideSurface(const RECT& r, const Surface* s) {
  return r.left >= 0 && r.top >= 0 && r.right <= s->width && r.bottom <= s->height && r.left < r.right && r.top < r.bottom;
}

// A write that reaches the primary shows at once: there is no scan-out of
// our own to pick it up later. Flips and blits onto the screen end a frame
// and are paced; an unlocked lock, a released DC or a colour fill only show,
// as a program may make several of them for one frame.
void AfterScreenWrite(Surface* s, bool pace) {
  // Off-screen surfaces and the back buffer end here; what is drawn on the back buffer shows at
  // the next flip.
  if (!s->primary) return;
  bool waited = Present(s);
  if (pace) PaceFrame(waited);
}

}  // namespace

// ---- library --------------------------------------------------------------------

namespace {

HRESULT CreateDirectDraw(GUID*, void** object, const GUID& interfaceId, void*) {
  if (!object) return DDERR_INVALIDPARAMS;
  *object = nullptr;
  if (HRESULT hr = Injected(kHostDDCreate); FAILED(hr)) return hr;
  if (std::memcmp(&interfaceId, &IID_IDirectDraw7, sizeof(GUID)) != 0) return DDERR_NOINTERFACE;
  // Without a display nothing drawn could be seen: refuse, as a machine
  // without display hardware does, so the program reports it and ends.
  if (!HostEnsureSdlVideo()) return DDERR_GENERIC;
  auto* o = new (std::nothrow) Object;
  if (!o) return DDERR_OUTOFMEMORY;
  *object = static_cast<IDirectDraw7*>(o);
  return DD_OK;
}

}  // namespace

void* LoadDirectDrawLibrary(const char* name) {
  // The name is compared without regard to case, as Windows does for libraries.
  if (!name || strcasecmp(name, "DDRAW.DLL") != 0 || Dd().availability < 1) return nullptr;
  return &libraryToken;
}

DirectDrawCreateExProc GetDirectDrawEntry(void* library, const char* entryName) {
  if (library != &libraryToken || !entryName || Dd().availability < 2) return nullptr;
  return std::strcmp(entryName, "DirectDrawCreateEx") == 0 ? CreateDirectDraw : nullptr;
}

void FreeDirectDrawLibrary(void*) {}

// ---- the object -----------------------------------------------------------------

HRESULT IDirectDraw7::GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps) {
  for (DDCAPS* caps : {driverCaps, emulationCaps}) {
    if (!caps) continue;
    // The caller must set dwSize beforehand. If the second structure is wrong, the first has been
    // filled already.
    if (caps->dwSize != sizeof(DDCAPS)) return DDERR_INVALIDPARAMS;
    std::memset(caps, 0, sizeof *caps);
    caps->dwSize = sizeof(DDCAPS);
    caps->dwCaps = DDCAPS_BLT | DDCAPS_BLTSTRETCH | DDCAPS_COLORKEY;
    caps->dwCaps2 = DDCAPS2_PRIMARYGAMMA | DDCAPS2_CANCALIBRATEGAMMA;
    caps->dwCKeyCaps = DDCKEY_SRCBLT;
    caps->dwPalCaps = DDPCAPS_8BIT | DDPCAPS_ALLOW256;
    caps->dwVidMemTotal = caps->dwVidMemFree = 64u << 20;
  }
  return DD_OK;
}

HRESULT IDirectDraw7::SetCooperativeLevel(HWND window, DWORD flags) {
  if (HRESULT hr = Injected(kHostDDSetCooperativeLevel); FAILED(hr)) return hr;
  bool full = (flags & DDSCL_FULLSCREEN) != 0;
  // Full screen and exclusive must be asked for together; without them the normal flag is
  // required.
  if (full != ((flags & DDSCL_EXCLUSIVE) != 0)) return DDERR_INVALIDPARAMS;
  if (!full && !(flags & DDSCL_NORMAL)) return DDERR_INVALIDPARAMS;
  if (full && !HostWindowFromHandle(window)) return DDERR_INVALIDPARAMS;
  Object* o = Self(this);
  o->window = window;
  o->coop = flags;
  // Leaving full screen drops the mode, so going back needs a new SetDisplayMode.
  if (!full) o->modeSet = false;
  return DD_OK;
}

// Changes no real display: the values are stored and shape the surfaces created afterwards, while
// existing ones keep their size and format.
HRESULT IDirectDraw7::SetDisplayMode(DWORD width, DWORD height, DWORD bits, DWORD, DWORD) {
  if (HRESULT hr = Injected(kHostDDSetDisplayMode); FAILED(hr)) return hr;
  Object* o = Self(this);
  if (!(o->coop & DDSCL_FULLSCREEN)) return DDERR_NOEXCLUSIVEMODE;
  if (!ValidBits(bits) || width < 1 || height < 1 || width > 8192 || height > 8192) return DDERR_INVALIDMODE;
  o->modeSet = true;
  o->modeWidth = int(width);
  o->modeHeight = int(height);
  o->modeBits = int(bits);
  return DD_OK;
}

HRESULT IDirectDraw7::RestoreDisplayMode() {
  Self(this)->modeSet = false;
  return DD_OK;
}

HRESULT IDirectDraw7::GetDisplayMode(DDSURFACEDESC2* desc) {
  if (!desc) return DDERR_INVALIDPARAMS;
  int w, h;
  Format f;
  DisplayOf(Self(this), &w, &h, &f);
  std::memset(desc, 0, sizeof *desc);
  desc->dwSize = sizeof *desc;
  desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_PITCH;
  desc->dwWidth = DWORD(w);
  desc->dwHeight = DWORD(h);
  // The bare row length; a surface of this mode may have a larger pitch through rounding, so
  // programs must take the pitch from Lock.
  desc->lPitch = LONG(w * BytesPerPixel(f.bits));
  desc->ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  desc->ddpfPixelFormat.dwFlags = f.bits == 8 ? DDPF_RGB | DDPF_PALETTEINDEXED8 : DDPF_RGB;
  desc->ddpfPixelFormat.dwRGBBitCount = DWORD(f.bits);
  desc->ddpfPixelFormat.dwRBitMask = f.masks[0];
  desc->ddpfPixelFormat.dwGBitMask = f.masks[1];
  desc->ddpfPixelFormat.dwBBitMask = f.masks[2];
  return DD_OK;
}

HRESULT IDirectDraw7::CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, void*) {
  if (!surface) return DDERR_INVALIDPARAMS;
  *surface = nullptr;
  if (!desc || !(desc->dwFlags & DDSD_CAPS)) return DDERR_INVALIDPARAMS;
  if (HRESULT hr = Injected(kHostDDCreateSurface); FAILED(hr)) return hr;
  Object* o = Self(this);
  const DWORD caps = desc->ddsCaps.dwCaps;
  if ((caps & DDSCAPS_VIDEOMEMORY) && (caps & DDSCAPS_SYSTEMMEMORY)) return DDERR_INVALIDPARAMS;
  // The simulated shortage hits requests that name video memory, so a program can fall back to
  // system memory.
  if ((caps & DDSCAPS_VIDEOMEMORY) && Dd().videoExhausted) return DDERR_OUTOFVIDEOMEMORY;
  int width, height;
  Format format;
  DisplayOf(o, &width, &height, &format);
  if (caps & DDSCAPS_PRIMARYSURFACE) {
    if (!(o->coop & (DDSCL_FULLSCREEN | DDSCL_NORMAL))) return DDERR_NOEXCLUSIVEMODE;
    bool chain = (caps & DDSCAPS_FLIP) != 0;
    if (chain) {
      if (!(o->coop & DDSCL_FULLSCREEN)) return DDERR_NOEXCLUSIVEMODE;
      // A flip chain has exactly one back buffer here, which is what Flip and the single attached
      // pointer rely on.
      if (!(caps & DDSCAPS_COMPLEX) || !(desc->dwFlags & DDSD_BACKBUFFERCOUNT) || desc->dwBackBufferCount != 1)
        return DDERR_INVALIDPARAMS;
    }
    Surface* s = NewSurface(o, width, height, format, caps | DDSCAPS_VIDEOMEMORY | (chain ? DDSCAPS_FRONTBUFFER : 0));
    if (!s) return DDERR_OUTOFMEMORY;
    s->primary = true;
    if (chain) {
      Surface* back = NewSurface(o, width, height, format, DDSCAPS_BACKBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY);
      if (!back) {
        // The front surface is not linked to anything yet, so destroying it leaves no trace of the
        // failed chain.
        DestroySurface(s);
        return DDERR_OUTOFMEMORY;
      }
      s->attached = back;
      // The link back keeps Release from freeing the back buffer while the front still points to
      // it.
      back->frontOf = s;
    }
    *surface = s;
    return DD_OK;
  }
  if (!(caps & DDSCAPS_OFFSCREENPLAIN)) return DDERR_INVALIDPARAMS;
  if ((desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
  if (desc->dwWidth < 1 || desc->dwHeight < 1 || desc->dwWidth > 16384 || desc->dwHeight > 16384) return DDERR_INVALIDPARAMS;
  if (desc->dwFlags & DDSD_PIXELFORMAT) {
    const DDPIXELFORMAT& pf = desc->ddpfPixelFormat;
    if (!ValidBits(pf.dwRGBBitCount)) return DDERR_INVALIDPIXELFORMAT;
    // Without a pixel format the surface takes the display's, so that blits to the primary find
    // equal depths.
    format = FormatOfBits(int(pf.dwRGBBitCount));
    // Masks that are all zero count as not given, and the usual ones for that depth stay.
    if (format.bits > 8 && (pf.dwRBitMask | pf.dwGBitMask | pf.dwBBitMask)) {
      format.masks[0] = pf.dwRBitMask;
      format.masks[1] = pf.dwGBitMask;
      format.masks[2] = pf.dwBBitMask;
    }
  }
  DWORD where = (caps & DDSCAPS_SYSTEMMEMORY) ? 0 : DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
  Surface* s = NewSurface(o, int(desc->dwWidth), int(desc->dwHeight), format, caps | where);
  // The error names the kind of memory that was asked for, since programs react differently to the
  // two.
  if (!s) return (caps & DDSCAPS_SYSTEMMEMORY) ? DDERR_OUTOFMEMORY : DDERR_OUTOFVIDEOMEMORY;
  if (desc->dwFlags & DDSD_CKSRCBLT) {
    s->hasKey = true;
    s->key = desc->ddckCKSrcBlt.dwColorSpaceLowValue & KeyMask(format.bits);
  }
  *surface = s;
  return DD_OK;
}

HRESULT IDirectDraw7::CreateClipper(DWORD, IDirectDrawClipper** clipper, void*) {
  if (!clipper) return DDERR_INVALIDPARAMS;
  *clipper = nullptr;
  if (HRESULT hr = Injected(kHostDDCreateClipper); FAILED(hr)) return hr;
  auto* c = new (std::nothrow) Clipper;
  if (!c) return DDERR_OUTOFMEMORY;
  *clipper = c;
  return DD_OK;
}

HRESULT IDirectDraw7::CreatePalette(DWORD flags, const PALETTEENTRY* entries, IDirectDrawPalette** palette, void*) {
  if (!palette) return DDERR_INVALIDPARAMS;
  *palette = nullptr;
  if (!entries || !(flags & DDPCAPS_8BIT)) return DDERR_INVALIDPARAMS;
  if (HRESULT hr = Injected(kHostDDCreatePalette); FAILED(hr)) return hr;
  auto* p = new (std::nothrow) Palette;
  if (!p) return DDERR_OUTOFMEMORY;
  // Copies all 256 entries, so the caller's array must be that long.
  std::memcpy(p->entries, entries, sizeof p->entries);
  *palette = p;
  return DD_OK;
}

uint32_t IDirectDraw7::AddRef() { return ++Self(this)->refs; }

uint32_t IDirectDraw7::Release() {
  Object* o = Self(this);
  if (--o->refs > 0) return o->refs;
  // Surfaces may outlive the object; clearing their owner keeps Present from following a dangling
  // pointer.
  for (Surface* s : Dd().surfaces)
    if (s->owner == o) s->owner = nullptr;
  delete o;
  return 0;
}

// ---- clipper, palette, gamma ------------------------------------------------------

HRESULT IDirectDrawClipper::SetHWnd(DWORD, HWND window) {
  if (HRESULT hr = Injected(kHostDDClipperSetHWnd); FAILED(hr)) return hr;
  // Null is accepted and lifts the restriction to a window.
  if (window && !HostWindowFromHandle(window)) return DDERR_INVALIDPARAMS;
  Self(this)->window = window;
  return DD_OK;
}

HRESULT IDirectDrawClipper::GetHWnd(HWND* window) {
  if (!window) return DDERR_INVALIDPARAMS;
  *window = Self(this)->window;
  return DD_OK;
}

uint32_t IDirectDrawClipper::AddRef() { return ++Self(this)->refs; }

uint32_t IDirectDrawClipper::Release() {
  Clipper* c = Self(this);
  if (--c->refs > 0) return c->refs;
  delete c;
  return 0;
}

HRESULT IDirectDrawPalette::SetEntries(DWORD, DWORD start, DWORD count, const PALETTEENTRY* entries) {
  // start is tested first, so 256 - start cannot wrap below zero: from 250, six entries fit and
  // seven are refused.
  if (!entries || start > 255 || count > 256 - start) return DDERR_INVALIDPARAMS;
  if (HRESULT hr = Injected(kHostDDPaletteSetEntries); FAILED(hr)) return hr;
  std::memcpy(Self(this)->entries + start, entries, count * sizeof(PALETTEENTRY));
  for (Surface* s : Dd().surfaces)
    if (s->primary && s->palette == this && s->format.bits == 8 && !s->lost) Present(s);
  return DD_OK;
}

HRESULT IDirectDrawPalette::GetEntries(DWORD, DWORD start, DWORD count, PALETTEENTRY* entries) {
  if (!entries || start > 255 || count > 256 - start) return DDERR_INVALIDPARAMS;
  std::memcpy(entries, Self(this)->entries + start, count * sizeof(PALETTEENTRY));
  return DD_OK;
}

uint32_t IDirectDrawPalette::AddRef() { return ++Self(this)->refs; }

uint32_t IDirectDrawPalette::Release() {
  Palette* p = Self(this);
  if (--p->refs > 0) return p->refs;
  delete p;
  return 0;
}

HRESULT IDirectDrawGammaControl::SetGammaRamp(DWORD, const DDGAMMARAMP* ramp) {
  Gamma* g = Self(this);
  if (!ramp) return DDERR_INVALIDPARAMS;
  // The surface has been destroyed while the caller kept this control.
  if (!g->surface) return DDERR_SURFACELOST;
  // Kept even when there is no window to apply it to, so GetGammaRamp gives it back.
  g->ramp = *ramp;
  if (g->surface->owner) {
    if (HostWindow* w = HostWindowFromHandle(g->surface->owner->window))
      HostPresenterSetGamma(w, ramp->red, ramp->green, ramp->blue);
  }
  return DD_OK;
}

HRESULT IDirectDrawGammaControl::GetGammaRamp(DWORD, DDGAMMARAMP* ramp) {
  if (!ramp) return DDERR_INVALIDPARAMS;
  *ramp = Self(this)->ramp;
  return DD_OK;
}

uint32_t IDirectDrawGammaControl::AddRef() { return ++Self(this)->refs; }

uint32_t IDirectDrawGammaControl::Release() {
  Gamma* g = Self(this);
  if (--g->refs > 0) return g->refs;
  // The surface forgets the control, and a later QueryInterface makes a new one with the linear
  // ramp.
  if (g->surface) g->surface->gamma = nullptr;
  delete g;
  return 0;
}

// ---- surfaces -------------------------------------------------------------------

HRESULT IDirectDrawSurface7::GetAttachedSurface(const DDSCAPS2* caps, IDirectDrawSurface7** attached) {
  if (!attached) return DDERR_INVALIDPARAMS;
  *attached = nullptr;
  if (!caps) return DDERR_INVALIDPARAMS;
  if (HRESULT hr = Injected(kHostDDGetAttachedSurface); FAILED(hr)) return hr;
  Surface* s = Self(this);
  if (!s->attached || !(caps->dwCaps & DDSCAPS_BACKBUFFER)) return DDERR_NOTFOUND;
  // The caller gets a reference of its own and has to release it.
  ++s->attached->refs;
  *attached = s->attached;
  return DD_OK;
}

HRESULT IDirectDrawSurface7::GetSurfaceDesc(DDSURFACEDESC2* desc) {
  if (!desc) return DDERR_INVALIDPARAMS;
  if (HRESULT hr = Injected(kHostDDGetSurfaceDesc); FAILED(hr)) return hr;
  const Surface* s = Self(this);
  std::memset(desc, 0, sizeof *desc);
  desc->dwSize = sizeof *desc;
  desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | (s->hasKey ? DDSD_CKSRCBLT : 0);
  desc->dwWidth = DWORD(s->width);
  desc->dwHeight = DWORD(s->height);
  desc->lPitch = s->pitch;
  desc->dwBackBufferCount = s->attached ? 1 : 0;
  // Keys are single colours, so both ends of the range are the same value.
  desc->ddckCKSrcBlt.dwColorSpaceLowValue = desc->ddckCKSrcBlt.dwColorSpaceHighValue = s->key;
  desc->ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  desc->ddpfPixelFormat.dwFlags = s->format.bits == 8 ? DDPF_RGB | DDPF_PALETTEINDEXED8 : DDPF_RGB;
  desc->ddpfPixelFormat.dwRGBBitCount = DWORD(s->format.bits);
  desc->ddpfPixelFormat.dwRBitMask = s->format.masks[0];
  desc->ddpfPixelFormat.dwGBitMask = s->format.masks[1];
  desc->ddpfPixelFormat.dwBBitMask = s->format.masks[2];
  desc->ddsCaps.dwCaps = s->caps;
  return DD_OK;
}

HRESULT IDirectDrawSurface7::Blt(const RECT* dest, IDirectDrawSurface7* source, const RECT* srcRect, DWORD flags,
                                 const DDBLTFX* fx) {
  if (HRESULT hr = Injected(kHostDDBlt); FAILED(hr)) return hr;
  Surface* d = Self(this);
  if (HRESULT hr = UsableForBlit(d); FAILED(hr)) return hr;
  // Unlike BltFast, the target rectangle may reach beyond the surface, as it is clipped; an empty
  // or inverted one is refused.
  RECT dst = dest ? *dest : RECT{0, 0, d->width, d->height};
  if (dst.left >= dst.right || dst.top >= dst.bottom) return DDERR_INVALIDRECT;
  RECT clip;
  bool visible = ClipArea(d, &clip);
  // A fill needs no source, so it is finished before the source is looked at.
  if (flags & DDBLT_COLORFILL) {
    if (!fx) return DDERR_INVALIDPARAMS;
    RECT out = dst;
    if (visible && Intersect(&out, clip)) {
      const int bpp = BytesPerPixel(d->format.bits);
      for (int y = out.top; y < out.bottom; ++y) {
        uint8_t* row = d->pixels.get() + size_t(y) * size_t(d->pitch);
        FillRow(row, out.left, out.right, bpp, fx->dwFillColor);
      }
    }
    AfterScreenWrite(d, false);
    return DD_OK;
  }
  if (!source) return DDERR_INVALIDPARAMS;
  Surface* s = Self(source);
  if (s->lost) return DDERR_SURFACELOST;
  // When both are the same surface, UsableForBlit has settled this above.
  if (s != d && (s->lock == 2 || s->dc)) return DDERR_SURFACEBUSY;
  if (s->format.bits != d->format.bits) return DDERR_INVALIDPIXELFORMAT;
  RECT src = srcRect ? *srcRect : RECT{0, 0, s->width, s->height};
  if (!InsideSurface(src, s)) return DDERR_INVALIDRECT;
  bool keyed = false;
  uint32_t key = 0;
  if (flags & DDBLT_KEYSRCOVERRIDE) {
    if (!fx) return DDERR_INVALIDPARAMS;
    keyed = true;
    key = fx->ddckSrcColorkey.dwColorSpaceLowValue;
  } else if ((flags & DDBLT_KEYSRC) && s->hasKey) {
    keyed = true;
    key = s->key;
  }
  if (visible) CopyPixels(d, dst, s, src, clip, keyed, key);
  AfterScreenWrite(d, true);
  return DD_OK;
}

HRESULT IDirectDrawSurface7::BltFast(DWORD x, DWORD y, IDirectDrawSurface7* source, const RECT* srcRect, DWORD flags) {
  if (HRESULT hr = Injected(kHostDDBltFast); FAILED(hr)) return hr;
  Surface* d = Self(this);
  if (HRESULT hr = UsableForBlit(d); FAILED(hr)) return hr;
  if (!source) return DDERR_INVALIDPARAMS;
  Surface* s = Self(source);
  if (s->lost) return DDERR_SURFACELOST;
  if (s != d && (s->lock == 2 || s->dc)) return DDERR_SURFACEBUSY;
  if (s->format.bits != d->format.bits) return DDERR_INVALIDPIXELFORMAT;
  RECT src = srcRect ? *srcRect : RECT{0, 0, s->width, s->height};
  // x and y are unsigned, so a negative position arrives as a huge number and is refused here,
  // before the conversion to LONG.
  if (!InsideSurface(src, s) || x > DWORD(d->width) || y > DWORD(d->height)) return DDERR_INVALIDRECT;
  RECT dst{LONG(x), LONG(y), LONG(x) + (src.right - src.left), LONG(y) + (src.bottom - src.top)};
  // This blit does not clip: the whole rectangle must fit, and the clipper is not consulted.
  if (!InsideSurface(dst, d)) return DDERR_INVALIDRECT;
  bool keyed = (flags & DDBLTFAST_SRCCOLORKEY) && s->hasKey;
  CopyPixels(d, dst, s, src, RECT{0, 0, d->width, d->height}, keyed, s->key);
  AfterScreenWrite(d, true);
  return DD_OK;
}

HRESULT IDirectDrawSurface7::Flip(IDirectDrawSurface7*, DWORD) {
  if (HRESULT hr = Injected(kHostDDFlip); FAILED(hr)) return hr;
  Surface* s = Self(this);
  if (!s->primary || !s->attached) return DDERR_NOTFLIPPABLE;
  if (s->lost || s->attached->lost) return DDERR_SURFACELOST;
  if (s->lock || s->dc || s->attached->lock || s->attached->dc) return DDERR_SURFACEBUSY;
  // The back buffer keeps what was drawn: screens that redraw only part of
  // a frame build on the previous one.
  std::memcpy(s->pixels.get(), s->attached->pixels.get(), size_t(s->pitch) * size_t(s->height));
  AfterScreenWrite(s, true);
  return DD_OK;
}

HRESULT IDirectDrawSurface7::Lock(const RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE) {
  if (!desc) return DDERR_INVALIDPARAMS;
  if (HRESULT hr = Injected(kHostDDLock); FAILED(hr)) return hr;
  Surface* s = Self(this);
  if (s->lost) return DDERR_SURFACELOST;
  if (s->lock || s->dc) return DDERR_SURFACEBUSY;
  RECT r = rect ? *rect : RECT{0, 0, s->width, s->height};
  if (!InsideSurface(r, s)) return DDERR_INVALIDRECT;
  // This goes through the public method, so a failure armed for GetSurfaceDesc makes Lock fail
  // too. The lock is not set yet, and the surface stays free.
  if (HRESULT hr = GetSurfaceDesc(desc); FAILED(hr)) return hr;
  desc->dwFlags |= DDSD_LPSURFACE;
  // Points to the rectangle's top left pixel; further rows follow at the pitch of the whole
  // surface.
  desc->lpSurface = s->pixels.get() + size_t(r.top) * size_t(s->pitch) + size_t(r.left) * size_t(BytesPerPixel(s->format.bits));
  s->lock = (flags & DDLOCK_READONLY) ? 1 : 2;
  return DD_OK;
}

HRESULT IDirectDrawSurface7::Unlock(const RECT*) {
  Surface* s = Self(this);
  if (!s->lock) return DDERR_NOTLOCKED;
  bool wrote = s->lock == 2;
  s->lock = 0;
  // The lock ends even if the surface was lost meanwhile, but lost contents are not shown.
  if (wrote && !s->lost) AfterScreenWrite(s, false);
  return DD_OK;
}

HRESULT IDirectDrawSurface7::IsLost() { return Self(this)->lost ? DDERR_SURFACELOST : DD_OK; }

HRESULT IDirectDrawSurface7::Restore() {
  if (HRESULT hr = Injected(kHostDDRestore); FAILED(hr)) return hr;
  Surface* s = Self(this);
  // Restoring the front covers its back buffer as well. Parts that were not lost keep their
  // contents.
  for (Surface* part : {s, s->attached}) {
    if (!part || !part->lost) continue;
    std::memset(part->pixels.get(), 0, size_t(part->pitch) * size_t(part->height));
    part->lost = false;
  }
  return DD_OK;
}

HRESULT IDirectDrawSurface7::SetColorKey(DWORD flags, const DDCOLORKEY* key) {
  if (!(flags & DDCKEY_SRCBLT)) return DDERR_INVALIDPARAMS;
  if (HRESULT hr = Injected(kHostDDSetColorKey); FAILED(hr)) return hr;
  Surface* s = Self(this);
  // A null key removes the one set before.
  s->hasKey = key != nullptr;
  s->key = key ? key->dwColorSpaceLowValue & KeyMask(s->format.bits) : 0;
  return DD_OK;
}

HRESULT IDirectDrawSurface7::GetColorKey(DWORD flags, DDCOLORKEY* key) {
  if (!key || !(flags & DDCKEY_SRCBLT)) return DDERR_INVALIDPARAMS;
  const Surface* s = Self(this);
  if (!s->hasKey) return DDERR_NOCOLORKEY;
  key->dwColorSpaceLowValue = key->dwColorSpaceHighValue = s->key;
  return DD_OK;
}

HRESULT IDirectDrawSurface7::SetPalette(IDirectDrawPalette* palette) {
  if (HRESULT hr = Injected(kHostDDSetPalette); FAILED(hr)) return hr;
  Surface* s = Self(this);
  if (palette && s->format.bits != 8) return DDERR_NOTPALETTIZED;
  // The new palette is referenced before the old one is released; in the other order, setting the
  // same palette again could delete it.
  if (palette) palette->AddRef();
  if (s->palette) s->palette->Release();
  s->palette = palette ? Self(palette) : nullptr;
  return DD_OK;
}

HRESULT IDirectDrawSurface7::GetPalette(IDirectDrawPalette** palette) {
  if (!palette) return DDERR_INVALIDPARAMS;
  Surface* s = Self(this);
  *palette = s->palette;
  if (!s->palette) return DDERR_NOTFOUND;
  // The caller receives a counted reference and must release it.
  s->palette->AddRef();
  return DD_OK;
}

HRESULT IDirectDrawSurface7::SetClipper(IDirectDrawClipper* clipper) {
  if (HRESULT hr = Injected(kHostDDSetClipper); FAILED(hr)) return hr;
  Surface* s = Self(this);
  if (clipper) clipper->AddRef();
  if (s->clipper) s->clipper->Release();
  s->clipper = clipper ? Self(clipper) : nullptr;
  return DD_OK;
}

HRESULT IDirectDrawSurface7::GetDC(HDC* dc) {
  if (!dc) return DDERR_INVALIDPARAMS;
  *dc = nullptr;
  if (HRESULT hr = Injected(kHostDDGetDC); FAILED(hr)) return hr;
  Surface* s = Self(this);
  if (s->lost) return DDERR_SURFACELOST;
  if (s->dc) return DDERR_DCALREADYCREATED;
  if (s->lock) return DDERR_SURFACEBUSY;
  auto* token = new (std::nothrow) DcToken{s};
  if (!token) return DDERR_OUTOFMEMORY;
  Dd().dcs.insert(token);
  s->dc = token;
  *dc = reinterpret_cast<HDC>(token);
  return DD_OK;
}

HRESULT IDirectDrawSurface7::ReleaseDC(HDC dc) {
  if (HRESULT hr = Injected(kHostDDReleaseDC); FAILED(hr)) return hr;
  Surface* s = Self(this);
  if (!s->dc || reinterpret_cast<void*>(dc) != s->dc) return DDERR_NODC;
  auto* token = static_cast<DcToken*>(s->dc);
  Dd().dcs.erase(token);
  delete token;
  s->dc = nullptr;
  if (!s->lost) AfterScreenWrite(s, false);
  return DD_OK;
}

HRESULT IDirectDrawSurface7::QueryInterface(const GUID& interfaceId, void** object) {
  if (!object) return DDERR_INVALIDPARAMS;
  *object = nullptr;
  Surface* s = Self(this);
  // The gamma control is the one other interface on offer, and only the primary has it.
  if (std::memcmp(&interfaceId, &IID_IDirectDrawGammaControl, sizeof(GUID)) != 0 || !s->primary) return DDERR_NOINTERFACE;
  // A surface has at most one gamma control, so repeated queries share its ramp and its count.
  if (s->gamma) {
    ++s->gamma->refs;
  } else {
    s->gamma = new (std::nothrow) Gamma;
    if (!s->gamma) return DDERR_OUTOFMEMORY;
    s->gamma->surface = s;
    // The starting ramp changes nothing: 257 spreads 0 to 255 over the full 16 bits, as 255 * 257
    // = 65535.
    for (int k = 0; k < 256; ++k) s->gamma->ramp.red[k] = s->gamma->ramp.green[k] = s->gamma->ramp.blue[k] = WORD(k * 257);
  }
  *object = static_cast<IDirectDrawGammaControl*>(s->gamma);
  return DD_OK;
}

uint32_t IDirectDrawSurface7::AddRef() { return ++Self(this)->refs; }

uint32_t IDirectDrawSurface7::Release() {
  Surface* s = Self(this);
  // A back buffer can be at zero references and still exist, so a further release must not wrap
  // the count.
  if (s->refs > 0) --s->refs;
  if (s->refs > 0 || s->frontOf) return s->refs;  // a chain's back buffer goes with its primary
  DestroySurface(s);
  return 0;
}

IDirectDrawSurface7* SurfaceFromDC(HDC dc) {
  auto* token = reinterpret_cast<DcToken*>(dc);
  // Looked up by address before it is read, so a released or foreign handle gives null.
  return Dd().dcs.count(token) ? token->surface : nullptr;
}

// ---- test controls --------------------------------------------------------------

void HostSetDirectDrawLibrary(int availability) { Dd().availability = availability; }

// Contents are left alone; programs notice through IsLost or failing calls, and Restore clears the
// memory.
void HostLoseDirectDrawSurfaces() {
  for (Surface* s : Dd().surfaces) s->lost = true;
}

// The next count calls return result; zero or a negative count disarms the failure.
void HostFailDirectDrawCalls(int call, int32_t result, int count) {
  if (call < 0 || call >= kHostDDCallCount) return;
  Dd().failResult[call] = result;
  Dd().failCount[call] = count < 0 ? 0 : count;
}

void HostSetVideoMemoryExhausted(bool exhausted) { Dd().videoExhausted = exhausted; }

// Records frames drawn by other means in the same store, so they share the numbering and the
// capture with those of Present. The pixels are copied and must have no padding.
void HostRecordPresentedFrame(const uint32_t* pixels, int width, int height) {
  ReadSettings();
  DdState& d = Dd();
  d.frame.assign(pixels, pixels + size_t(width) * size_t(height));
  d.frameWidth = width;
  d.frameHeight = height;
  ++d.frameCount;
  if (!d.captureDir.empty() && CaptureWanted(d.frameCount)) CaptureFrame(d.frameCount);
}

bool HostGetPresentedFrame(const uint32_t** pixels, int* width, int* height, uint32_t* count) {
  const DdState& s = Dd();
  // The count is given even when there is no frame to return. The pixel pointer holds until the
  // next frame or a reset.
  if (count) *count = s.frameCount;
  if (s.frameCount == 0 || s.frame.empty()) return false;
  if (pixels) *pixels = s.frame.data();
  if (width) *width = s.frameWidth;
  if (height) *height = s.frameHeight;
  return true;
}

size_t HostParseFrameList(const char* list, HostFrameRange* ranges, size_t capacity) {
  std::vector<std::pair<uint32_t, uint32_t>> parsed;
  if (!ParseFrameList(list, &parsed)) return kHostFrameListInvalid;
  // Stores no more than capacity but returns the full number, so a caller can ask with null and 0
  // first and then bring enough room. An empty list gives 0.
  for (size_t i = 0; i < parsed.size() && i < capacity; ++i) ranges[i] = {parsed[i].first, parsed[i].second};
  return parsed.size();
}

bool HostCheckFrameCaptureSetting() {
  const char* list = std::getenv("HOST_FRAME_CAPTURE_FRAMES");
  // A variable that is not set counts as valid, so list is not null when the message is printed.
  if (HostParseFrameList(list, nullptr, 0) != kHostFrameListInvalid) return true;
  std::fprintf(stderr, "HOST_FRAME_CAPTURE_FRAMES: cannot read \"%s\" (entries N or N-M with N <= M, separated by commas)\n", list);
  return false;
}

// Puts the test controls, the stored frame and the settings back to their start. Live surfaces and
// DCs stay as they are.
void HostResetDirectDraw() {
  DdState& s = Dd();
  s.availability = 2;
  for (int i = 0; i < kHostDDCallCount; ++i) s.failCount[i] = 0;
  s.videoExhausted = false;
  s.frame.clear();
  s.frameWidth = s.frameHeight = 0;
  s.frameCount = 0;
  s.settingsRead = false;
  s.captureDir.clear();
  s.captureFrames.clear();
}

// Hands out the surface's own memory, not a copy: what is drawn through it on the primary shows
// when ReleaseDC is called. The palette pointer is null if none is set.
BOOL HostGetDCPixels(HDC dc, HostDCPixels* out) {
  auto* token = reinterpret_cast<DcToken*>(dc);
  if (!out || !Dd().dcs.count(token)) return FALSE;
  Surface* s = token->surface;
  if (s->lost || !s->pixels) return FALSE;
  *out = HostDCPixels{s->pixels.get(), s->pitch, s->width, s->height, s->format.bits,
                      {s->format.masks[0], s->format.masks[1], s->format.masks[2]},
                      s->palette ? s->palette->entries : nullptr};
  return TRUE;
}
