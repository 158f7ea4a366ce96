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
#include <vector>

#include "platform/directdraw.h"
#include "platform/hostctl.h"
#include "platform/vfw.h"
#include "platform/win32.h"
#include "platform/winmm.h"
#include "tests/support/surfaces.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace {

constexpr int kW = 64, kH = 48;

bool HaveFfmpeg() { return RunTool("ffmpeg -version") == 0; }

// testsrc (and sine, unless audio is "-an") through ffmpeg into name.
std::string MakeAvi(const TempFolder& f, const std::string& name, const std::string& video, const std::string& audio,
                    int frames = 6) {
  std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=s=64x48:r=5 -f lavfi -i sine=frequency=440:sample_rate=22050 "
                    "-frames:v " + std::to_string(frames) + " -t " + std::to_string(frames / 5.0) + " " + video + " " +
                    audio + " " + f.HostPath(name);
  if (RunTool(cmd) != 0) return {};
  return f.WindowsPath(name);
}

// ffmpeg's decode of every frame as XRGB (top row first).
std::vector<uint32_t> ReferenceFrames(const TempFolder& f, const std::string& name) {
  std::string out = f.HostPath(name + ".bgra");
  if (RunTool("ffmpeg -v error -y -i " + f.HostPath(name) + " -f rawvideo -pix_fmt bgra " + out) != 0) return {};
  std::vector<uint8_t> bytes = ReadBytes(out);
  std::vector<uint32_t> px(bytes.size() / 4);
  for (size_t i = 0; i < px.size(); ++i) {
    px[i] = uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 1]) << 8 | bytes[4 * i];
  }
  return px;
}

// A frame from AVIStreamGetFrame as XRGB, top row first.
std::vector<uint32_t> DibPixels(const void* dib) {
  const auto* h = static_cast<const BITMAPINFOHEADER*>(dib);
  const int w = h->biWidth, hh = std::abs(h->biHeight);
  const auto* colours = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(h) + h->biSize);
  const uint8_t* bits = reinterpret_cast<const uint8_t*>(colours) + (h->biBitCount == 8 ? 1024 : 0);
  const int stride = ((w * h->biBitCount + 31) / 32) * 4;
  std::vector<uint32_t> px;
  for (int y = 0; y < hh; ++y) {
    const uint8_t* row = bits + stride * (h->biHeight < 0 ? y : hh - 1 - y);
    for (int x = 0; x < w; ++x) {
      if (h->biBitCount == 8) {
        const RGBQUAD& q = colours[row[x]];
        px.push_back(uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue);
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
  int worst = 0;
  double mean = 0;
};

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
  size_t strf = find("strf", find("vids", 0));
  if (strf == size_t(-1)) return false;
  int32_t height;
  std::memcpy(&height, &f[strf + 8 + 8], 4);
  if (height >= 0) return false;
  height = -height;
  std::memcpy(&f[strf + 8 + 8], &height, 4);
  uint16_t bits;
  std::memcpy(&bits, &f[strf + 8 + 14], 2);
  int32_t width;
  std::memcpy(&width, &f[strf + 8 + 4], 4);
  const size_t stride = size_t((width * bits + 31) / 32) * 4;
  for (size_t at = find("movi", 0); at != size_t(-1) && (at = find("00dc", at + 4)) != size_t(-1);) {
    uint32_t size;
    std::memcpy(&size, &f[at + 4], 4);
    if (size != stride * size_t(height) || at + 8 + size > f.size()) continue;
    std::vector<uint8_t> frame(f.begin() + long(at + 8), f.begin() + long(at + 8 + size));
    for (int y = 0; y < height; ++y)
      std::memcpy(&f[at + 8 + size_t(y) * stride], &frame[size_t(height - 1 - y) * stride], stride);
    at += 8 + size - 4;  // the next search starts 4 bytes on
  }
  WriteBytes(to, f);
  return true;
}

struct Streams {
  PAVISTREAM video = nullptr;
  PAVISTREAM sound = nullptr;
  PGETFRAME frames = nullptr;
  ~Streams() {
    if (frames) (void)AVIStreamGetFrameClose(frames);
    if (video) AVIStreamRelease(video);
    if (sound) AVIStreamRelease(sound);
  }
};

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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = std::string(c.name) + ".avi";
    ASSERT_FALSE(MakeAvi(folder, name, c.video, "-an").empty());
    std::vector<uint32_t> reference = ReferenceFrames(folder, name);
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
      Difference d = Compare(got.data(), &reference[size_t(n) * kW * kH], got.size(), c.keepMask);
      EXPECT_LE(d.worst, c.worst);
      EXPECT_LE(d.mean, c.mean);
    }
    EXPECT_EQ(AVIStreamGetFrame(s.frames, 6), nullptr);
    EXPECT_EQ(AVIStreamGetFrame(s.frames, -1), nullptr);
  }
}

