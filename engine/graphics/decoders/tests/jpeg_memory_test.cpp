// JPEG in memory: decodes against djpeg, the inserted end of image, error
// returns without leaks, and the encoder's output read back by djpeg.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "engine/graphics/decoders/jpeg_memory.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// The samples of a binary PNM written by djpeg or ImageMagick.
Bytes PnmSamples(const Bytes& pnm, size_t count) {
  // The samples are cut from the end of the file, so the length of the text header does not
  // matter. A file shorter than count gives an empty vector, which then fails the comparison
  // instead of reading before the start.
  return pnm.size() < count ? Bytes{} : Bytes(pnm.end() - long(count), pnm.end());
}

// Decodes from a heap copy of exactly size bytes, so the sanitizer build
// sees any read past the data.
struct Decode {
  int result;
  uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  explicit Decode(const Bytes& bytes) {
    // Empty input still gets a real pointer with a size of 0, so it stays a different case from
    // the null pointer tested separately.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
    if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
    result = DecodeJPEGFromMemory(exact.get(), int(bytes.size()), &pixels, &width, &height);
  }
  Decode(const Decode&) = delete;
  // The decoder's buffer belongs to the caller and is released with free; after a failed decode
  // pixels is null, which free accepts. Copying is deleted because two copies would free the same
  // buffer.
  ~Decode() { std::free(pixels); }
  // Valid only after a decode that returned 0. The spare byte behind the last sample is left out.
  Bytes Rgb() const { return Bytes(pixels, pixels + size_t(width) * height * 3); }
};

class JpegToolTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.Made()); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // A noisy picture with flat areas, through cjpeg with the given options;
  // the file's bytes, with djpeg's decode of it in *expected.
  Bytes MakeJpeg(int width, int height, const std::string& options, Bytes* expected = nullptr) {
    // The names are fixed, so each call overwrites the files of the one before. Tests rely on
    // p.jpg and src.ppm still being there after the call.
    const std::string ppm = Path("src.ppm"), jpg = Path("p.jpg"), back = Path("back.ppm");
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // The fixed seed makes the plasma repeatable from run to run.
    EXPECT_EQ(RunTool("/usr/bin/convert -seed 4 -size " + size + " plasma:red-blue -fill white -draw 'circle 20,20 30,30' 'ppm:" + ppm + "'"), 0);
    EXPECT_EQ(RunTool("cjpeg " + options + " -outfile '" + jpg + "' '" + ppm + "'"), 0);
    if (expected) {
      EXPECT_EQ(RunTool("djpeg -ppm -outfile '" + back + "' '" + jpg + "'"), 0);
      *expected = PnmSamples(ReadBytes(back), size_t(width) * height * 3);
    }
    return ReadBytes(jpg);
  }

  TempFolder folder_{"jpeg"};
  // Initialised from folder_, so it must stay declared after it.
  fs::path dir_ = folder_.Host();
};

TEST_F(JpegToolTest, DecodesLikeDjpegIntoABufferWithOneSpareByte) {
  Bytes expected;
  Bytes jpeg = MakeJpeg(640, 480, "-quality 80", &expected);
  Decode d(jpeg);
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.width, 640);
  EXPECT_EQ(d.height, 480);
  EXPECT_EQ(d.Rgb(), expected);
  EXPECT_EQ(d.pixels[640 * 480 * 3], 0) << "byte 921600 of 921601";

  int width = 0, height = 0;
  Bytes small = MakeJpeg(100, 50, "");
  EXPECT_EQ(GetJPEGSizeFromMemory(small.data(), int(small.size()), &width, &height), 0);
  EXPECT_EQ(width, 100);
  EXPECT_EQ(height, 50);
}

TEST_F(JpegToolTest, GreyPicturesComeOutAsRgb) {
  Bytes jpeg = MakeJpeg(33, 17, "-grayscale");
  ASSERT_EQ(RunTool("djpeg -pnm -outfile '" + Path("grey.pgm") + "' '" + Path("p.jpg") + "'"), 0);
  // A grey PGM holds one sample per pixel, 33 * 17 = 561 bytes; the loop below triples each to get
  // the 1683 bytes of the RGB decode.
  Bytes grey = PnmSamples(ReadBytes(Path("grey.pgm")), 33 * 17);
  Decode d(jpeg);
  ASSERT_EQ(d.result, 0);
  Bytes expected;
  for (uint8_t g : grey) expected.insert(expected.end(), {g, g, g});
  EXPECT_EQ(d.Rgb(), expected);
}

