// The QZV player over the sound bank's manual output and a memory target
// handed in through the drawing imports: drawn frames against the source,
// clipping and doubling, the sound against the source across loops and
// seeks, the play rules, the thread under repeated use, and the open codes.
#include <gtest/gtest.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/media/media_facade.h"
#include "engine/media/media_imports.h"
#include "engine/media/qzv_player.h"
#include "engine/media/sound_bank.h"
#include "engine/media/tests/qzv_fixtures.h"
#include "platform/directsound.h"
#include "platform/hostctl.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace qzv_test;

// ---- a memory target behind the drawing imports ---------------------------------

struct Layout {
  // A depth of 15 is kept apart from 16 although both take two bytes a pixel, because the green
  // channel differs: five bits in one, six in the other.
  uint32_t bits;
  // Each channel is given by its width and by the position of its lowest bit, so in kRGB565 red
  // fills bits 11 to 15, green 5 to 10 and blue 0 to 4.
  uint32_t redBits, redShift, greenBits, greenShift, blueBits, blueShift;
};
constexpr Layout kRGB32 = {32, 8, 16, 8, 8, 8, 0};
constexpr Layout kRGB24 = {24, 8, 16, 8, 8, 8, 0};
constexpr Layout kRGB565 = {16, 5, 11, 6, 5, 5, 0};
constexpr Layout kRGB555 = {15, 5, 10, 5, 5, 5, 0};
// A pixel here is a palette index, so the channel fields are zero. TargetPixel would give 0 for
// any colour, and tests on this layout compare the index bytes themselves.
constexpr Layout kIndexed = {8, 0, 0, 0, 0, 0, 0};

// Guard rows and bytes around the pixels show any write outside them.
constexpr uint32_t kGuardRows = 4;
// These follow the pixels of each row. A write just left of a row lands in the guard bytes of the
// row before it, so one strip covers both sides.
constexpr uint32_t kGuardBytes = 16;
constexpr uint8_t kGuard = 0xA5;

// Stands in for the screen. The fixture owns one, the import functions below reach it through
// g_target, and tests change its fields directly between calls to provoke a refusal or another
// display.
struct MemoryTarget {
  Layout layout = kRGB32;
  uint32_t width = 0, height = 0, pitch = 0;
  std::vector<uint8_t> memory;
  // The tests use three values: 0 for no open graphics, 1 for a DirectDraw display that takes
  // palettes, and 2 for OpenGL.
  int displayKind = 1;
  // Set from TargetLock to TargetUnlock. Tests read it after a draw to prove that the player gave
  // the lock back, also when the draw was refused.
  bool locked = false;
  bool failLock = false;
  int paletteSets = 0;
  uint32_t palette[256] = {};
  int originX = 0, originY = 0;

  // The whole block is filled with the guard value first and the pixels are then cleared, so an
  // undrawn pixel reads as black. For 160 x 120 at 32 bits the pitch is 640 + 16 = 656 bytes and
  // the block holds 128 rows, 83968 bytes. Reallocation can invalidate earlier Row pointers, so
  // call it while the target is not locked.
  void Make(uint32_t w, uint32_t h, const Layout& l) {
    layout = l;
    width = w;
    height = h;
    pitch = w * BytesPerPixel() + kGuardBytes;
    memory.assign(size_t(pitch) * (h + 2 * kGuardRows), kGuard);
    for (uint32_t y = 0; y < h; ++y) std::memset(Row(y), 0, size_t(w) * BytesPerPixel());
  }
  // Rounds up to whole bytes: 15 and 12 bits both give 2, 24 bits give 3.
  uint32_t BytesPerPixel() const { return (layout.bits + 7) / 8; }
  // Row 0 is the first picture row, behind the upper guard rows. The index is not checked.
  uint8_t* Row(uint32_t y) { return &memory[size_t(kGuardRows + y) * pitch]; }
  // Copies the pixel's bytes into the low end of a zeroed value, which relies on a little-endian
  // machine. The unused upper bytes stay 0, so values of any depth compare as plain integers.
  uint32_t Pixel(uint32_t x, uint32_t y) {
    uint32_t v = 0;
    std::memcpy(&v, Row(y) + size_t(x) * BytesPerPixel(), BytesPerPixel());
    return v;
  }
  // True when nothing outside the width x height pixels was written.
  bool GuardsIntact() {
    // Splits each byte's index into row and column. Before the first Make the pitch is 0, but the
    // memory is empty too, so the division is not reached.
    for (size_t i = 0; i < memory.size(); ++i) {
      const size_t row = i / pitch, column = i % pitch;
      const bool inside = row >= kGuardRows && row < kGuardRows + height && column < size_t(width) * BytesPerPixel();
      if (!inside && memory[i] != kGuard) return false;
    }
    return true;
  }
};

// The drawing imports are plain functions without a context argument, so they find their target
// here. It must be set whenever one of them can be called; the fixture sets it before installing
// them and clears it after removing them.
MemoryTarget* g_target = nullptr;

int TargetDisplayKind() { return g_target->displayKind; }
int TargetInfo(int image, MediaImageInfo* out) {
  // Any image other than the two buffers is refused, which is how SetTarget(12) comes to fail with
  // kVideoNoTarget.
  if (image != kMediaBackBuffer && image != kMediaFrontBuffer) return -1;
  const Layout& l = g_target->layout;
  *out = {g_target->width, g_target->height, l.bits, l.redBits, l.redShift, l.greenBits,
          l.greenShift, l.blueBits, l.blueShift};
  return 0;
}
int TargetLock(int, MediaImageLock* out) {
  // A second lock without an unlock fails as well, so a draw that kept its lock would make the
  // next draw fail.
  if (g_target->failLock || g_target->locked) return -1;
  g_target->locked = true;
  *out = {g_target->width, g_target->height, g_target->Row(0), g_target->pitch};
  return 0;
}
int TargetUnlock(int) {
  // An unlock without a lock is reported as an error and changes nothing.
  if (!g_target->locked) return -1;
  g_target->locked = false;
  return 0;
}
int TargetPalette(const uint32_t entries[256]) {
  std::memcpy(g_target->palette, entries, sizeof g_target->palette);
  // Counted so that a test can tell a draw that sent the palette from one that left it alone.
  ++g_target->paletteSets;
  return 0;
}
int TargetOriginX() { return g_target->originX; }
int TargetOriginY() { return g_target->originY; }

