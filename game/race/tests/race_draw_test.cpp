// Race drawing: the road on the real DirectDraw driver (read back from the
// presented frame), single strips in plain memory buffers, and the sprites
// and the vehicle through the recording driver, whose calls give order,
// handles, places and sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "game/race/race_data.h"
#include "game/race/race_draw.h"
#include "game/race/road_projection.h"
#include "game/race/tests/race_fixture.h"
#include "platform/hostctl.h"
#include "platform/win32.h"
#include "tests/support/frames.h"
#include "tests/support/recording_driver.h"
#include "tests/support/scoped_clock.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace fs = std::filesystem;

namespace {

// These are the numbers under which the recording driver files each call, compared with
// RecordedCall::slot in Calls(). They must match the driver's own numbering: with a wrong one,
// Calls() would pick out some other function's calls or none at all.
constexpr int kDrawImageSlot = 25;
constexpr int kDrawImageStretchedSlot = 26;

// Texture t, row r, column c: red tells the texture, green the row, blue
// (never 0) the column, so every painted pixel says where it came from.
uint16_t TexturePixel(int t, int r, int c) {
  // Red steps by 6 so that five textures stay inside the five red bits: 0, 6, 12, 18 and 24. Green
  // takes the whole row number, 0 to 63. Blue runs from 16 to 31, one value for every four
  // columns, so even texture 0, row 0 differs from the cleared screen.
  return uint16_t((t * 6) << 11 | (r & 63) << 5 | (16 + (c >> 2)));
}

// FNV-1a style: each byte is mixed in by XOR, then spread by the multiplication, so the order of
// the pixels matters. Bytes are taken by shifting, lowest first, which gives the same hash
// whatever the machine's byte order. Width and height are not hashed, so a caller has to check
// them separately.
uint64_t HashPicture(const RgbPicture& p) {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t v : p.pixels) {
    for (int b = 0; b < 4; ++b) {
      h ^= (v >> (8 * b)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  return h;
}

// For a person to look at when a golden frame changes: a PNG in the build
// folder (never in the temporary folder), made by ImageMagick.
void WriteReviewPng(const RgbPicture& p, const std::string& name) {
  // This function is also what fails the test on a golden mismatch, through ADD_FAILURE at the
  // end. That is a non-fatal failure, raised whatever the converter returns, so the caller's hash
  // comparison needs no assertion of its own.
  const fs::path dir = fs::path(RUKALDO_BINARY_DIR) / "test-output";
  fs::create_directories(dir);
  const fs::path ppm = dir / (name + ".ppm"), png = dir / (name + ".png");
  std::vector<uint8_t> bytes;
  const std::string header = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
  bytes.assign(header.begin(), header.end());
  // A binary PPM holds three bytes per pixel, red first, while the picture packs a pixel as
  // 0xRRGGBB. Hence the shifts by 16, 8 and 0.
  for (uint32_t v : p.pixels) {
    bytes.push_back(uint8_t(v >> 16));
    bytes.push_back(uint8_t(v >> 8));
    bytes.push_back(uint8_t(v));
  }
  WriteBytes(ppm, bytes);
  (void)RunTool("/usr/bin/convert '" + ppm.string() + "' '" + png.string() + "'");
  fs::remove(ppm);
  ADD_FAILURE() << "the frame differs from its golden hash; see " << png.string();
}

// ---- the road on the DirectDraw driver --------------------------------------

class RoadOnDisplay : public RaceTrackTest {
 protected:
  // The order matters: the window has to exist before graphics start, and the textures can be made
  // only once InitGraphics has succeeded. A failed ASSERT here makes GoogleTest skip the test
  // body, so the tests may count on five valid textures.
  void SetUp() override {
    RaceTrackTest::SetUp();
    HostResetDirectDraw();
    ASSERT_TRUE(OpenTestWindow());
    const GraphicsImports imports{GetTestWindow, nullptr, nullptr};
    SetGraphicsImports(&imports);
    ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, 0), 0);
    for (int t = 0; t < 5; ++t) {
      // The pixels stay in a member after the image is made, because ALockThatFailsDrawsNothing
      // builds texture 4 a second time from them.
      std::vector<uint16_t>& pixels = texturePixels_[t];
      for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) pixels.push_back(TexturePixel(t, r, c));
      piece_.textures[t] = GraphicsDriverTable.CreateImageFromPixels(pixels.data(), kGFXFormatRGB565, nullptr, 64,
                                                                     64, 0, 0, 0);
      ASSERT_GT(piece_.textures[t], 0);
    }
    // The track holds plain pointers to this fixture's member. They stay good through TearDown, as
    // the fixture object is destroyed only after it.
    Track().roadPieces = &piece_;
    Track().currentRoadPiece = &piece_;
  }
  // Undoes SetUp in reverse: graphics go down while their window still exists, and the base
  // fixture comes last.
  void TearDown() override {
    ShutdownGraphics();
    SetGraphicsImports(nullptr);
    CloseTestWindow();
    RaceTrackTest::TearDown();
  }
  // Draws one whole frame for the current Race.position and reads it back after the flip. The
  // projection has to run before DrawRoad, since the tests change Race between frames and the road
  // is drawn from the projected screen lines. The checks are EXPECT because ASSERT cannot be used
  // in a function that returns a value.
  RgbPicture DrawFrame() {
    EXPECT_EQ(GraphicsDriverTable.ClearScreen(MakeGFXColor(0, 0, 0, 0)), 0);
    UpdateRoadProjection();
    DrawRoad();
    EXPECT_EQ(GraphicsDriverTable.FlipScreen(), 0);
    return PresentedFrame();
  }

