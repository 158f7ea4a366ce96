// The video file calls on files ffmpeg makes at test time: frames against
// ffmpeg's own decode, sound against its PCM, files that lie, DrawDib into
// 16- and 32-bit surfaces, and the multimedia timers on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/directdraw.h"
#include "platform/hostctl.h"
#include "platform/vfw.h"
#include "platform/win32.h"
#include "platform/winmm.h"
#include "tests/support/scoped_clock.h"
#include "tests/support/surfaces.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace {

// The picture size that MakeAvi asks of ffmpeg as s=64x48. The two have to change together.
constexpr int kW = 64, kH = 48;

bool HaveFfmpeg() { return RunTool("ffmpeg -version") == 0; }

// testsrc (and sine, unless audio is "-an") through ffmpeg into name.
std::string MakeAvi(const TempFolder& f, const std::string& name, const std::string& video, const std::string& audio,
                    int frames = 6) {
  // At five frames a second the time limit follows from the count: 6 frames give -t 1.2. It also
  // ends the sine source, which would otherwise run on. ffmpeg is given the host's path while the
  // result is the Windows path for the video calls, or empty when ffmpeg fails.
  std::string cmd =
      "ffmpeg -v error -y -f lavfi -i testsrc=s=64x48:r=5 -f lavfi -i sine=frequency=440:sample_rate=22050 "
      "-frames:v " +
      std::to_string(frames) + " -t " + std::to_string(frames / 5.0) + " " + video + " " + audio + " " +
      f.HostPath(name);
  if (RunTool(cmd) != 0) return {};
  return f.WindowsPath(name);
}

// ffmpeg's decode of every frame as XRGB (top row first).
std::vector<uint32_t> ReferenceFrames(const TempFolder& f, const std::string& name) {
  // The raw output holds the frames back to back without headers, so frame n starts at pixel n *
  // 64 * 48. A failed run gives an empty list, which the callers' size check catches.
  std::string out = f.HostPath(name + ".bgra");
  if (RunTool("ffmpeg -v error -y -i " + f.HostPath(name) + " -f rawvideo -pix_fmt bgra " + out) != 0) return {};
  std::vector<uint8_t> bytes = ReadBytes(out);
  std::vector<uint32_t> px(bytes.size() / 4);
  for (size_t i = 0; i < px.size(); ++i) {
    // The bytes lie as blue, green, red, alpha: 10 20 30 FF in hex becomes 0x302010, the alpha
    // dropped.
    px[i] = uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 1]) << 8 | bytes[4 * i];
  }
  return px;
}

// A frame from AVIStreamGetFrame as XRGB, top row first.
std::vector<uint32_t> DibPixels(const void* dib) {
  // Reads a packed DIB: the header, then 256 colours of four bytes if it has 8 bits a pixel, then
  // the rows. No room is allowed for the masks of a bit-field DIB, so frames in 565 are read
  // elsewhere.
  const auto* h = static_cast<const BITMAPINFOHEADER*>(dib);
  const int w = h->biWidth, hh = std::abs(h->biHeight);
  const auto* colours = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(h) + h->biSize);
  const uint8_t* bits = reinterpret_cast<const uint8_t*>(colours) + (h->biBitCount == 8 ? 1024 : 0);
  // Rows are padded to four bytes. 64 pixels of 24 bits are 1536 bits, or 48 words and 192 bytes.
  const int stride = ((w * h->biBitCount + 31) / 32) * 4;
  std::vector<uint32_t> px;
  for (int y = 0; y < hh; ++y) {
    // A negative height means that the top row is stored first. With a positive one the last
    // stored row is the top of the picture.
    const uint8_t* row = bits + stride * (h->biHeight < 0 ? y : hh - 1 - y);
    for (int x = 0; x < w; ++x) {
      if (h->biBitCount == 8) {
        const RGBQUAD& q = colours[row[x]];
        px.push_back(uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue);
      } else if (h->biBitCount == 16) {  // RGB555, each channel's 5 bits at the top of its byte
        unsigned v = unsigned(row[2 * x] | row[2 * x + 1] << 8);
        // White, 0x7FFF, comes out as 0xF8F8F8 because the low three bits stay zero. Comparisons
        // of such frames mask those bits off on both sides.
        px.push_back(((v >> 10) & 31) << 19 | ((v >> 5) & 31) << 11 | (v & 31) << 3);
      } else if (h->biBitCount == 24) {
        px.push_back(uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x]);
      } else {
        uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        px.push_back(v & 0xFFFFFF);
      }
    }
  }
  return px;
}

// The largest difference of one channel between two pictures, and their
// mean absolute difference per channel.
struct Difference {
  // Two measures, because a lossy format may be far off at a few sharp edges and still be close on
  // the whole.
  int worst = 0;
  double mean = 0;
};

// The mask is applied to both pictures, so bits that a format cannot store do not count: under
// 0xF8F8F8 the channel values 0x12 and 0x10 are equal. Comparing no pixels gives a mean of 0.
Difference Compare(const uint32_t* a, const uint32_t* b, size_t count, uint32_t keepMask = 0xFFFFFF) {
  Difference d;
  double sum = 0;
  for (size_t i = 0; i < count; ++i) {
    for (int s = 0; s < 24; s += 8) {
      int va = int(((a[i] & keepMask) >> s) & 0xFF), vb = int(((b[i] & keepMask) >> s) & 0xFF);
      d.worst = std::max(d.worst, std::abs(va - vb));
      sum += std::abs(va - vb);
    }
  }
  d.mean = count ? sum / double(3 * count) : 0;
  return d;
}