// The colour the source frame gives at pixel i, as 8-bit red, green, blue.
void SourceColor(const QZVVideoInput& v, const Bytes& frame, size_t i, uint32_t rgb[3]) {
  // Channels narrower than 8 bits are moved up and their low bits left at 0, so full red in a
  // 16-bit frame becomes 31 << 3 = 248, not 255. Anything other than 8 or 16 bits is read as
  // 24-bit.
  switch (v.bitsPerPixel) {
    case 8: {
      // The palette holds three bytes an entry, red first, so index 2 starts at byte 6.
      const uint8_t* p = &v.palette[frame[i] * 3];
      rgb[0] = p[0], rgb[1] = p[1], rgb[2] = p[2];
      break;
    }
    case 16: {
      // The 16-bit source is little-endian with red in the top five bits, six bits of green and
      // five of blue.
      const uint32_t p = frame[i * 2] | frame[i * 2 + 1] << 8;
      rgb[0] = (p >> 11) << 3, rgb[1] = ((p >> 5) & 63) << 2, rgb[2] = (p & 31) << 3;
      break;
    }
    default:
      // 24-bit frames store blue first, hence the reversed indices.
      rgb[0] = frame[i * 3 + 2], rgb[1] = frame[i * 3 + 1], rgb[2] = frame[i * 3];
      break;
  }
}

// The target pixel of a source colour: each channel's top bits at its place.
uint32_t TargetPixel(const Layout& l, const uint32_t rgb[3]) {
  // The low bits are cut off, not rounded. Red 248 into kRGB565 is 248 >> 3 = 31, shifted to
  // 0xF800; the 16-bit source value comes back unchanged. The expected picture therefore depends
  // on the player truncating too.
  return (rgb[0] >> (8 - l.redBits)) << l.redShift | (rgb[1] >> (8 - l.greenBits)) << l.greenShift |
         (rgb[2] >> (8 - l.blueBits)) << l.blueShift;
}

// ---- sound oracles ----------------------------------------------------------------

// 16-bit samples as the manual output mixes them: stereo pairs, a mono
// sample on both sides, scaled to volume / 100 as the player's table does.
std::vector<int16_t> AsMix(const Bytes& pcm, int channels, int volume) {
  std::vector<int16_t> mix;
  // Takes two bytes a sample, low byte first; a single byte left at the end is ignored.
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
    // The product is formed as an int, so it cannot overflow 16 bits before the division. The
    // division drops the fraction toward zero: -3 at volume 50 gives -1, not -2.
    const int16_t v = int16_t(int16_t(pcm[i] | pcm[i + 1] << 8) * volume / 100);
    mix.push_back(v);
    if (channels == 1) mix.push_back(v);
  }
  return mix;
}

// Positions and lengths count stereo frames, two entries each. The range must lie inside the mix,
// as nothing here checks it.
std::vector<int16_t> Slice(const std::vector<int16_t>& mix, size_t fromFrame, size_t frames) {
  return std::vector<int16_t>(mix.begin() + long(fromFrame * 2), mix.begin() + long((fromFrame + frames) * 2));
}

// Waits up to 10 s for the condition.
bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The condition is tried before the clock, so one that already holds returns at once without a
  // sleep. It runs on the calling thread, here while the player's own thread goes on working.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Mixes the manual output behind the playback thread: never past the
// seconds it has written into the ring, and never over two block ends
// before it has refilled for the first.
class SoundFollower {
 public:
  SoundFollower(CQZVPlayer* player, uint32_t rate) : player_(player), rate_(rate) {}

  // After a start (Play, Seek, or a loop restart seen) at position.
  void Started(uint32_t position) {
    // The refill counter runs on across starts. Taking 2 off it credits this start with two filled
    // blocks, so Render's first second needs no further refill. Call it after the start and before
    // rendering anything from it.
    base_ = player_->GetSoundRefills() - 2;
    // The position is split into whole seconds and the frames inside one. At 44100 Hz position
    // 44877 gives second 1 and ring frame 777.
    ring_ = position % rate_;
    second_ = position / rate_;
  }
  // The source position of the next frame to be rendered. After Started(44877) and 22050 rendered
  // frames it is 44100 + 22827 = 66927.
  uint32_t Position() const { return uint32_t(second_ * rate_ + ring_); }

  std::vector<int16_t> Render(uint32_t frames) {
    std::vector<int16_t> out;
    while (frames > 0) {
      // A quarter of a second at a time lets one chunk cross at most one block end, so the refill
      // count is checked again before the next. The rate must be at least 4, or the chunk would be
      // 0 and the loop would not end.
      const uint32_t chunk = std::min(frames, rate_ / 4);
      // One more refill is demanded for each second already passed: 2 up to ring frame 44099 at
      // 44100 Hz, and 3 from 44100 on. Without the wait the mixer could read a block that still
      // holds older sound.
      const uint32_t needed = 2 + uint32_t(ring_ / rate_);
      // EXPECT is used because ASSERT cannot return from a function with a result. After a timeout
      // the rendering goes on and the comparison in the test fails as well.
      EXPECT_TRUE(WaitFor([&] { return player_->GetSoundRefills() - base_ >= needed; }))
          << "the ring was not refilled at frame " << ring_;
      std::vector<int16_t> part(size_t(chunk) * 2);
      // The count is in stereo frames, while the buffer holds two samples for each.
      EXPECT_EQ(HostRenderAudio(part.data(), int(chunk)), int(chunk));
      out.insert(out.end(), part.begin(), part.end());
      ring_ += chunk;
      frames -= chunk;
    }
    return out;
  }