  RoadPiece piece_{};
  std::vector<uint16_t> texturePixels_[5];
};

// Works out for each row which line and texture band must show there, then pins the whole picture
// with a hash. The checks by row tell what went wrong; the hash catches any pixel they do not
// sample.
TEST_F(RoadOnDisplay, FlatStraightRoadPaintsRows244To479OnceEach) {
  Race.position = 100;
  const RgbPicture frame = DrawFrame();
  ASSERT_EQ(frame.width, 640);
  ASSERT_EQ(frame.height, 480);
  const ScreenLine* lines = Track().screenLines;
  for (int y = 0; y < 480; ++y) {
    SCOPED_TRACE("row " + std::to_string(y));
    if (y < 244) {
      ASSERT_EQ(Race.coveredRows[y], 0);
      for (int x : {0, 320, 639}) ASSERT_EQ(frame.At(x, y), 0u) << "sky rows stay clear, x " << x;
      continue;
    }
    ASSERT_EQ(Race.coveredRows[y], 1);
    // The nearest line reaching the row painted it; a farther one painting
    // over it would show another band of the texture.
    int line = 1;
    while (line < kScreenLines && !(lines[line].yFar <= y && y <= lines[line].yNear)) ++line;
    ASSERT_LT(line, kScreenLines);
    const int band = 63 - (Race.position + line) % 64;
    const uint32_t centre = frame.At(320, y);
    // The presented frame has eight bits per channel. Shifting by 19 leaves the top five bits of
    // red, which is the texture number times 6, so 12 means texture 2. Shifting by 10 leaves the
    // top six bits of green, the texture row.
    EXPECT_EQ((centre >> 19) & 31, 12u) << "the road texture in the middle";
    EXPECT_EQ((centre >> 10) & 63, uint32_t(band)) << "line " << line;
    EXPECT_NE(frame.At(0, y), 0u) << "the ground reaches the left side";
    EXPECT_NE(frame.At(639, y), 0u) << "the ground reaches the right side";
  }
  // Far away the road is narrow: ground, edge, road, edge, ground.
  EXPECT_EQ((frame.At(0, 244) >> 19) & 31, 0u);
  // Red 0, 6, 12, 18 and 24 from left to right are textures 0 to 4: left ground, left edge, road,
  // right edge, right ground. Row 244 is the farthest painted row, narrow enough for the edges to
  // lie near columns 295 and 345.
  EXPECT_EQ((frame.At(639, 244) >> 19) & 31, 24u);
  EXPECT_EQ((frame.At(320 - 25, 244) >> 19) & 31, 6u);
  EXPECT_EQ((frame.At(320 + 25, 244) >> 19) & 31, 18u);

  // Any intended change to the road's pixels, to TexturePixel or to HashPicture needs a new value
  // here; the printed line gives it.
  constexpr uint64_t kGolden = 0x5b0b3e1a8a03e3cfull;
  const uint64_t hash = HashPicture(frame);
  if (hash != kGolden) {
    std::printf("flat road frame hash 0x%016llx\n", static_cast<unsigned long long>(hash));
    WriteReviewPng(frame, "race_draw_flat_road");
  }
}

TEST_F(RoadOnDisplay, TheTextureFlowsTowardThePlayer) {
  Race.position = 100;
  const RgbPicture before = DrawFrame();
  Race.position = 101;
  const RgbPicture after = DrawFrame();
  // One sub-step on, each line shows the band its farther neighbour showed.
  const ScreenLine* lines = Track().screenLines;
  for (int line = 100; line < 110; ++line) {
    SCOPED_TRACE("line " + std::to_string(line));
    const int y = lines[line].yFar;
    // Adding 63 before the modulo is a step of minus one that never goes negative: band 26 becomes
    // 25, and band 0 wraps to 63. The same screen row is read in both frames.
    ASSERT_EQ((after.At(320, y) >> 10) & 63, (((before.At(320, y) >> 10) & 63) + 63) % 64);
  }
}

TEST_F(RoadOnDisplay, AHillLeavesTheRowsBehindItsCrestToTheSky) {
  // The road climbs (negative slope raises it) and then falls away.
  for (int n = 0; n < kTrackSubSteps; ++n) Track().curveTable[n].slope = n < 120 ? -2.0f : 6.0f;
  // The slopes are fixed by track sub-step, so the position decides how far ahead the crest lies.
  // At 1 the climb covers the near lines and the fall begins at sub-step 120.
  Race.position = 1;
  const RgbPicture frame = DrawFrame();
  const ScreenLine* lines = Track().screenLines;
  int crest = 480;
  // The crest is the highest row that any line reaches, that is the smallest yFar. The two
  // assertions after the loop make sure there are rows both above and below it; otherwise one of
  // the row loops would pass without checking anything.
  for (int i = 1; i < kScreenLines; ++i) crest = std::min(crest, lines[i].yFar);
  ASSERT_GT(crest, 0);
  ASSERT_LT(crest, 480);
  for (int y = 0; y < crest; ++y) ASSERT_EQ(frame.At(320, y), 0u) << "row " << y;
  for (int y = crest; y < 480; ++y) ASSERT_EQ(Race.coveredRows[y], 1) << "row " << y;
  EXPECT_EQ(Race.horizon, crest);
}

