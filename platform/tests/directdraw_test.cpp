// DirectDraw over memory surfaces: what reaches the screen, keyed, clipped
// and stretched blits, locks, lost surfaces, the test controls, pacing and
// frame capture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "platform/directdraw.h"
#include "platform/hostctl.h"
#include "platform/win32.h"
#include "tests/support/frames.h"
#include "tests/support/scoped_clock.h"
#include "tests/support/scoped_env.h"
#include "tests/support/surfaces.h"
#include "tests/support/temp_folder.h"

namespace {

// The tests need a window only to own the display and to bound a clipper, so every message gets
// the default handling.
LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// 565 pixel of 8-bit channels (Shown565 gives what the screen shows for it).
uint16_t Rgb565(int r, int g, int b) { return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); }

// Gives each test a fresh 640 x 480, 16-bit exclusive display with a primary surface and one back
// buffer. Tests draw into back, flip primary, and compare surface pixels or the presented frame.
// The fixture owns one reference to each of the three objects and drops them in TearDown.
class DirectDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostResetDirectDraw();
    // A window class stays registered for the life of the process, and registering the same name
    // twice fails, so only the first test does it. The flag is set after the check, so a failed
    // attempt is tried again by the next test.
    static bool registered = false;
    if (!registered) {
      WNDCLASSEXA wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = PlainProc;
      wc.lpszClassName = "DirectDrawTest";
      ASSERT_NE(RegisterClassExA(&wc), 0);
      registered = true;
    }
    window = CreateWindowExA(0, "DirectDrawTest", "dd", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);
    void* library = LoadDirectDrawLibrary("ddraw.dll");
    ASSERT_NE(library, nullptr);
    DirectDrawCreateExProc create = GetDirectDrawEntry(library, "DirectDrawCreateEx");
    ASSERT_NE(create, nullptr);
    void* object = nullptr;
    ASSERT_EQ(create(nullptr, &object, IID_IDirectDraw7, nullptr), DD_OK);
    dd = static_cast<IDirectDraw7*>(object);
    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_NOWINDOWCHANGES), DD_OK);
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    // The flags name the fields that are filled in; without DDSD_BACKBUFFERCOUNT the count below
    // would not be taken as valid.
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    desc.dwBackBufferCount = 1;
    ASSERT_EQ(dd->CreateSurface(&desc, &primary, nullptr), DD_OK);
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_BACKBUFFER;
    // GetAttachedSurface hands out a reference of its own, so back needs its own Release besides
    // the one for primary.
    ASSERT_EQ(primary->GetAttachedSurface(&caps, &back), DD_OK);
  }
  // This runs even when an assertion stopped SetUp halfway, hence the null checks. The surfaces go
  // before the object that made them, and the final reset keeps host settings changed by a test
  // from reaching the next one.
  void TearDown() override {
    if (back) back->Release();
    if (primary) primary->Release();
    if (dd) dd->Release();
    DestroyWindow(window);
    HostResetDirectDraw();
  }

  IDirectDrawSurface7* Offscreen(int width, int height, DWORD memory = DDSCAPS_SYSTEMMEMORY) {
    return MakeOffscreenSurface(dd, width, height, memory);
  }

  // A null rect fills the whole surface. A failed assertion in here returns only from this helper,
  // so the calling test is marked as failed but runs on.
  static void Fill(IDirectDrawSurface7* s, uint16_t value, const RECT* rect = nullptr) {
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = value;
    ASSERT_EQ(s->Blt(rect, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
  }

  // Writes rows of pixels through a lock, honouring the pitch.
  static void Put(IDirectDrawSurface7* s, const std::vector<std::vector<uint16_t>>& rows) {
    // The rows are joined into one run of pixels and the width is taken from the first row, so
    // there must be at least one row and all must have equal length.
    std::vector<uint16_t> pixels;
    for (const auto& row : rows) pixels.insert(pixels.end(), row.begin(), row.end());
    ASSERT_TRUE(WriteSurface16(s, int(rows.at(0).size()), pixels));
  }

  // Locks and unlocks the whole surface for each pixel, so it cannot be used while the test itself
  // holds a lock. The pitch is in bytes and may exceed the row's width, so the offset is y * pitch
  // + x * 2. Coordinates are not checked against the surface size.
  static uint16_t At(IDirectDrawSurface7* s, int x, int y) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    EXPECT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
    uint16_t v;
    std::memcpy(&v, static_cast<uint8_t*>(desc.lpSurface) + size_t(y) * size_t(desc.lPitch) + size_t(x) * 2, 2);
    s->Unlock(nullptr);
    return v;
  }

  HWND window = nullptr;
  IDirectDraw7* dd = nullptr;
  IDirectDrawSurface7* primary = nullptr;
  IDirectDrawSurface7* back = nullptr;
};

