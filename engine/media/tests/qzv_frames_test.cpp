// Pictures written by the writer and rebuilt by the frame decoder: exact for
// the block codecs, within a PSNR bound for Theora, through key frames,
// seeks back and corrupt frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/compression.h"
#include "engine/media/qzv_format.h"
#include "engine/media/qzv_frames.h"
#include "engine/media/tests/qzv_fixtures.h"
#include "engine/media/video_player.h"

namespace {

using namespace qzv_test;

// The picture's width x height part, packed rows.
Bytes Visible(const CQZVFrameDecoder& d, const QZVHeader& h) {
  Bytes out;
  // The decoder's picture is padded to whole blocks and its rows lie PicturePitch apart. Only the
  // first width pixels of a row are taken, for example 40 bytes at width 20 and 16 bits, so the
  // padding never enters a comparison.
  const uint32_t rowBytes = h.width * d.PictureBytesPerPixel();
  for (uint32_t y = 0; y < h.height; ++y) {
    const uint8_t* row = d.Picture() + size_t(y) * d.PicturePitch();
    out.insert(out.end(), row, row + rowBytes);
  }
  return out;
}

// Black here means zero bytes. At 8 bits that is index 0, whatever colour the palette gives it.
bool Black(const CQZVFrameDecoder& d, const QZVHeader& h) {
  const Bytes v = Visible(d, h);
  for (uint8_t b : v)
    if (b) return false;
  return true;
}

// Works out the RGB565 pixel from the input frame alone, so it can check the decoder's own
// conversion. It keeps the top 5, 6 and 5 bits: red 200, green 90 and blue 40 become 25, 22 and 5,
// or 0xCAC5.
uint16_t Expected565(const QZVVideoInput& v, const Bytes& frame, size_t i) {
  switch (v.bitsPerPixel) {
    case 8: {
      // The palette is stored red first, unlike 24-bit pixels, which are blue first.
      const uint8_t* rgb = &v.palette[frame[i] * 3];
      return uint16_t((rgb[0] >> 3) << 11 | (rgb[1] >> 2) << 5 | rgb[2] >> 3);
    }
    case 16:
      // These pixels are already RGB565, low byte first, and need only be joined.
      return uint16_t(frame[i * 2] | frame[i * 2 + 1] << 8);
    default:
      return uint16_t((frame[i * 3 + 2] >> 3) << 11 | (frame[i * 3 + 1] >> 2) << 5 | frame[i * 3] >> 3);
  }
}

// Holds a file in memory together with its reader and decoder. The reader works on bytes itself
// and not on a copy, which is how the corruption tests can damage a file that is already open. The
// vector must therefore not be resized while the file is open, and it is declared first so that it
// is destroyed last.
struct Opened {
  Bytes bytes;
  CQZVFile file;
  CQZVFrameDecoder decoder;
  int32_t Open(const QZVVideoInput& v) {
    if (BuildQZV(&v, nullptr, &bytes) != 0) return 1;
    return Open();
  }
  // Opens whatever bytes holds, for tests that assemble an edited file themselves.
  int32_t Open() {
    const int32_t r = file.OpenMemory(bytes.data(), bytes.size(), 1, 0);
    return r != 0 ? r : decoder.Open(&file);
  }
};

struct BlockCase {
  QZVVideoCodec codec;
  int bits;
  int width, height;
};

class BlockRoundTrip : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockRoundTrip, EveryFrameExactInOrderAndAfterSeeks) {
  const BlockCase c = GetParam();
  // 20 frames with a key frame every 8 give key frames 0, 8 and 16.
  const QZVVideoInput v = Video(c.width, c.height, c.bits, c.codec, 20);
  Opened o;
  ASSERT_EQ(o.Open(v), 0);
  const QZVHeader& h = o.file.Header();
  // Rows three pixels longer than the picture show a conversion that steps by the width instead of
  // the pitch it is given.
  std::vector<uint16_t> drawn(size_t(c.width + 3) * c.height);
  // An ASSERT inside the lambda leaves only the lambda, so the loops below go on with the next
  // frame after a failure.
  auto check = [&](uint32_t f) {
    ASSERT_TRUE(o.decoder.DecodeVideoFrame(f)) << f;
    EXPECT_EQ(o.decoder.LastDecodedFrame(), f);
    ASSERT_EQ(Visible(o.decoder, h), v.frames[f]) << "frame " << f;
    o.decoder.ConvertTo565(o.file.HasPalette() ? o.file.Palette() : nullptr, drawn.data(), size_t(c.width) + 3);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        ASSERT_EQ(drawn[size_t(y) * (c.width + 3) + x], Expected565(v, v.frames[f], size_t(y) * c.width + x))
            << "frame " << f << " at " << x << "," << y;
  };
  // In order, each frame builds on the picture left by the one before it.
  for (uint32_t f = 0; f < 20; ++f) check(f);
  // Back to a frame between key frames, to frame 0, and a jump forward.
  for (uint32_t f : {13u, 3u, 0u, 19u, 9u, 10u, 7u}) check(f);
  // Past the end: black, and nothing counts as decoded.
  EXPECT_FALSE(o.decoder.DecodeVideoFrame(20));
  EXPECT_TRUE(Black(o.decoder, h));
  EXPECT_EQ(o.decoder.LastDecodedFrame(), kQZVNoFrame);
  // The black picture is no base for frame 11, so the decoder has to start again from key frame 8.
  check(11);
}