 private:
  // Borrowed; the player must outlive the follower.
  CQZVPlayer* player_;
  uint32_t rate_;
  uint32_t base_ = 0;
  // Counts on past the end of a second and is not wrapped at the ring's length, since Render
  // derives the number of refills from it.
  uint64_t ring_ = 0;
  uint64_t second_ = 0;
};

// ---- the fixture --------------------------------------------------------------------

class QZVPlayerTest : public ::testing::Test {
 protected:
  // The output kind is chosen before InitSound, and the target is made and published before the
  // drawing imports that read it are installed.
  void SetUp() override {
    HostResetDirectSound();
    HostResetMixer();
    HostSetAudioOutput(kHostAudioManual);
    SetMediaImports(nullptr);
    ASSERT_EQ(InitSound(), 0);
    target_.Make(160, 120, kRGB32);
    g_target = &target_;
    const MediaDrawImports draw{TargetDisplayKind, TargetInfo,    TargetLock,   TargetUnlock,
                                TargetPalette,     TargetOriginX, TargetOriginY};
    SetMediaDrawImports(&draw);
    // The earlier factory is kept so that TearDown can put it back for tests that follow.
    previousFactory_ = SetVideoPlayerFactory(kMediaFileQZV, &CQZVPlayer::Create);
  }
  void TearDown() override {
    // The player goes first: some tests end while it is still playing, and its thread must be
    // finished before the imports, the target and the sound bank are taken away.
    player_.Close();
    SetVideoPlayerFactory(kMediaFileQZV, previousFactory_);
    SetMediaDrawImports(nullptr);
    g_target = nullptr;
    ShutdownSound();
    HostResetDirectSound();
    HostResetMixer();
  }

  // A null argument leaves that stream out of the file. Writes under the same name replace each
  // other, so a test that needs two files at once must name them.
  std::string Write(const QZVVideoInput* video, const QZVSoundInput* sound, const char* name = "clip.qzv") {
    Bytes bytes;
    EXPECT_EQ(BuildQZV(video, sound, &bytes), 0);
    return folder_.Write(name, bytes);
  }

  // Every pixel of the drawn picture at (x, y) equals the source frame's.
  ::testing::AssertionResult DrawnEquals(const QZVVideoInput& v, const Bytes& frame, uint32_t x, uint32_t y) {
    // Stops at the first pixel that differs and reports it relative to the picture, not to the
    // target. It needs a target with colour channels, not kIndexed.
    for (uint32_t row = 0; row < v.height; ++row)
      for (uint32_t column = 0; column < v.width; ++column) {
        uint32_t rgb[3];
        SourceColor(v, frame, size_t(row) * v.width + column, rgb);
        const uint32_t want = TargetPixel(target_.layout, rgb);
        const uint32_t got = target_.Pixel(x + column, y + row);
        if (got != want)
          return ::testing::AssertionFailure() << "pixel " << column << ", " << row << " is " << std::hex << got
                                               << " not " << want;
      }
    return ::testing::AssertionSuccess();
  }

  // Looks at the picture's area at the target's origin. A freshly made target is black as well, so
  // something must have been drawn there first for the answer to mean anything.
  bool DrawnBlack(const QZVVideoInput& v) {
    for (uint32_t row = 0; row < v.height; ++row)
      for (uint32_t column = 0; column < v.width; ++column)
        if (target_.Pixel(column, row) != 0) return false;
    return true;
  }

  TempFolder folder_{"qzv-player"};
  MemoryTarget target_;
  // Declared after the target and the folder, so it is destroyed before them.
  CQZVPlayer player_;
  VideoPlayerFactory previousFactory_ = nullptr;
};

// ---- pictures ----------------------------------------------------------------------

TEST_F(QZVPlayerTest, DrawnFramesEqualTheSourceForwardAndAfterSeeksBack) {
  const struct {
    QZVVideoCodec codec;
    int bits;
    Layout layout;
  } cases[] = {{kQZVVideoZlib, 8, kRGB32},  {kQZVVideoZlib, 16, kRGB565}, {kQZVVideoZlib, 24, kRGB32},
               {kQZVVideoLZW, 16, kRGB32},  {kQZVVideoLZW, 24, kRGB24},   {kQZVVideoLZW, 8, kRGB555},
               {kQZVVideoZlib, 24, kRGB555}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "codec " << c.codec << ", " << c.bits << " bits into " << c.layout.bits);
    // The 20 frames reach past one key frame interval, so the seeks cross from one group of frames
    // to another.
    const QZVVideoInput v = Video(40, 24, c.bits, c.codec, 20);
    target_.Make(48, 32, c.layout);
    ASSERT_EQ(player_.Open(Write(&v, nullptr).c_str(), 1, 0), 1) << player_.GetLastError();
    ASSERT_EQ(player_.SetTarget(kMediaBackBuffer), 1);
    // Without sound, length and position count in frames.
    EXPECT_EQ(player_.GetLength(), 20u);
    // Forward, then backward: every frame before the last decoded one is
    // rebuilt from its key frame.
    std::vector<int> order;
    for (int f = 0; f < 20; ++f) order.push_back(f);
    // Frame 19 comes twice in a row at the turn, which also covers drawing a frame that was just
    // decoded.
    for (int f = 19; f >= 0; --f) order.push_back(f);
    for (int f : order) {
      ASSERT_EQ(player_.Seek(f), 1);
      ASSERT_EQ(player_.Draw(0, 0, 0, 0), 1) << player_.GetLastError();
      EXPECT_TRUE(DrawnEquals(v, v.frames[size_t(f)], 0, 0)) << "frame " << f;
    }
    EXPECT_FALSE(target_.locked);
    EXPECT_TRUE(target_.GuardsIntact());
  }
}