TEST_F(RoadOnDisplay, ALockThatFailsDrawsNothing) {
  // Only texture 4, the right ground, is taken away, yet the test looks at column 320, which
  // belongs to texture 2. Nothing may appear even there: the road is drawn with all five textures
  // or not at all.
  GraphicsDriverTable.FreeImage(&piece_.textures[4]);
  Race.position = 100;
  const RgbPicture frame = DrawFrame();
  for (int y = 0; y < 480; y += 7) ASSERT_EQ(frame.At(320, y), 0u) << "row " << y;
  // Nothing stays locked: the next frame with all five textures draws.
  std::vector<uint16_t>& pixels = texturePixels_[4];
  piece_.textures[4] = GraphicsDriverTable.CreateImageFromPixels(pixels.data(), kGFXFormatRGB565, nullptr, 64, 64,
                                                                 0, 0, 0);
  ASSERT_GT(piece_.textures[4], 0);
  EXPECT_NE(DrawFrame().At(320, 479), 0u);
}

TEST_F(RoadOnDisplay, NearerSpritesCoverFartherOnesExceptWhereKeyed) {
  // Both stand in the middle of the road, the far one a little higher on
  // the screen: a blue square, and nearer a square whose left half has the
  // key colour and whose right half is green.
  auto square = [](uint32_t left, uint32_t right) {
    // Builds RGBA bytes from 0xRRGGBB colours, with the shifts 16, 8 and 0 giving red, green and
    // blue. Alpha is 255 throughout, so it is the colour key and not alpha that makes pixels
    // vanish.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const uint32_t c = x < 32 ? left : right;
        for (int b = 0; b < 3; ++b) rgba.push_back(uint8_t(c >> (16 - 8 * b)));
        rgba.push_back(255);
      }
    return rgba;
  };
  const uint32_t kBlue = 0x0000F8, kGreen = 0x00FC00, kKey = 0xF800F8;
  std::vector<uint8_t> far = square(kBlue, kBlue), near = square(kKey, kGreen);
  ImageHandle farFrame[1] = {GraphicsDriverTable.CreateImageFromPixels(far.data(), kGFXFormatRGBA32, nullptr, 64, 64,
                                                                       0, 32, 63)};
  ImageHandle nearFrame[1] = {GraphicsDriverTable.CreateImageFromPixels(near.data(), kGFXFormatRGBA32, nullptr, 64,
                                                                        64, 0, 32, 63)};
  ASSERT_GT(farFrame[0], 0);
  ASSERT_GT(nearFrame[0], 0);
  // Pixel (0, 0) lies in the left half, so its colour becomes the key and that half is left out
  // when the picture is drawn.
  ASSERT_EQ(GraphicsDriverTable.SetImageColorKeyFromPixel(nearFrame[0], 0, 0), 0);
  ImageSet farSet{nullptr, 1, farFrame}, nearSet{nullptr, 1, nearFrame};
  Race.position = 8;
  const int farLine = 100, nearLine = 60;
  for (auto [line, set] : {std::pair{farLine, &farSet}, std::pair{nearLine, &nearSet}}) {
    const int p = Race.position + line;
    // A cell's picture stands at sub-step row * 16 + 8 + offset, so p is split to land exactly on
    // the wanted line. For the far one p is 108: row 6 and offset 4, and 96 + 8 + 4 is 108 again.
    Track().roadsideGrid[p / 16][kRoadsidePatternFirst + 4] = RoadsideCell{set, 0, GetTickCount(), p % 16 - 8};
  }
  ASSERT_EQ(GraphicsDriverTable.ClearScreen(MakeGFXColor(0, 0, 0, 0)), 0);
  UpdateRoadProjection();
  DrawTrackSprites();
  ASSERT_EQ(GraphicsDriverTable.FlipScreen(), 0);
  const RgbPicture frame = PresentedFrame();
  const ScreenLine* lines = Track().screenLines;
  const int farBottom = lines[farLine].yFar;
  const int nearHeight = int(64.0f * Race.depth[nearLine] * 0.0166667f);
  ASSERT_GE(farBottom, lines[nearLine].yFar - nearHeight + 1) << "the two overlap";
  ASSERT_LT(farBottom, lines[nearLine].yFar);
  // At the far square's bottom row, blue shows through the keyed half and green covers it on the
  // other. At the near square's bottom row there is nothing behind the keyed half; DrawRoad was
  // not called, so the cleared black remains.
  EXPECT_TRUE(PixelsAre(frame, {{318, farBottom, Shown565(0x001F)},
                                {322, farBottom, Shown565(0x07E0)},
                                {318, lines[nearLine].yFar, 0},
                                {322, lines[nearLine].yFar, Shown565(0x07E0)}}));
}

// ---- one strip in memory ----------------------------------------------------