// 64 x 16 is 16 blocks of 8 x 8 pixels, whose bitmap is two whole bytes. Those sizes try the
// changed-block frames with both codecs at each depth.
INSTANTIATE_TEST_SUITE_P(CodecsAndDepths, BlockRoundTrip,
                         ::testing::Values(BlockCase{kQZVVideoZlib, 8, 64, 16}, BlockCase{kQZVVideoZlib, 16, 64, 16},
                                           BlockCase{kQZVVideoZlib, 24, 64, 16}, BlockCase{kQZVVideoLZW, 8, 64, 16},
                                           BlockCase{kQZVVideoLZW, 16, 64, 16}, BlockCase{kQZVVideoLZW, 24, 64, 16},
                                           // 6 and 9 blocks: no whole bitmap, every frame kind 0.
                                           BlockCase{kQZVVideoZlib, 16, 20, 12}, BlockCase{kQZVVideoLZW, 24, 17, 17},
                                           BlockCase{kQZVVideoZlib, 8, 17, 17}));

TEST(QZVBlockFrames, WriterUsesBitmapsOnlyForWholeBytesAndSizeZeroForRepeats) {
  const QZVVideoInput v = Video(64, 16, 16, kQZVVideoZlib, 10);
  // Frames 5 and 6 repeat frame 4; frame 8 is a key frame.
  Bytes frame = MakeQZVBlockFrame(v, v.frames[1], &v.frames[0]);
  ASSERT_FALSE(frame.empty());
  // Kind 1 is a bitmap followed by the changed blocks only; kind 0, seen below, holds every block.
  EXPECT_EQ(frame[0], 1);
  EXPECT_TRUE(MakeQZVBlockFrame(v, v.frames[5], &v.frames[4]).empty());
  std::vector<QZVChunk> chunks = Chunks(&v, nullptr);
  const QZVChunk* vtbl = Find(chunks, "VTBL");
  ASSERT_TRUE(vtbl);
  // A VTBL entry is 16 bytes with the stored size at 4 and the flags at 12, so frame 5's size is
  // at byte 84.
  EXPECT_EQ(Get32(vtbl->data, 5 * 16 + 4), 0u);
  EXPECT_EQ(Get32(vtbl->data, 6 * 16 + 4), 0u);
  EXPECT_EQ(Get32(vtbl->data, 8 * 16 + 12), kQZVKeyFrame);
  EXPECT_EQ(Get32(vtbl->data, 7 * 16 + 12), 0u);

  const QZVVideoInput odd = Video(20, 12, 16, kQZVVideoZlib, 3);
  frame = MakeQZVBlockFrame(odd, odd.frames[1], &odd.frames[0]);
  ASSERT_FALSE(frame.empty());
  EXPECT_EQ(frame[0], 0);
  // One kind byte and six blocks of 64 two-byte pixels make 769. The 20 x 12 picture is padded to
  // 24 x 16, three blocks by two.
  EXPECT_EQ(frame.size(), 1u + 6 * 64 * 2);
}

