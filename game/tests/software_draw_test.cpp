// Software drawing on the DirectDraw-shaped driver over a test window: the
// colour tables, rectangles, lines, the stipple fill, the blend, and the
// frames of the two dissolves as the screen showed them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/console.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/graphics/lock_info.h"
#include "game/shutdown_list.h"
#include "game/software_draw.h"
#include "platform/crt.h"
#include "platform/hostctl.h"
#include "tests/support/frames.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr GFXColor kWhite = 0xFFFFFF;

// The pixels of a screen buffer or image, row after row.
std::vector<uint32_t> ReadPixels(int target) {
  // A failed lock gives an empty vector, so callers that index the result rely on a working lock
  // or check the size first.
  GFXLockInfo lock{};
  std::vector<uint32_t> out;
  if (GraphicsDriverTable.LockImage(&lock, target, 0) != 0) return out;
  for (uint32_t y = 0; y < lock.height; ++y)
    for (uint32_t x = 0; x < lock.width; ++x) {
      // Rows are found by the pitch, which may be larger than the width in bytes. Pixels are read
      // as four bytes at 32 bits and as two bytes, low byte first, at other depths, so this serves
      // 15, 16 and 32 bits but not 24.
      const uint8_t* p = static_cast<const uint8_t*>(lock.pixels) + y * lock.pitch;
      uint32_t v = 0;
      if (lock.bits == 32)
        std::memcpy(&v, p + x * 4, 4);
      else
        v = uint32_t(p[x * 2] | p[x * 2 + 1] << 8);
      out.push_back(v);
    }
  GraphicsDriverTable.UnlockImage(target);
  return out;
}

struct Area {
  int left, top, right, bottom;  // right and bottom exclusive
  // An Area of four zeros holds no pixel, so passing it to CountPainted makes each painted pixel a
  // stray.
  bool Holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Every pixel of the back buffer that is not 0 lies in `inside` and is
// painted; reports the first strays. Returns the painted count.
int CountPainted(const std::vector<uint32_t>& pixels, const Area& inside, const char* what) {
  // Expects a full 640 x 480 picture, as it indexes by kWidth. Strays are included in the painted
  // count, but only the first three are reported, so a badly wrong picture does not flood the
  // output.
  int painted = 0, strays = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      if (pixels[size_t(y * kWidth + x)] == 0) continue;
      ++painted;
      if (!inside.Holds(x, y) && strays++ < 3) ADD_FAILURE() << what << ": stray pixel " << x << "," << y;
    }
  return painted;
}

class SoftwareDrawTest : public ::testing::Test {
 protected:
  // Graphics stay closed here, because the colour table test needs to see InitColorTables fail
  // first and then opens each depth itself. The other tests call Open.
  void SetUp() override {
    HostResetDirectDraw();
    ASSERT_TRUE(OpenTestWindow());
    const GraphicsImports imports{GetTestWindow, nullptr, nullptr};
    SetGraphicsImports(&imports);
  }
  // The colour tables and the list are released before the graphics close, and the window, which
  // the driver draws to, goes last.
  void TearDown() override {
    FreeColorTables();
    ClearShutdownList();
    ShutdownGraphics();
    SetGraphicsImports(nullptr);
    CloseTestWindow();
  }
  // InitColorTables depends on the back buffer, so it must follow InitGraphics. The clear to 0
  // matters to CountPainted, which takes 0 for unpainted.
  void Open(int bits = 16) {
    ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, kWidth, kHeight, bits, 0), 0);
    ASSERT_EQ(InitColorTables(), 0);
    ASSERT_EQ(GraphicsDriverTable.ClearScreen(0), 0);
  }
};