TEST_F(JpegToolTest, CutStreamEndsAtTheInsertedMarker) {
  // Progressive too: its later scans are missing altogether.
  for (const char* options : {"-quality 90", "-progressive"}) {
    SCOPED_TRACE(options);
    Bytes expected;
    Bytes jpeg = MakeJpeg(64, 48, options, &expected);
    Bytes cut(jpeg.begin(), jpeg.begin() + long(jpeg.size() * 2 / 3));
    Decode d(cut);
    ASSERT_EQ(d.result, 0) << "a premature end is a warning to the library";
    ASSERT_EQ(d.width, 64);
    // Only the sequential file finishes its top rows before the cut. In a progressive file every
    // row still waits for later scans, so its pixels are not compared.
    if (std::string(options) == "-quality 90") {
      // Rows coded before the cut are intact.
      EXPECT_EQ(Bytes(d.pixels, d.pixels + 64 * 3 * 8), Bytes(expected.begin(), expected.begin() + 64 * 3 * 8));
    }
  }
}

TEST_F(JpegToolTest, SegmentsLongerThanTheWindowAreSkipped) {
  Bytes expected;
  Bytes jpeg = MakeJpeg(40, 40, "", &expected);
  // A 60000-byte comment after the JFIF segment: the library skips it
  // through many refills of the 4096-byte window.
  ASSERT_EQ(jpeg[2], 0xFF);
  // Two bytes of start marker and two of segment marker come before the length, which counts its
  // own two bytes. A JFIF segment of length 16 therefore ends at 4 + 16 = 20, where the next
  // marker begins.
  const size_t afterApp0 = 4 + (size_t(jpeg[4]) << 8 | jpeg[5]);
  // 0xEA62 is 60002: the 60000 bytes of text plus the two length bytes.
  Bytes comment = {0xFF, 0xFE, 0xEA, 0x62};  // length 60002
  comment.resize(4 + 60000, 'c');
  jpeg.insert(jpeg.begin() + long(afterApp0), comment.begin(), comment.end());
  Decode d(jpeg);
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.Rgb(), expected);
}

TEST_F(JpegToolTest, LibraryErrorsFailTheCallAndFreeEverything) {
  Bytes good = MakeJpeg(16, 16, "");
  // Converts the src.ppm that MakeJpeg has just left in the folder, so it must follow that call.
  ASSERT_EQ(RunTool("/usr/bin/convert '" + Path("src.ppm") + "' -colorspace CMYK '" + Path("cmyk.jpg") + "'"), 0);
  Bytes garbage = good;
  // Overwrites bytes 2 to 65 and keeps the two-byte start marker, so the data still begins like a
  // JPEG.
  std::memset(&garbage[2], 0x11, 64);
  struct Case {
    const char* name;
    Bytes bytes;
    bool headerFails;  // else the frame header can still be found
  };
  const Case cases[] = {
      {"empty", {}, true},
      {"not a JPEG", Bytes(100, 0x42), true},
      {"end of image first", {0xFF, 0xD9}, true},
      {"header only", Bytes(good.begin(), good.begin() + 20), true},
      {"damaged tables", garbage, false},
      {"CMYK", ReadBytes(Path("cmyk.jpg")), false},
  };
  for (const auto& [name, bytes, headerFails] : cases) {
    Decode d(bytes);
    EXPECT_EQ(d.result, -1) << name;
    EXPECT_EQ(d.pixels, nullptr) << name;
    if (!headerFails) continue;
    int width = 0, height = 0;
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
    if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
    EXPECT_EQ(GetJPEGSizeFromMemory(exact.get(), int(bytes.size()), &width, &height), -1) << name;
  }
  Decode nothing(Bytes{});
  // The size of 10 is plausible, so it is the null pointer that has to be refused. The Decode
  // object only lends its output fields here.
  EXPECT_EQ(DecodeJPEGFromMemory(nullptr, 10, &nothing.pixels, &nothing.width, &nothing.height), -1);
}