// Replaces frame f's stored bytes in DATA.
void Corrupt(Bytes& file, const CQZVFile& opened, uint32_t f, uint8_t value) {
  const QZVFrameEntry& e = opened.Frames()[f];
  // Offsets from an opened file count from the start of the file. Those inside a VTBL chunk count
  // from the start of DATA, as the tests that append a frame write them.
  std::memset(&file[e.offset], value, e.size);
}

TEST(QZVBlockFrames, CorruptFrameIsBlackUntilTheNextKeyFrame) {
  for (QZVVideoCodec codec : {kQZVVideoZlib, kQZVVideoLZW}) {
    const QZVVideoInput v = Video(64, 16, 16, codec, 20);
    Opened o;
    ASSERT_EQ(o.Open(v), 0);
    // Key frames are 0, 8 and 16. Frames 11 to 15 build on the damaged frame 10 and are lost with
    // it, while 16 needs nothing before it.
    Corrupt(o.bytes, o.file, 10, 0xFF);
    const QZVHeader& h = o.file.Header();
    for (uint32_t f = 0; f < 20; ++f) {
      const bool shown = o.decoder.DecodeVideoFrame(f);
      if (f >= 10 && f < 16) {
        EXPECT_FALSE(shown) << f;
        EXPECT_TRUE(Black(o.decoder, h)) << f;
        EXPECT_EQ(o.decoder.LastDecodedFrame(), kQZVNoFrame);
      } else {
        EXPECT_TRUE(shown) << f;
        EXPECT_EQ(Visible(o.decoder, h), v.frames[f]) << f;
      }
    }
  }
}

TEST(QZVBlockFrames, UnpackedFramesThatDoNotHoldTheirBlocksAreBlack) {
  const QZVVideoInput v = Video(64, 16, 16, kQZVVideoZlib, 3);
  // Frame 1 replaced by one stream of each bad kind: short of its blocks,
  // a bitmap naming more blocks than follow, a kind byte of 2, nothing.
  const Bytes full = MakeQZVBlockFrame(v, v.frames[1], nullptr);
  // Made against frame 0, so it holds a bitmap and changed blocks, whereas full was made without a
  // previous frame and holds them all.
  const Bytes bitmap = MakeQZVBlockFrame(v, v.frames[1], &v.frames[0]);
  // A 16-bit block is 128 bytes, so cutting 64 leaves the last block named by the bitmap half
  // there.
  const std::vector<Bytes> bad = {Bytes(full.begin(), full.end() - 1), Bytes(bitmap.begin(), bitmap.end() - 64),
                                  Bytes{2}, Bytes{}};
  for (size_t k = 0; k < bad.size(); ++k) {
    std::vector<QZVChunk> chunks = Chunks(&v, nullptr);
    QZVChunk* vtbl = Find(chunks, "VTBL");
    QZVChunk* data = Find(chunks, "DATA");
    // Going in, size is the room in packed; coming out, it is the packed length. Twice the input
    // plus 64 leaves room even for an empty stream.
    uint32_t size = 2 * uint32_t(bad[k].size()) + 64;
    Bytes packed(size);
    // The bad stream is compressed properly, so it unpacks without error and only the check of its
    // contents can refuse it.
    ASSERT_GE(CompressZlib(packed.data(), &size, bad[k].data(), uint32_t(bad[k].size())), 0);
    // Entry 1 starts at byte 16. It is pointed at the present end of DATA, where the new bytes go,
    // so the other frames keep their places.
    Put32(vtbl->data, 16, uint32_t(data->data.size()));
    Put32(vtbl->data, 20, size);
    data->data.insert(data->data.end(), packed.begin(), packed.begin() + size);
    Opened o;
    o.bytes = AssembleQZV(chunks);
    ASSERT_EQ(o.Open(), 0);
    // Decoding frame 0 first puts a real picture in the buffer, so the black one after frame 1 is
    // not just the starting state.
    EXPECT_TRUE(o.decoder.DecodeVideoFrame(0));
    EXPECT_FALSE(o.decoder.DecodeVideoFrame(1)) << k;
    EXPECT_TRUE(Black(o.decoder, o.file.Header())) << k;
  }
}

