// The DirectDraw driver's images, drawing, locks and palettes, on the real
// driver opened headless in a window. Pictures are made at test time (PPM
// written here, turned into BMP by ImageMagick; archives by make_archive),
// and every check reads the back buffer's pixels back through a lock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/fast_file.h"
#include "engine/base/gfx_file.h"
#include "engine/graphics/ddraw/ddraw_driver.h"
#include "engine/graphics/ddraw/ddraw_images.h"
#include "engine/graphics/fonts.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/image_table.h"
#include "platform/hostctl.h"
#include "platform/resources.h"
#include "tests/support/frames.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace fs = std::filesystem;

namespace {

const char* const kConvert = "/usr/bin/convert";
const std::string kMakeArchive = std::string(RUKALDO_BINARY_DIR) + "/tools/make_archive";

// Colour components that every 15-, 16-, 24- and 32-bit display keeps exactly.
constexpr GFXColor kBackground = MakeGFXColor(0x40, 0x40, 0x40, 0);
constexpr GFXColor kKey = MakeGFXColor(0xF8, 0x00, 0xF8, 0);

GFXColor PatternColor(int x, int y) {
  return MakeGFXColor(uint32_t(8 * (x * 3 + 1)) & 0xF8, uint32_t(8 * (y * 5 + 2)) & 0xF8,
                      uint32_t(8 * (x + y)) & 0xF8, 0);
}

struct Picture {
  int width = 0, height = 0;
  std::vector<GFXColor> pixels;
  GFXColor at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// A pattern picture whose top-left pixel and right column have the key colour.
Picture MakePattern(int width, int height) {
  Picture p{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.pixels.push_back(x == 0 && y == 0 ? kKey : PatternColor(x, y));
  for (int y = 0; y < height; ++y) p.pixels[size_t(y) * width + width - 1] = kKey;
  return p;
}

std::vector<uint8_t> RGBA(const Picture& p) {
  std::vector<uint8_t> out;
  for (GFXColor c : p.pixels) {
    out.push_back(uint8_t(c));
    out.push_back(uint8_t(c >> 8));
    out.push_back(uint8_t(c >> 16));
    out.push_back(255);
  }
  return out;
}

std::string WindowsPath(const fs::path& path) {
  std::string s = "C:" + path.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// The locked buffer's pixel as a GFXColor, channels widened back to 8 bits.
GFXColor LockedColor(const GFXLockInfo& lock, int x, int y) {
  const uint8_t* p = static_cast<const uint8_t*>(lock.pixels) + size_t(lock.pitch) * y + size_t(x) * ((lock.bits + 7) / 8);
  uint32_t v = 0;
  for (uint32_t i = 0; i < (lock.bits + 7) / 8; ++i) v |= uint32_t(p[i]) << (8 * i);
  auto channel = [&](uint32_t mask, uint32_t bits, uint32_t shift) {
    uint32_t c = (v & mask) >> shift;
    return bits < 8 ? c << (8 - bits) : c;
  };
  return MakeGFXColor(channel(lock.redMask, lock.redBits, lock.redShift),
                      channel(lock.greenMask, lock.greenBits, lock.greenShift),
                      channel(lock.blueMask, lock.blueBits, lock.blueShift), 0);
}

// Run windowed (the desktop's depth, system-memory surfaces) and full
// screen at 640 x 480 x 16 (a flipping chain, video-memory images).
class DDImagesTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Made());
    HostResetDirectDraw();
    ASSERT_TRUE(OpenTestWindow());
    const GraphicsImports imports{GetTestWindow, nullptr, nullptr};
    SetGraphicsImports(&imports);
    ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, GetParam()), 0);
    ASSERT_EQ(GraphicsDriverTable.ClearScreen(kBackground), 0);
  }
  void TearDown() override {
    ShutdownGraphics();
    SetGraphicsImports(nullptr);
    CloseTestWindow();
  }
  fs::path Path(const std::string& name) const { return dir_ / name; }

  // The picture as a 24-bit BMP file made by ImageMagick from a PPM.
  fs::path WriteBMP(const Picture& p, const std::string& name) {
    std::vector<uint8_t> ppm;
    const std::string header = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
    ppm.assign(header.begin(), header.end());
    for (GFXColor c : p.pixels) {
      ppm.push_back(uint8_t(c));
      ppm.push_back(uint8_t(c >> 8));
      ppm.push_back(uint8_t(c >> 16));
    }
    const fs::path in = Path(name + ".ppm"), out = Path(name);
    WriteBytes(in, ppm);
    EXPECT_EQ(RunTool(std::string(kConvert) + " '" + in.string() + "' -type TrueColor BMP3:'" + out.string() + "'"), 0);
    return out;
  }
  // Raw 24-bit rows (blue, green, red) for an image-archive entry.
  fs::path WriteRawBGR(const Picture& p, const std::string& name) {
    std::vector<uint8_t> raw;
    for (GFXColor c : p.pixels) {
      raw.push_back(uint8_t(c >> 16));
      raw.push_back(uint8_t(c >> 8));
      raw.push_back(uint8_t(c));
    }
    WriteBytes(Path(name), raw);
    return Path(name);
  }

  // The back buffer's pixels, read through a lock.
  std::vector<GFXColor> ReadBack() {
    GFXLockInfo lock{};
    EXPECT_EQ(GraphicsDriverTable.LockImage(&lock, GFX_BACK_BUFFER, 0), 0);
    std::vector<GFXColor> out;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) out.push_back(LockedColor(lock, x, y));
    EXPECT_EQ(GraphicsDriverTable.UnlockImage(GFX_BACK_BUFFER), 0);
    return out;
  }
  // Compares the back buffer with the expected pixels (background elsewhere).
  void ExpectBack(const std::vector<GFXColor>& expected, const std::string& what) {
    const std::vector<GFXColor> got = ReadBack();
    int wrong = 0;
    for (size_t i = 0; i < got.size() && wrong < 5; ++i) {
      if (got[i] != expected[i]) {
        ADD_FAILURE() << what << ": pixel " << i % 640 << "," << i / 640 << " is " << std::hex << got[i]
                      << " not " << expected[i];
        ++wrong;
      }
    }
  }
  static std::vector<GFXColor> Blank() { return std::vector<GFXColor>(640 * 480, kBackground); }
  // What a plain draw of p at x, y (top-left) inside the clip leaves.
  static void Paint(std::vector<GFXColor>* screen, const Picture& p, int x, int y, bool keyed,
                    const RECT& clip = {0, 0, 640, 480}) {
    for (int j = 0; j < p.height; ++j)
      for (int i = 0; i < p.width; ++i) {
        int sx = x + i, sy = y + j;
        if (sx < clip.left || sx >= clip.right || sy < clip.top || sy >= clip.bottom) continue;
        if (keyed && p.at(i, j) == kKey) continue;
        (*screen)[size_t(sy) * 640 + sx] = p.at(i, j);
      }
  }

  TempFolder folder_{"ddimages"};
  fs::path dir_ = folder_.Host();
};