TEST_F(QZVPlayerTest, TheoraFramesAreWithin35DecibelsOfTheSource) {
  const QZVVideoInput v = Video(64, 48, 24, kQZVVideoTheora, 12);
  target_.Make(64, 48, kRGB32);
  ASSERT_EQ(player_.Open(Write(&v, nullptr).c_str(), 1, 0), 1) << player_.GetLastError();
  ASSERT_EQ(player_.SetTarget(kMediaBackBuffer), 1);
  // Covers the first frame, a skip forward, the last frame and a step back behind it.
  for (int f : {0, 5, 11, 3}) {
    SCOPED_TRACE(f);
    ASSERT_EQ(player_.Seek(f), 1);
    ASSERT_EQ(player_.Draw(0, 0, 0, 0), 1);
    double squares = 0;
    for (uint32_t y = 0; y < v.height; ++y)
      for (uint32_t x = 0; x < v.width; ++x) {
        uint32_t rgb[3];
        SourceColor(v, v.frames[size_t(f)], size_t(y) * v.width + x, rgb);
        const uint32_t got = target_.Pixel(x, y);
        // The shifts are those of kRGB32, the layout made above.
        const int drawn[3] = {int(got >> 16 & 255), int(got >> 8 & 255), int(got & 255)};
        for (int c = 0; c < 3; ++c) squares += std::pow(drawn[c] - int(rgb[c]), 2);
      }
    const double mse = squares / (v.width * v.height * 3.0);
    // Theora is lossy, so the error is measured, not compared for equality. 35 dB is a mean square
    // error of about 20.6, some 4.5 levels a channel. The small floor keeps an exact picture from
    // dividing by zero.
    EXPECT_GT(10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9)), 35.0);
  }
}

TEST_F(QZVPlayerTest, CorruptFrameDrawsBlackUntilTheNextKeyFrame) {
  const QZVVideoInput v = Video(32, 16, 16, kQZVVideoZlib, 20);
  std::vector<QZVChunk> chunks = Chunks(&v, nullptr);
  QZVChunk* table = Find(chunks, "VTBL");
  QZVChunk* data = Find(chunks, "DATA");
  ASSERT_TRUE(table && data);
  // A frame table entry is 16 bytes, beginning with the frame's offset in the data chunk and its
  // size. Entry 10 therefore starts at byte 160, with its size at 164.
  const uint32_t offset = Get32(table->data, 10 * 16), size = Get32(table->data, 10 * 16 + 4);
  std::memset(&data->data[offset], 0xFF, size);
  ASSERT_EQ(player_.Open(folder_.Write("corrupt.qzv", AssembleQZV(chunks)).c_str(), 1, 0), 1);
  ASSERT_EQ(player_.SetTarget(kMediaBackBuffer), 1);
  // The target changes after SetTarget, so Draw has to work with the size, layout and pitch of the
  // moment.
  target_.Make(32, 16, kRGB565);
  // Frames 8 and 9 are drawn intact first, so black at frame 10 shows that the old picture was
  // overwritten. Frames 11 to 15 build on the damaged one and stay black; frame 16 starts afresh.
  for (int f = 8; f < 20; ++f) {
    SCOPED_TRACE(f);
    ASSERT_EQ(player_.Seek(f), 1);
    ASSERT_EQ(player_.Draw(0, 0, 0, 0), 1);
    if (f >= 10 && f < 16)
      EXPECT_TRUE(DrawnBlack(v));
    else
      EXPECT_TRUE(DrawnEquals(v, v.frames[size_t(f)], 0, 0));
  }
}

TEST_F(QZVPlayerTest, DoubledAndClippedDrawingStaysInsideTheTarget) {
  const QZVVideoInput v = Video(40, 24, 16, kQZVVideoZlib, 1);
  ASSERT_EQ(player_.Open(Write(&v, nullptr).c_str(), 1, 0), 1);
  const struct {
    const char* name;
    int x, y, doubled;
    uint32_t targetWidth, targetHeight;
  } cases[] = {
      {"doubled fills the whole target", 0, 0, 1, 80, 48},
      {"doubled cut at the right and bottom", 50, 30, 1, 80, 48},
      {"doubled cut by an odd remainder", 1, 1, 1, 80, 48},
      {"plain cut at the right and bottom", 20, 10, 0, 48, 28},
      {"plain cut at the left and top", -7, -5, 0, 48, 28},
      {"doubled cut at the left and top", -9, -4, 1, 64, 40},
      {"wholly outside", 48, 0, 0, 48, 28},
      {"wholly above", 0, -60, 1, 48, 28},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    target_.Make(c.targetWidth, c.targetHeight, kRGB565);
    ASSERT_EQ(player_.SetTarget(kMediaBackBuffer), 1);
    ASSERT_EQ(player_.Draw(c.x, c.y, 0, c.doubled), 1);
    EXPECT_FALSE(target_.locked);
    EXPECT_TRUE(target_.GuardsIntact());
    const int scale = c.doubled ? 2 : 1;
    // Whole source pixels cut at the left and top are skipped; the right and
    // bottom keep whole doubled pixels only.
    const int skipX = c.x < 0 ? (-c.x + scale - 1) / scale : 0;
    // Rounds up to whole source pixels. At -9 doubled, (9 + 1) / 2 = 5 columns are skipped and the
    // picture starts at -9 + 10 = 1, leaving target column 0 black.
    const int skipY = c.y < 0 ? (-c.y + scale - 1) / scale : 0;
    const int left = c.x + skipX * scale, top = c.y + skipY * scale;
    // Doubled at 50, 30 in 80 x 48 leaves 15 columns and 9 rows. At 1, 1 it leaves 39 columns, and
    // the odd last one stays black. A picture wholly outside gives 0 or a negative count, and then
    // no pixel passes the inside test.
    const int width = std::min<int>(v.width - skipX, (int(c.targetWidth) - left) / scale);
    const int height = std::min<int>(v.height - skipY, (int(c.targetHeight) - top) / scale);
    for (uint32_t y = 0; y < c.targetHeight; ++y)
      for (uint32_t x = 0; x < c.targetWidth; ++x) {
        // Left of or above the picture these values mean nothing, as division truncates toward
        // zero: column 0 with left at 1 gives -1 / 2 = 0. That is why inside is decided from
        // target coordinates.
        const int sx = (int(x) - left) / scale + skipX, sy = (int(y) - top) / scale + skipY;
        const bool inside = int(x) >= left && int(y) >= top && int(x) < left + width * scale &&
                            int(y) < top + height * scale;
        // Everything outside the clipped picture must still hold the black that Make put there.
        uint32_t want = 0;
        if (inside) {
          uint32_t rgb[3];
          SourceColor(v, v.frames[0], size_t(sy) * v.width + size_t(sx), rgb);
          want = TargetPixel(kRGB565, rgb);
        }
        ASSERT_EQ(target_.Pixel(x, y), want) << x << ", " << y;
      }
  }
}