TEST(QZVBlockFrames, EmptyBitmapChangesNothing) {
  const QZVVideoInput v = Video(64, 16, 24, kQZVVideoLZW, 2);
  std::vector<QZVChunk> chunks = Chunks(&v, nullptr);
  QZVChunk* vtbl = Find(chunks, "VTBL");
  QZVChunk* data = Find(chunks, "DATA");
  const Bytes empty = {1, 0, 0};  // 16 blocks: two bytes of bitmap
  uint32_t size = LZWCompressBound(3);
  Bytes packed(size);
  ASSERT_GE(CompressLZW(packed.data(), &size, empty.data(), 3), 0);
  // Read before the insert, while the size of DATA is still the offset the new frame will have.
  Put32(vtbl->data, 16, uint32_t(data->data.size()));
  Put32(vtbl->data, 20, size);
  data->data.insert(data->data.end(), packed.begin(), packed.begin() + size);
  Opened o;
  o.bytes = AssembleQZV(chunks);
  ASSERT_EQ(o.Open(), 0);
  // Asked for on a fresh decoder, frame 1 first needs key frame 0. Its own bitmap then names no
  // block, so the result is frame 0 and not the picture that frame 1 was made from.
  ASSERT_TRUE(o.decoder.DecodeVideoFrame(1));
  EXPECT_EQ(Visible(o.decoder, o.file.Header()), v.frames[0]);
}

// Peak signal-to-noise ratio in decibels over all bytes. The 35 dB asked for below allows a mean
// squared error of about 20.6, or some 4.5 steps a byte. a must not be empty, and b must be at
// least as long.
double Psnr(const Bytes& a, const Bytes& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  const double mse = sum / double(a.size());
  // Equal pictures have no error to divide by, so they get a fixed high score.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(QZVTheoraFrames, WithinPsnrInOrderAndRebuiltTheSameAfterSeeks) {
  // 40 x 30 pads to 48 x 32: the decoder checks the padded size.
  QZVVideoInput v = Video(40, 30, 24, kQZVVideoTheora, 24, 8);
  Opened o;
  ASSERT_EQ(o.Open(v), 0);
  const QZVHeader& h = o.file.Header();
  // Theora is lossy, so a seek cannot be compared with the input. It must instead match, byte for
  // byte, what decoding in order gave.
  std::vector<Bytes> sequential;
  for (uint32_t f = 0; f < 24; ++f) {
    ASSERT_TRUE(o.decoder.DecodeVideoFrame(f)) << f;
    sequential.push_back(Visible(o.decoder, h));
    EXPECT_GE(Psnr(sequential.back(), v.frames[f]), 35.0) << "frame " << f;
  }
  // Each target is rebuilt from the key frame at or before it, such as 16 for 20 and 0 for 3, and
  // the jumps go both ways.
  for (uint32_t f : {20u, 3u, 0u, 17u, 9u, 23u}) {
    ASSERT_TRUE(o.decoder.DecodeVideoFrame(f));
    EXPECT_EQ(Visible(o.decoder, h), sequential[f]) << "frame " << f;
  }
  EXPECT_EQ(o.file.Frames()[8].flags & kQZVKeyFrame, kQZVKeyFrame);
}

TEST(QZVTheoraFrames, FlatColoursComeBackThroughTheTables) {
  struct Colour {
    uint8_t b, g, r;
  };
  const std::vector<Colour> colours = {{0, 0, 0}, {255, 255, 255}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {40, 90, 200}};
  // A count of 0 gives the settings without pictures; the flat ones are added below.
  QZVVideoInput v = Video(32, 16, 24, kQZVVideoTheora, 0);
  // 63 is the top of Theora's quality scale, which keeps coding loss small enough that wrong
  // conversion tables would stand out.
  v.theoraQuality = 63;
  for (const Colour& c : colours) {
    Bytes p(32 * 16 * 3);
    for (size_t i = 0; i < p.size(); i += 3) {
      p[i] = c.b;
      p[i + 1] = c.g;
      p[i + 2] = c.r;
    }
    v.frames.push_back(p);
  }
  Opened o;
  ASSERT_EQ(o.Open(v), 0);
  for (uint32_t f = 0; f < colours.size(); ++f) {
    ASSERT_TRUE(o.decoder.DecodeVideoFrame(f));
    const Bytes got = Visible(o.decoder, o.file.Header());
    for (size_t i = 0; i < got.size(); i += 3) {
      // Three steps leave room for rounding on the way to luma and chroma and back.
      ASSERT_NEAR(got[i], colours[f].b, 3) << f;
      ASSERT_NEAR(got[i + 1], colours[f].g, 3) << f;
      ASSERT_NEAR(got[i + 2], colours[f].r, 3) << f;
    }
  }
}