TEST_P(DDImagesTest, FileAndArchiveImagesDrawPlainAndKeyed) {
  ASSERT_TRUE(fs::exists(kConvert)) << "ImageMagick is needed (scripts/setup installs it)";
  ASSERT_TRUE(fs::exists(kMakeArchive)) << "build tools/make_archive first";
  const Picture p = MakePattern(7, 5);
  const fs::path bmp = WriteBMP(p, "pic.bmp");
  const fs::path raw = WriteRawBGR(p, "pic.raw");
  const fs::path gfx = Path("pics.dat"), fast = Path("fast.dat");
  ASSERT_EQ(RunTool(kMakeArchive + " gfx '" + gfx.string() + "' --entry sprites/pic --data '" + raw.string() +
                    "' --size 7x5 --bits 24 --hot 2,1 --colorkey 0,0"), 0);
  ASSERT_EQ(RunTool(kMakeArchive + " fast '" + fast.string() + "' pic.bmp='" + bmp.string() + "'"), 0);

  const ImageHandle file = GraphicsDriverTable.LoadImageFromFile(WindowsPath(bmp).c_str(), 0, 0, 0);
  ASSERT_GT(file, 0);
  const ImageHandle member = GraphicsDriverTable.LoadImageFromFastFile(WindowsPath(fast).c_str(), "PIC.BMP", 0, 0, 0);
  ASSERT_GT(member, 0);
  const ImageHandle entry = GraphicsDriverTable.LoadImageFromGFXFile(WindowsPath(gfx).c_str(), "sprites/pic", 0);
  ASSERT_GT(entry, 0);
  GFXImageInfo info{};
  GetImageInfo(entry, &info);
  EXPECT_EQ(info.width, 7u);
  EXPECT_EQ(info.hotX, 2);
  EXPECT_EQ(info.keyX, 0);
  // The entry's key gives a collision mask: the key pixel is not solid.
  EXPECT_EQ(TestImageMaskPixel(entry, 0, 0), 0);
  EXPECT_EQ(TestImageMaskPixel(entry, 1, 0), 1);

  std::vector<GFXColor> expected = Blank();
  // Without a key point every pixel is drawn, the key colour too.
  EXPECT_EQ(GraphicsDriverTable.DrawImage(file, 10, 20, 0, nullptr, 1.0f), 0);
  Paint(&expected, p, 10, 20, false);
  EXPECT_EQ(GraphicsDriverTable.DrawImage(member, 30, 20, 0, nullptr, 1.0f), 0);
  Paint(&expected, p, 30, 20, false);
  // The entry is keyed and drawn from its hot spot.
  EXPECT_EQ(GraphicsDriverTable.DrawImage(entry, 52, 21, 0, nullptr, 1.0f), 0);
  Paint(&expected, p, 50, 20, true);
  // Draw flag bit 0 draws the key colour.
  EXPECT_EQ(GraphicsDriverTable.DrawImage(entry, 72, 21, 1, nullptr, 1.0f), 0);
  Paint(&expected, p, 70, 20, false);
  // A key taken from a pixel of the file image.
  EXPECT_EQ(GraphicsDriverTable.SetImageColorKeyFromPixel(file, 0, 0), 0);
  EXPECT_EQ(GraphicsDriverTable.DrawImage(file, 10, 40, 0, nullptr, 1.0f), 0);
  Paint(&expected, p, 10, 40, true);
  ExpectBack(expected, "plain and keyed");

  // A point outside the image removes the key and the mask.
  EXPECT_EQ(GraphicsDriverTable.SetImageColorKeyFromPixel(entry, -1, 0), 0);
  GetImageInfo(entry, &info);
  EXPECT_EQ(info.keyX, -1);
  EXPECT_EQ(TestImageMaskPixel(entry, 0, 0), 1);
  EXPECT_EQ(GraphicsDriverTable.GetImagePixelRGB(file, 3, 2), p.at(3, 2));
  EXPECT_EQ(GraphicsDriverTable.GetImagePixelRGB(file, 7, 0), 0u);

  // A deferred load through an archive opened for the call keeps no pointer
  // to it; the later load opens the archive again by its name.
  const ImageHandle later = GraphicsDriverTable.LoadImageFromGFXFile(WindowsPath(gfx).c_str(), "sprites/pic", kImageLoadDeferred);
  ASSERT_GT(later, 0);
  EXPECT_EQ(GetImageRecord(later)->archive, nullptr);
  EXPECT_EQ(GetImageRecord(later)->surface, nullptr);
  EXPECT_EQ(LoadNextDeferredImage(), 0);
  EXPECT_EQ(GraphicsDriverTable.GetImagePixelRGB(later, 1, 1), p.at(1, 1));

  ImageHandle variables[] = {file, member, entry, later};
  for (ImageHandle& h : variables) EXPECT_EQ(GraphicsDriverTable.FreeImage(&h), 0);
}