TEST_F(VfwTest, MjpegFramesMatchDjpegOfTheCopiedFrame) {
  if (RunTool("which djpeg") != 0) GTEST_SKIP() << "djpeg is needed";
  ASSERT_FALSE(MakeAvi(folder, "m.avi", "-c:v mjpeg -q:v 3", "-an").empty());
  ASSERT_EQ(RunTool("ffmpeg -v error -y -i " + folder.HostPath("m.avi") + " -frames:v 1 -ss 0.4 -c:v copy -f mjpeg " +
                    folder.HostPath("f2.jpg")),
            0);
  ASSERT_EQ(RunTool("djpeg -bmp -outfile " + folder.HostPath("f2.bmp") + " " + folder.HostPath("f2.jpg")), 0);
  std::vector<uint8_t> bmp = ReadBytes(folder.HostPath("f2.bmp"));
  ASSERT_GT(bmp.size(), 54u);
  uint32_t offset;
  std::memcpy(&offset, &bmp[10], 4);
  std::vector<uint32_t> reference;
  const size_t stride = (kW * 3 + 3) / 4 * 4;
  for (int y = 0; y < kH; ++y) {
    const uint8_t* row = &bmp[offset + stride * size_t(kH - 1 - y)];
    for (int x = 0; x < kW; ++x) reference.push_back(uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x]);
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
    ASSERT_EQ(RunTool("ffmpeg -v error -y -i " + folder.HostPath(name) + " -f " + c.pcm + " " + folder.HostPath("ref.pcm")),
              0);
    std::vector<uint8_t> reference = ReadBytes(folder.HostPath("ref.pcm"));
    Streams s;
    ASSERT_EQ(AVIStreamOpenFromFileA(&s.sound, folder.WindowsPath(name).c_str(), streamtypeAUDIO, 0, OF_READ, nullptr),
              AVIERR_OK);
    ASSERT_EQ(size_t(AVIStreamLength(s.sound)) * size_t(c.blockAlign), reference.size());
    std::vector<uint8_t> got;
    std::vector<uint8_t> piece(size_t(1000 * c.blockAlign));
    for (LONG at = 0; at < AVIStreamLength(s.sound);) {
      LONG bytes = 0, samples = 0;
      ASSERT_EQ(AVIStreamRead(s.sound, at, 777, piece.data(), LONG(piece.size()), &bytes, &samples), AVIERR_OK);
      ASSERT_GT(samples, 0);
      got.insert(got.end(), piece.begin(), piece.begin() + bytes);
      at += samples;
    }
    EXPECT_TRUE(got == reference);
    // Samples past the end read nothing; a buffer too small for one sample is refused.
    LONG bytes = -1;
    EXPECT_EQ(AVIStreamRead(s.sound, AVIStreamLength(s.sound), 10, piece.data(), 100, &bytes, nullptr), AVIERR_OK);
    EXPECT_EQ(bytes, 0);
    if (c.blockAlign > 1) {
      EXPECT_EQ(AVIStreamRead(s.sound, 0, 10, piece.data(), 1, &bytes, nullptr), AVIERR_BUFFERTOOSMALL);
    }
    // Time conversion rounds down both ways.
    const LONG oneSecond = c.rate;
    EXPECT_EQ(AVIStreamSampleToTime(s.sound, oneSecond), 1000);
    EXPECT_EQ(AVIStreamSampleToTime(s.sound, oneSecond - 1), 999);
    EXPECT_EQ(AVIStreamTimeToSample(s.sound, 1), c.rate / 1000);
  }
}