// Rewrites a top-down BI_RGB file (ffmpeg writes only those) as bottom-up:
// biHeight made positive and the rows of every video frame reversed.
bool MakeBottomUp(const std::string& from, const std::string& to) {
  std::vector<uint8_t> f = ReadBytes(from);
  auto find = [&](const char* id, size_t start) {
    for (size_t i = start; i + 4 <= f.size(); ++i)
      if (std::memcmp(&f[i], id, 4) == 0) return i;
    return size_t(-1);
  };
  // The search for the format starts at the video stream's mark, so that the format of a sound
  // stream is not taken for it.
  size_t strf = find("strf", find("vids", 0));
  if (strf == size_t(-1)) return false;
  int32_t height;
  // Past the chunk's 8 bytes of id and size lies the bitmap header, with the width at 4, the
  // height at 8 and the bit count at 14.
  std::memcpy(&height, &f[strf + 8 + 8], 4);
  // A height that is already positive means the file is not top-down, and nothing is written.
  if (height >= 0) return false;
  height = -height;
  std::memcpy(&f[strf + 8 + 8], &height, 4);
  uint16_t bits;
  std::memcpy(&bits, &f[strf + 8 + 14], 2);
  int32_t width;
  std::memcpy(&width, &f[strf + 8 + 4], 4);
  const size_t stride = size_t((width * bits + 31) / 32) * 4;
  // Each search starts 4 bytes after the last match, past the id just found.
  for (size_t at = find("movi", 0); at != size_t(-1) && (at = find("00dc", at + 4)) != size_t(-1);) {
    uint32_t size;
    std::memcpy(&size, &f[at + 4], 4);
    // The id alone is no proof of a frame, since the same four bytes also open the index entries,
    // where flags follow and not a size. Only a chunk of exactly one frame's length inside the
    // file is turned over.
    if (size != stride * size_t(height) || at + 8 + size > f.size()) continue;
    // The rows are copied out first: turning them in place would overwrite rows that are still to
    // be read.
    std::vector<uint8_t> frame(f.begin() + long(at + 8), f.begin() + long(at + 8 + size));
    for (int y = 0; y < height; ++y)
      std::memcpy(&f[at + 8 + size_t(y) * stride], &frame[size_t(height - 1 - y) * stride], stride);
    // A chunk is 8 bytes and its data long. Taking 4 off makes up for the 4 that the loop adds, so
    // the search goes on right after this frame.
    at += 8 + size - 4;  // the next search starts 4 bytes on
  }
  WriteBytes(to, f);
  return true;
}

// Releases what a test has opened, also when an assertion leaves the test early. Members that were
// not opened stay null and are passed over. The struct owns its handles, so a copy would release
// them twice.
struct Streams {
  PAVISTREAM video = nullptr;
  PAVISTREAM sound = nullptr;
  PGETFRAME frames = nullptr;
  ~Streams() {
    // The frame reader is closed before the stream that it was opened on.
    if (frames) (void)AVIStreamGetFrameClose(frames);
    if (video) AVIStreamRelease(video);
    if (sound) AVIStreamRelease(sound);
  }
};

// Streams that are locals of a test body are gone by the time TearDown runs, so they are released
// before the library is closed.
class VfwTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is needed";
    AVIFileInit();
  }
  void TearDown() override { AVIFileExit(); }
  TempFolder folder{"vfw"};
};

TEST_F(VfwTest, FramesEqualFfmpegDecodeInAnyOrder) {
  struct Case {
    const char* name;
    const char* video;
    uint32_t keepMask;  // bits the stored format holds exactly
    int worst;          // the largest channel difference allowed
    double mean;
    bool bottomUp;
  };
  // The formats of five bits a channel are compared in their stored bits and must match there
  // exactly. The JPEG ones may differ by up to 80 in a single channel but by no more than 2.0 on
  // average, which a wrong frame or swapped colours would exceed.
  const Case cases[] = {
      {"bgr24", "-c:v rawvideo -pix_fmt bgr24", 0xFFFFFF, 0, 0, false},
      {"bottomup", "-c:v rawvideo -pix_fmt bgr24", 0xFFFFFF, 0, 0, true},
      {"pal8", "-c:v rawvideo -pix_fmt pal8", 0xFFFFFF, 0, 0, false},
      {"rgb555", "-c:v rawvideo -pix_fmt rgb555le", 0xF8F8F8, 0, 0, false},
      {"bgra", "-c:v rawvideo -pix_fmt bgra", 0xFFFFFF, 0, 0, false},
      {"cinepak", "-c:v cinepak -g 3", 0xFFFFFF, 0, 0, false},
      {"msvideo1", "-c:v msvideo1 -g 3", 0xF8F8F8, 0, 0, false},
      // Our colour conversion of the JPEG planes is not swscale's.
      {"mjpeg", "-c:v mjpeg -q:v 3", 0xFFFFFF, 80, 2.0, false},
      {"mjpeg420", "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p", 0xFFFFFF, 80, 2.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = std::string(c.name) + ".avi";
    ASSERT_FALSE(MakeAvi(folder, name, c.video, "-an").empty());
    std::vector<uint32_t> reference = ReferenceFrames(folder, name);
    // The reference was decoded from the file before it was turned over. The bottom-up file must
    // show the same pictures, so it is compared with the same pixels.
    if (c.bottomUp) {
      ASSERT_TRUE(MakeBottomUp(folder.HostPath(name), folder.HostPath("up-" + name)));
      name = "up-" + name;
    }
    ASSERT_EQ(reference.size(), size_t(6 * kW * kH));
    Streams s;
    ASSERT_EQ(AVIStreamOpenFromFileA(&s.video, folder.WindowsPath(name).c_str(), streamtypeVIDEO, 0, OF_READ, nullptr),
              AVIERR_OK);
    ASSERT_EQ(AVIStreamLength(s.video), 6);
    s.frames = AVIStreamGetFrameOpen(s.video, nullptr);
    ASSERT_NE(s.frames, nullptr);
    for (int n : {0, 1, 2, 5, 4, 3, 1, 5}) {  // forward, backward and across key frames
      SCOPED_TRACE(n);
      void* dib = AVIStreamGetFrame(s.frames, n);
      ASSERT_NE(dib, nullptr);
      std::vector<uint32_t> got = DibPixels(dib);
      ASSERT_EQ(got.size(), size_t(kW * kH));
      // The frame number picks the reference picture: frame 2 starts at pixel 2 * 64 * 48, or
      // 6144.
      Difference d = Compare(got.data(), &reference[size_t(n) * kW * kH], got.size(), c.keepMask);
      EXPECT_LE(d.worst, c.worst);
      EXPECT_LE(d.mean, c.mean);
    }
    // Six frames are numbered 0 to 5, so the first number past the end and the one before the
    // start both give no frame.
    EXPECT_EQ(AVIStreamGetFrame(s.frames, 6), nullptr);
    EXPECT_EQ(AVIStreamGetFrame(s.frames, -1), nullptr);
  }
}

// The header that asks GetFrameOpen for 565 frames, its masks after it.
struct Wanted565 {
  // The masks lie straight after the 40 bytes of the header, so a pointer to the header leads to
  // both. Width and height are left at 0, and the frames then come in the stream's own size.
  BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), 0, 0, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
  uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
};