TEST_F(SoftwareDrawTest, ColourTablesByDepth) {
  EXPECT_EQ(InitColorTables(), kDrawBackBufferNotLocked);  // graphics not open
  struct {
    // Besides the result, each case gives the bit position of the three channels: 565 has them at
    // 11, 5 and 0, 555 at 10, 5 and 0.
    int bits, result;
    int shift[3];
  } cases[] = {
      {15, 0, {10, 5, 0}},
      {16, 0, {11, 5, 0}},
      {24, kDrawBadDepth, {0, 0, 0}},
      {32, 0, {16, 8, 0}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, kWidth, kHeight, c.bits, 0), 0) << c.bits;
    EXPECT_EQ(InitColorTables(), c.result) << c.bits;
    EXPECT_EQ(GetShutdownListCount(), 1) << c.bits;  // listed once, however often it runs
    // [100][63] is 62 and [50][2] is 0: the single-precision hundredth lies
    // just below 0.01, so exact multiples of 100 lose one.
    struct {
      // The scaled value is what the table holds before the shift, with the fraction cut off: 3
      // percent of 67 is 2.01 and gives 2, 37 percent of 50 is 18.5 and gives 18.
      int percent, value;
      uint32_t scaled;
    } entries[] = {{100, 63, 62}, {50, 2, 0}, {100, 31, 30}, {100, 0, 0},     {0, 63, 0},
                   {1, 100, 0},   {3, 67, 2}, {37, 50, 18},  {100, 255, 254}, {50, 63, 31}};
    for (int channel = 0; channel < 3; ++channel)
      for (const auto& e : entries) {
        // Entries are stored already shifted into place: 100 percent of 63 in channel 1 at 16 bits
        // is 62 << 5 = 1984. At the refused depth of 24 all entries tested must read 0, although
        // the 16-bit run before it had filled them.
        const uint32_t expected = c.result == 0 ? e.scaled << c.shift[channel] : 0;
        EXPECT_EQ(GetColorTableEntry(channel, e.percent, e.value), expected)
            << c.bits << " bits, channel " << channel << " [" << e.percent << "][" << e.value << "]";
      }
    ShutdownGraphics();
  }
  FreeColorTables();
  EXPECT_EQ(GetShutdownListCount(), 0);  // it takes itself off
}

TEST_F(SoftwareDrawTest, RectanglesCoverExactlyTheirPixels) {
  Open();
  SetDrawColor(kWhite);
  struct {
    const char* what;
    int x, y, width, height, filled;
    struct {
      int x, y, width, height;
    } clip;
    // What is left of the rectangle after the clip. An outline is drawn around this remainder and
    // not cut out of the full outline: 200 x 20 cut to 100 x 10 still has four sides, 2 * 100 + 2
    // * 8 = 216 pixels with each corner counted once.
    Area inside;
    int painted;
  } cases[] = {
      {"filled 200 x 20", 100, 50, 200, 20, 1, {0, 0, kWidth, kHeight}, {100, 50, 300, 70}, 200 * 20},
      {"outline 200 x 20", 100, 50, 200, 20, 0, {0, 0, kWidth, kHeight}, {100, 50, 300, 70}, 2 * 200 + 2 * 18},
      {"one pixel", 7, 9, 1, 1, 0, {0, 0, kWidth, kHeight}, {7, 9, 8, 10}, 1},
      {"over the screen's corner", 600, 460, 100, 100, 1, {0, 0, kWidth, kHeight}, {600, 460, 640, 480}, 40 * 20},
      {"cut by the clip", 100, 50, 200, 20, 1, {150, 0, 100, 60}, {150, 50, 250, 60}, 100 * 10},
      {"outline cut by the clip", 100, 50, 200, 20, 0, {150, 0, 100, 60}, {150, 50, 250, 60}, 2 * 100 + 2 * 8},
      {"outside the clip", 100, 50, 200, 20, 1, {400, 0, 100, 100}, {0, 0, 0, 0}, 0},
      {"empty", 100, 50, 0, 20, 1, {0, 0, kWidth, kHeight}, {0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(GraphicsDriverTable.ClearScreen(0), 0);
    // Set anew for each case, since the clip stays in force for later drawing.
    ASSERT_EQ(SetClipRect(c.clip.x, c.clip.y, c.clip.width, c.clip.height), 0);
    DrawRect(c.x, c.y, c.width, c.height, c.filled);
    const std::vector<uint32_t> pixels = ReadPixels(GFX_BACK_BUFFER);
    ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight));
    EXPECT_EQ(CountPainted(pixels, c.inside, c.what), c.painted) << c.what;
    // A case that paints nothing has no top left corner to look at.
    if (c.painted) {
      EXPECT_EQ(pixels[size_t(c.inside.top * kWidth + c.inside.left)], 0xFFFFu) << c.what;
    }
  }
}