void RowsStraightFromThePlanes(uint32_t width) {
  // Noise drives the chroma to its ends, so the clamps are crossed too.
  QZVVideoInput v = Video(width, 30, 24, kQZVVideoTheora, 3);
  uint32_t seed = 12345;
  for (Bytes& frame : v.frames)
    for (uint8_t& b : frame) {
      // A linear congruential generator with a fixed seed, so each run gets the same noise. The
      // top byte is used because the low bits of such a generator repeat after short periods.
      seed = seed * 1103515245u + 12345u;
      b = uint8_t(seed >> 24);
    }
  Opened o;
  ASSERT_EQ(o.Open(v), 0);
  const QZVHeader& h = o.file.Header();
  // There are no planes before a frame has been decoded, so a caller has to ask before drawing
  // from them.
  EXPECT_FALSE(o.decoder.HasTheoraPlanes());
  std::vector<uint16_t> whole(size_t(h.width) * h.height);
  std::vector<uint16_t> row(h.width);
  for (uint32_t f = 0; f < 3; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    ASSERT_TRUE(o.decoder.DecodeVideoFrame(f));
    ASSERT_TRUE(o.decoder.HasTheoraPlanes());
    // whole is first checked against the decoder's picture and then serves as the reference for
    // the row and rectangle calls.
    o.decoder.ConvertTo565(nullptr, whole.data(), h.width);
    const uint8_t* picture = o.decoder.Picture();
    for (uint32_t y = 0; y < h.height; ++y) {
      const uint8_t* bgr = picture + size_t(y) * o.decoder.PicturePitch();
      for (uint32_t x = 0; x < h.width; ++x) {
        const uint16_t expected = uint16_t((bgr[x * 3 + 2] >> 3) << 11 | (bgr[x * 3 + 1] >> 2) << 5 | bgr[x * 3] >> 3);
        ASSERT_EQ(whole[size_t(y) * h.width + x], expected) << "at " << x << "," << y;
      }
      // Every start, odd ones too, with lengths that end inside and past an
      // eight-pixel group.
      for (uint32_t x = 0; x < h.width; ++x)
        for (uint32_t count : {1u, 7u, 8u, 9u, 17u, h.width - x}) {
          // A run must end within the picture: near the right edge the longer fixed lengths are
          // left out, and h.width - x covers the run that ends exactly there.
          if (x + count > h.width) continue;
          // The run is written from row[0] on, not from its place in the picture, so pixel i
          // belongs to column x + i.
          o.decoder.TheoraRowTo565(y, x, count, row.data());
          for (uint32_t i = 0; i < count; ++i)
            ASSERT_EQ(row[i], whole[size_t(y) * h.width + x + i]) << "from " << x << " at " << x + i << "," << y;
        }
    }
    // Rectangles from odd and even rows and columns, whose rows are drawn in
    // pairs sharing their chroma, into rows wider than they are: the pixels
    // are the same and nothing beside them is written.
    struct Rect {
      uint32_t x, y, width, height;
    };
    // The rectangles lie inside the picture even at width 40, the narrower one tried: the third
    // ends at column 36. Among them are the last row alone, the last column alone, and an odd
    // start with an odd height.
    for (const Rect& r : {Rect{0, 0, width, 30}, Rect{1, 1, 17, 5}, Rect{3, 2, 33, 27}, Rect{0, 29, 40, 1},
                          Rect{width - 1, 0, 1, 30}, Rect{6, 4, 16, 2}, Rect{2, 3, 32, 4},
                          Rect{1, 2, width - 2, 3}}) {
      SCOPED_TRACE("rect " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                   std::to_string(r.height));
      // The three extra columns keep the fill value 0xABCD, so a write past a row's end shows up
      // in the loop below.
      const size_t pitch = r.width + 3;
      std::vector<uint16_t> rect(pitch * r.height + 3, 0xABCD);
      o.decoder.TheoraRectTo565(r.x, r.y, r.width, r.height, rect.data(), pitch);
      for (uint32_t y = 0; y < r.height; ++y)
        for (size_t x = 0; x < pitch; ++x) {
          const uint16_t expected = x < r.width ? whole[size_t(r.y + y) * h.width + r.x + x] : 0xABCD;
          ASSERT_EQ(rect[y * pitch + x], expected) << "at " << x << "," << y;
        }
    }
  }
  // A frame past the end blackens the picture and lets the planes go.
  EXPECT_FALSE(o.decoder.DecodeVideoFrame(3));
  EXPECT_FALSE(o.decoder.HasTheoraPlanes());
}