template <typename Pixel>
struct MemoryBuffer {
  // A picture in ordinary memory together with the lock record that describes it, so DrawRoadStrip
  // can run without a driver. The record points into the vector: moving the buffer keeps that
  // pointer good, but a copy's record would still point at the original, and resizing the vector
  // may leave it stale.
  int width, height;
  std::vector<Pixel> pixels;
  GFXLockInfo lock{};
  MemoryBuffer(int w, int h, uint32_t bits) : width(w), height(h), pixels(size_t(w) * size_t(h)) {
    lock.width = uint32_t(w);
    lock.height = uint32_t(h);
    // The depth is given separately from the Pixel type so that a test can claim a depth the strip
    // code refuses, such as 8 bits. The pitch counts bytes and follows the type: 64 pixels of 16
    // bits make 128.
    lock.bits = bits;
    lock.pitch = uint32_t(w * int(sizeof(Pixel)));
    lock.pixels = pixels.data();
  }
  Pixel At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Tests one strip at a time with buffers that start at zero. The texture never holds 0, so a zero
// in the target means that the pixel was not painted.
class RoadStrip : public RaceTrackTest {
 protected:
  // A 64 x 64 texture whose pixel holds its own column + 1 and row * 256.
  MemoryBuffer<uint16_t> Texture16() {
    MemoryBuffer<uint16_t> t(64, 64, 16);
    for (int r = 0; r < 64; ++r)
      for (int c = 0; c < 64; ++c) t.pixels[size_t(r) * 64 + size_t(c)] = uint16_t(r * 256 + c + 1);
    return t;
  }
};

// All three quads are 64 painted pixels wide and differ only in where they stand. They share row
// 10, and coveredRows is not cleared between them, so the later cases can pass only while
// DrawRoadStrip leaves marking the rows to its caller.
TEST_F(RoadStrip, MapsTheBandAcrossTheQuadAndClipsAtTheScreen) {
  struct Case {
    const char* name;
    RoadQuad quad;
    int row;           // the one row drawn (top = bottom)
    int32_t subStep;
    int firstX, lastX;  // painted columns
    int firstColumn;    // texture column at firstX
  };
  const Case cases[] = {
      // 64 pixels wide (right - left + 1 = 65 steps): column by column.
      {"Inside", {{100, 164, 164, 100}}, 10, 0, 100, 163, 0},
      // Half of it left of the screen: the texture is cut, not squeezed.
      {"CutOnTheLeft", {{-32, 32, 32, -32}}, 10, 1, 0, 31, 31},
      {"CutOnTheRight", {{620, 684, 684, 620}}, 10, 63, 620, 639, 0},  // the last column too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBuffer<uint16_t> tex = Texture16();
    MemoryBuffer<uint16_t> back(640, 480, 16);
    DrawRoadStrip(tex.lock, c.quad, c.row, c.row, back.lock, c.subStep);
    const int band = 63 - c.subStep % 64;
    for (int x = 0; x < 640; ++x) {
      const uint16_t v = back.At(x, c.row);
      if (x < c.firstX || x > c.lastX) {
        ASSERT_EQ(v, 0) << "x " << x;
      } else {
        ASSERT_EQ(v >> 8, band) << "x " << x;
        // The texture advances by 64/65 of a column per pixel, so it falls slowly behind a
        // one-to-one count. In the first case the last pixel, 63 steps in, shows column 62 instead
        // of 63. That is why one column either way is allowed.
        ASSERT_GE((v & 0xFF) - 1, c.firstColumn + (x - c.firstX) - 1) << "x " << x;
        ASSERT_LE((v & 0xFF) - 1, c.firstColumn + (x - c.firstX) + 1) << "x " << x;
      }
    }
  }
}

TEST_F(RoadStrip, CoveredRowsAndRowsOffTheScreenAreLeftAlone) {
  MemoryBuffer<uint16_t> tex = Texture16();
  MemoryBuffer<uint16_t> back(640, 480, 16);
  // Marks row 2 as already painted by a nearer strip. The same call has to skip it and still paint
  // the rows on both sides of it.
  Race.coveredRows[2] = 1;
  // Rows -2 to 5 of a strip 8 rows high: 0 to 5 are on the screen.
  DrawRoadStrip(tex.lock, RoadQuad{{0, 639, 639, 0}}, -2, 5, back.lock, 0);
  for (int y = 0; y < 8; ++y) {
    SCOPED_TRACE("row " + std::to_string(y));
    if (y == 2 || y > 5) {
      EXPECT_EQ(back.At(300, y), 0);
    } else {
      // 64 rows of texture per 64 bands, so the whole strip shows band 63.
      EXPECT_EQ(back.At(300, y) >> 8, 63);
    }
  }
}

TEST_F(RoadStrip, CopiesThirtyTwoBitPixelsAndRefusesMixedDepths) {
  MemoryBuffer<uint32_t> tex(64, 64, 32);
  // The top byte keeps every texel different from the zeroed target, even texel 0, which is the
  // one expected at column 10.
  for (size_t n = 0; n < tex.pixels.size(); ++n) tex.pixels[n] = 0xFF000000u | uint32_t(n);
  MemoryBuffer<uint32_t> back(640, 480, 32);
  DrawRoadStrip(tex.lock, RoadQuad{{10, 20, 20, 10}}, 4, 4, back.lock, 63);  // band 0
  EXPECT_EQ(back.At(10, 4), 0xFF000000u);
  EXPECT_EQ(back.At(9, 4), 0u);
  EXPECT_EQ(back.At(20, 4), 0u) << "the right end is exclusive";

  MemoryBuffer<uint16_t> tex16 = Texture16();
  MemoryBuffer<uint32_t> other(640, 480, 32);
  // A 16-bit texture on a 32-bit target must leave the target untouched. The 8-bit pair after it
  // shows that equal depths are not enough: the depth itself has to be one the strip code handles.
  DrawRoadStrip(tex16.lock, RoadQuad{{10, 20, 20, 10}}, 4, 4, other.lock, 0);
  for (uint32_t v : other.pixels) ASSERT_EQ(v, 0u);
  MemoryBuffer<uint16_t> eight(64, 64, 8);
  MemoryBuffer<uint16_t> back8(640, 480, 8);
  DrawRoadStrip(eight.lock, RoadQuad{{10, 20, 20, 10}}, 4, 4, back8.lock, 0);
  for (uint16_t v : back8.pixels) ASSERT_EQ(v, 0);
}

// ---- sprites and the vehicle on the recording driver ------------------------

class RaceSprites : public RaceTrackTest {
 protected:
  // The image table must exist before any test asks for a picture, since Picture() fills in its
  // records. Race is global, so handles from an earlier test would name records in a table that
  // has been destroyed; 0 stands for no picture.
  void SetUp() override {
    RaceTrackTest::SetUp();
    ASSERT_EQ(CreateImageTable(), 0);
    InstallRecordingDriver();
    // The race's own pictures outlive a race: none from an earlier test.
    Race.finishBanner = Race.brokenGlassImage = 0;
    for (ImageHandle& h : Race.shotImages) h = 0;
    for (ImageHandle& h : Race.explosionImages) h = 0;
    (void)SetClipRect(0, 0, 640, 480);
  }
  void TearDown() override {
    DestroyImageTable();
    RaceTrackTest::TearDown();
  }
  // A picture of that size under a fresh handle.
  ImageHandle Picture(int width, int height) {
    // Only the record is filled in, with no pixels behind it. That is enough here: the drawing
    // code reads sizes from the record, and the recording driver just notes the call. Handles
    // start at 1 in each test because the fixture object is new each time.
    const ImageHandle h = ++lastHandle_;
    GFXImage* record = GetImageRecord(h);
    EXPECT_NE(record, nullptr);
    if (record) {
      record->width = width;
      record->height = height;
      record->bits = 16;
      record->flags = kImageFlagInUse;
    }
    return h;
  }
  // Keeps the order in which the calls were made, which the tests on drawing order depend on.
  static std::vector<RecordedCall> Calls(int slot) {
    std::vector<RecordedCall> out;
    for (const RecordedCall& c : GetRecordedCalls())
      if (c.slot == slot) out.push_back(c);
    return out;
  }
  static int SizeOn(int pixels, int line, float factor) { return int(float(pixels) * Race.depth[line] * factor); }