TEST_F(DirectDrawTest, FlipShowsTheBackBufferWithKeyedPixelsLeftOut) {
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  ASSERT_EQ(primary->GetSurfaceDesc(&desc), DD_OK);
  EXPECT_EQ(desc.dwWidth, 640u);
  EXPECT_EQ(desc.dwHeight, 480u);
  EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 16u);
  EXPECT_EQ(desc.ddpfPixelFormat.dwRBitMask, 0xF800u);
  EXPECT_EQ(desc.ddpfPixelFormat.dwGBitMask, 0x07E0u);
  EXPECT_EQ(desc.ddpfPixelFormat.dwBBitMask, 0x001Fu);

  const uint16_t blue = Rgb565(0, 0, 255), key = Rgb565(255, 0, 255), red = Rgb565(255, 0, 0), green = Rgb565(0, 255, 0);
  Fill(back, blue);
  IDirectDrawSurface7* sprite = Offscreen(3, 2);
  Put(sprite, {{red, key, green}, {key, red, key}});
  // The two values are the low and high end of the key range; equal ends key out a single colour.
  DDCOLORKEY ck{key, key};
  ASSERT_EQ(sprite->SetColorKey(DDCKEY_SRCBLT, &ck), DD_OK);
  // Right and bottom are exclusive, so this is 3 x 2 pixels, the sprite's own size, and nothing is
  // stretched.
  RECT dest{10, 20, 13, 22};
  ASSERT_EQ(back->Blt(&dest, sprite, nullptr, DDBLT_KEYSRC | DDBLT_ASYNC, nullptr), DD_OK);
  // Without the key flag the key colour is drawn.
  RECT plain{100, 100, 103, 102};
  ASSERT_EQ(back->Blt(&plain, sprite, nullptr, DDBLT_ASYNC, nullptr), DD_OK);

  const uint32_t before = PresentedFrameCount();
  ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  EXPECT_EQ(PresentedFrameCount(), before + 1);
  // A flip here does not leave the back buffer with other contents, and the capture test below
  // relies on the same thing when it flips repeatedly without redrawing.
  EXPECT_EQ(At(back, 10, 20), red);  // the back buffer keeps the frame

  // The points cover all six sprite pixels, where keyed ones must show the blue fill, then
  // neighbours just outside the rectangle, one pixel of the unkeyed copy (101, 100) where the key
  // colour itself must appear, and two opposite screen corners.
  const struct {
    int x, y;
    uint16_t value;
  } expected[] = {{10, 20, red},  {11, 20, blue}, {12, 20, green}, {10, 21, blue}, {11, 21, red},
                  {12, 21, blue}, {9, 20, blue},  {13, 21, blue},  {101, 100, key}, {0, 0, blue}, {639, 479, blue}};
  std::vector<ExpectedPixel> shown;
  // Each point is checked twice: as a raw 565 value in the primary surface, and as the colour it
  // becomes in the presented frame.
  for (const auto& e : expected) {
    shown.push_back({e.x, e.y, Shown565(e.value)});
    EXPECT_EQ(At(primary, e.x, e.y), e.value) << "primary pixel " << e.x << "," << e.y;
  }
  EXPECT_TRUE(PixelsAre(PresentedFrame(), shown));
  // The override key wins over the surface's own.
  RECT over{200, 200, 203, 202};
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  // Red is now the key, so the red pixel at (200, 200) is skipped while the sprite's own key
  // colour is drawn at (201, 200).
  fx.ddckSrcColorkey = {red, red};
  ASSERT_EQ(back->Blt(&over, sprite, nullptr, DDBLT_KEYSRCOVERRIDE, &fx), DD_OK);
  EXPECT_EQ(At(back, 200, 200), At(back, 199, 200));  // red left out
  EXPECT_EQ(At(back, 201, 200), key);
  EXPECT_EQ(At(back, 202, 200), green);
  sprite->Release();
}