TEST_F(VfwTest, FramesAskedForIn565AreTheDefaultFramesPacked) {
  struct Case {
    const char* name;
    const char* video;
    int height;
  };
  // 4:2:0 rows convert in pairs on their shared chroma: an odd height leaves
  // the last row alone. (From the RGB pattern ffmpeg's MJPG is 4:4:4 unless
  // told.)
  const Case cases[] = {{"bgr24", "-c:v rawvideo -pix_fmt bgr24", 20},
                        {"rgb555", "-c:v rawvideo -pix_fmt rgb555le", 20},
                        {"bgra", "-c:v rawvideo -pix_fmt bgra", 20},
                        {"cinepak", "-c:v cinepak -g 3", 20},
                        {"msvideo1", "-c:v msvideo1 -g 3", 20},
                        {"mjpeg", "-c:v mjpeg -q:v 3", 20},
                        {"mjpeg420", "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p", 20},
                        {"mjpeg420-odd", "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p", 21},
                        {"mjpeg422", "-c:v mjpeg -q:v 3 -pix_fmt yuvj422p", 20}};
  for (const auto& [name, video, height] : cases) {
    SCOPED_TRACE(name);
    // 72 pixels a row: the vector steps and their ends.
    const std::string file = std::string(name) + ".avi";
    // Runs ffmpeg directly because MakeAvi has a fixed picture size and here the height changes
    // from case to case.
    ASSERT_EQ(RunTool("ffmpeg -v error -y -f lavfi -i testsrc=s=72x" + std::to_string(height) + ":r=5 -frames:v 6 " +
                      std::string(video) + " -an " + folder.HostPath(file)),
              0);
    Streams plain, packed;
    ASSERT_EQ(AVIStreamOpenFromFileA(&plain.video, folder.WindowsPath(file).c_str(), streamtypeVIDEO, 0, OF_READ,
                                     nullptr),
              AVIERR_OK);
    ASSERT_EQ(AVIStreamOpenFromFileA(&packed.video, folder.WindowsPath(file).c_str(), streamtypeVIDEO, 0, OF_READ,
                                     nullptr),
              AVIERR_OK);
    // Two readers on two openings of the same file, one in its default format and one in 565, so
    // both pictures of a frame can be held at the same time.
    plain.frames = AVIStreamGetFrameOpen(plain.video, nullptr);
    Wanted565 wanted;
    packed.frames = AVIStreamGetFrameOpen(packed.video, &wanted.header);
    ASSERT_NE(plain.frames, nullptr);
    ASSERT_NE(packed.frames, nullptr);
    for (int n : {0, 1, 2, 5, 4, 3, 1, 5}) {
      SCOPED_TRACE(n);
      const auto* h = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(packed.frames, n));
      const void* reference = AVIStreamGetFrame(plain.frames, n);
      ASSERT_NE(h, nullptr);
      ASSERT_NE(reference, nullptr);
      ASSERT_EQ(h->biBitCount, 16);
      ASSERT_EQ(h->biCompression, BI_BITFIELDS);
      ASSERT_EQ(h->biWidth, 72);
      // The frames come with the top row first although no height was asked for.
      ASSERT_EQ(h->biHeight, -height);
      ASSERT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(h) + h->biSize, wanted.masks, 12), 0);
      // The pixels start after the header and the 12 bytes of its three masks.
      const auto* pixels = reinterpret_cast<const uint8_t*>(h) + h->biSize + 12;
      const std::vector<uint32_t> xrgb = DibPixels(reference);
      // RGB555 stretches to eight bits by repeating its top bits, as DrawDib
      // draws it: white stays white.
      const bool fives = static_cast<const BITMAPINFOHEADER*>(reference)->biBitCount == 16;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < 72; ++x) {
          uint16_t got;
          // A row is 72 pixels of 2 bytes, 144 in all, which is a multiple of four and needs no
          // padding.
          std::memcpy(&got, pixels + y * 144 + 2 * x, 2);
          uint32_t p = xrgb[size_t(y * 72 + x)];
          // A channel of 0xF8 gains its top three bits at the bottom and becomes 0xFF. It matters
          // for green, which has six bits in 565: 0xF8 would pack to 62, but 0xFF packs to the
          // full 63.
          if (fives) p |= p >> 5 & 0x070707;
          // Keeps the top 5, 6 and 5 bits of red, green and blue without rounding, so white,
          // 0xFFFFFF, packs to 0xFFFF.
          const auto want = uint16_t((p >> 8 & 0xF800) | (p >> 5 & 0x07E0) | (p >> 3 & 0x1F));
          ASSERT_EQ(got, want) << "at " << x << "," << y;
        }
      // The pattern's last row is mostly colour: a row left out shows.
      int lit = 0;
      // Counts the pixels of the last row that are not black. More than half of the 72 must be, or
      // a comparison of black with black would hide a row that was not converted.
      for (int x = 0; x < 72; ++x) lit += xrgb[size_t((height - 1) * 72 + x)] != 0;
      EXPECT_GT(lit, 36);
    }
  }
}