TEST_F(QZVPlayerTest, FrontBufferTakesTheClientOriginAndPalettesReachADirectDrawDisplay) {
  const QZVVideoInput v = Video(16, 8, 8, kQZVVideoZlib, 1);
  ASSERT_EQ(player_.Open(Write(&v, nullptr).c_str(), 1, 0), 1);
  target_.Make(40, 30, kIndexed);
  // The offsets add up for the front buffer: drawing at 2, 3 with the origin at 5, 7 puts the
  // first pixel at 7, 10.
  target_.originX = 5;
  target_.originY = 7;
  ASSERT_EQ(player_.SetTarget(kMediaFrontBuffer), 1);
  ASSERT_EQ(player_.Draw(2, 3, 0, 0), 1);
  for (uint32_t y = 0; y < v.height; ++y)
    for (uint32_t x = 0; x < v.width; ++x) ASSERT_EQ(target_.Pixel(x + 7, y + 10), v.frames[0][y * v.width + x]);
  EXPECT_EQ(target_.paletteSets, 1);
  VideoPaletteEntry entries[256];
  ASSERT_EQ(player_.GetPalette(entries), 1);
  for (int i = 0; i < 256; ++i) {
    // The display receives red in the lowest byte, then green, then blue, with the top byte 0.
    EXPECT_EQ(target_.palette[i], uint32_t(v.palette[i * 3]) | v.palette[i * 3 + 1] << 8 | v.palette[i * 3 + 2] << 16);
    EXPECT_EQ(entries[i].green, v.palette[i * 3 + 1]);
  }
  // OpenGL keeps its own palette.
  target_.displayKind = 2;
  ASSERT_EQ(player_.Draw(0, 0, 0, 0), 1);
  EXPECT_EQ(target_.paletteSets, 1);
}

TEST_F(QZVPlayerTest, DrawAndSetTargetRefuseWithTheirCodes) {
  const QZVVideoInput v16 = Video(16, 8, 16, kQZVVideoZlib, 2);
  const QZVSoundInput sound = Sound(11025, 8, 1, kQZVAudioPCM, 3000);
  // The checks below follow the order in which a caller meets them: no file, no target, no
  // graphics, no lock, no conversion.
  EXPECT_EQ(player_.Draw(0, 0, 0, 0), 0);
  EXPECT_EQ(player_.GetLastError(), kVideoNotOpen);
  ASSERT_EQ(player_.Open(Write(&v16, nullptr).c_str(), 1, 0), 1);
  EXPECT_EQ(player_.Draw(0, 0, 0, 0), 0);
  EXPECT_EQ(player_.GetLastError(), kVideoNoTarget);
  EXPECT_EQ(player_.SetTarget(12), 0);
  EXPECT_EQ(player_.GetLastError(), kVideoNoTarget);
  target_.displayKind = 0;
  EXPECT_EQ(player_.SetTarget(kMediaBackBuffer), 0);
  EXPECT_EQ(player_.GetLastError(), kVideoGraphicsNotOpen);
  target_.displayKind = 1;
  ASSERT_EQ(player_.SetTarget(kMediaBackBuffer), 1);
  target_.failLock = true;
  EXPECT_EQ(player_.Draw(0, 0, 0, 0), 0);
  EXPECT_EQ(player_.GetLastError(), kVideoTargetNotLocked);
  target_.failLock = false;
  // A 16-bit picture has no place in an 8-bit target: refused, unlocked.
  target_.Make(32, 16, kIndexed);
  EXPECT_EQ(player_.Draw(0, 0, 0, 0), 0);
  EXPECT_EQ(player_.GetLastError(), kVideoFrameNotDrawn);
  EXPECT_FALSE(target_.locked);
  // A depth without a conversion draws nothing and succeeds.
  target_.Make(32, 16, Layout{12, 4, 8, 4, 4, 4, 0});
  EXPECT_EQ(player_.Draw(0, 0, 0, 0), 1);
  EXPECT_TRUE(target_.GuardsIntact());
  // Opens a sound file over the video that is still open, with no Close between them.
  ASSERT_EQ(player_.Open(Write(nullptr, &sound, "voice.qzv").c_str(), 0, 1), 1);
  EXPECT_EQ(player_.Draw(0, 0, 0, 0), 0);
  EXPECT_EQ(player_.GetLastError(), kVideoNoVideo);
}

// ---- sound ---------------------------------------------------------------------------

struct SoundCase {
  const char* name;
  uint8_t channels;
  QZVAudioCodec codec;
  // In percent. It goes both to SetVolume and to AsMix, so the expected samples are scaled the
  // same way.
  int volume;
};