TEST_F(JpegToolTest, EncodedPictureIsReadBackByDjpeg) {
  const int width = 53, height = 29;
  Bytes rgb(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
      // No channel wraps around: red ends at 52 * 4 = 208, green at 28 * 8 = 224, and blue stays
      // between 100 and 180. A wrap would put a hard edge in the picture and push the coding error
      // past the limit checked below.
      p[0] = uint8_t(x * 4), p[1] = uint8_t(y * 8), p[2] = uint8_t(128 + (x - y));
    }
  uint8_t* out = nullptr;
  int size = 0;
  ASSERT_EQ(EncodeJPEGToMemory(rgb.data(), width, height, 92, &out, &size), kJPEGEncodeOK);
  Bytes jpeg(out, out + size);
  std::free(out);
  ASSERT_GE(jpeg.size(), 4u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  EXPECT_EQ(jpeg.back(), 0xD9);
  bool progressive = false;
  // 0xFF 0xC2 starts a progressive frame. Within coded picture data a 0xFF is followed by a
  // stuffed zero or a restart marker, so the scans cannot produce this pair.
  for (size_t i = 0; i + 1 < jpeg.size(); ++i) progressive |= jpeg[i] == 0xFF && jpeg[i + 1] == 0xC2;
  EXPECT_TRUE(progressive);

  WriteBytes(Path("ours.jpg"), jpeg);
  ASSERT_EQ(RunTool("djpeg -ppm -outfile '" + Path("ours.ppm") + "' '" + Path("ours.jpg") + "'"), 0);
  Bytes back = ReadBytes(Path("ours.ppm"));
  ASSERT_EQ(std::string(back.begin(), back.begin() + 9), "P6\n53 29\n");
  Bytes samples = PnmSamples(back, rgb.size());
  // Quality 92 on smooth ramps: every sample within a few steps.
  int worst = 0;
  for (size_t i = 0; i < rgb.size(); ++i) worst = std::max(worst, std::abs(int(samples[i]) - int(rgb[i])));
  EXPECT_LE(worst, 12);
  Decode d(jpeg);
  ASSERT_EQ(d.result, 0);
  // Compared with djpeg's samples, not with rgb, because the coding is lossy but both decoders
  // must agree on the result.
  EXPECT_EQ(d.Rgb(), samples);
}

TEST(JpegEncode, ArgumentsAndSizesTheBuffersCannotTake) {
  // Both outputs start with values that are neither null nor zero, so the checks below can tell
  // that a failed call cleared them. The pointer is never dereferenced.
  uint8_t* out = reinterpret_cast<uint8_t*>(1);
  int size = 7;
  const uint8_t pixel[3] = {1, 2, 3};
  EXPECT_EQ(EncodeJPEGToMemory(nullptr, 1, 1, 75, &out, &size), kJPEGEncodeLibraryError);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(EncodeJPEGToMemory(pixel, 0, 1, 75, &out, &size), kJPEGEncodeLibraryError);
  EXPECT_EQ(EncodeJPEGToMemory(pixel, 1, 1, 75, nullptr, &size), kJPEGEncodeLibraryError);
  // 40000 x 40000 x 3 does not fit the destination's int counts.
  EXPECT_EQ(EncodeJPEGToMemory(pixel, 40000, 40000, 75, &out, &size), kJPEGEncodeNoOutputBuffer);
  ASSERT_EQ(EncodeJPEGToMemory(pixel, 1, 1, 75, &out, &size), kJPEGEncodeOK);
  EXPECT_GT(size, 100);
  std::free(out);
  // A width the library refuses (above 65500) is its error, answered -1.
  Bytes wide(70000 * 3);
  // The buffer really holds the 70000 * 3 bytes of the row, so the width alone is what gets
  // refused.
  EXPECT_EQ(EncodeJPEGToMemory(wide.data(), 70000, 1, 75, &out, &size), -1);
  EXPECT_EQ(out, nullptr);
}

// The library's record must stay the first member: the library only knows a pointer to it, and
// TestErrorExit casts that pointer back to the whole struct to reach jump.
struct TestErrors {
  jpeg_error_mgr library;
  jmp_buf jump;
};
// The library requires error_exit not to return, so control jumps back to the setjmp in
// CompressInto.
[[noreturn]] void TestErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<TestErrors*>(info->err)->jump, 1); }
void Quiet(j_common_ptr) {}

// Compresses 64 x 64 noise into capacity bytes; the library's error code,
// or 0 when it fit.
int CompressInto(uint8_t* output, int capacity, const uint8_t* rgb) {
  jpeg_compress_struct info;
  TestErrors errors;
  // Cleared before the jump point is set, so that an error raised while the compressor is being
  // created leaves null pointers for jpeg_destroy_compress to find.
  std::memset(&info, 0, sizeof info);
  info.err = jpeg_std_error(&errors.library);
  errors.library.error_exit = TestErrorExit;
  errors.library.output_message = Quiet;
  // Reached a second time, with a nonzero value, when TestErrorExit jumps. The function holds no
  // objects with destructors, so the jump skips no cleanup except the destroy call made here.
  if (setjmp(errors.jump)) {
    int code = errors.library.msg_code;
    jpeg_destroy_compress(&info);
    return code;
  }
  jpeg_create_compress(&info);
  info.image_width = 64;
  info.image_height = 64;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Derives its settings from in_color_space, which therefore has to be set first.
  jpeg_set_defaults(&info);
  SetJPEGMemoryDestination(&info, output, capacity);
  jpeg_start_compress(&info, TRUE);
  for (int y = 0; y < 64; ++y) {
    JSAMPROW row = const_cast<uint8_t*>(rgb + y * 64 * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return 0;
}

TEST(JpegMemoryDestination, StreamThatDoesNotFitRaisesTheWriteError) {
  Bytes rgb(64 * 64 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t((i * 2654435761u) >> 13);
  std::unique_ptr<uint8_t[]> small(new uint8_t[100]);
  // Two quantisation tables of 64 entries already exceed 100 bytes, so the stream cannot fit
  // whatever the pixels are.
  EXPECT_EQ(CompressInto(small.get(), 100, rgb.data()), 37) << "file write error";
  std::unique_ptr<uint8_t[]> roomy(new uint8_t[64 * 64 * 3 + 1024]);
  EXPECT_EQ(CompressInto(roomy.get(), 64 * 64 * 3 + 1024, rgb.data()), 0);
}

}  // namespace