TEST_F(SoftwareDrawTest, LinesLightBothEnds) {
  Open();
  // Red is the low byte of a GFXColor but the top five bits of a 16-bit pixel, hence 0xF800 below.
  SetDrawColor(0x0000FF);  // red
  struct {
    const char* what;
    int x1, y1, x2, y2;
    // A line lights one pixel for each step along its longer axis, both ends included: 10 to 20
    // gives 11, the steep 5 to 25 gives 21. Only the part on the screen counts, so -10 to 30
    // leaves columns 0 to 30, which is 31, and the long diagonal stops at the 480 rows.
    int painted;
    std::vector<std::pair<int, int>> lit;
  } cases[] = {
      {"(10,10) to (20,15)", 10, 10, 20, 15, 11, {{10, 10}, {20, 15}}},
      {"backwards", 20, 15, 10, 10, 11, {{10, 10}, {20, 15}}},
      {"steep", 5, 5, 7, 25, 21, {{5, 5}, {7, 25}}},
      {"a point", 5, 5, 5, 5, 1, {{5, 5}}},
      {"from off the left", -10, 5, 30, 5, 31, {{0, 5}, {30, 5}}},
      {"down the whole screen", 3, -5, 3, 500, 480, {{3, 0}, {3, 479}}},
      {"diagonal through the corner", -20, -20, 700, 700, 480, {{0, 0}, {479, 479}}},
      {"wholly outside", -5, -5, -1, -20, 0, {}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(GraphicsDriverTable.ClearScreen(0), 0);
    DrawLine(c.x1, c.y1, c.x2, c.y2);
    const std::vector<uint32_t> pixels = ReadPixels(GFX_BACK_BUFFER);
    EXPECT_EQ(CountPainted(pixels, {0, 0, kWidth, kHeight}, c.what), c.painted) << c.what;
    for (auto [x, y] : c.lit) EXPECT_EQ(pixels[size_t(y * kWidth + x)], 0xF800u) << c.what << " " << x << "," << y;
  }
}

TEST_F(SoftwareDrawTest, FillIsAStippleOfTheFillColour) {
  Open();
  struct {
    GFXColor fill;
    uint32_t shown;
  } cases[] = {
      {0x00FF00, 0x07E0},  // green
      {0xFF00FF, 0xF81F},  // magenta, keyed with green so it still shows
  };
  for (const auto& c : cases) {
    ASSERT_EQ(GraphicsDriverTable.ClearScreen(0), 0);
    ASSERT_EQ(SetFillColor(c.fill), 0);
    FillRect(10, 20, 150, 100);  // two whole tiles and a cut one across, one and a cut one down
    const std::vector<uint32_t> pixels = ReadPixels(GFX_BACK_BUFFER);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const bool inside = x >= 10 && x < 150 && y >= 20 && y < 100;
        // The last two arguments of FillRect are edges and not a size: columns 10 to 149 and rows
        // 20 to 99 are inside. The stipple is upright stripes, the same in each row: column 10
        // stays black, 11 is lit, 12 is black, and so on to 149, with no break where tiles meet.
        const uint32_t expected = inside && (x - 10) % 2 == 1 ? c.shown : 0;
        if (pixels[size_t(y * kWidth + x)] != expected && wrong++ < 3)
          ADD_FAILURE() << std::hex << c.fill << ": pixel " << std::dec << x << "," << y;
      }
    EXPECT_EQ(wrong, 0) << std::hex << c.fill;
  }
}

TEST_F(SoftwareDrawTest, BlendMixesTwoImagesByTheTables) {
  Open();
  // A: white, B: pure red (565 channels r 31, g 63, b 31 and r 31, 0, 0).
  ImageHandle a = GraphicsDriverTable.CreateImage(kWhite, 0, 32, 16, 0, 0, 0);
  ImageHandle b = GraphicsDriverTable.CreateImage(0x0000FF, 0, 32, 16, 0, 0, 0);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  auto pack = [](uint32_t r, uint32_t g, uint32_t bl) { return r << 11 | g << 5 | bl; };
  // Repeats the tables' arithmetic, with the single-precision 0.01 widened to double and the
  // result cut off: 31 at 50 percent is just under 15.5 and gives 15, 31 at 100 percent is just
  // under 31 and gives 30.
  auto scaled = [](int v, int p) { return uint32_t(double(v * p) * double(0.01f)); };
  struct {
    // The share of A; B gets the rest, and each part is rounded down before the sum. At 25 percent
    // red is 7 + 23 = 30, while green and blue come from A alone: 15 and 7.
    int percent;
    uint32_t pixel;
  } cases[] = {
      {50, pack(scaled(31, 50) + scaled(31, 50), scaled(63, 50), scaled(31, 50))},
      {25, pack(scaled(31, 25) + scaled(31, 75), scaled(63, 25), scaled(31, 25))},
      {100, pack(30, 62, 30)},  // the tables' loss shows at full strength
      {150, pack(30, 62, 30)},  // clamped to 100
      {-5, pack(30, 0, 0)},     // clamped to 0: all B
  };
  for (const auto& c : cases) {
    ASSERT_EQ(GraphicsDriverTable.ClearScreen(0), 0);
    // The right edge of 36 lies beyond the images' 32 columns on purpose: the blend is cut to what
    // the images hold and still returns 0.
    EXPECT_EQ(BlendSurfaces(GFX_BACK_BUFFER, 4, 2, 36, 10, a, b, c.percent), 0) << c.percent;
    const std::vector<uint32_t> pixels = ReadPixels(GFX_BACK_BUFFER);
    // The part of the rectangle both images hold: 4..31 across, 2..9 down.
    EXPECT_EQ(CountPainted(pixels, {4, 2, 32, 10}, "blend"), c.pixel ? 28 * 8 : 0) << c.percent;
    EXPECT_EQ(pixels[size_t(5 * kWidth + 10)], c.pixel) << c.percent;
  }
  EXPECT_EQ(BlendSurfaces(GFX_BACK_BUFFER, 4, 2, 4, 10, a, b, 50), kDrawEmptyRect);
  // 777 is a handle that no image here has, so the lock of the second source fails.
  EXPECT_EQ(BlendSurfaces(GFX_BACK_BUFFER, 4, 2, 36, 10, a, 777, 50), kDrawSurfaceNotLocked);
  // A failed lock leaves none of the others locked.
  GFXLockInfo lock{};
  EXPECT_EQ(GraphicsDriverTable.LockImage(&lock, a, 0), 0);
  EXPECT_EQ(GraphicsDriverTable.UnlockImage(a), 0);
  EXPECT_EQ(GraphicsDriverTable.FreeImage(&a), 0);
  EXPECT_EQ(GraphicsDriverTable.FreeImage(&b), 0);
}