TEST_P(DDImagesTest, DrawingIsClippedAtEveryEdge) {
  const Picture p = MakePattern(10, 8);
  std::vector<uint8_t> rgba = RGBA(p);
  const ImageHandle image = GraphicsDriverTable.CreateImageFromPixels(rgba.data(), kGFXFormatRGBA32, nullptr, 10, 8, 0, 0, 0);
  ASSERT_GT(image, 0);
  const RECT clip{100, 100, 150, 140};
  ASSERT_EQ(SetClipRect(100, 100, 50, 40), 0);
  struct Case {
    int x, y;
  };
  // Across the left, right, top and bottom edges and two corners; at the
  // clip's right and bottom and wholly outside nothing is drawn.
  const Case cases[] = {{95, 110}, {145, 110}, {120, 96}, {120, 136}, {94, 95}, {146, 137}, {150, 110}, {120, 140}, {80, 80}};
  std::vector<GFXColor> expected = Blank();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "at " << c.x << "," << c.y);
    EXPECT_EQ(GraphicsDriverTable.DrawImage(image, c.x, c.y, 0, nullptr, 0), 0) << c.x << "," << c.y;
    Paint(&expected, p, c.x, c.y, false, clip);
  }
  ExpectBack(expected, "clipped");
  // What is presented is this frame, pixel for pixel.
  EXPECT_EQ(GraphicsDriverTable.FlipScreen(), 0);
  EXPECT_TRUE(PictureMatches(PresentedFrame(), 640, 480, [&](int x, int y) -> std::optional<uint32_t> {
    const GFXColor c = expected[size_t(y) * 640 + size_t(x)];
    uint32_t r = c & 0xFF, g = c >> 8 & 0xFF, b = c >> 16 & 0xFF;
    if (GraphicsState.bits == 16) {
      // The presenter widens 565 channels by repeating their top bits.
      r = r | r >> 5;
      g = g | g >> 6;
      b = b | b >> 5;
    }
    return r << 16 | g << 8 | b;
  }));

  // A source rectangle (limited to the image) and a hot spot, clipped on the left.
  ASSERT_EQ(GraphicsDriverTable.ClearScreen(kBackground), 0);
  EXPECT_EQ(GraphicsDriverTable.SetImageHotSpot(image, 3, 2), 0);
  const RECT source{2, 1, 40, 6};
  EXPECT_EQ(GraphicsDriverTable.DrawImage(image, 101, 120, 0, &source, 0), 0);
  expected = Blank();
  Picture part{8, 5, {}};
  for (int y = 1; y < 6; ++y)
    for (int x = 2; x < 10; ++x) part.pixels.push_back(p.at(x, y));
  Paint(&expected, part, 98, 118, false, clip);
  ExpectBack(expected, "source rectangle");
  ImageHandle h = image;
  EXPECT_EQ(GraphicsDriverTable.FreeImage(&h), 0);
}