TEST_F(VfwTest, Only565AtTheStreamsSizeMayBeAskedForAndNotForAPalette) {
  ASSERT_FALSE(MakeAvi(folder, "pal.avi", "-c:v rawvideo -pix_fmt pal8", "-an").empty());
  ASSERT_FALSE(MakeAvi(folder, "rgb.avi", "-c:v rawvideo -pix_fmt bgr24", "-an").empty());
  Streams pal, rgb;
  ASSERT_EQ(AVIStreamOpenFromFileA(&pal.video, folder.WindowsPath("pal.avi").c_str(), streamtypeVIDEO, 0, OF_READ,
                                   nullptr),
            AVIERR_OK);
  ASSERT_EQ(AVIStreamOpenFromFileA(&rgb.video, folder.WindowsPath("rgb.avi").c_str(), streamtypeVIDEO, 0, OF_READ,
                                   nullptr),
            AVIERR_OK);
  Wanted565 wanted;
  // A stream with a palette refuses even an unchanged 565 request.
  EXPECT_EQ(AVIStreamGetFrameOpen(pal.video, &wanted.header), nullptr);
  // Each change spoils one property of a request that is otherwise good, so a refusal can be put
  // down to that property alone.
  struct Change {
    const char* name;
    void (*apply)(Wanted565*);
  };
  const Change changes[] = {
      {"555 masks", [](Wanted565* w) { w->masks[0] = 0x7C00, w->masks[1] = 0x03E0; }},
      {"32 bits", [](Wanted565* w) { w->header.biBitCount = 32; }},
      {"BI_RGB", [](Wanted565* w) { w->header.biCompression = BI_RGB; }},
      {"another width", [](Wanted565* w) { w->header.biWidth = kW + 1; }},
      {"another height", [](Wanted565* w) { w->header.biHeight = kH / 2; }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    Wanted565 w;
    c.apply(&w);
    PGETFRAME frames = AVIStreamGetFrameOpen(rgb.video, &w.header);
    EXPECT_EQ(frames, nullptr);
    // Reached with a reader just when the check above has failed; it is closed so that the
    // remaining cases can run.
    if (frames) (void)AVIStreamGetFrameClose(frames);
  }
  // The stream's own size, either way up, is taken.
  wanted.header.biWidth = kW;
  wanted.header.biHeight = -kH;
  rgb.frames = AVIStreamGetFrameOpen(rgb.video, &wanted.header);
  EXPECT_NE(rgb.frames, nullptr);
}

TEST_F(VfwTest, MjpegFramesMatchDjpegOfTheCopiedFrame) {
  if (RunTool("which djpeg") != 0) GTEST_SKIP() << "djpeg is needed";
  ASSERT_FALSE(MakeAvi(folder, "m.avi", "-c:v mjpeg -q:v 3", "-an").empty());
  // At five frames a second 0.4 seconds is the time of frame 2, the frame read below. Its JPEG
  // data is copied, not encoded again, so djpeg and the video calls start from the same bytes.
  ASSERT_EQ(RunTool("ffmpeg -v error -y -i " + folder.HostPath("m.avi") + " -frames:v 1 -ss 0.4 -c:v copy -f mjpeg " +
                    folder.HostPath("f2.jpg")),
            0);
  ASSERT_EQ(RunTool("djpeg -bmp -outfile " + folder.HostPath("f2.bmp") + " " + folder.HostPath("f2.jpg")), 0);
  std::vector<uint8_t> bmp = ReadBytes(folder.HostPath("f2.bmp"));
  // A BMP file opens with a 14-byte file header and a 40-byte bitmap header; the offset of its
  // pixels is stored at byte 10.
  ASSERT_GT(bmp.size(), 54u);
  uint32_t offset;
  std::memcpy(&offset, &bmp[10], 4);
  std::vector<uint32_t> reference;
  const size_t stride = (kW * 3 + 3) / 4 * 4;
  for (int y = 0; y < kH; ++y) {
    // The BMP holds its bottom row first, so the rows are taken from the end to build a picture
    // with the top row first.
    const uint8_t* row = &bmp[offset + stride * size_t(kH - 1 - y)];
    for (int x = 0; x < kW; ++x)
      reference.push_back(uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x]);
  }
  Streams s;
  ASSERT_EQ(AVIStreamOpenFromFileA(&s.video, folder.WindowsPath("m.avi").c_str(), streamtypeVIDEO, 0, OF_READ, nullptr),
            AVIERR_OK);
  s.frames = AVIStreamGetFrameOpen(s.video, nullptr);
  ASSERT_NE(s.frames, nullptr);
  void* dib = AVIStreamGetFrame(s.frames, 2);
  ASSERT_NE(dib, nullptr);
  std::vector<uint32_t> got = DibPixels(dib);
  // djpeg upsamples the colour planes smoothly, we repeat them.
  Difference d = Compare(got.data(), reference.data(), got.size());
  EXPECT_LE(d.mean, 3.0);
}

TEST_F(VfwTest, SoundReadInPiecesEqualsFfmpegPcm) {
  struct Case {
    const char* name;
    const char* audio;
    const char* pcm;  // ffmpeg's raw output format
    int rate;
    int blockAlign;
  };
  const Case cases[] = {
      {"s16-mono-22050", "-c:a pcm_s16le -ac 1 -ar 22050", "s16le", 22050, 2},
      {"s16-stereo-11025", "-c:a pcm_s16le -ac 2 -ar 11025", "s16le", 11025, 4},
      {"u8-mono-11025", "-c:a pcm_u8 -ac 1 -ar 11025", "u8", 11025, 1},
      {"u8-stereo-22050", "-c:a pcm_u8 -ac 2 -ar 22050", "u8", 22050, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = std::string(c.name) + ".avi";
    ASSERT_FALSE(MakeAvi(folder, name, "-c:v rawvideo -pix_fmt bgr24", c.audio, 10).empty());
    ASSERT_EQ(
        RunTool("ffmpeg -v error -y -i " + folder.HostPath(name) + " -f " + c.pcm + " " + folder.HostPath("ref.pcm")),
        0);
    std::vector<uint8_t> reference = ReadBytes(folder.HostPath("ref.pcm"));
    Streams s;
    ASSERT_EQ(AVIStreamOpenFromFileA(&s.sound, folder.WindowsPath(name).c_str(), streamtypeAUDIO, 0, OF_READ, nullptr),
              AVIERR_OK);
    // The length counts samples, and one sample covers all channels: a 16-bit stereo sample is 4
    // bytes.
    ASSERT_EQ(size_t(AVIStreamLength(s.sound)) * size_t(c.blockAlign), reference.size());
    std::vector<uint8_t> got;
    // The buffer holds 1000 samples, more than the 777 asked for, so it is not the buffer that
    // limits a read.
    std::vector<uint8_t> piece(size_t(1000 * c.blockAlign));
    for (LONG at = 0; at < AVIStreamLength(s.sound);) {
      LONG bytes = 0, samples = 0;
      ASSERT_EQ(AVIStreamRead(s.sound, at, 777, piece.data(), LONG(piece.size()), &bytes, &samples), AVIERR_OK);
      // A read may stop short of the request, and the position moves on by what was delivered.
      // Success with no samples would keep this loop going for good.
      ASSERT_GT(samples, 0);
      got.insert(got.end(), piece.begin(), piece.begin() + bytes);
      at += samples;
    }
    EXPECT_TRUE(got == reference);
    // Samples past the end read nothing; a buffer too small for one sample is refused.
    LONG bytes = -1;
    // Starting at the very end is no error. The count is set to -1 beforehand to show that the
    // call does write the 0.
    EXPECT_EQ(AVIStreamRead(s.sound, AVIStreamLength(s.sound), 10, piece.data(), 100, &bytes, nullptr), AVIERR_OK);
    EXPECT_EQ(bytes, 0);
    // With one byte a sample, the one-byte buffer would hold a whole sample and the read would be
    // right to succeed.
    if (c.blockAlign > 1) {
      EXPECT_EQ(AVIStreamRead(s.sound, 0, 10, piece.data(), 1, &bytes, nullptr), AVIERR_BUFFERTOOSMALL);
    }
    // Time conversion rounds down both ways.
    const LONG oneSecond = c.rate;
    EXPECT_EQ(AVIStreamSampleToTime(s.sound, oneSecond), 1000);
    // One sample less than a second is 999.95 ms at 22050 samples a second and gives 999. In the
    // other direction 1 ms is 22.05 samples and gives 22.
    EXPECT_EQ(AVIStreamSampleToTime(s.sound, oneSecond - 1), 999);
    EXPECT_EQ(AVIStreamTimeToSample(s.sound, 1), c.rate / 1000);
  }
}

// Byte surgery on a good file; where each field is found by its chunk id.
class LyingFileTest : public VfwTest {
 public:
  void SetUp() override {
    VfwTest::SetUp();
    // A skip in the base class returns from its SetUp alone, so it has to be checked here before
    // ffmpeg is used.
    if (IsSkipped()) return;
    // The palette gives the colour count case something to spoil, and the sound lets the index
    // case compare a second stream.
    ASSERT_FALSE(MakeAvi(folder, "good.avi", "-c:v rawvideo -pix_fmt pal8", "-c:a pcm_s16le -ac 1").empty());
    good = ReadBytes(folder.HostPath("good.avi"));
  }
  // Looks in the good file, while the changes go into copies. The offsets hold for both because
  // the changes overwrite bytes and keep the length. An id that is not there is recorded as a
  // failure.
  size_t Find(const char* id, size_t from = 0) const {
    for (size_t i = from; i + 4 <= good.size(); ++i)
      if (std::memcmp(&good[i], id, 4) == 0) return i;
    ADD_FAILURE() << "no " << id;
    return 0;
  }
  static void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); }
  std::vector<uint8_t> good;
};