// The screen's frames as written by the platform's frame capture.
std::vector<std::vector<uint32_t>> ReadCapturedFrames(const fs::path& dir) {
  std::vector<std::vector<uint32_t>> frames;
  // Captured frames are numbered from 1 without gaps; the first one that cannot be read ends the
  // list.
  for (int n = 1;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame%06d.bmp", n);
    RgbPicture frame = ReadBmpPicture((dir / name).string());
    if (frame.Empty()) break;
    frames.push_back(std::move(frame.pixels));
  }
  return frames;
}

// The mask a dissolve draws after CrtSrand(seed): one step 0..15 per pixel.
std::vector<uint8_t> DissolveMask(uint32_t seed) {
  // Matches the dissolve only as long as that takes one random number for each pixel, row by row,
  // and uses its low four bits. Any other CrtRand call in between would shift the whole mask.
  CrtSrand(seed);
  std::vector<uint8_t> mask(size_t(kWidth) * kHeight);
  for (uint8_t& m : mask) m = uint8_t(CrtRand() & 15);
  return mask;
}

// Fills the 16-bit back buffer with a pattern without a zero pixel.
void DrawPattern() {
  GFXLockInfo lock{};
  ASSERT_EQ(GraphicsDriverTable.LockImage(&lock, GFX_BACK_BUFFER, 1), 0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint16_t v = uint16_t(x * 7 + y * 131 + 1);
      // Written through the pitch, as a row in the surface may be longer than its 1280 bytes of
      // pixels.
      std::memcpy(static_cast<uint8_t*>(lock.pixels) + size_t(y) * lock.pitch + size_t(x) * 2, &v, 2);
    }
  ASSERT_EQ(GraphicsDriverTable.UnlockImage(GFX_BACK_BUFFER), 0);
}