  ImageHandle lastHandle_ = 0;
};

TEST_F(RaceSprites, DrawnFarToNearWithTheirFramesAndSizes) {
  Race.position = 1;
  // Roadside pictures at lines 300, 150 and 20 (rows ahead of the player),
  // each in its own pattern column, standing at sub-step 8 of its row.
  ImageHandle frames[3][2];
  ImageSet sets[3]{};
  // Indices into the screen lines, counted from 0. With the player at sub-step 1 they put the
  // pictures at sub-steps 300, 150 and 40. The last is row 2 with offset 0.
  const int lines[3] = {300 - 1, 150 - 1, 40 - 1};
  for (int n = 0; n < 3; ++n) {
    frames[n][0] = Picture(64, 80);
    frames[n][1] = Picture(64, 80);
    sets[n].count = 2;
    sets[n].handles = frames[n];
    const int p = Race.position + lines[n];
    RoadsideCell& cell = Track().roadsideGrid[p / 16][kRoadsidePatternFirst + 2 * n];
    cell.imageSet = &sets[n];
    cell.frame = 1;
    cell.lastFrameTime = GetTickCount();  // no animation step due
    cell.offset = p % 16 - 8;
  }
  // An element and an opponent near the player.
  ImageHandle elementFrames[1] = {Picture(100, 50)};
  TrackElement rock{};
  rock.behaviourAndQuantity = kElementChoque;
  rock.frameCount = 1;
  rock.frames = elementFrames;
  const int elementLine = 32 - 1;  // sub-step 0 of row 2
  Track().elementGrid[2][3] = ElementCell{1, 0, &rock, 0, 0};
  OpponentType car{};
  for (ImageHandle& h : car.images) h = Picture(120, 60);
  Track().opponentCount = 1;
  Track().opponents[0].type = &car;
  Track().opponents[0].position = float(Race.position + 10);
  // State 1 in an element cell stands for opponent 0. The cell has to be in the row of the
  // opponent's own position, here sub-step 11 and so row 0, for the sprite walk to come upon it.
  Track().elementGrid[(Race.position + 10) / 16][5] = ElementCell{0, 1, nullptr, 0, 0};
  UpdateRoadProjection();
  ClearRecordedCalls();

  DrawTrackSprites();
  const std::vector<RecordedCall> drawn = Calls(kDrawImageStretchedSlot);
  ASSERT_EQ(drawn.size(), 5u);
  // integers: image, x, y, width, height, flags.
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE("roadside " + std::to_string(n));
    EXPECT_EQ(drawn[n].integers[0], frames[n][1]) << "the cell's current frame";
    EXPECT_EQ(drawn[n].integers[2], Track().screenLines[lines[n]].yFar);
    EXPECT_EQ(drawn[n].integers[3], std::max(SizeOn(64, lines[n], 0.0166667f), 4));
    EXPECT_EQ(drawn[n].integers[4], std::max(SizeOn(80, lines[n], 0.0166667f), 4));
  }
  EXPECT_EQ(drawn[3].integers[0], elementFrames[0]);
  EXPECT_EQ(drawn[3].integers[3], int(float(SizeOn(100, elementLine, 0.00833333f)) * 1.5f)) << "a crash element";
  EXPECT_EQ(drawn[4].integers[0], car.images[2]) << "an opponent straight ahead is seen from behind";
  EXPECT_EQ(drawn[4].integers[3], SizeOn(120, 10, 0.00833333f));
  // A larger y is nearer to the player. The pictures must come in this order since later ones are
  // painted over earlier ones.
  for (size_t n = 1; n < drawn.size(); ++n) EXPECT_GE(drawn[n].integers[2], drawn[n - 1].integers[2]) << n;
}

