// QZV videos drawn by the player on the real DirectDraw driver through the
// drawing imports the application layer hands in: the back buffer's pixels
// against the source, doubled and cut at the buffer's edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/graphics/lock_info.h"
#include "engine/media/media_facade.h"
#include "platform/hostctl.h"
#include "tests/support/engine_window.h"
#include "tests/support/private_store.h"
#include "tests/support/temp_folder.h"
#include "tools/qzv_writer.h"

namespace {

// Static initialisation runs this before gtest creates a fixture, so the private store is in place
// by the first SetUp, which fails on an empty result.
const bool storeReady = !UsePrivateRegistryStore().empty();

// A 16-bit (RGB565) picture whose every pixel tells its place.
std::vector<uint8_t> Picture(int width, int height) {
  std::vector<uint8_t> p;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Stored low byte first: x = 3, y = 2 gives 283 ^ 1024 = 1307 (0x051B), pushed as 0x1B,
      // 0x05. The comparison loop puts pixels together in the same order.
      const uint16_t v = uint16_t((x * 7 + y * 131) ^ (y << 9));
      p.push_back(uint8_t(v));
      p.push_back(uint8_t(v >> 8));
    }
  return p;
}

class QZVPlayerDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(storeReady);
    HostResetDirectDraw();
    ASSERT_TRUE(OpenEngineWindow());
    ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, 0), 0);
  }
  // gtest calls this even when an assertion in SetUp has failed. The file is closed first, while
  // the window is still there.
  void TearDown() override {
    file_.Close();
    CloseEngineWindow();
  }

  std::string Write(int width, int height, const std::vector<uint8_t>& picture) {
    QZVVideoInput v;
    v.width = uint16_t(width);
    v.height = uint16_t(height);
    v.bitsPerPixel = 16;
    v.frames = {picture};
    std::vector<uint8_t> bytes;
    EXPECT_EQ(BuildQZV(&v, nullptr, &bytes), 0);
    return folder_.Write("video.qzv", bytes);
  }

  TempFolder folder_{"qzv-draw"};
  CVideoAudioFile file_;
};

TEST_F(QZVPlayerDrawTest, DoubledPicturesFillTheBackBufferAndAreCutAtItsEdges) {
  const struct {
    const char* name;
    // Sizes are in source pixels, x and y in buffer pixels. The last case would double to 400 x
    // 200 and end at 900, 600, so only 140 x 80 buffer pixels show, taken from 70 x 40 source
    // pixels.
    int width, height, x, y;
  } cases[] = {{"320 x 240 fills the buffer", 320, 240, 0, 0},
               {"400 x 300 is cut to 320 x 240 source pixels", 400, 300, 0, 0},
               {"placed past the middle", 200, 100, 500, 400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> picture = Picture(c.width, c.height);
    ASSERT_EQ(file_.Open(Write(c.width, c.height, picture).c_str(), 1, 0), 1) << file_.GetLastError();
    ASSERT_EQ(file_.SetTarget(GFX_BACK_BUFFER), 1) << file_.GetLastError();
    // Pixels outside the picture are compared with 0, so whatever the previous case drew has to go
    // first.
    ASSERT_EQ(GraphicsDriverTable.ClearScreen(0), 0);
    ASSERT_EQ(file_.Draw(c.x, c.y, 0, 1), 1) << file_.GetLastError();
    GFXLockInfo lock{};
    ASSERT_EQ(GraphicsDriverTable.LockImage(&lock, GFX_BACK_BUFFER, 0), 0);
    ASSERT_EQ(lock.bits, 16u);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        // Division truncates towards zero: with c.x = 500, x = 499 also gives sx = 0. The x >= c.x
        // and y >= c.y tests below keep such pixels out of the picture.
        const int sx = (x - c.x) / 2, sy = (y - c.y) / 2;
        uint16_t want = 0;
        if (x >= c.x && y >= c.y && sx < c.width && sy < c.height) {
          const size_t i = (size_t(sy) * size_t(c.width) + size_t(sx)) * 2;
          want = uint16_t(picture[i] | picture[i + 1] << 8);
        }
        const auto* row = static_cast<const uint8_t*>(lock.pixels) + size_t(y) * lock.pitch;
        const uint16_t got = uint16_t(row[x * 2] | row[x * 2 + 1] << 8);
        if (got != want) {
          ADD_FAILURE() << "pixel " << x << ", " << y << " is " << got << " not " << want;
          // Ends both loops after the first wrong pixel, yet still reaches UnlockImage.
          x = 640, y = 480;
        }
      }
    ASSERT_EQ(GraphicsDriverTable.UnlockImage(GFX_BACK_BUFFER), 0);
  }
}

TEST_F(QZVPlayerDrawTest, ImagesThatDoNotExistAreNoTarget) {
  ASSERT_EQ(file_.Open(Write(16, 8, Picture(16, 8)).c_str(), 1, 0), 1);
  // The same open file is refused twice: for an image number with nothing behind it, then for the
  // back buffer once graphics is shut down, each with its own error.
  EXPECT_EQ(file_.SetTarget(77), 0);
  EXPECT_EQ(file_.GetLastError(), kVideoNoTarget);
  ShutdownGraphics();
  EXPECT_EQ(file_.SetTarget(GFX_BACK_BUFFER), 0);
  EXPECT_EQ(file_.GetLastError(), kVideoGraphicsNotOpen);
}

}  // namespace