TEST_F(LyingFileTest, FilesThatLieAreRefusedOrReadWithinThemselves) {
  // The outcomes are ordered by how far a file gets: not opened, opened without a frame reader,
  // read except for its first frame, or read in full by walking the chunks in place of the index.
  enum Expect { kRefused, kNoFrameDecoder, kFrameRefused, kReadsByScan };
  struct Case {
    const char* name;
    Expect expect;
    std::vector<uint8_t> (*make)(const LyingFileTest&);
  };
  const Case cases[] = {
      {"truncated in the middle", kRefused,
       [](const LyingFileTest& t) {
         return std::vector<uint8_t>(t.good.begin(), t.good.begin() + long(t.good.size() / 2));
       }},
      {"RIFF larger than the file", kRefused,
       [](const LyingFileTest& t) {
         auto f = t.good;
         // Bytes 4 to 7 hold the length that the outer chunk claims, here close to 4 GB.
         Put32(f, 4, 0xFFFFFFF0u);
         return f;
       }},
      {"strf past its list", kRefused,
       [](const LyingFileTest& t) {
         auto f = t.good;
         // The size field follows the id. The value reaches far beyond the list that holds the
         // chunk and beyond the file.
         Put32(f, t.Find("strf") + 4, 0x7FFFFFF0u);
         return f;
       }},
      {"not an AVI", kRefused,
       [](const LyingFileTest& t) {
         auto f = t.good;
         // The form type at byte 8 is what tells an AVI from other RIFF files.
         std::memcpy(&f[8], "WAVE", 4);
         return f;
       }},
      {"colour count over 256", kNoFrameDecoder,
       [](const LyingFileTest& t) {
         auto f = t.good;
         // 8 bytes of chunk header and then 32 into the bitmap header lies its colour count. An
         // 8-bit picture can use 256 colours at most.
         Put32(f, t.Find("strf", t.Find("vids")) + 8 + 32, 300);
         return f;
       }},
      {"FOURCC no decoder knows", kNoFrameDecoder,
       [](const LyingFileTest& t) {
         auto f = t.good;
         // Offset 16 of the bitmap header is the compression code by which a decoder is chosen.
         std::memcpy(&f[t.Find("strf", t.Find("vids")) + 8 + 16], "QQQQ", 4);
         return f;
       }},
      {"frame shorter than its DIB", kFrameRefused,
       [](const LyingFileTest& t) {
         auto f = t.good;
         // The first frame chunk and its index entry both say 100 bytes.
         size_t frame = t.Find("00dc", t.Find("movi"));
         // A whole frame is 64 * 48 or 3072 bytes. Chunk and index are changed alike, so they
         // agree with each other and just the picture is too short.
         Put32(f, frame + 4, 100);
         size_t entry = t.Find("00dc", t.Find("idx1"));
         Put32(f, entry + 12, 100);
         return f;
       }},
      {"index offsets beyond the file", kReadsByScan,
       [](const LyingFileTest& t) {
         auto f = t.good;
         // An index entry is 16 bytes: id, flags, offset and size. The offset at 8 is spoiled in
         // the entries up to the end of the file, for sound as well as video.
         for (size_t e = t.Find("idx1") + 8; e + 16 <= f.size(); e += 16) Put32(f, e + 8, 0x7FFFFFF0u);
         return f;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = folder.Write("bad.avi", c.make(*this));
    Streams s;
    HRESULT opened = AVIStreamOpenFromFileA(&s.video, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr);
    if (c.expect == kRefused) {
      EXPECT_NE(opened, AVIERR_OK);
      EXPECT_EQ(s.video, nullptr);
      continue;
    }
    ASSERT_EQ(opened, AVIERR_OK);
    s.frames = AVIStreamGetFrameOpen(s.video, nullptr);
    if (c.expect == kNoFrameDecoder) {
      EXPECT_EQ(s.frames, nullptr);
      continue;
    }
    ASSERT_NE(s.frames, nullptr);
    // Frame 0 must be missing exactly in the case that shortened it. Frame 1 is still expected, so
    // one bad frame does not spoil the rest.
    EXPECT_EQ(AVIStreamGetFrame(s.frames, 0) == nullptr, c.expect == kFrameRefused);
    EXPECT_NE(AVIStreamGetFrame(s.frames, 1), nullptr);
    if (c.expect == kReadsByScan) {
      EXPECT_EQ(AVIStreamLength(s.video), 6);
      Streams indexed;
      ASSERT_EQ(AVIStreamOpenFromFileA(&s.sound, path.c_str(), streamtypeAUDIO, 0, OF_READ, nullptr), AVIERR_OK);
      // The undamaged file gives the length to expect, so a scan that lost or doubled sound chunks
      // would show.
      ASSERT_EQ(AVIStreamOpenFromFileA(&indexed.sound, folder.WindowsPath("good.avi").c_str(), streamtypeAUDIO, 0,
                                       OF_READ, nullptr),
                AVIERR_OK);
      EXPECT_EQ(AVIStreamLength(s.sound), AVIStreamLength(indexed.sound));
    }
  }
}

TEST_F(VfwTest, FileWithoutSoundHasNoSoundStream) {
  std::string path = MakeAvi(folder, "quiet.avi", "-c:v rawvideo -pix_fmt bgr24", "-an");
  Streams s;
  // The file itself opens, so the answer is that it has no such stream. A file that is not there
  // gives a different code.
  EXPECT_EQ(AVIStreamOpenFromFileA(&s.sound, path.c_str(), streamtypeAUDIO, 0, OF_READ, nullptr), AVIERR_NODATA);
  EXPECT_EQ(AVIStreamOpenFromFileA(&s.video, "C:\\no\\such\\file.avi", streamtypeVIDEO, 0, OF_READ, nullptr),
            AVIERR_FILEOPEN);
}

// ---- DrawDib ------------------------------------------------------------------

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// The parameter is the depth of the display mode in bits, 16 or 32, and the helpers derive the
// bytes of a pixel from it.
class DrawDibTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    HostResetDirectDraw();
    // The window class lasts as long as the process, while SetUp runs before each test;
    // registering the same name again would fail.
    static bool registered = false;
    if (!registered) {
      WNDCLASSEXA wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = PlainProc;
      wc.lpszClassName = "DrawDibTest";
      ASSERT_NE(RegisterClassExA(&wc), 0);
      registered = true;
    }
    window = CreateWindowExA(0, "DrawDibTest", "dd", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    void* library = LoadDirectDrawLibrary("ddraw.dll");
    ASSERT_NE(library, nullptr);
    void* object = nullptr;
    ASSERT_EQ(GetDirectDrawEntry(library, "DirectDrawCreateEx")(nullptr, &object, IID_IDirectDraw7, nullptr), DD_OK);
    dd = static_cast<IDirectDraw7*>(object);
    // Exclusive use of the screen comes before the mode change, and the surface is made last, once
    // the depth under test is set.
    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_NOWINDOWCHANGES), DD_OK);
    ASSERT_EQ(dd->SetDisplayMode(640, 480, DWORD(GetParam()), 0, 0), DD_OK);
    surface = MakeOffscreenSurface(dd, kTargetW, kTargetH);
    ASSERT_NE(surface, nullptr);
    drawDib = DrawDibOpen();
    ASSERT_NE(drawDib, nullptr);
  }
  void TearDown() override {
    // Objects go in the reverse order of their making. The null checks serve a SetUp that stopped
    // halfway at an assertion.
    if (drawDib) DrawDibClose(drawDib);
    if (surface) surface->Release();
    if (dd) dd->Release();
    if (window) DestroyWindow(window);
    HostResetDirectDraw();
  }
  // The target's pixels as XRGB with each channel's stored bits only.
  std::vector<uint32_t> ReadTarget() { return ReadSurface(surface, kTargetW, kTargetH); }
  std::vector<uint32_t> ReadSurface(IDirectDrawSurface7* from, int width, int height) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    std::vector<uint32_t> out;
    // A lock that fails gives an empty picture, which the callers' size check reports.
    if (from->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return out;
    for (int y = 0; y < height; ++y) {
      // Rows are a pitch apart, which may be more than the width in bytes.
      const auto* row = static_cast<const uint8_t*>(desc.lpSurface) + desc.lPitch * y;
      for (int x = 0; x < width; ++x) {
        uint32_t v = 0;
        std::memcpy(&v, row + x * (GetParam() / 8), size_t(GetParam() / 8));
        out.push_back(Unpack(v, desc.ddpfPixelFormat));
      }
    }
    from->Unlock(nullptr);
    return out;
  }
  static uint32_t Unpack(uint32_t v, const DDPIXELFORMAT& f) {
    // Finds a channel's place and width from its mask. For 0x07E0 the shift is 5 and the width 6,
    // so full green is 63 moved up by 2, or 0xFC. A mask of 0 gives a channel of 0.
    auto channel = [v](uint32_t mask) {
      int shift = 0, width = 0;
      while (mask && !(mask >> shift & 1)) ++shift;
      while (mask >> (shift + width) & 1) ++width;
      return ((v & mask) >> shift) << (8 - width);
    };
    return channel(f.dwRBitMask) << 16 | channel(f.dwGBitMask) << 8 | channel(f.dwBBitMask);
  }
  // The bits that survive a trip through the surface: 5, 6 and 5 of each channel in 16-bit mode.
  // This agrees with what Unpack returns, so expected colours are masked with it.
  uint32_t StoredBits() const { return GetParam() == 16 ? 0xF8FCF8u : 0xFFFFFFu; }
  void Fill(uint32_t xrgbMarker, IDirectDrawSurface7* into = nullptr) {
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    // The fill colour is a raw pixel in the surface's own format. The 24-bit marker does not fit
    // into 16 bits, so that mode is filled with white.
    fx.dwFillColor = GetParam() == 16 ? 0xFFFF : xrgbMarker;
    ASSERT_EQ((into ? into : surface)->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
  }

  // Small enough that a 6 x 4 picture drawn at three times its size, 18 x 12, reaches past all
  // four edges.
  static constexpr int kTargetW = 16, kTargetH = 10;
  HWND window = nullptr;
  IDirectDraw7* dd = nullptr;
  IDirectDrawSurface7* surface = nullptr;
  HDRAWDIB drawDib = nullptr;
};