TEST_F(RaceSprites, CloseOpponentsNeverShowTheExtremeViews) {
  OpponentType car{};
  for (ImageHandle& h : car.images) h = Picture(120, 60);
  Track().opponentCount = 1;
  Track().opponents[0].type = &car;
  struct Case {
    const char* name;
    int line;
    float lateral;
    int view;
  };
  const Case cases[] = {
      {"FarOnTheLeft", 200, -30.0f, 4},  // far left of the player: seen from its right
      {"FarOnTheRight", 200, 30.0f, 0},
      {"NearOnTheLeft", 40, -8.0f, 3},
      {"NearOnTheRight", 40, 8.0f, 1},
      {"NearButWideAside", 40, -20.0f, 4},
      {"Ahead", 40, 0.0f, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Race.position = 17;
    Opponent& o = Track().opponents[0];
    o.position = float(Race.position + c.line);
    o.lateral = c.lateral;
    ElementCell& cell = Track().elementGrid[(Race.position + c.line) / 16][4];
    cell = ElementCell{0, 1, nullptr, 0, 0};
    UpdateRoadProjection();
    ClearRecordedCalls();
    DrawTrackSprites();
    // Empties the cell before the next case, which may use another row. A cell left behind could
    // bring the opponent into the drawing a second time.
    cell = ElementCell{};
    const std::vector<RecordedCall> drawn = Calls(kDrawImageStretchedSlot);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].integers[0], car.images[c.view]);
  }
}

TEST_F(RaceSprites, FinishBannerOnlyOnLevelsWithoutPickups) {
  Race.finishBanner = Picture(200, 100);
  Track().trackLength = 10;
  // The banner stands in the middle of row trackLength, at sub-step 10 * 16 + 8 = 168. The player
  // is therefore put at 68.
  Race.position = 10 * 16 + 8 - 100;  // the banner's sub-step is line 100
  UpdateRoadProjection();
  ClearRecordedCalls();
  DrawTrackSprites();
  std::vector<RecordedCall> drawn = Calls(kDrawImageStretchedSlot);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].integers[0], Race.finishBanner);
  EXPECT_EQ(drawn[0].integers[1], 320);
  EXPECT_EQ(drawn[0].integers[3], SizeOn(200, 100, 0.0166667f));

  TrackElement coin{};
  coin.behaviourAndQuantity = kElementRecoger;
  coin.pickupsNeeded = 3;
  Track().elements = &coin;
  ClearRecordedCalls();
  DrawTrackSprites();
  EXPECT_TRUE(Calls(kDrawImageStretchedSlot).empty());
  // The list points at a local variable, so it has to be cleared before the test body ends and the
  // fixture is torn down.
  Track().elements = nullptr;
}

TEST_F(RaceSprites, AFarLeftPictureStopsTheOuterWalk) {
  Race.position = 17;
  const int line = 200;
  const int p = Race.position + line;
  ImageHandle wide[1] = {Picture(2000, 40)};
  ImageHandle small[1] = {Picture(40, 40)};
  ImageSet wideSet{nullptr, 1, wide}, smallSet{nullptr, 1, small};
  RoadsideCell* cells = Track().roadsideGrid[p / 16];
  // Outer columns 5, 4, ..., 0 stand at laterals -8 to -18, then repeat
  // from -20. Column 5 holds a wide picture, column 0 a small one: the
  // small one's second turn (lateral -30) lies wholly left of the screen and
  // ends the walk, before the wide one's third turn (lateral -32), which
  // would still reach onto the screen.
  cells[5] = RoadsideCell{&wideSet, 0, 0, p % 16 - 8};
  cells[0] = RoadsideCell{&smallSet, 0, 0, p % 16 - 8};
  UpdateRoadProjection();
  ClearRecordedCalls();
  DrawTrackSprites();
  const std::vector<RecordedCall> drawn = Calls(kDrawImageStretchedSlot);
  // The three calls are the wide picture at lateral -8, the small one at -18 and the wide one
  // again at -20. A fourth would mean that the walk went on after the small picture at -30 had
  // fallen off the screen.
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0].integers[0], wide[0]);
  EXPECT_EQ(drawn[1].integers[0], small[0]);
  EXPECT_EQ(drawn[2].integers[0], wide[0]);
  for (const RecordedCall& c : drawn) EXPECT_GE(c.integers[1], 0);
}