TEST_P(DDImagesTest, StretchedDrawingSamplesNearestAndFollowsWrites) {
  const Picture p = MakePattern(10, 10);
  std::vector<uint8_t> rgba = RGBA(p);
  const ImageHandle image = GraphicsDriverTable.CreateImageFromPixels(rgba.data(), kGFXFormatRGBA32, nullptr, 10, 10, 0, 0, 0);
  ASSERT_GT(image, 0);
  auto stretched = [&](int width, int height, bool keyed, int srcX = 0) {
    Picture out{width, height, {}};
    for (int j = 0; j < height; ++j)
      for (int i = 0; i < width; ++i) {
        // 16.16 steps; magnified axes sample pixel centres.
        int64_t step = (int64_t(10) << 16) / width;
        int64_t sx = (int64_t(srcX) << 16) + (step < 0x10000 ? step / 2 : 0) + i * step;
        int64_t stepY = (int64_t(10) << 16) / height;
        int64_t sy = (stepY < 0x10000 ? stepY / 2 : 0) + j * stepY;
        out.pixels.push_back(p.at(int(sx >> 16), int(sy >> 16)));
      }
    (void)keyed;
    return out;
  };
  std::vector<GFXColor> expected = Blank();
  // 10 -> 20: every source column and row twice.
  EXPECT_EQ(GraphicsDriverTable.DrawImageStretched(image, 10, 10, 20, 20, 0, nullptr, 0), 0);
  const Picture twice = stretched(20, 20, false);
  EXPECT_EQ(twice.at(0, 0), p.at(0, 0));
  EXPECT_EQ(twice.at(1, 0), p.at(0, 0));
  EXPECT_EQ(twice.at(2, 0), p.at(1, 0));
  Paint(&expected, twice, 10, 10, false);
  // 10 -> 5: every other column.
  EXPECT_EQ(GraphicsDriverTable.DrawImageStretched(image, 40, 10, 5, 5, 0, nullptr, 0), 0);
  Paint(&expected, stretched(5, 5, false), 40, 10, false);
  // Keyed and stretched: the key colour stays out.
  EXPECT_EQ(GraphicsDriverTable.SetImageColorKeyFromPixel(image, 0, 0), 0);
  EXPECT_EQ(GraphicsDriverTable.DrawImageStretched(image, 60, 10, 20, 20, 0, nullptr, 0), 0);
  Paint(&expected, twice, 60, 10, true);
  // Cut by the screen's left edge: columns start where the clip does.
  EXPECT_EQ(GraphicsDriverTable.DrawImageStretched(image, -6, 40, 20, 20, 1, nullptr, 0), 0);
  Paint(&expected, twice, -6, 40, false);
  ExpectBack(expected, "stretched");

  // A pixel written through a lock shows in the next stretched draw of the
  // same size, and so does a restore from the kept pixels.
  EXPECT_EQ(GraphicsDriverTable.DrawImageStretched(image, 10, 10, 20, 20, 1, nullptr, 0), 0);
  GFXLockInfo lock{};
  ASSERT_EQ(GraphicsDriverTable.LockImage(&lock, image, 1), 0);
  const GFXColor white = MakeGFXColor(0xF8, 0xF8, 0xF8, 0);
  {
    const uint32_t v = (0xF8u >> (8 - lock.redBits) << lock.redShift) | (0xF8u >> (8 - lock.greenBits) << lock.greenShift) |
                       (0xF8u >> (8 - lock.blueBits) << lock.blueShift);
    uint8_t* px = static_cast<uint8_t*>(lock.pixels) + size_t(lock.pitch) * 5 + 5 * ((lock.bits + 7) / 8);
    for (uint32_t i = 0; i < (lock.bits + 7) / 8; ++i) px[i] = uint8_t(v >> (8 * i));
  }
  ASSERT_EQ(GraphicsDriverTable.UnlockImage(image), 0);
  EXPECT_EQ(GraphicsDriverTable.DrawImageStretched(image, 10, 10, 20, 20, 1, nullptr, 0), 0);
  std::vector<GFXColor> back = ReadBack();
  EXPECT_EQ(back[size_t(10 + 10) * 640 + 10 + 10], white);
  EXPECT_EQ(back[size_t(10 + 11) * 640 + 10 + 11], white);
  // The caller's pixels still hold the old colour; a restore brings it back.
  EXPECT_EQ(GraphicsDriverTable.RestoreImage(image), 0);
  EXPECT_EQ(GraphicsDriverTable.DrawImageStretched(image, 10, 10, 20, 20, 1, nullptr, 0), 0);
  back = ReadBack();
  EXPECT_EQ(back[size_t(10 + 10) * 640 + 10 + 10], p.at(5, 5));

  // A huge magnification neither divides by zero nor reads outside the image.
  const RECT tiny{9, 9, 30, 30};
  EXPECT_EQ(GraphicsDriverTable.DrawImageStretched(image, 0, 0, 1 << 22, 1 << 22, 1, &tiny, 0), 0);
  back = ReadBack();
  EXPECT_EQ(back[size_t(479) * 640 + 639], p.at(9, 9));
  ImageHandle h = image;
  EXPECT_EQ(GraphicsDriverTable.FreeImage(&h), 0);
}

TEST_P(DDImagesTest, LocksGiveThePixelsPitchAndChannelLayout) {
  const Picture p = MakePattern(5, 3);
  std::vector<uint8_t> rgba = RGBA(p);
  const ImageHandle image = GraphicsDriverTable.CreateImageFromPixels(rgba.data(), kGFXFormatRGBA32, nullptr, 5, 3, 0, 0, 0);
  ASSERT_GT(image, 0);
  GFXLockInfo lock{};
  ASSERT_EQ(GraphicsDriverTable.LockImage(&lock, image, 0), 0);
  EXPECT_EQ(lock.width, 5u);
  EXPECT_EQ(lock.height, 3u);
  EXPECT_EQ(int(lock.bits), GraphicsState.bits);
  if (GetParam() == 0) {
    EXPECT_EQ(lock.bits, 16u);
    EXPECT_EQ(lock.redMask, 0xF800u);
    EXPECT_EQ(lock.greenShift, 5u);
  }
  EXPECT_GE(lock.pitch, 5 * ((lock.bits + 7) / 8));
  EXPECT_EQ(lock.redMask, GraphicsState.channelMasks[0]);
  EXPECT_EQ(lock.greenMask, GraphicsState.channelMasks[1]);
  EXPECT_EQ(lock.blueMask, GraphicsState.channelMasks[2]);
  EXPECT_EQ(lock.alphaMask, 0u);
  EXPECT_EQ(lock.alphaBits, 0u);
  struct Channel {
    uint32_t mask, bits, shift;
  };
  for (const Channel& c : {Channel{lock.redMask, lock.redBits, lock.redShift},
                           Channel{lock.greenMask, lock.greenBits, lock.greenShift},
                           Channel{lock.blueMask, lock.blueBits, lock.blueShift}}) {
    SCOPED_TRACE(::testing::Message() << "mask " << std::hex << c.mask);
    EXPECT_EQ(((1u << c.bits) - 1) << c.shift, c.mask);
  }
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(LockedColor(lock, x, y), p.at(x, y)) << x << "," << y;
  EXPECT_EQ(GraphicsDriverTable.LockImage(&lock, image, 0), -63);
  EXPECT_EQ(GraphicsDriverTable.UnlockImage(image), 0);
  EXPECT_EQ(GraphicsDriverTable.UnlockImage(image), -64);

  // The screen buffers: each has its own lock; a write to the back buffer
  // is what a read lock sees next.
  ASSERT_EQ(GraphicsDriverTable.LockImage(&lock, GFX_BACK_BUFFER, 1), 0);
  EXPECT_EQ(lock.width, 640u);
  EXPECT_EQ(lock.height, 480u);
  EXPECT_EQ(GraphicsDriverTable.LockImage(&lock, GFX_BACK_BUFFER, 0), -63);
  GFXLockInfo front{};
  ASSERT_EQ(GraphicsDriverTable.LockImage(&front, GFX_FRONT_BUFFER, 0), 0);
  EXPECT_EQ(GraphicsDriverTable.UnlockImage(GFX_FRONT_BUFFER), 0);
  std::memset(static_cast<uint8_t*>(lock.pixels) + size_t(lock.pitch) * 7, 0, lock.pitch);
  EXPECT_EQ(GraphicsDriverTable.UnlockImage(GFX_BACK_BUFFER), 0);
  EXPECT_EQ(GraphicsDriverTable.UnlockImage(GFX_BACK_BUFFER), -64);
  const std::vector<GFXColor> back = ReadBack();
  EXPECT_EQ(back[7 * 640 + 3], 0u);
  EXPECT_EQ(back[8 * 640 + 3], kBackground);

  // Device contexts name their surface until released.
  HDC dc = reinterpret_cast<HDC>(1);
  ASSERT_EQ(GraphicsDriverTable.GetImageDC(&dc, image), 0);
  EXPECT_NE(SurfaceFromDC(dc), nullptr);
  EXPECT_EQ(GraphicsDriverTable.ReleaseImageDC(dc, image), 0);
  ImageHandle h = image;
  EXPECT_EQ(GraphicsDriverTable.FreeImage(&h), 0);
}