TEST_F(SoftwareDrawTest, DissolvesShowSixteenStepsThenTheFinalFrame) {
  const TempFolder folder("dissolve");
  ASSERT_TRUE(folder.Made());
  const std::string& dir = folder.Host();
  const ScopedEnv capture("HOST_FRAME_CAPTURE", dir);
  Open();
  // The back buffer holds a pattern; the screen shows black.
  DrawPattern();
  // Read before the dissolves, since the last one clears the back buffer. The same copy serves for
  // both, as DissolveIn only shows the pattern and does not change it.
  const std::vector<uint32_t> back = ReadPixels(GFX_BACK_BUFFER);
  const std::vector<uint8_t> inMask = DissolveMask(1234);
  // DissolveMask has used up the numbers of this seed, so the generator is seeded again for
  // DissolveIn to draw the same mask. The same holds for seed 99 below.
  CrtSrand(1234);
  DissolveIn();
  const std::vector<uint8_t> outMask = DissolveMask(99);
  CrtSrand(99);
  DissolveToBlack();

  const std::vector<std::vector<uint32_t>> frames = ReadCapturedFrames(dir);
  // In: 16 steps and the presented back buffer; to black: 16 steps and the
  // cleared back buffer.
  ASSERT_EQ(frames.size(), 34u);
  // Frames 0 to 15 dissolve in, 16 is the whole pattern, 17 to 32 dissolve out and 33 is black. A
  // pixel with mask value 5 appears in frame 5 and stays; with 5 in the second mask it turns black
  // in frame 17 + 5 = 22.
  for (int step = 0; step < 34; ++step) {
    int wrong = 0;
    for (size_t i = 0; i < frames[size_t(step)].size(); ++i) {
      uint32_t expected;
      if (step < 16)
        expected = inMask[i] <= step ? Shown565(uint16_t(back[i])) : 0;
      else if (step == 16)
        expected = Shown565(uint16_t(back[i]));
      else if (step < 33)
        expected = outMask[i] <= step - 17 ? 0 : Shown565(uint16_t(back[i]));
      else
        expected = 0;
      if (frames[size_t(step)][i] != expected && wrong++ < 3)
        ADD_FAILURE() << "frame " << step + 1 << " pixel " << i % kWidth << "," << i / kWidth;
    }
    EXPECT_EQ(wrong, 0) << "frame " << step + 1;
  }
  EXPECT_EQ(CountPainted(ReadPixels(GFX_BACK_BUFFER), {0, 0, 0, 0}, "cleared back buffer"), 0);
}

TEST_F(SoftwareDrawTest, DissolveToBlackLeavesTheRowsOfTheConsole) {
  const TempFolder folder("dissolve-console");
  ASSERT_TRUE(folder.Made());
  const std::string& dir = folder.Host();
  const ScopedEnv capture("HOST_FRAME_CAPTURE", dir);
  Open();
  ASSERT_EQ(CreateConsole(), 0);
  SetConsoleScreenSize(kWidth, kHeight);
  SetConsoleOpen(1, 1);
  RECT console{};
  ASSERT_EQ(GetConsoleRect(&console), 0);
  // A console without height would cover no rows, and the comparison below would then prove
  // nothing about it.
  ASSERT_GT(console.bottom, 0);
  DrawPattern();
  const std::vector<uint32_t> back = ReadPixels(GFX_BACK_BUFFER);
  // Puts the pattern on the screen, to be dissolved from there, and makes it the first captured
  // frame.
  ASSERT_EQ(GraphicsDriverTable.FlipScreen(), 0);
  DissolveToBlack();
  DestroyConsole();
  const std::vector<std::vector<uint32_t>> frames = ReadCapturedFrames(dir);
  ASSERT_EQ(frames.size(), 18u);  // the pattern, 16 steps, the cleared back buffer
  // Frame 0 is the pattern and 1 to 16 are the steps. By the last step each mask value from 0 to
  // 15 has had its turn, so the result does not depend on the random numbers and no seed is
  // needed.
  const std::vector<uint32_t>& lastStep = frames[16];
  int wrong = 0;
  for (size_t i = 0; i < lastStep.size(); ++i) {
    // The console's bottom is exclusive: rows 0 to bottom - 1 keep the pattern, the row at bottom
    // is already black.
    const bool underConsole = int(i / kWidth) < console.bottom;
    if (lastStep[i] != (underConsole ? Shown565(uint16_t(back[i])) : 0u) && wrong++ < 3)
      ADD_FAILURE() << "pixel " << i % kWidth << "," << i / kWidth;
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(SoftwareDrawTest, BlendOf32BitPixelsUsesEveryChannelValue) {
  // Channels run to 255 at this depth, so the blend reads table entries far above the 63 that a
  // 16-bit pixel can reach.
  Open(32);
  ImageHandle a = GraphicsDriverTable.CreateImage(kWhite, 0, 8, 8, 0, 0, 0);
  ImageHandle b = GraphicsDriverTable.CreateImage(0x0000FF, 0, 8, 8, 0, 0, 0);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  // White and red each add 127 to the red channel, while green and blue get their 127 from white
  // alone. The top byte of the pixel carries no colour and is masked off in the comparison.
  ASSERT_EQ(BlendSurfaces(GFX_BACK_BUFFER, 0, 0, 8, 8, a, b, 50), 0);
  // 255 x 50 x 0.01 is just below 127.5: 127 of each, and 254 of red.
  EXPECT_EQ(ReadPixels(GFX_BACK_BUFFER)[size_t(3 * kWidth + 3)] & 0xFFFFFFu, 0xFE7F7Fu);
  EXPECT_EQ(GraphicsDriverTable.FreeImage(&a), 0);
  EXPECT_EQ(GraphicsDriverTable.FreeImage(&b), 0);
}

}  // namespace