// Byte surgery on a good file; where each field is found by its chunk id.
class LyingFileTest : public VfwTest {
 public:
  void SetUp() override {
    VfwTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_FALSE(MakeAvi(folder, "good.avi", "-c:v rawvideo -pix_fmt pal8", "-c:a pcm_s16le -ac 1").empty());
    good = ReadBytes(folder.HostPath("good.avi"));
  }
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
  enum Expect { kRefused, kNoFrameDecoder, kFrameRefused, kReadsByScan };
  struct Case {
    const char* name;
    Expect expect;
    std::vector<uint8_t> (*make)(const LyingFileTest&);
  };
  const Case cases[] = {
      {"truncated in the middle", kRefused,
       [](const LyingFileTest& t) { return std::vector<uint8_t>(t.good.begin(), t.good.begin() + long(t.good.size() / 2)); }},
      {"RIFF larger than the file", kRefused,
       [](const LyingFileTest& t) {
         auto f = t.good;
         Put32(f, 4, 0xFFFFFFF0u);
         return f;
       }},
      {"strf past its list", kRefused,
       [](const LyingFileTest& t) {
         auto f = t.good;
         Put32(f, t.Find("strf") + 4, 0x7FFFFFF0u);
         return f;
       }},
      {"not an AVI", kRefused,
       [](const LyingFileTest& t) {
         auto f = t.good;
         std::memcpy(&f[8], "WAVE", 4);
         return f;
       }},
      {"colour count over 256", kNoFrameDecoder,
       [](const LyingFileTest& t) {
         auto f = t.good;
         Put32(f, t.Find("strf", t.Find("vids")) + 8 + 32, 300);
         return f;
       }},
      {"FOURCC no decoder knows", kNoFrameDecoder,
       [](const LyingFileTest& t) {
         auto f = t.good;
         std::memcpy(&f[t.Find("strf", t.Find("vids")) + 8 + 16], "QQQQ", 4);
         return f;
       }},
      {"frame shorter than its DIB", kFrameRefused,
       [](const LyingFileTest& t) {
         auto f = t.good;
         // The first frame chunk and its index entry both say 100 bytes.
         size_t frame = t.Find("00dc", t.Find("movi"));
         Put32(f, frame + 4, 100);
         size_t entry = t.Find("00dc", t.Find("idx1"));
         Put32(f, entry + 12, 100);
         return f;
       }},
      {"index offsets beyond the file", kReadsByScan,
       [](const LyingFileTest& t) {
         auto f = t.good;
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
    EXPECT_EQ(AVIStreamGetFrame(s.frames, 0) == nullptr, c.expect == kFrameRefused);
    EXPECT_NE(AVIStreamGetFrame(s.frames, 1), nullptr);
    if (c.expect == kReadsByScan) {
      EXPECT_EQ(AVIStreamLength(s.video), 6);
      Streams indexed;
      ASSERT_EQ(AVIStreamOpenFromFileA(&s.sound, path.c_str(), streamtypeAUDIO, 0, OF_READ, nullptr), AVIERR_OK);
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
  EXPECT_EQ(AVIStreamOpenFromFileA(&s.sound, path.c_str(), streamtypeAUDIO, 0, OF_READ, nullptr), AVIERR_NODATA);
  EXPECT_EQ(AVIStreamOpenFromFileA(&s.video, "C:\\no\\such\\file.avi", streamtypeVIDEO, 0, OF_READ, nullptr),
            AVIERR_FILEOPEN);
}

}  // namespace