TEST_P(DDImagesTest, LostImagesAreRestoredInPlace) {
  ASSERT_TRUE(fs::exists(kConvert)) << "ImageMagick is needed (scripts/setup installs it)";
  // 300 x 300 x 3 bytes is above the kept-pixel limit: a restore reads the file again.
  const Picture big = MakePattern(300, 300);
  const fs::path bmp = WriteBMP(big, "big.bmp");
  const uint32_t flags = kImageLoadShare | kImageLoadGroup;
  const ImageHandle first = GraphicsDriverTable.LoadImageFromFile(WindowsPath(bmp).c_str(), flags, 0, 0);
  ASSERT_GT(first, 0);
  EXPECT_EQ(GraphicsDriverTable.LoadImageFromFile(WindowsPath(bmp).c_str(), flags, 0, 0), first);
  EXPECT_EQ(GetImageRecord(first)->keptPixels, nullptr);
  const Picture small = MakePattern(6, 4);
  const ImageHandle kept = GraphicsDriverTable.LoadImageFromFile(WindowsPath(WriteBMP(small, "small.bmp")).c_str(), 0, 0, 0);
  ASSERT_GT(kept, 0);
  EXPECT_NE(GetImageRecord(kept)->keptPixels, nullptr);
  EXPECT_EQ(GraphicsDriverTable.DrawImageStretched(kept, 400, 0, 12, 8, 0, nullptr, 0), 0);
  const GFXColor fill = MakeGFXColor(0x80, 0x00, 0xF8, 0);
  const ImageHandle blank = GraphicsDriverTable.CreateImage(fill, 0, 4, 4, 0, 0, 0);
  ASSERT_GT(blank, 0);
  EXPECT_EQ(GraphicsDriverTable.SetImageColorKeyFromPixel(first, 0, 0), 0);

  HostLoseDirectDrawSurfaces();
  // The draws meet lost surfaces and restore the screen and the image; a
  // lost stretch cache is made again even though the stretch is the same.
  EXPECT_EQ(GraphicsDriverTable.DrawImageStretched(kept, 400, 0, 12, 8, 0, nullptr, 0), 0);
  EXPECT_EQ(GraphicsDriverTable.DrawImage(first, 0, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(GraphicsDriverTable.DrawImage(kept, 310, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(GraphicsDriverTable.DrawImage(blank, 320, 10, 0, nullptr, 0), 0);
  std::vector<GFXColor> expected(640 * 480, 0);  // the restored back buffer reads as zero
  Picture doubled{12, 8, {}};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) doubled.pixels.push_back(small.at(x / 2, y / 2));
  Paint(&expected, doubled, 400, 0, false);
  Paint(&expected, big, 0, 0, true);
  Paint(&expected, small, 310, 0, false);
  Paint(&expected, Picture{4, 4, std::vector<GFXColor>(16, fill)}, 320, 10, false);
  ExpectBack(expected, "restored");

  // The reloaded image kept its record: key, both references and the group.
  const GFXImage* record = GetImageRecord(first);
  EXPECT_EQ(record->referenceCount, 2);
  EXPECT_EQ(record->keyX, 0);
  EXPECT_NE(record->flags & kImageFlagGroup, 0u);
  EXPECT_EQ(FreeAllImages(), 0);
  EXPECT_EQ(GetImageRecord(first)->referenceCount, 1);
  EXPECT_EQ(FreeAllImages(), 0);
  EXPECT_EQ(GetImageRecord(first)->flags & kImageFlagInUse, 0u);

  // Three failed blits in a row give up; two are retried through.
  HostFailDirectDrawCalls(kHostDDBlt, int32_t(DDERR_GENERIC), 3);
  EXPECT_EQ(GraphicsDriverTable.DrawImage(kept, 0, 0, 0, nullptr, 0), -33);
  HostFailDirectDrawCalls(kHostDDBlt, int32_t(DDERR_GENERIC), 2);
  EXPECT_EQ(GraphicsDriverTable.DrawImage(kept, 0, 0, 0, nullptr, 0), 0);
  HostFailDirectDrawCalls(kHostDDBlt, int32_t(DDERR_WASSTILLDRAWING), 5);
  EXPECT_EQ(GraphicsDriverTable.DrawImage(kept, 0, 0, 0, nullptr, 0), 0);
  HostFailDirectDrawCalls(kHostDDBlt, 0, 0);
}

TEST_P(DDImagesTest, PalettesAreStoredReadBackAndLoaded) {
  uint32_t entries[256], back[256];
  for (uint32_t i = 0; i < 256; ++i) entries[i] = MakeGFXColor(i, 255 - i, i / 2, 0x77);
  struct Range {
    int first, count, code;
  };
  for (const Range& r : {Range{250, 10, -24}, Range{0, 0, -24}, Range{-1, 1, -23}, Range{256, 1, -23}}) {
    SCOPED_TRACE(::testing::Message() << "first " << r.first << ", count " << r.count);
    EXPECT_EQ(GraphicsDriverTable.SetPaletteEntries(r.first, r.count, entries), r.code);
    EXPECT_EQ(GraphicsDriverTable.GetPaletteEntries(r.first, r.count, back), r.code);
  }
  ASSERT_EQ(GraphicsDriverTable.SetPaletteEntries(0, 256, entries), 0);
  ASSERT_EQ(GraphicsDriverTable.GetPaletteEntries(0, 256, back), 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(back[i], entries[i] & 0xFFFFFF) << i;  // the flag byte becomes 0
  // A display above 8 bits has no palette to apply to.
  EXPECT_EQ(GraphicsDriverTable.ApplyPalette(0, 256), -22);

  ASSERT_EQ(GraphicsDriverTable.SetDefaultPalette(), 0);
  ASSERT_EQ(GraphicsDriverTable.GetPaletteEntries(0, 256, back), 0);
  EXPECT_EQ(back[0], 0u);
  EXPECT_EQ(back[255], 0xFFFFFFu);
  EXPECT_EQ(back[0x25], MakeGFXColor(36, 36, 85, 0));  // 3-3-2: 1, 1, 1

  // A RIFF palette file, and the same as a general-archive member.
  std::vector<uint8_t> pal = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'P', 'A', 'L', ' ', 'd', 'a', 't', 'a', 0, 0, 0, 0, 0x00, 0x03, 0x00, 0x01};
  for (int i = 0; i < 256; ++i) pal.insert(pal.end(), {uint8_t(i), uint8_t(i ^ 0x55), 7, 0x42});
  WriteBytes(Path("good.pal"), pal);
  EXPECT_EQ(GraphicsDriverTable.LoadPaletteFromPALFile(WindowsPath(Path("good.pal")).c_str()), 0);
  ASSERT_EQ(GraphicsDriverTable.GetPaletteEntries(0, 256, back), 0);
  EXPECT_EQ(back[3], MakeGFXColor(3, 3 ^ 0x55, 7, 0));
  std::vector<uint8_t> badVersion = pal;
  badVersion[21] = 0;
  WriteBytes(Path("version.pal"), badVersion);
  WriteBytes(Path("short.pal"), std::vector<uint8_t>(pal.begin(), pal.end() - 10));
  WriteBytes(Path("other.pal"), std::vector<uint8_t>(24, 'x'));
  struct FileCase {
    const char* name;
    int code;
  };
  for (const FileCase& c : {FileCase{"version.pal", -19}, FileCase{"short.pal", -28}, FileCase{"other.pal", -19},
                            FileCase{"missing.pal", -18}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GraphicsDriverTable.LoadPaletteFromPALFile(WindowsPath(Path(c.name)).c_str()), c.code) << c.name;
  }

  // An 8-bit BMP's colours, from a file and from an archive member.
  ASSERT_TRUE(fs::exists(kConvert)) << "ImageMagick is needed (scripts/setup installs it)";
  ASSERT_TRUE(fs::exists(kMakeArchive)) << "build tools/make_archive first";
  const fs::path bmp8 = Path("pal8.bmp");
  ASSERT_EQ(RunTool(std::string(kConvert) + " -size 2x1 xc:'#ff0000' -fill '#0000ff' -draw 'point 1,0' -type Palette -colors 256 BMP3:'" +
                    bmp8.string() + "'"), 0);
  ASSERT_EQ(GraphicsDriverTable.SetPaletteEntries(0, 256, entries), 0);
  EXPECT_EQ(GraphicsDriverTable.LoadPaletteFromBMP(WindowsPath(bmp8).c_str()), 0);
  ASSERT_EQ(GraphicsDriverTable.GetPaletteEntries(0, 256, back), 0);
  auto has = [&](GFXColor c) {
    for (uint32_t e : back)
      if (e == c) return true;
    return false;
  };
  EXPECT_TRUE(has(MakeGFXColor(255, 0, 0, 0)));
  EXPECT_TRUE(has(MakeGFXColor(0, 0, 255, 0)));
  EXPECT_EQ(GraphicsDriverTable.LoadPaletteFromBMP(WindowsPath(Path("missing.bmp")).c_str()), -18);

  const fs::path fast = Path("pals.dat");
  ASSERT_EQ(RunTool(kMakeArchive + " fast '" + fast.string() + "' good.pal='" + Path("good.pal").string() + "' other.pal='" +
                    Path("other.pal").string() + "'"), 0);
  EXPECT_EQ(GraphicsDriverTable.LoadPaletteFromFastFile(WindowsPath(fast).c_str(), "good.pal"), 0);
  ASSERT_EQ(GraphicsDriverTable.GetPaletteEntries(0, 256, back), 0);
  EXPECT_EQ(back[9], MakeGFXColor(9, 9 ^ 0x55, 7, 0));
  EXPECT_EQ(GraphicsDriverTable.LoadPaletteFromFastFile(WindowsPath(fast).c_str(), "other.pal"), -19);
  EXPECT_EQ(GraphicsDriverTable.LoadPaletteFromFastFile(WindowsPath(fast).c_str(), "none.pal"), -18);
  EXPECT_EQ(GraphicsDriverTable.LoadPaletteFromFastFile(WindowsPath(Path("none.dat")).c_str(), "good.pal"), -58);
  EXPECT_EQ(GraphicsDriverTable.LoadPaletteFromFastFileMember(nullptr, "good.pal"), -36);

  // An image-archive entry's palette; an entry without one.
  std::vector<uint8_t> palette(1024);
  for (int i = 0; i < 256; ++i) palette[4 * i] = uint8_t(8 * i), palette[4 * i + 1] = 8, palette[4 * i + 2] = 16, palette[4 * i + 3] = 9;
  WriteBytes(Path("pal.bin"), palette);
  WriteBytes(Path("idx.raw"), {0, 1, 2, 3});
  WriteBytes(Path("rgb.raw"), std::vector<uint8_t>(12, 5));
  const fs::path gfx = Path("pals.gfx");
  ASSERT_EQ(RunTool(kMakeArchive + " gfx '" + gfx.string() + "' --entry withpal --data '" + Path("idx.raw").string() +
                    "' --size 2x2 --bits 8 --palette '" + Path("pal.bin").string() + "' --entry nopal --data '" +
                    Path("rgb.raw").string() + "' --size 2x2 --bits 24"), 0);
  EXPECT_EQ(GraphicsDriverTable.LoadPaletteFromGFXFile(WindowsPath(gfx).c_str(), "withpal"), 0);
  ASSERT_EQ(GraphicsDriverTable.GetPaletteEntries(0, 256, back), 0);
  EXPECT_EQ(back[200], MakeGFXColor(uint8_t(8 * 200), 8, 16, 0));
  EXPECT_EQ(GraphicsDriverTable.LoadPaletteFromGFXFile(WindowsPath(gfx).c_str(), "nopal"), -20);
  EXPECT_EQ(GraphicsDriverTable.LoadPaletteFromGFXFile(WindowsPath(gfx).c_str(), "absent"), -18);
  EXPECT_EQ(GraphicsDriverTable.LoadPaletteFromGFXFile(WindowsPath(Path("none.gfx")).c_str(), "withpal"), -58);
  EXPECT_EQ(GraphicsDriverTable.LoadPaletteFromGFXEntry(nullptr, "withpal"), -39);
  EXPECT_EQ(GraphicsDriverTable.LoadPaletteFromResource("NO_SUCH_BITMAP"), -53);

  // An 8-bit entry loads as an image through its palette.
  const ImageHandle indexed = GraphicsDriverTable.LoadImageFromGFXFile(WindowsPath(gfx).c_str(), "withpal", 0);
  ASSERT_GT(indexed, 0);
  EXPECT_EQ(GraphicsDriverTable.GetImagePixelRGB(indexed, 1, 1), MakeGFXColor(24, 8, 16, 0));
}

TEST_P(DDImagesTest, TextIsAlignedAndDrawnGlyphByGlyph) {
  // A font of two solid glyphs, 'A' 3 and 'B' 2 pixels wide, 2 high, in
  // palette colour 1; one pixel of kerning between glyphs.
  const GFXColor ink = MakeGFXColor(0xF8, 0x80, 0x00, 0);
  std::vector<uint8_t> fnt(kFontMagic, kFontMagic + kFontMagicSize);
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) fnt.push_back(uint8_t(v >> (8 * i)));
  };
  u32(2);
  u32(2);
  fnt.push_back(0);
  for (int i = 0; i < 256; ++i) fnt.insert(fnt.end(), {uint8_t(i == 1 ? 0xF8 : 0), uint8_t(i == 1 ? 0x80 : 0), 0});
  fnt.push_back('A');
  u32(3);
  fnt.push_back('B');
  u32(2);
  fnt.insert(fnt.end(), 3 * 2 + 2 * 2, 1);
  const FontHandle font = LoadFontFromMemory(fnt.data(), fnt.size(), 0);
  ASSERT_GT(font, 0);

  struct Case {
    int align, left;  // where "AB" (6 pixels) starts for x = 100
  };
  for (const Case& c : {Case{0, 100}, Case{1, 97}, Case{2, 94}}) {
    SCOPED_TRACE(::testing::Message() << "align " << c.align);
    ASSERT_EQ(GraphicsDriverTable.ClearScreen(kBackground), 0);
    EXPECT_EQ(GraphicsDriverTable.PrintText(font, 100, 50, c.align, "%c%s", 'A', "B?"), 0);
    std::vector<GFXColor> expected = Blank();
    Paint(&expected, Picture{3, 2, std::vector<GFXColor>(6, ink)}, c.left, 50, false);
    Paint(&expected, Picture{2, 2, std::vector<GFXColor>(4, ink)}, c.left + 4, 50, false);
    ExpectBack(expected, "align " + std::to_string(c.align));
  }
  int variable = font;
  EXPECT_EQ(FreeFont(&variable), 0);
}

// A bitmap resource: a 40-byte information header, colours, then rows.
std::vector<uint8_t> MakeDIB(int width, int height, int bits, uint32_t used, int colours) {
  std::vector<uint8_t> out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  u32(40);
  u32(uint32_t(width));
  u32(uint32_t(height));
  u16(1);
  u16(uint16_t(bits));
  u32(0);
  u32(0);
  u32(0);
  u32(0);
  u32(used);
  u32(0);
  for (int i = 0; i < colours; ++i) out.insert(out.end(), {uint8_t(8 * i), uint8_t(i), 0xF8, 0});  // blue, green, red
  const int row = (width * bits / 8 + 3) / 4 * 4;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < row; ++x) out.push_back(x < width ? uint8_t(x) : 0);
  return out;
}