// The four tile pixels all differ, so the value found at an edge tells which tile row and column
// landed there. Clipping must cut off the outside part and not shift the tile: with left = -1,
// screen column 0 shows tile column 1.
TEST_F(DirectDrawTest, BlitsAreClippedAtEveryEdge) {
  const uint16_t a = 0x1111, b = 0x2222, c = 0x3333, d = 0x4444;
  IDirectDrawSurface7* tile = Offscreen(2, 2);
  Put(tile, {{a, b}, {c, d}});
  const struct {
    RECT dest;
    int x, y;  // a surface pixel that must hold value
    uint16_t value;
  } cases[] = {
      {{-1, 10, 1, 12}, 0, 10, b},      // left edge: column 1 lands at 0
      {{10, -1, 12, 1}, 10, 0, c},      // top edge
      {{639, 10, 641, 12}, 639, 10, a},  // right edge
      {{10, 479, 12, 481}, 11, 479, b},  // bottom edge
      {{-1, -1, 1, 1}, 0, 0, d},        // corner
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << "dest " << k.dest.left << "," << k.dest.top << "-" << k.dest.right << "," << k.dest.bottom);
    // Clears what the previous case drew, so a blit that draws nothing cannot pass on old pixels.
    Fill(back, 0);
    ASSERT_EQ(back->Blt(&k.dest, tile, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(At(back, k.x, k.y), k.value) << k.dest.left << "," << k.dest.top;
  }
  // BltFast refuses what does not fit; a clipper limits Blt to the window.
  EXPECT_EQ(back->BltFast(639, 0, tile, nullptr, DDBLTFAST_NOCOLORKEY), DDERR_INVALIDRECT);
  // 638 + 2 = 640 and 478 + 2 = 480, so the tile just fits in the corner.
  EXPECT_EQ(back->BltFast(638, 478, tile, nullptr, DDBLTFAST_NOCOLORKEY), DD_OK);
  EXPECT_EQ(At(back, 639, 479), d);
  // Only the destination is clipped; a source rectangle larger than its 2 x 2 surface is an error.
  RECT outside{0, 0, 3, 3};
  EXPECT_EQ(back->Blt(nullptr, tile, &outside, 0, nullptr), DDERR_INVALIDRECT);

  IDirectDrawClipper* clipper = nullptr;
  ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
  MoveWindow(window, 0, 0, 100, 100, FALSE);
  ASSERT_EQ(clipper->SetHWnd(0, window), DD_OK);
  ASSERT_EQ(back->SetClipper(clipper), DD_OK);
  // The surface holds its own reference to the clipper, so the test's reference can go while the
  // clipper is still in use.
  clipper->Release();
  RECT client{};
  POINT origin{0, 0};
  GetClientRect(window, &client);
  // The client rectangle starts at (0, 0) in window coordinates, and the surface uses screen
  // coordinates, so the origin is converted. The last visible column is then origin.x +
  // client.right - 1, and the next one must stay black.
  ClientToScreen(window, &origin);
  Fill(back, 0);
  RECT wide{0, 0, 640, 480};
  IDirectDrawSurface7* big = Offscreen(640, 480);
  Fill(big, a);
  ASSERT_EQ(back->Blt(&wide, big, nullptr, 0, nullptr), DD_OK);
  EXPECT_EQ(At(back, origin.x, origin.y), a);
  EXPECT_EQ(At(back, origin.x + client.right - 1, origin.y + client.bottom - 1), a);
  EXPECT_EQ(At(back, origin.x + client.right, origin.y), 0);
  EXPECT_EQ(At(back, origin.x, origin.y + client.bottom), 0);
  // Later blits to the back buffer would otherwise still be limited to the window.
  back->SetClipper(nullptr);
  big->Release();
  tile->Release();
}

TEST_F(DirectDrawTest, StretchedBlitsTakeTheNearestPixel) {
  IDirectDrawSurface7* tile = Offscreen(2, 2);
  Put(tile, {{1, 2}, {3, 4}});
  Fill(back, 0);
  RECT grow{0, 0, 4, 4};
  ASSERT_EQ(back->Blt(&grow, tile, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  const uint16_t doubled[4][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(back, x, y), doubled[y][x]) << x << "," << y;
  // Shrinking a 4 x 4 back to 2 x 2 samples pixel centres; clipped on the left.
  IDirectDrawSurface7* small = Offscreen(4, 4);
  RECT from{0, 0, 4, 4};
  ASSERT_EQ(small->Blt(nullptr, back, &from, 0, nullptr), DD_OK);
  // Sampling centres from 4 to 2 pixels takes source columns and rows 1 and 3. The left
  // destination column is off the screen, so screen column 0 is the second one and reads source
  // column 3: value 2 from row 1 and value 4 from row 3.
  RECT shrink{-1, 10, 1, 12};
  ASSERT_EQ(back->Blt(&shrink, small, nullptr, 0, nullptr), DD_OK);
  EXPECT_EQ(At(back, 0, 10), 2);
  EXPECT_EQ(At(back, 0, 11), 4);
  small->Release();
  tile->Release();
}

// A colour fill sets exactly its rectangle, whatever its width and colour
// (alike or different bytes), and leaves the pixels beside it alone.
TEST_F(DirectDrawTest, ColourFillsSetExactlyTheirRectangle) {
  struct Case {
    RECT rect;
    uint16_t color;
  };
  // The rectangles cover full rows, a single pixel, odd starts and widths, and one that runs past
  // the right and bottom edges and must be clipped at 640 and 480.
  const Case cases[] = {{{0, 0, 640, 3}, 0x1234}, {{3, 5, 4, 6}, 0xABCD}, {{1, 7, 12, 9}, 0x5A5A},
                        {{5, 10, 10, 11}, 0xF800}, {{633, 470, 700, 490}, 0x07E1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << " to " << c.rect.right << ","
                                    << c.rect.bottom);
    // The background differs from every fill colour, so both a missed and an extra pixel show up.
    Fill(back, 0x0101);
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = c.color;
    RECT r = c.rect;
    ASSERT_EQ(back->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    // The scan takes in a border one pixel wide around the rectangle, cut off at the surface
    // edges. For {3, 5, 4, 6} it reads columns 2 to 4 and rows 4 to 6, where only (3, 5) may have
    // changed.
    for (int y = std::max(int(r.top) - 1, 0); y < std::min(int(r.bottom) + 1, 480); ++y) {
      for (int x = std::max(int(r.left) - 1, 0); x < std::min(int(r.right) + 1, 640); ++x) {
        const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        ASSERT_EQ(At(back, x, y), inside ? c.color : 0x0101) << x << "," << y;
      }
    }
  }
}

// Every destination pixel of a stretched, keyed, clipped blit takes the
// source pixel under its centre, (2i + 1) sw / 2 dw, at ratios that do not
// divide evenly; key-coloured source pixels leave the destination alone.
TEST_F(DirectDrawTest, StretchedKeyedBlitsSampleEachPixelCentre) {
  struct Case {
    int sw, sh, left, top, dw, dh;
  };
  // The first case lies inside the surface, the third crosses the right and bottom edges, and the
  // fourth the left and top. The second spans columns -5 to -2, wholly off the screen, so its blit
  // must still return DD_OK and there are no pixels to compare.
  const Case cases[] = {{7, 5, 3, 2, 23, 11}, {13, 9, -5, 4, 4, 3}, {5, 3, 630, 470, 17, 19}, {31, 2, -9, -1, 40, 7}};
  constexpr uint16_t kKey = 0x0007;
  constexpr uint16_t kBackground = 0x1234;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh << " at " << c.left << ","
                                    << c.top);
    IDirectDrawSurface7* sprite = Offscreen(c.sw, c.sh);
    // Every third diagonal gets the key colour. Other pixels hold 0x100 * y + x + 8, which is
    // different for each pixel, is never below 8 and so never equals the key, and cannot equal the
    // background with at most 9 rows.
    std::vector<std::vector<uint16_t>> rows(size_t(c.sh), std::vector<uint16_t>(size_t(c.sw)));
    for (int y = 0; y < c.sh; ++y)
      for (int x = 0; x < c.sw; ++x) rows[size_t(y)][size_t(x)] = (x + y) % 3 == 0 ? kKey : uint16_t(0x100 * y + x + 8);
    Put(sprite, rows);
    DDCOLORKEY ck{kKey, kKey};
    ASSERT_EQ(sprite->SetColorKey(DDCKEY_SRCBLT, &ck), DD_OK);
    Fill(back, kBackground);
    RECT dest{c.left, c.top, c.left + c.dw, c.top + c.dh};
    ASSERT_EQ(back->Blt(&dest, sprite, nullptr, DDBLT_KEYSRC, nullptr), DD_OK);
    for (int y = std::max(c.top, 0); y < std::min(c.top + c.dh, 480); ++y) {
      for (int x = std::max(c.left, 0); x < std::min(c.left + c.dw, 640); ++x) {
        // The index counts from the unclipped left edge, so clipping must not shift the samples.
        // In the first case (7 to 23 columns) the fourth column reads 7 * 7 / 46 = 1; in the last
        // (31 to 40, left = -9) screen column 0 is index 9 and reads 19 * 31 / 80 = 7.
        const int sx = int((2 * int64_t(x - c.left) + 1) * c.sw / (2 * int64_t(c.dw)));
        const int sy = int((2 * int64_t(y - c.top) + 1) * c.sh / (2 * int64_t(c.dh)));
        const uint16_t v = rows[size_t(sy)][size_t(sx)];
        ASSERT_EQ(At(back, x, y), v == kKey ? kBackground : v) << x << "," << y;
      }
    }
    sprite->Release();
  }
}

TEST_F(DirectDrawTest, WritesThroughAFrontBufferLockShowOnUnlock) {
  const uint32_t before = PresentedFrameCount();
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  // A partial lock points at the rectangle's first pixel, (5, 7), but keeps the pitch of the whole
  // surface, so one pitch further on is (5, 8).
  RECT part{5, 7, 10, 9};
  ASSERT_EQ(primary->Lock(&part, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr), DD_OK);
  EXPECT_GE(desc.lPitch, 640 * 2);
  // The refused lock gets the same desc, which is used again for the write below, so the refusal
  // must leave its pointer and pitch alone.
  EXPECT_EQ(primary->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
  uint16_t white = 0xFFFF;
  std::memcpy(static_cast<uint8_t*>(desc.lpSurface) + size_t(desc.lPitch), &white, 2);  // (5, 8)
  ASSERT_EQ(primary->Unlock(nullptr), DD_OK);
  const uint32_t after = PresentedFrameCount();
  // Exactly one new frame comes from the unlock, with no flip.
  EXPECT_EQ(after, before + 1);
  EXPECT_TRUE(PixelsAre(PresentedFrame(), {{5, 8, 0xFFFFFFu}}));
  EXPECT_EQ(primary->Unlock(nullptr), DDERR_NOTLOCKED);
  // A read lock shows nothing new.
  ASSERT_EQ(primary->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
  primary->Unlock(nullptr);
  EXPECT_EQ(PresentedFrameCount(), after);
}

TEST_F(DirectDrawTest, LostSurfacesRefuseWorkUntilRestored) {
  IDirectDrawSurface7* image = Offscreen(4, 4);
  Fill(image, 0x1234);
  // Every surface is lost at once, so each call below must fail before touching any pixels.
  HostLoseDirectDrawSurfaces();
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACELOST);
  EXPECT_EQ(back->Blt(nullptr, image, nullptr, 0, nullptr), DDERR_SURFACELOST);
  EXPECT_EQ(image->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
  HDC dc = nullptr;
  EXPECT_EQ(image->GetDC(&dc), DDERR_SURFACELOST);
  // Restoring the primary brings its back buffer back too.
  ASSERT_EQ(primary->Restore(), DD_OK);
  EXPECT_EQ(back->IsLost(), DD_OK);
  // The offscreen surface is not part of the primary's flip chain, so it needs a Restore of its
  // own.
  EXPECT_EQ(image->IsLost(), DDERR_SURFACELOST);
  ASSERT_EQ(image->Restore(), DD_OK);
  // Restore brings back the memory but does not promise the old pixels, so the image is drawn
  // again before it is used.
  Fill(image, 0x1234);
  RECT dest{0, 0, 4, 4};
  ASSERT_EQ(back->Blt(&dest, image, nullptr, 0, nullptr), DD_OK);
  EXPECT_EQ(At(back, 3, 3), 0x1234);
  ASSERT_EQ(image->GetDC(&dc), DD_OK);
  // The link from a device context to its surface lasts only from GetDC to ReleaseDC.
  EXPECT_EQ(SurfaceFromDC(dc), image);
  EXPECT_EQ(image->ReleaseDC(dc), DD_OK);
  EXPECT_EQ(SurfaceFromDC(dc), nullptr);
  image->Release();
}

TEST_F(DirectDrawTest, TestControlsFailCallsLibrariesAndVideoMemory) {
  // The last argument is how many calls fail: two flips are refused and the third goes through.
  HostFailDirectDrawCalls(kHostDDFlip, DDERR_WASSTILLDRAWING, 2);
  EXPECT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DDERR_WASSTILLDRAWING);
  EXPECT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DDERR_WASSTILLDRAWING);
  EXPECT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);

  HostSetVideoMemoryExhausted(true);
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = desc.dwHeight = 8;
  // Video memory is asked for explicitly, so the surface may not quietly fall back to system
  // memory. The Offscreen call further down uses system memory by default and must still work.
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
  IDirectDrawSurface7* s = nullptr;
  EXPECT_EQ(dd->CreateSurface(&desc, &s, nullptr), DDERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(s, nullptr);
  IDirectDrawSurface7* system = Offscreen(8, 8);
  EXPECT_NE(system, nullptr);
  system->Release();
  HostSetVideoMemoryExhausted(false);

  // Setting 2 gives the library with its entry point, 1 the library without the entry, and 0 no
  // library at all, so a caller's two failure paths can be tested apart.
  const struct {
    int availability;
    bool library, entry;
  } libraries[] = {{2, true, true}, {1, true, false}, {0, false, false}};
  for (const auto& l : libraries) {
    SCOPED_TRACE(::testing::Message() << "library availability " << l.availability);
    HostSetDirectDrawLibrary(l.availability);
    void* lib = LoadDirectDrawLibrary("DDRAW.DLL");
    EXPECT_EQ(lib != nullptr, l.library);
    // With no library the && stops before the entry lookup, so a null handle is never passed on.
    EXPECT_EQ(lib && GetDirectDrawEntry(lib, "DirectDrawCreateEx") != nullptr, l.entry);
  }
  // Availability is restored first, so the refusal below can come only from the unknown name.
  HostSetDirectDrawLibrary(2);
  EXPECT_EQ(LoadDirectDrawLibrary("OTHER.DLL"), nullptr);
}

TEST_F(DirectDrawTest, CapsPalettesAndGamma) {
  DDCAPS caps{};
  caps.dwSize = sizeof caps;
  ASSERT_EQ(dd->GetCaps(&caps, nullptr), DD_OK);
  EXPECT_TRUE(caps.dwCaps2 & DDCAPS2_PRIMARYGAMMA);
  EXPECT_TRUE(caps.dwCaps2 & DDCAPS2_CANCALIBRATEGAMMA);
  // Gamma is an extra interface of the primary surface only; the same query on the back buffer
  // fails below. The reference it returns is released separately.
  void* gamma = nullptr;
  ASSERT_EQ(primary->QueryInterface(IID_IDirectDrawGammaControl, &gamma), DD_OK);
  auto* control = static_cast<IDirectDrawGammaControl*>(gamma);
  DDGAMMARAMP ramp{};
  ramp.red[0] = 256;
  ASSERT_EQ(control->SetGammaRamp(0, &ramp), DD_OK);  // no display: stored only
  DDGAMMARAMP read{};
  ASSERT_EQ(control->GetGammaRamp(0, &read), DD_OK);
  EXPECT_EQ(read.red[0], 256);
  control->Release();
  EXPECT_EQ(back->QueryInterface(IID_IDirectDrawGammaControl, &gamma), DDERR_NOINTERFACE);

  PALETTEENTRY entries[256] = {};
  entries[7] = {1, 2, 3, 0};
  IDirectDrawPalette* palette = nullptr;
  ASSERT_EQ(dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr), DD_OK);
  PALETTEENTRY changed[2] = {{9, 8, 7, 0}, {6, 5, 4, 0}};
  // Start 254 with count 2 changes the last two of the 256 entries. The same count from 255 would
  // reach entry 256 and is refused.
  ASSERT_EQ(palette->SetEntries(0, 254, 2, changed), DD_OK);
  EXPECT_EQ(palette->SetEntries(0, 255, 2, changed), DDERR_INVALIDPARAMS);
  PALETTEENTRY out[3] = {};
  // Reading from 253 puts the two changed entries in out[1] and out[2].
  ASSERT_EQ(palette->GetEntries(0, 253, 3, out), DD_OK);
  EXPECT_EQ(out[1].peRed, 9);
  EXPECT_EQ(out[2].peBlue, 4);
  EXPECT_EQ(primary->SetPalette(palette), DDERR_NOTPALETTIZED);  // a 16-bit display
  palette->Release();
}

TEST(FrameListTest, ReadsEntriesAndRefusesOddOnes) {
  // An empty list is valid and gives zero ranges, which is not the same as the invalid result. A
  // single number becomes a range with equal ends. Blanks, signs, empty items, open or reversed
  // ranges, and 4294967296, one more than 32 bits hold, make the whole list invalid.
  const struct {
    const char* list;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;  // empty with valid false: refused
    bool valid;
  } cases[] = {
      {"", {}, true},
      {"7", {{7, 7}}, true},
      {"2,4-5,10-10", {{2, 2}, {4, 5}, {10, 10}}, true},
      {"4294967295", {{4294967295u, 4294967295u}}, true},
      {"5x", {}, false},
      {"1,,2", {}, false},
      {"1,", {}, false},
      {"-5", {}, false},
      {"9-3", {}, false},
      {"3-", {}, false},
      {"4294967296", {}, false},
      {" 1", {}, false},
      {"+1", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    HostFrameRange ranges[4] = {};
    const size_t count = HostParseFrameList(c.list, ranges, 4);
    if (!c.valid) {
      EXPECT_EQ(count, kHostFrameListInvalid);
      continue;
    }
    ASSERT_EQ(count, c.ranges.size());
    for (size_t i = 0; i < count; ++i) {
      EXPECT_EQ(ranges[i].first, c.ranges[i].first);
      EXPECT_EQ(ranges[i].last, c.ranges[i].second);
    }
  }
}

TEST_F(DirectDrawTest, FramesArePacedAndCaptured) {
  TempFolder folder("ddcapture");
  ASSERT_TRUE(folder.Made());
  const std::string dir = folder.Host();
  {
    // Both variables last only for this block, so the reset after it reads the settings without
    // them.
    ScopedEnv capture("HOST_FRAME_CAPTURE", dir);
    ScopedEnv frames("HOST_FRAME_CAPTURE_FRAMES", "2,4-5");
    HostResetDirectDraw();  // the settings are read again
    ScopedVirtualClock clock(3000000);
    Fill(back, Rgb565(255, 0, 0));
    const DWORD start = GetTickCount();
    // Sixty flips at 60 a second take 1000 ms on the virtual clock, which gives the lower bound
    // below.
    for (int i = 0; i < 60; ++i) ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_GE(elapsed, 1000u);
    EXPECT_LE(elapsed, 1005u);  // reading the clock costs a little
  }
  HostResetDirectDraw();
  const struct {
    const char* name;
    bool exists;
  } files[] = {{"frame000001.bmp", false}, {"frame000002.bmp", true}, {"frame000003.bmp", false},
               {"frame000004.bmp", true},  {"frame000005.bmp", true}, {"frame000006.bmp", false}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    std::string path = std::string(dir) + "/" + f.name;
    FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_EQ(file != nullptr, f.exists) << f.name;
    if (!file) continue;
    // 640 * 480 * 3 pixel bytes and a 54-byte header make 921654; rows of 1920 bytes need no
    // padding. The buffer has one byte more, so a file that is too long also fails the size check.
    std::vector<uint8_t> bytes(921654 + 1);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), 921654u);
    std::fclose(file);
    // Byte 28 of a BMP file holds the low byte of its bits per pixel.
    EXPECT_EQ(bytes[28], 24);
    // Every flip shows the red back buffer: it keeps its contents.
    EXPECT_EQ(bytes[54 + 2], 0xFF) << f.name;
    // Pixel data starts at byte 54 in blue, green, red order, so a red pixel has 0 here and 0xFF
    // two bytes later.
    EXPECT_EQ(bytes[54 + 0], 0);
    EXPECT_TRUE(PictureMatches(ReadBmpPicture(path), RgbPicture(640, 480, Shown565(Rgb565(255, 0, 0)))));
  }
}

}  // namespace