TEST(QZVTheoraFrames, RowsStraightFromThePlanesMatchThePictureAsRgb565) {
  // Two widths: 120 reaches every vector step (64, 32 and 16 pixels) and
  // their ends.
  for (uint32_t width : {40u, 120u}) {
    SCOPED_TRACE("width " + std::to_string(width));
    RowsStraightFromThePlanes(width);
  }
}

TEST(QZVTheoraFrames, CorruptPacketIsBlackThenTheKeyFrameRecovers) {
  QZVVideoInput v = Video(32, 32, 24, kQZVVideoTheora, 16, 8);
  // An undamaged copy gives the pictures to expect, since Theora's output never quite equals the
  // input.
  Opened reference;
  ASSERT_EQ(reference.Open(v), 0);
  Opened o;
  ASSERT_EQ(o.Open(v), 0);
  // A record whose packet length runs past its frame entry.
  const QZVFrameEntry& e = o.file.Frames()[3];
  ASSERT_GT(e.size, 12u);
  // The length field takes four bytes of the entry itself, so a packet as long as the whole entry
  // must run past its end. In an entry of 100 bytes, only 96 are left for it.
  Put32(o.bytes, size_t(e.offset), e.size);
  for (uint32_t f = 0; f < 16; ++f) {
    const bool shown = o.decoder.DecodeVideoFrame(f);
    // With a key frame every 8, the loss of frame 3 lasts to frame 7 and ends at 8.
    if (f >= 3 && f < 8) {
      EXPECT_FALSE(shown) << f;
      EXPECT_TRUE(Black(o.decoder, o.file.Header())) << f;
    } else {
      ASSERT_TRUE(shown) << f;
      // The reference skips frames 3 to 7 as well, which does no harm because key frame 8 does not
      // build on them.
      ASSERT_TRUE(reference.decoder.DecodeVideoFrame(f));
      EXPECT_EQ(Visible(o.decoder, o.file.Header()), Visible(reference.decoder, reference.file.Header())) << f;
    }
  }
}

TEST(QZVTheoraFrames, HeadersForAnotherPictureSizeAreRefused) {
  // The stream of a 48 x 48 picture under a header that says 40 x 30.
  QZVVideoInput big = Video(48, 48, 24, kQZVVideoTheora, 2);
  std::vector<QZVChunk> chunks = Chunks(&big, nullptr);
  QZVChunk* fhdr = Find(chunks, "FHDR");
  // 40 x 30 pads to 48 x 32, so the width agrees with the stream's 48 and only the height gives
  // the mismatch away.
  Put16(fhdr->data, 4, 40);
  Put16(fhdr->data, 6, 30);
  Opened o;
  o.bytes = AssembleQZV(chunks);
  EXPECT_EQ(o.Open(), kVideoQZVBadChunk);
  // Garbage in place of the first header packet.
  chunks = Chunks(&big, nullptr);
  QZVChunk* vhdr = Find(chunks, "VHDR");
  // Bytes 0 to 3 hold the packet's length and stay as they are. FHDR again says 48 x 48, so the
  // size is right and only the packet's content can be refused.
  for (size_t i = 4; i < 20; ++i) vhdr->data[i] = uint8_t(i);
  o.bytes = AssembleQZV(chunks);
  EXPECT_EQ(o.Open(), kVideoQZVBadChunk);
}

}  // namespace