TEST_F(QZVPlayerTest, SoundEqualsTheSourceToItsEndAndAgainAfterTheLoop) {
  const SoundCase cases[] = {{"PCM mono", 1, kQZVAudioPCM, 100},
                             {"PCM stereo at half volume", 2, kQZVAudioPCM, 50},
                             {"Vorbis stereo", 2, kQZVAudioVorbis, 100}};
  // 100545 frames is deliberately not a whole number of seconds, so the last block is filled only
  // in part.
  const uint32_t rate = 44100, frames = 2 * rate + 12345;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QZVSoundInput s = Sound(rate, 16, c.channels, c.codec, frames);
    // Vorbis does not give the input samples back, so its reference is the fixture's sequential
    // decode of the same stream.
    const std::vector<int16_t> source =
        AsMix(c.codec == kQZVAudioVorbis ? SequentialVorbis(s) : s.pcm, c.channels, c.volume);
    ASSERT_EQ(player_.Open(Write(nullptr, &s).c_str(), 0, 1), 1) << player_.GetLastError();
    EXPECT_EQ(player_.GetLength(), frames);
    // Must follow Open, which puts the volume back to 100.
    EXPECT_EQ(player_.SetVolume(c.volume), 1);
    ASSERT_EQ(player_.Play(1, 1), 1) << player_.GetLastError();
    SoundFollower follow(&player_, rate);
    follow.Started(0);
    // The play ends a tenth of a second before the sound does.
    const uint32_t heard = frames - rate / 10;
    // Read before rendering, because the loop restart can come as soon as the last frames are
    // mixed; read later, the wait could miss it. The first pass ends after 100545 - 4410 = 96135
    // frames.
    const uint32_t starts = player_.GetSoundStarts();
    EXPECT_EQ(follow.Render(heard), Slice(source, 0, heard));
    ASSERT_TRUE(WaitFor([&] { return player_.GetSoundStarts() > starts; }));
    EXPECT_EQ(player_.IsPlaying(), 1);
    // The restart is a new start for the follower as well, with its own refills to count.
    follow.Started(0);
    EXPECT_EQ(follow.Render(rate + rate / 2), Slice(source, 0, rate + rate / 2));
    ASSERT_EQ(player_.Stop(), 1);
  }
}

TEST_F(QZVPlayerTest, SeekWhilePlayingRestartsTheSoundThereAndStopSilencesIt) {
  const uint32_t rate = 44100, frames = 3 * rate;
  const QZVSoundInput s = Sound(rate, 16, 1, kQZVAudioVorbis, frames);
  const std::vector<int16_t> source = AsMix(SequentialVorbis(s), 1, 100);
  ASSERT_EQ(player_.Open(Write(nullptr, &s).c_str(), 0, 1), 1);
  ASSERT_EQ(player_.Play(0, 1), 1);
  SoundFollower follow(&player_, rate);
  follow.Started(0);
  EXPECT_EQ(follow.Render(rate / 3), Slice(source, 0, rate / 3));
  // Jumps forward, back to near the start, and forward again, each to a point inside a second. The
  // last one ends at 88205 + 22050 = 110255, before the play would end by itself.
  for (uint32_t at : {rate + 777, 123u, 2 * rate + 5}) {
    SCOPED_TRACE(at);
    ASSERT_EQ(player_.Seek(int(at)), 1);
    EXPECT_EQ(player_.GetPlayStep(), 1);
    follow.Started(at);
    EXPECT_EQ(follow.Render(rate / 2), Slice(source, at, rate / 2));
  }
  ASSERT_EQ(player_.Stop(), 1);
  EXPECT_EQ(player_.IsPlaying(), 0);
  EXPECT_EQ(player_.GetPlayStep(), 0);
  // 2000 samples are the 1000 stereo frames asked for on the next line.
  std::vector<int16_t> after(2000);
  HostRenderAudio(after.data(), 1000);
  EXPECT_EQ(after, std::vector<int16_t>(2000, 0));
  // A play to the end without the loop stops there: at the start again with
  // the rewind flag (on for a new player), at the end without it.
  for (int rewind : {1, 0}) {
    SCOPED_TRACE(rewind);
    ASSERT_EQ(player_.SetRewindOnEnd(rewind), 1);
    ASSERT_EQ(player_.Seek(int(frames - rate / 2)), 1);
    ASSERT_EQ(player_.Play(0, 1), 1);
    follow.Started(frames - rate / 2);
    // Renders 17640 frames from 110250 to 127890, a tenth of a second before the end, where the
    // play stops.
    follow.Render(rate / 2 - rate / 10);
    ASSERT_TRUE(WaitFor([&] { return player_.IsPlaying() == 0; }));
    EXPECT_EQ(player_.GetPosition(), rewind ? 0u : frames - 1);
  }
}

TEST_F(QZVPlayerTest, VideoWithSoundFollowsThePlayCursor) {
  const uint32_t rate = 44100;
  QZVVideoInput v = Video(16, 8, 16, kQZVVideoZlib, 30);
  const QZVSoundInput s = Sound(rate, 16, 1, kQZVAudioPCM, 3 * rate);
  ASSERT_EQ(player_.Open(Write(&v, &s).c_str(), 1, 1), 1);
  ASSERT_EQ(player_.SetTarget(kMediaBackBuffer), 1);
  // Frames show every rate / fps samples; the length is the sound's.
  EXPECT_EQ(player_.GetLength(), 3 * rate);
  ASSERT_EQ(player_.Play(0, 1), 1);
  SoundFollower follow(&player_, rate);
  follow.Started(0);
  for (uint32_t frame : {4u, 13u, 22u}) {
    SCOPED_TRACE(frame);
    // The target is an absolute source position, so only the distance from the last one is
    // rendered.
    follow.Render(frame * rate / v.framesPerSecond - follow.Position());
    // The position is brought up to date by the playback thread, so it may lag behind the frames
    // just mixed.
    ASSERT_TRUE(WaitFor([&] { return player_.GetPosition() == follow.Position(); }));
    ASSERT_EQ(player_.Draw(0, 0, 0, 0), 1);
    EXPECT_TRUE(DrawnEquals(v, v.frames[frame], 0, 0));
  }
}

// ---- play rules -------------------------------------------------------------------