// A 6 x 4 picture of distinct colours, as a packed DIB at 8 or 32 bits.
std::vector<uint8_t> MakeDib(int bits, bool topDown, std::vector<uint32_t>* pixels) {
  const int w = 6, h = 4;
  const int stride = ((w * bits + 31) / 32) * 4;
  std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + (bits == 8 ? 1024 : 0) + size_t(stride * h));
  BITMAPINFOHEADER header{sizeof header, w, topDown ? -h : h, 1, WORD(bits), BI_RGB, 0, 0, 0, bits == 8 ? 256u : 0u, 0};
  std::memcpy(dib.data(), &header, sizeof header);
  auto* colours = reinterpret_cast<RGBQUAD*>(dib.data() + sizeof header);
  uint8_t* bitsAt = dib.data() + sizeof header + (bits == 8 ? 1024 : 0);
  pixels->clear();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int i = y * w + x;
      // The pixel number i runs from 0 to 23, so red climbs from 40 to 224 and green falls from
      // 250 to 43 without leaving a byte. A different red for each pixel makes a misplaced one
      // show.
      uint32_t xrgb = uint32_t(40 + 8 * i) << 16 | uint32_t(250 - 9 * i) << 8 | uint32_t(i * 37 % 256);
      pixels->push_back(xrgb);
      uint8_t* row = bitsAt + stride * (topDown ? y : h - 1 - y);
      if (bits == 8) {
        // The colours sit 7 places up in the table, so code that took the pixel number for a
        // colour index would draw the wrong ones. RGBQUAD starts with blue.
        colours[i + 7] = RGBQUAD{uint8_t(xrgb), uint8_t(xrgb >> 8), uint8_t(xrgb >> 16), 0};
        row[x] = uint8_t(i + 7);
      } else {
        std::memcpy(row + 4 * x, &xrgb, 4);
      }
    }
  }
  return dib;
}