TEST_P(DDImagesTest, BitmapResourcesGivePalettesAndImages) {
  static const std::vector<uint8_t> good = MakeDIB(3, 2, 8, 3, 3);
  static const std::vector<uint8_t> tooMany = MakeDIB(3, 2, 8, 1000, 3);
  static const std::vector<uint8_t> deep = MakeDIB(3, 2, 24, 0, 0);
  static const HostResource table[] = {
      {HOST_RT_BITMAP, "DDPAL_GOOD", good.data(), uint32_t(good.size())},
      {HOST_RT_BITMAP, "DDPAL_MANY", tooMany.data(), uint32_t(tooMany.size())},
      {HOST_RT_BITMAP, "DDPAL_DEEP", deep.data(), uint32_t(deep.size())},
      {HOST_RT_BITMAP, "DDPAL_SHORT", good.data(), 20},
  };
  static bool registered = false;
  if (!registered) HostRegisterResources(table, 4);
  registered = true;

  uint32_t back[256];
  EXPECT_EQ(GraphicsDriverTable.LoadPaletteFromResource("ddpal_good"), 0);
  ASSERT_EQ(GraphicsDriverTable.GetPaletteEntries(0, 256, back), 0);
  EXPECT_EQ(back[2], MakeGFXColor(0xF8, 2, 16, 0));
  EXPECT_EQ(back[3], 0u);  // past the colours used
  // A colour count past the resource's end is refused, not read.
  EXPECT_EQ(GraphicsDriverTable.LoadPaletteFromResource("DDPAL_MANY"), -54);
  EXPECT_EQ(GraphicsDriverTable.LoadPaletteFromResource("DDPAL_DEEP"), -35);
  EXPECT_EQ(GraphicsDriverTable.LoadPaletteFromResource("DDPAL_SHORT"), -54);

  // The same bitmap as an image: its bottom row first in the resource.
  const ImageHandle image = GraphicsDriverTable.LoadImageFromResource("DDPAL_GOOD", 0, 1, 1);
  ASSERT_GT(image, 0);
  EXPECT_EQ(GraphicsDriverTable.GetImagePixelRGB(image, 1, 0), MakeGFXColor(0xF8, 1, 8, 0) & (GetParam() != 0 ? 0xFFFFFFu : 0xF8FCF8u));
  // Restored from its kept pixels through its kept palette.
  HostLoseDirectDrawSurfaces();
  EXPECT_EQ(GraphicsDriverTable.RestoreScreen(), 0);
  EXPECT_EQ(GraphicsDriverTable.RestoreImage(image), 0);
  EXPECT_EQ(GraphicsDriverTable.GetImagePixelRGB(image, 2, 1), MakeGFXColor(0xF8, 2, 16, 0) & (GetParam() != 0 ? 0xFFFFFFu : 0xF8FCF8u));
}