TEST_F(QZVPlayerTest, TimedPlayEndsLoopsAndRewindsByItsStep) {
  QZVVideoInput v = Video(16, 8, 8, kQZVVideoZlib, 20);
  // At 5 ms a frame the longest of these plays takes about a tenth of a second.
  v.framesPerSecond = 200;
  ASSERT_EQ(player_.Open(Write(&v, nullptr).c_str(), 1, 0), 1);
  const struct {
    const char* name;
    int rewind, start, step;
    // With rewind on, the play ends at the side it came from. Forward from 5 by 3 goes 8, 11, 14,
    // 17, passes 19 and ends at 0; backward from 12 by 2 passes 0 and ends at 19.
    uint32_t end;
  } cases[] = {{"forward, rewind off", 0, 0, 1, 19},   {"forward, rewind on", 1, 5, 3, 0},
               {"backward, rewind off", 0, 19, -1, 0}, {"backward, rewind on", 1, 12, -2, 19}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(player_.SetRewindOnEnd(c.rewind), 1);
    ASSERT_EQ(player_.Seek(c.start), 1);
    ASSERT_EQ(player_.Play(0, c.step), 1);
    ASSERT_TRUE(WaitFor([&] { return player_.IsPlaying() == 0; }));
    EXPECT_EQ(player_.GetPosition(), c.end);
  }
  // Looped, the position wraps and play goes on by itself.
  ASSERT_EQ(player_.Seek(15), 1);
  ASSERT_EQ(player_.Play(1, 1), 1);
  // Play started at 15, so a position below 10 can only come from a wrap.
  ASSERT_TRUE(WaitFor([&] { return player_.GetPosition() < 10; }));
  EXPECT_EQ(player_.IsPlaying(), 1);
  EXPECT_EQ(player_.GetPlayStep(), 1);
  ASSERT_EQ(player_.Stop(), 1);
  // Step 0 holds the picture while playing.
  ASSERT_EQ(player_.Seek(7), 1);
  ASSERT_EQ(player_.Play(0, 0), 1);
  // Six frame times at 200 frames a second, enough for a wrong step to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(player_.GetPosition(), 7u);
  EXPECT_EQ(player_.IsPlaying(), 1);
}

TEST_F(QZVPlayerTest, PlayStopAndSeekAnswerAsTheRulesSay) {
  const QZVSoundInput s = Sound(22050, 16, 1, kQZVAudioPCM, 30000);
  EXPECT_EQ(player_.Play(0, 1), 0);
  EXPECT_EQ(player_.GetLastError(), kVideoNotOpen);
  EXPECT_EQ(player_.IsPlaying(), 0);
  // A successful call clears the last error, so a code must be read before the next call.
  EXPECT_EQ(player_.GetLastError(), 0);
  ASSERT_EQ(player_.Open(Write(nullptr, &s).c_str(), 1, 1), 0);
  EXPECT_EQ(player_.GetLastError(), kVideoNoVideo);
  ASSERT_EQ(player_.Open(Write(nullptr, &s).c_str(), 0, 1), 1);
  EXPECT_EQ((std::vector<int>{player_.HasVideo(), player_.HasAudio(), player_.IsVideoEnabled(),
                              player_.IsAudioEnabled()}),
            (std::vector<int>{0, 1, 0, 1}));
  // Sound alone plays at step 1; another step needs a picture.
  EXPECT_EQ(player_.Play(0, 2), 0);
  EXPECT_EQ(player_.GetLastError(), kVideoStepNeedsVideo);
  EXPECT_EQ(player_.Stop(), 0);
  EXPECT_EQ(player_.GetLastError(), kVideoNotPlaying);
  ASSERT_EQ(player_.Play(0, 1), 1);
  EXPECT_EQ(player_.Play(0, 1), 0);
  EXPECT_EQ(player_.GetLastError(), kVideoAlreadyPlaying);
  // A seek before the start is moved to 0 and leaves the play running. No sound is rendered in
  // this test, so the position is still 0 after Stop.
  EXPECT_EQ(player_.Seek(-5), 1);
  EXPECT_EQ(player_.IsPlaying(), 1);
  ASSERT_EQ(player_.Stop(), 1);
  EXPECT_EQ(player_.Stop(), 0);
  EXPECT_EQ(player_.GetLastError(), kVideoNotPlaying);
  EXPECT_EQ(player_.GetPosition(), 0u);
  // A seek past the end is moved to the last sample, 29999 of 30000.
  EXPECT_EQ(player_.Seek(30000 + 7), 1);
  EXPECT_EQ(player_.GetPosition(), 29999u);
  EXPECT_EQ(player_.SetVolume(140), 1);
  EXPECT_EQ(player_.GetVolume(), 100);
  EXPECT_EQ(player_.SetVolume(-3), 1);
  EXPECT_EQ(player_.GetVolume(), 0);
  // The volume goes back to 100 at every open and close.
  ASSERT_EQ(player_.Open(Write(nullptr, &s).c_str(), 0, 1), 1);
  EXPECT_EQ(player_.GetVolume(), 100);
}

TEST_F(QZVPlayerTest, TheFacadePlaysQZVFilesThroughThePlayer) {
  const QZVVideoInput v = Video(16, 8, 24, kQZVVideoLZW, 4);
  // Local to the test, so it is destroyed before TearDown removes the factory and the target it
  // uses.
  CVideoAudioFile file;
  ASSERT_EQ(file.Open(Write(&v, nullptr).c_str(), 1, 0), 1) << file.GetLastError();
  EXPECT_EQ(file.GetLength(), 4u);
  ASSERT_EQ(file.SetTarget(kMediaBackBuffer), 1);
  ASSERT_EQ(file.Seek(3), 1);
  ASSERT_EQ(file.Draw(0, 0, 0, 0), 1);
  EXPECT_TRUE(DrawnEquals(v, v.frames[3], 0, 0));
}

// ---- the thread --------------------------------------------------------------------