TEST_F(RaceSprites, GatesWithLightningToTheScreenSides) {
  // The barrier is live for 2 of every 4 seconds.
  const ScopedVirtualClock clock(100000);
  Track().vehicleKind = kVehicleAvion;
  for (GatePostPair& pair : Track().gatePostImages) pair = GatePostPair{Picture(40, 120), Picture(40, 120)};
  for (ImageHandle& h : Track().lightningImages) h = Picture(60, 20);
  Race.position = 64 * 3 - 50;  // sub-step 192 (a multiple of 64) is line 50
  Track().gatePhase = 0;
  for (bool live : {true, false}) {
    SCOPED_TRACE(live ? "live" : "off");
    // Moves to the start of the next four-second cycle and then 100 or 2100 ms into it, inside the
    // live half or the other. From 100000 the first pass lands on 104100, and the second, 6000 ms
    // later, on 110100, which is 2100 into its cycle.
    HostAdvanceClock(4000 - GetTickCount() % 4000 + (live ? 100 : 2100));
    UpdateRoadProjection();
    ClearRecordedCalls();
    DrawTrackSprites();
    const std::vector<RecordedCall> drawn = Calls(kDrawImageStretchedSlot);
    // Post pictures rotate with the gate number: gate 3 gives k = 0, so left picture 0 and right
    // picture 2. The gate at sub-step 384 is also within view and has the same k, so the search
    // for the left post must start from the end of the calls.
    const int k = (192 / 64) % 3;
    // A gate every 64 sub-steps; the nearest, drawn last, is this one.
    size_t left = drawn.size();
    while (left > 0 && drawn[left - 1].integers[0] != Track().gatePostImages[k].left) --left;
    ASSERT_GT(left, 0u) << "the left post";
    --left;
    size_t right = left + 1;
    while (right < drawn.size() && drawn[right].integers[0] != Track().gatePostImages[2 - k].right) ++right;
    ASSERT_LT(right, drawn.size()) << "the right post";
    if (!live) {
      EXPECT_EQ(right, left + 1);
      EXPECT_EQ(drawn.size(), right + 1);
      continue;
    }
    ASSERT_GT(right, left + 1) << "lightning left of the left post";
    ASSERT_GT(drawn.size(), right + 1) << "and right of the right post";
    // The tiles are drawn outward from each post, so the last one before the right post is the
    // leftmost and the last call of all is the rightmost. The recorded x is a picture's middle,
    // hence half the width to find its edge.
    const RecordedCall& leftmost = drawn[right - 1];
    const RecordedCall& rightmost = drawn.back();
    EXPECT_LE(leftmost.integers[1] - leftmost.integers[3] / 2, 0) << "the tiles reach the left side";
    EXPECT_GE(rightmost.integers[1] + rightmost.integers[3] / 2, 640) << "and the right side";
  }

  // A level that needs pickups has no gates.
  TrackElement coin{};
  coin.behaviourAndQuantity = kElementRecoger;
  coin.pickupsNeeded = 1;
  Track().elements = &coin;
  ClearRecordedCalls();
  DrawTrackSprites();
  EXPECT_TRUE(Calls(kDrawImageStretchedSlot).empty());
  Track().elements = nullptr;
}

TEST_F(RaceSprites, ExplosionsRunWhileTheirRowIsDrawnAndEnd) {
  for (ImageHandle& h : Race.explosionImages) h = Picture(100, 100);
  Race.position = 1;
  ElementCell& cell = Track().elementGrid[5][2];  // row 5: lines 79 to 94
  cell = ElementCell{0, 1000, nullptr, 0, 1500};  // lateral 1.5
  UpdateRoadProjection();
  std::vector<int64_t> frames;
  // State 1000 starts the explosion and drawing itself moves it on, so the test only redraws until
  // the state returns to 0. The limit of 100 stops one that keeps drawing without end.
  while (cell.state != 0 && frames.size() < 100) {
    ClearRecordedCalls();
    DrawTrackSprites();
    const std::vector<RecordedCall> drawn = Calls(kDrawImageStretchedSlot);
    ASSERT_LE(drawn.size(), 1u) << "once a frame, at the row's first sub-step";
    if (!drawn.empty()) frames.push_back(drawn[0].integers[0]);
  }
  EXPECT_EQ(cell.state, 0);
  // 16 steps a frame (one per line of the row), 20 steps a picture: the
  // row's first sub-step, drawn last, shows the 26 frames up to step 415.
  ASSERT_EQ(frames.size(), 26u);
  EXPECT_EQ(frames.front(), Race.explosionImages[0]);
  // On the 26th frame the row's first sub-step is at step 415, and 415 / 20 gives picture 20, the
  // last one shown.
  EXPECT_EQ(frames.back(), Race.explosionImages[20]);
}