TEST_P(DDImagesTest, BadArgumentsGiveTheirCodes) {
  ImageHandle none = 0;
  EXPECT_EQ(GraphicsDriverTable.FreeImage(&none), -52);
  EXPECT_EQ(none, 0);
  std::vector<uint8_t> rgba(16, 0);
  ImageHandle image = GraphicsDriverTable.CreateImageFromPixels(rgba.data(), kGFXFormatRGBA32, nullptr, 2, 2, 0, 0, 0);
  ASSERT_GT(image, 0);
  ImageHandle copy = image;
  EXPECT_EQ(GraphicsDriverTable.FreeImage(&copy), 0);
  EXPECT_EQ(copy, -1);
  copy = image;
  EXPECT_EQ(GraphicsDriverTable.FreeImage(&copy), -52);

  struct Case {
    const char* what;
    int result, code;
  };
  GFXLockInfo lock{};
  const Case cases[] = {
      {"missing file", GraphicsDriverTable.LoadImageFromFile("C:\\no\\such\\picture.bmp", 0, 0, 0), -32},
      {"missing archive", GraphicsDriverTable.LoadImageFromGFXFile("C:\\no\\such.dat", "x", 0), -58},
      {"missing fast archive", GraphicsDriverTable.LoadImageFromFastFile("C:\\no\\such.dat", "x", 0, 0, 0), -58},
      {"no image archive", GraphicsDriverTable.LoadImageFromGFXEntry(nullptr, "x", 0), -39},
      {"no fast archive", GraphicsDriverTable.LoadImageFromFastFileMember(nullptr, "x", 0, 0, 0), -36},
      {"zero width", GraphicsDriverTable.CreateImage(0, 0, 0, 4, 0, 0, 0), -34},
      {"too high", GraphicsDriverTable.CreateImage(0, 0, 4, 8193, 0, 0, 0), -34},
      {"null pixels", GraphicsDriverTable.CreateImageFromPixels(nullptr, kGFXFormatRGBA32, nullptr, 2, 2, 0, 0, 0), -31},
      {"bad format", GraphicsDriverTable.CreateImageFromPixels(rgba.data(), 99, nullptr, 2, 2, 0, 0, 0), -31},
      {"both memories", GraphicsDriverTable.CreateImage(0, 0, 4, 4, kImageLoadSystemMemory | kImageLoadVideoMemory, 0, 0), -30},
      {"freed image drawn", GraphicsDriverTable.DrawImage(image, 0, 0, 0, nullptr, 0), -52},
      {"freed image locked", GraphicsDriverTable.LockImage(&lock, image, 0), -52},
      {"no font", GraphicsDriverTable.PrintText(1, 0, 0, 0, "%d", 5), -46},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result, c.code) << c.what;
  }
  EXPECT_EQ(GraphicsDriverTable.GetImagePixelRGB(image, 0, 0), 0u);
  // A failed create leaves no record behind.
  for (int i = 0; i < kImageTableSize; ++i) EXPECT_EQ(GetImageRecordAt(i)->flags & kImageFlagInUse, 0u) << i;
}

INSTANTIATE_TEST_SUITE_P(Displays, DDImagesTest, ::testing::Values(uint32_t(GFXWindowed), 0u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return std::string(info.param != 0 ? "Windowed" : "FullScreen16");
                         });

}  // namespace