TEST_F(QZVPlayerTest, RepeatedPlayStopSeekAndCloseOnTheFastOutput) {
  // The fixture has already started the sound on the manual output, so it is shut down and started
  // again to take up the other one.
  ShutdownSound();
  HostSetAudioOutput(kHostAudioFast);
  ASSERT_EQ(InitSound(), 0);
  QZVVideoInput v = Video(32, 16, 16, kQZVVideoZlib, 40);
  v.framesPerSecond = 50;
  const QZVSoundInput s = Sound(22050, 16, 2, kQZVAudioVorbis, 22050 * 3);
  const std::string both = Write(&v, &s, "both.qzv"), video = Write(&v, nullptr, "video.qzv");
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    // Rounds 0, 3, 6 and 9 open the video alone and the others both streams, so the thread changes
    // between timed play and play that follows the sound.
    ASSERT_EQ(player_.Open((round % 3 ? both : video).c_str(), 1, round % 3 ? 1 : 0), 1) << player_.GetLastError();
    ASSERT_EQ(player_.SetTarget(kMediaBackBuffer), 1);
    ASSERT_EQ(player_.Play(1, 1), 1) << player_.GetLastError();
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(player_.Draw(0, 0, 0, 1), 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      // Seeks to one, two, three and four fifths of the length: frames 8, 16, 24 and 32 for the
      // video alone.
      ASSERT_EQ(player_.Seek(int(player_.GetLength() * uint32_t(i + 1) / 5)), 1) << player_.GetLastError();
      (void)player_.SetVolume(30 * i);
    }
    ASSERT_EQ(player_.Stop(), 1);
    // Backward play is tried on the video alone, as sound needs step 1.
    ASSERT_EQ(player_.Play(0, round % 3 ? 1 : -1), 1);
    const auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(player_.Close(), 1);
    // Close while playing waits for the thread, well inside its bound.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1000));
    EXPECT_EQ(player_.IsPlaying(), 0);
  }
}

// ---- opening ------------------------------------------------------------------------

TEST_F(QZVPlayerTest, MalformedFilesAndFailedSetUpsGiveTheirCodes) {
  const QZVVideoInput v = Video(16, 8, 16, kQZVVideoZlib, 3);
  const QZVSoundInput s = Sound(11025, 16, 1, kQZVAudioPCM, 12000);
  const std::vector<QZVChunk> good = Chunks(&v, &s);
  // Works on a copy of the good chunks, so each case carries exactly one defect. The named chunk
  // must exist, since the result of Find is used unchecked.
  auto edited = [&](const char* id, const std::function<void(Bytes&)>& edit) {
    std::vector<QZVChunk> chunks = good;
    edit(Find(chunks, id)->data);
    return AssembleQZV(chunks);
  };
  const Bytes whole = AssembleQZV(good);
  const struct {
    const char* name;
    Bytes bytes;
    int video, audio;
    // The DirectSound call made to fail once during the open, or -1 for none.
    int failCall;
    int32_t code;
  } cases[] = {
      {"nothing wanted", whole, 0, 0, -1, kVideoNothingWanted},
      {"magic alone", Bytes(kQZVMagic, kQZVMagic + kQZVMagicSize), 1, 1, -1, kVideoQZVBadChunk},
      {"header cut short", Bytes(whole.begin(), whole.begin() + 30), 1, 1, -1, kVideoQZVReadFailed},
      {"file cut in its data", Bytes(whole.begin(), whole.end() - 5), 1, 1, -1, kVideoQZVReadFailed},
      {"frame table of the wrong size", edited("VTBL", [](Bytes& b) { b.resize(b.size() - 16); }), 1, 0, -1,
       kVideoQZVBadChunk},
      {"sound table of the wrong size", edited("ATBL", [](Bytes& b) { b.push_back(0); }), 0, 1, -1,
       kVideoQZVBadChunk},
      {"zero sound rate", edited("FHDR", [](Bytes& b) { Put16(b, 20, 0); }), 0, 1, -1, kVideoQZVBadChunk},
      {"zero frames per second", edited("FHDR", [](Bytes& b) { Put16(b, 10, 0); }), 1, 0, -1, kVideoQZVBadChunk},
      {"unknown video codec", edited("FHDR", [](Bytes& b) { Put32(b, 12, 9); }), 1, 0, -1, kVideoQZVUnknownCodec},
      {"no streaming sample", whole, 1, 1, kHostDSCreateBuffer, kVideoStreamingSampleFailed},
      {"no notifications", whole, 0, 1, kHostDSSetNotify, kVideoStreamingSampleFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.failCall >= 0) HostFailDirectSoundCalls(c.failCall, DSERR_GENERIC, 1);
    CVideoAudioFile file;
    EXPECT_EQ(file.Open(folder_.Write("bad.qzv", c.bytes).c_str(), c.video, c.audio), 0);
    EXPECT_EQ(file.GetLastError(), c.code);
    // After a failed open the file counts as closed. This call replaces the open's code with
    // kVideoNotOpen, so the order of these checks matters.
    EXPECT_EQ(file.GetLength(), 0u);
    EXPECT_EQ(file.GetLastError(), kVideoNotOpen);
    // Takes back a failure that was not used up, so it cannot reach the next case.
    HostFailDirectSoundCalls(c.failCall < 0 ? 0 : c.failCall, 0, 0);
  }
  CVideoAudioFile file;
  // For a missing file the facade finds no file kind and reports that, while the player opened
  // directly below reports its own code.
  EXPECT_EQ(file.Open(folder_.WindowsPath("absent.qzv").c_str(), 1, 1), 0);
  EXPECT_EQ(file.GetLastError(), kVideoUnknownFileKind);
  EXPECT_EQ(player_.Open(folder_.WindowsPath("absent.qzv").c_str(), 1, 1), 0);
  EXPECT_EQ(player_.GetLastError(), kVideoQZVNotOpened);
  // Without the sound bank there is no streaming sample.
  ShutdownSound();
  // The file itself is good, so the code comes from the sound bank alone. TearDown shuts the sound
  // down a second time after this.
  EXPECT_EQ(player_.Open(folder_.Write("good.qzv", whole).c_str(), 0, 1), 0);
  EXPECT_EQ(player_.GetLastError(), kVideoStreamingSampleFailed);
}

}  // namespace