TEST_P(DrawDibTest, ConvertsDoublesAndClipsAtEveryEdge) {
  struct Case {
    const char* name;
    int bits;
    bool topDown;
    int x, y, scale;
  };
  const Case cases[] = {
      {"inside, 32-bit bottom-up", 32, false, 3, 2, 1},
      {"inside, 8-bit top-down", 8, true, 5, 1, 1},
      {"doubled past left and top", 32, true, -3, -2, 2},
      {"doubled past right and bottom", 8, false, 10, 6, 2},
      {"larger than the target on every side", 32, false, -1, -1, 3},
      {"wholly outside", 32, false, 40, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t marker = 0x123456;
    Fill(marker);
    // Read back and not computed, because the fill colour differs between the two modes.
    std::vector<uint32_t> before = ReadTarget();
    std::vector<uint32_t> picture;
    std::vector<uint8_t> dib = MakeDib(c.bits, c.topDown, &picture);
    HDC dc = nullptr;
    ASSERT_EQ(surface->GetDC(&dc), DD_OK);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    EXPECT_TRUE(DrawDibDraw(drawDib, dc, c.x, c.y, 6 * c.scale, 4 * c.scale, header, nullptr, 0, 0, 6, 4, 0));
    // The DC is given back before the surface is locked for reading.
    ASSERT_EQ(surface->ReleaseDC(dc), DD_OK);
    std::vector<uint32_t> after = ReadTarget();
    ASSERT_EQ(after.size(), size_t(kTargetW * kTargetH));
    for (int y = 0; y < kTargetH; ++y) {
      for (int x = 0; x < kTargetW; ++x) {
        // Division rounds towards zero, so a pixel just left of the picture, -1 / 2, would also
        // give column 0. That is why the test for inside compares x and y with the corner as well.
        // Doubled at x = -3, target column 0 shows source column 1.
        int sx = (x - c.x) / c.scale, sy = (y - c.y) / c.scale;
        bool inside = x >= c.x && y >= c.y && sx < 6 && sy < 4;
        uint32_t want = inside ? picture[size_t(sy * 6 + sx)] & StoredBits() : before[size_t(y * kTargetW + x)];
        ASSERT_EQ(after[size_t(y * kTargetW + x)], want) << "at " << x << "," << y;
      }
    }
    // The realised palette: the 8-bit DIB's colour table.
    if (c.bits == 8) {
      PALETTEENTRY entries[256];
      ASSERT_EQ(GetPaletteEntries(DrawDibGetPalette(drawDib), 0, 256, entries), 256u);
      // The picture's first pixel uses colour 7 of the DIB's table, so that entry of the palette
      // must hold its colour.
      EXPECT_EQ(uint32_t(entries[7].peRed) << 16 | uint32_t(entries[7].peGreen) << 8 | entries[7].peBlue, picture[0]);
    }
  }
}

TEST_P(DrawDibTest, RowsAtEveryDepthAndOffsetAreExactAndClipped) {
  // Rows long enough for the vector steps and their ends, from pixels of
  // every byte value, drawn past each edge of a wider target; 565 bit-field
  // DIBs too, as frames asked for in 565 come.
  constexpr int kW = 48, kH = 5, kDibW = 41, kDibH = 3;
  IDirectDrawSurface7* wide = MakeOffscreenSurface(dd, kW, kH);
  ASSERT_NE(wide, nullptr);
  struct Case {
    int bits;
    bool bitFields;
    bool topDown;
    int x, y, scale;
  };
  const Case cases[] = {{24, false, true, 0, 0, 1},   {24, false, false, 3, 1, 1}, {24, false, true, -9, -1, 1},
                        {24, false, false, 13, 3, 1}, {32, false, true, 0, 1, 1},  {32, false, false, -5, 2, 1},
                        {32, false, true, 11, -2, 1}, {16, false, false, 2, 0, 1}, {16, true, true, -3, 1, 1},
                        {16, true, false, 10, 0, 1},  {16, true, true, -7, -1, 2}};
  // A fixed start makes the pixels the same on each run, so a failure can be repeated. The
  // sequence runs on from case to case.
  uint32_t seed = 99;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + (c.bitFields ? " bits (565) at " : " bits at ") + std::to_string(c.x) +
                 "," + std::to_string(c.y) + " x" + std::to_string(c.scale));
    // 41 pixels of 24 bits take 123 bytes and are padded to 124, so a reader that forgot the
    // padding would drift from row to row.
    const int stride = ((kDibW * c.bits + 31) / 32) * 4;
    const size_t masks = c.bitFields ? 12 : 0;
    std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + masks + size_t(stride * kDibH));
    BITMAPINFOHEADER header{
        sizeof header, kDibW, c.topDown ? -kDibH : kDibH, 1, WORD(c.bits), c.bitFields ? BI_BITFIELDS : BI_RGB, 0, 0, 0,
        0,             0};
    std::memcpy(dib.data(), &header, sizeof header);
    const uint32_t fields[3] = {0xF800, 0x07E0, 0x001F};
    if (c.bitFields) std::memcpy(dib.data() + sizeof header, fields, sizeof fields);
    std::vector<uint32_t> picture;
    for (int y = 0; y < kDibH; ++y) {
      uint8_t* row = dib.data() + sizeof header + masks + stride * (c.topDown ? y : kDibH - 1 - y);
      for (int x = 0; x < kDibW; ++x) {
        seed = seed * 1103515245u + 12345u;
        uint32_t xrgb = (seed >> 8) & 0xFFFFFF;
        if (c.bitFields) {
          const uint16_t p = uint16_t((xrgb >> 8 & 0xF800) | (xrgb >> 5 & 0x07E0) | (xrgb >> 3 & 0x1F));
          std::memcpy(row + 2 * x, &p, 2);
          // Works out the colour that the stored 565 pixel stands for, with the top bits repeated
          // below: three for red and blue, two for green. Full green, 0xFC, becomes 0xFF.
          xrgb = (xrgb & 0xF8FCF8) | (xrgb >> 5 & 0x070007) | (xrgb >> 6 & 0x000300);
        } else if (c.bits == 16) {
          const uint16_t p = uint16_t((xrgb >> 9 & 0x7C00) | (xrgb >> 6 & 0x03E0) | (xrgb >> 3 & 0x1F));
          std::memcpy(row + 2 * x, &p, 2);
          // The same for 555, where green too has five bits and repeats three.
          xrgb = (xrgb & 0xF8F8F8) | (xrgb >> 5 & 0x070707);
        } else {
          std::memcpy(row + c.bits / 8 * x, &xrgb, size_t(c.bits / 8));  // the fourth byte is noise
        }
        picture.push_back(xrgb);
      }
    }
    Fill(0x123456, wide);
    const std::vector<uint32_t> before = ReadSurface(wide, kW, kH);
    HDC dc = nullptr;
    ASSERT_EQ(wide->GetDC(&dc), DD_OK);
    EXPECT_TRUE(DrawDibDraw(drawDib, dc, c.x, c.y, kDibW * c.scale, kDibH * c.scale,
                            reinterpret_cast<BITMAPINFOHEADER*>(dib.data()), nullptr, 0, 0, kDibW, kDibH, 0));
    ASSERT_EQ(wide->ReleaseDC(dc), DD_OK);
    const std::vector<uint32_t> after = ReadSurface(wide, kW, kH);
    ASSERT_EQ(after.size(), size_t(kW * kH));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const int sx = (x - c.x) / c.scale, sy = (y - c.y) / c.scale;
        // The corner is compared here for the same reason as in the test above: rounding towards
        // zero would count pixels just outside as the first row or column.
        const bool inside = x >= c.x && y >= c.y && sx < kDibW && sy < kDibH;
        const uint32_t want = inside ? picture[size_t(sy * kDibW + sx)] & StoredBits() : before[size_t(y * kW + x)];
        ASSERT_EQ(after[size_t(y * kW + x)], want) << "at " << x << "," << y;
      }
  }
  wide->Release();
}