TEST_F(RaceSprites, TheVehicleOfEachKind) {
  for (ImageHandle& h : Track().vehicleImages) h = Picture(100, 60);
  for (ImageHandle& h : Track().accelEffectImages) h = Picture(100, 60);
  for (ImageHandle& h : Track().dirtEffectImages) h = Picture(100, 60);
  for (ImageHandle& h : Race.explosionImages) h = Picture(100, 60);
  Race.brokenGlassImage = Picture(640, 480);
  const ImageHandle* accel = Track().accelEffectImages;
  const ImageHandle* dirt = Track().dirtEffectImages;
  enum Effect { kNone, kAccel, kDirt, kGlass, kExplosion };
  struct Case {
    const char* name;
    int32_t kind;
    float steer, speed, lateral;
    int32_t condition, timer;
    int picture;  // -1 none
    int x, y;
    Effect effect;
  };
  // The vehicle's x is 320 minus one and a half times the steering: -20 gives 350 and 10 gives
  // 305. The picture goes from 0 at hard left through 2 in the middle to 4 at hard right. The
  // crash timer counts down from 120 with three ticks a picture: 58 gives 62 / 3, picture 20,
  // while 57 would give 21 and nothing is drawn.
  const Case cases[] = {
      {"CarCruising", kVehicleAuto, 0, 120, 0, 0, 0, 2, 320, 456, kNone},
      {"CarHardLeftOnStraight", kVehicleAuto, -20, 120, 0, 0, 0, 0, 350, 456, kAccel},
      {"F1OffTheRoad", kVehicleAutoF1, 10, 120, 300, 0, 0, 3, 305, 456, kDirt},
      {"CarStoppedOffTheRoad", kVehicleAuto, 0, 2, 300, 0, 0, 2, 320, 456, kNone},
      {"CarCrashed", kVehicleAuto, 0, 0, 0, kConditionCrashed, 100, 2, 320, 456, kGlass},
      {"BoatMoving", kVehicleBarco, 30, 50, 0, 0, 0, 4, 290, 456, kAccel},
      {"BoatStill", kVehicleBarco, -10, 0, 0, 0, 0, 1, 335, 456, kNone},
      {"Plane", kVehicleAvion, 0, 0, 0, 0, 0, 2, 320, 276, kAccel},
      {"PlaneCrashFirstFrame", kVehicleAvion, 0, 0, 0, kConditionCrashed, 120, -1, 320, 276, kExplosion},
      {"PlaneCrashLastFrame", kVehicleAvion, 0, 0, 0, kConditionCrashed, 58, -1, 320, 276, kExplosion},
      {"PlaneCrashOver", kVehicleAvion, 0, 0, 0, kConditionCrashed, 57, -1, 320, 276, kNone},
      {"Ship", kVehicleNave, 0, 80, 0, 0, 0, 2, 320, 456, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Track().vehicleKind = c.kind;
    Race.steerAngle = c.steer;
    // Both steering values are set alike, so the expected picture and place do not depend on which
    // of them the drawing code reads or on any smoothing between them.
    Race.smoothSteer = c.steer;
    Race.speed = c.speed;
    Race.lateralX = c.lateral;
    Race.condition = c.condition;
    Race.conditionTimer = c.timer;
    UpdateRoadProjection();
    ClearRecordedCalls();
    DrawPlayerVehicle();
    std::vector<RecordedCall> drawn = Calls(kDrawImageSlot);
    // Counts the calls already accounted for. The effect comes after the vehicle and so on top of
    // it, but is the first call when a crashed plane has no vehicle picture.
    size_t n = 0;
    if (c.picture >= 0) {
      ASSERT_GT(drawn.size(), n);
      EXPECT_EQ(drawn[n].integers[0], Track().vehicleImages[c.picture]);
      EXPECT_EQ(drawn[n].integers[1], c.x);
      EXPECT_EQ(drawn[n].integers[2], c.y);
      ++n;
    }
    if (c.effect == kNone) {
      EXPECT_EQ(drawn.size(), n);
      continue;
    }
    ASSERT_EQ(drawn.size(), n + 1);
    const int64_t h = drawn[n].integers[0];
    switch (c.effect) {
      case kAccel:
        // Which of the three pictures shows is not fixed by the test's set-up, so any of them will
        // do.
        EXPECT_TRUE(h == accel[0] || h == accel[1] || h == accel[2]) << h;
        break;
      case kDirt:
        EXPECT_TRUE(h == dirt[0] || h == dirt[1] || h == dirt[2]) << h;
        break;
      case kGlass:
        EXPECT_EQ(h, Race.brokenGlassImage);
        EXPECT_EQ(drawn[n].integers[1], 0);
        break;
      case kExplosion:
        EXPECT_EQ(h, Race.explosionImages[(120 - c.timer) / 3]);
        EXPECT_EQ(drawn[n].integers[1], c.x);
        break;
      case kNone:
        break;
    }
  }
  Race.condition = kConditionNormal;
}

TEST_F(RaceSprites, SkyPanelsScrollAcrossTheHorizon) {
  for (ImageHandle& h : Track().skyImages) h = Picture(640, 200);
  struct Case {
    const char* name;
    int32_t kind;
    int32_t scroll;
    float lateral;
    int first;  // panel at x
    int x;
  };
  // Three panels of 640 make a loop of 1920. A scroll of -700 starts in panel 1 at -700 + 640 =
  // -60. For flying kinds the lateral position counts instead: 13000 / 20 is 650 to the left, so
  // panel 1 at -10, while -200 is 10 to the right, which wraps to -1910 and gives panel 2 at -630.
  const Case cases[] = {
      {"Start", kVehicleAuto, 0, 0, 0, 0},
      {"IntoTheSecond", kVehicleAuto, -700, 0, 1, -60},
      {"LastWrapsToTheFirst", kVehicleAuto, -1919, 0, 2, -639},
      // Flying: the lateral position scrolls it, a twentieth of it.
      {"FlyingRight", kVehicleAvion, 0, 13000, 1, -10},
      {"FlyingLeft", kVehicleNave, 0, -200, 2, -630},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Track().vehicleKind = c.kind;
    Race.skyScroll = c.scroll;
    Race.lateralX = c.lateral;
    Race.horizon = 250;
    ClearRecordedCalls();
    DrawRaceSky();
    const std::vector<RecordedCall> drawn = Calls(kDrawImageSlot);
    // Two panels always cover the 640 columns, as the first starts between -639 and 0. After panel
    // 2 the next is panel 0 again, hence the modulo below.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].integers[0], Track().skyImages[c.first]);
    EXPECT_EQ(drawn[0].integers[1], c.x);
    EXPECT_EQ(drawn[0].integers[2], 250);
    EXPECT_EQ(drawn[1].integers[0], Track().skyImages[(c.first + 1) % 3]);
    EXPECT_EQ(drawn[1].integers[1], c.x + 640);
  }
}

}  // namespace