INSTANTIATE_TEST_SUITE_P(Targets, DrawDibTest, ::testing::Values(16, 32),
                         [](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param) + "Bits"; });

TEST(DrawDibPaletteTest, StartsAsThe332PaletteAndRefusesBadInput) {
  HDRAWDIB d = DrawDibOpen();
  ASSERT_NE(d, nullptr);
  PALETTEENTRY entries[256];
  ASSERT_EQ(GetPaletteEntries(DrawDibGetPalette(d), 0, 256, entries), 256u);
  EXPECT_EQ(entries[0xFF].peRed, 255);
  EXPECT_EQ(entries[0xFF].peBlue, 255);
  // The index packs three bits of red, three of green and two of blue. 0x20 is one step of seven
  // in red, 36, and 0x01 is one step of three in blue, 85.
  EXPECT_EQ(entries[0x20].peRed, 255 / 7);
  EXPECT_EQ(entries[0x01].peBlue, 255 / 3);
  // Ten entries from 250 would run past 255, so the six that exist are given.
  EXPECT_EQ(GetPaletteEntries(DrawDibGetPalette(d), 250, 10, entries), 6u);
  EXPECT_EQ(GetPaletteEntries(nullptr, 0, 256, entries), 0u);
  BITMAPINFOHEADER header{sizeof header, 6, 4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  EXPECT_FALSE(DrawDibDraw(d, nullptr, 0, 0, 6, 4, &header, nullptr, 0, 0, 6, 4, 0));  // no such DC
  DrawDibClose(d);
}

// ---- multimedia timers ----------------------------------------------------------

struct TickLog {
  std::atomic<int> ticks{0};
  // Starts true and is cleared by a tick on the test's own thread, so it also stays true when no
  // tick came; the tests check the count beside it.
  std::atomic<bool> otherThread{true};
  // Taken when the log is made, which must therefore happen on the test's thread.
  std::thread::id main = std::this_thread::get_id();
  // Ticks count from 1, so the default of 0 matches none of them.
  int killAfter = 0;     // the callback kills its own timer at this tick
  bool restart = false;  // and starts a new one, as a player's loop does
  std::atomic<UINT> id{0};
  std::atomic<UINT> restarted{0};
};

void CountTick(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* log = reinterpret_cast<TickLog*>(user);
  if (std::this_thread::get_id() == log->main) log->otherThread = false;
  int n = ++log->ticks;
  // The new timer shares this log and goes on with the same count. Comparing the id keeps it from
  // being taken for the first one.
  if (n == log->killAfter && id == log->id) {
    // Runs inside the timer's own tick, so the kill must return without waiting for that tick to
    // end.
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    if (log->restart) log->restarted = timeSetEvent(100, 5, CountTick, user, TIME_PERIODIC);
  }
}

class TimerTest : public ::testing::Test {
 private:
  // Held by the fixture, so the virtual clock is in place before a test starts its timers and
  // until its body is done.
  ScopedVirtualClock clock_{4000000};
};

TEST_F(TimerTest, VirtualTicksFallDueByVirtualTimeAndRunBeforeTheAdvanceReturns) {
  TickLog log;
  log.id = timeSetEvent(100, 5, CountTick, DWORD_PTR(&log), TIME_PERIODIC);
  ASSERT_NE(log.id, 0u);
  // One millisecond short of the first period, so nothing may have run; the next millisecond makes
  // the tick due.
  Sleep(99);
  EXPECT_EQ(log.ticks, 0);
  Sleep(1);
  EXPECT_EQ(log.ticks, 1);
  Sleep(1000);
  // 1100 ms have passed in all, eleven periods of 100. One long sleep must deliver the ten ticks
  // that fell due within it.
  EXPECT_EQ(log.ticks, 11);
  EXPECT_TRUE(log.otherThread);
  EXPECT_EQ(timeKillEvent(log.id), TIMERR_NOERROR);
  Sleep(1000);
  EXPECT_EQ(log.ticks, 11);  // nothing after the kill returned
  // The id is no longer known, so a second kill is refused.
  EXPECT_EQ(timeKillEvent(log.id), MMSYSERR_INVALPARAM);
}

TEST_F(TimerTest, OneShotFiresOnceAndBadRequestsMakeNoTimer) {
  TickLog log;
  log.id = timeSetEvent(50, 5, CountTick, DWORD_PTR(&log), TIME_ONESHOT);
  ASSERT_NE(log.id, 0u);
  Sleep(500);
  EXPECT_EQ(log.ticks, 1);
  // A period of 0 and a missing callback are both refused with the id 0, which stands for no
  // timer.
  EXPECT_EQ(timeSetEvent(0, 5, CountTick, 0, TIME_PERIODIC), 0u);
  EXPECT_EQ(timeSetEvent(10, 5, nullptr, 0, TIME_PERIODIC), 0u);
}

TEST_F(TimerTest, CallbackKillsItsOwnTimerAndStartsAnother) {
  TickLog log;
  log.killAfter = 3;
  log.restart = true;
  log.id = timeSetEvent(100, 5, CountTick, DWORD_PTR(&log), TIME_PERIODIC);
  ASSERT_NE(log.id, 0u);
  // The ticks fall at 100, 200 and 300. The third kills the timer and starts another, all before
  // this sleep returns.
  Sleep(300);
  EXPECT_EQ(log.ticks, 3);
  ASSERT_NE(log.restarted, 0u);
  // Counted from 300, the new timer is due at 400 and 500, which brings the count to 5. Had the
  // old one lived on, there would be 7.
  Sleep(200);
  EXPECT_EQ(log.ticks, 5);  // the new timer ticks, the old one no more
  EXPECT_EQ(timeKillEvent(log.id), MMSYSERR_INVALPARAM);
  EXPECT_EQ(timeKillEvent(log.restarted), TIMERR_NOERROR);
}

}  // namespace
