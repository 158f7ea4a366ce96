// Decodes per second of 640 x 480 pictures: JPEG beside libjpeg's own
// decode of the same file, TGA (plain and run-length) and DXT1 DDS.
//
// The pictures are made here: a smooth colour field with sharp-edged
// detail, as the game's backgrounds are; the JPEG is baseline 4:2:0 at
// quality 85.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "engine/graphics/decoders/image_decode.h"
#include "engine/graphics/decoders/jpeg_memory.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Low byte first, as TGA and DDS store numbers: 640 is 0x0280 and goes in as 0x80, 0x02. The
// buffer must already reach past the bytes written.
void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Built once and shared by the encoders below: three bytes a pixel, rows without padding, 640 x
// 480 x 3 = 921600 bytes.
const Bytes& Picture() {
  static const Bytes rgb = [] {
    Bytes p(size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* o = &p[(size_t(y) * kWidth + x) * 3];
        // Cells of 40 x 30 pixels, coloured where column plus row divides by five, which gives
        // diagonal bands with hard edges: x = 45, y = 120 is column 1, row 4, so it is in a band.
        bool stripe = ((x / 40) + (y / 30)) % 5 == 0;
        o[0] = stripe ? 250 : uint8_t(x * 255 / kWidth);
        o[1] = stripe ? 240 : uint8_t(y * 255 / kHeight);
        // The low six bits give 0 to 63, so this channel stays within 96 to 159 and adds fine
        // detail inside the bands as well.
        o[2] = uint8_t((x ^ y) & 0x3F) + 96;
      }
    return p;
  }();
  return rgb;
}

const Bytes& Jpeg() {
  static const Bytes jpeg = [] {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager must be in place before the create call, which can already report errors.
    // The standard one ends the program on a fatal error, so no call below tests for failure.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, the library allocates and grows the output itself; out and size
    // are final after jpeg_finish_compress, and the buffer is then freed here with free.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so they come after it, and the quality comes
    // after them because they set the tables it replaces. They also give the 4:2:0 sampling.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
      // next_scanline moves on with each row written, which is what ends the loop. The cast is
      // needed because JSAMPROW is not const; the compressor just reads the row.
      JSAMPROW row = const_cast<uint8_t*>(&Picture()[size_t(info.next_scanline) * kWidth * 3]);
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
  }();
  return jpeg;
}

// The 18-byte TGA header: type 2 is plain true colour, 10 the same run-length coded. Width and
// height sit at 12 and 14, bits per pixel at 16; the zeros elsewhere mean no id text and no colour
// map.
Bytes TgaHeader(int type) {
  Bytes b(18, 0);
  b[2] = uint8_t(type);
  Put16(b, 12, kWidth);
  Put16(b, 14, kHeight);
  b[16] = 24;
  return b;
}

// The 26-byte footer of the newer TGA format: two four-byte offsets, zero for no extension or
// developer area, then 17 characters and their closing zero.
Bytes WithFooter(Bytes b) {
  static const char kSignature[18] = "TRUEVISION-XFILE.";
  b.insert(b.end(), 8, 0);
  b.insert(b.end(), kSignature, kSignature + 18);
  return b;
}

const Bytes& Tga() {
  static const Bytes tga = [] {
    Bytes b = TgaHeader(2);
    b.insert(b.end(), Picture().begin(), Picture().end());
    return WithFooter(b);
  }();
  return tga;
}

// Run-length coded the usual way: runs of equal pixels, raw packets
// between them, packets crossing row ends.
const Bytes& TgaRle() {
  static const Bytes tga = [] {
    Bytes b = TgaHeader(10);
    const Bytes& p = Picture();
    const size_t n = size_t(kWidth) * kHeight;
    size_t i = 0;
    while (i < n) {
      // A packet's low seven bits hold its length less one, so 128 pixels is the most it can
      // carry. A run of 5 is stored as 0x84 and a single pixel.
      size_t run = 1;
      while (i + run < n && run < 128 && std::memcmp(&p[i * 3], &p[(i + run) * 3], 3) == 0) ++run;
      if (run > 1) {
        b.push_back(uint8_t(0x80 | (run - 1)));
        b.insert(b.end(), &p[i * 3], &p[i * 3] + 3);
        i += run;
        continue;
      }
      // The raw packet grows while neighbours differ, so it takes in the first pixel of a run that
      // follows. A B C C C gives a raw packet of three (0x02, A B C), then a run of two (0x81, C).
      size_t raw = 1;
      while (i + raw < n && raw < 128 && std::memcmp(&p[(i + raw - 1) * 3], &p[(i + raw) * 3], 3) != 0) ++raw;
      b.push_back(uint8_t(raw - 1));
      b.insert(b.end(), &p[i * 3], &p[(i + raw) * 3]);
      i += raw;
    }
    return WithFooter(b);
  }();
  return tga;
}

// A DXT1 file with its full mip chain (10 levels); block contents do not
// matter to the decoder.
const Bytes& Dds() {
  static const Bytes dds = [] {
    size_t data = 0;
    int levels = 0;
    // Each side is halved until both are 0, ending with 1 x 0, which counts as 1 x 1. Sizes round
    // up to whole 4 x 4 blocks of 8 bytes: the 10 x 7 level takes 3 x 2 blocks, 48 bytes.
    for (int w = kWidth, h = kHeight; (w || h) && levels < 12; w /= 2, h /= 2, ++levels)
      data += size_t((std::max(w, 1) + 3) / 4) * ((std::max(h, 1) + 3) / 4) * 8;
    // The pixel data starts at 128, after the 4-byte magic and the 124-byte header; the offsets
    // below count from the start of the file.
    Bytes b(128 + data);
    std::memcpy(b.data(), "DDS ", 4);
    Put32(b, 4, 124);
    Put32(b, 12, kHeight);
    Put32(b, 16, kWidth);
    Put32(b, 28, uint32_t(levels));
    Put32(b, 76, 32);
    Put32(b, 80, 4);
    std::memcpy(&b[84], "DXT1", 4);
    for (size_t i = 128; i < b.size(); ++i) b[i] = uint8_t(i * 131 >> 3);
    return b;
  }();
  return dds;
}

void DecodeOrFail(benchmark::State& state, const Bytes& bytes) {
  uint8_t palette[kGFXPaletteBytes];
  ImageInfoBlock info;
  int format = 0;
  for (auto _ : state) {
    uint8_t* pixels = nullptr;
    // Success is 1 here, while DecodeJPEGFromMemory below returns 0 for it. The pixels are the
    // caller's to free in each iteration.
    if (DecodeImageBytes(bytes.data(), int(bytes.size()), &pixels, &format, palette, &info, 0) != 1) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_JpegOurs(benchmark::State& state) {
  // Fetched before the loop, so that encoding the picture is not timed.
  const Bytes& jpeg = Jpeg();
  for (auto _ : state) {
    uint8_t* pixels = nullptr;
    int w = 0, h = 0;
    if (DecodeJPEGFromMemory(jpeg.data(), int(jpeg.size()), &pixels, &w, &h) != 0) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
  }
  state.SetItemsProcessed(state.iterations());
}

// The library on its own: its memory source, the same output buffer, rows
// read as many at a time as it offers.
void BM_JpegLibrary(benchmark::State& state) {
  const Bytes& jpeg = Jpeg();
  std::vector<JSAMPROW> rows(kHeight);
  for (auto _ : state) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    const size_t row = size_t(info.output_width) * info.output_components;
    uint8_t* pixels = static_cast<uint8_t*>(std::malloc(row * info.output_height + 1));
    // The buffer is new in each iteration, so the row pointers are set again.
    for (JDIMENSION y = 0; y < info.output_height; ++y) rows[y] = pixels + y * row;
    // jpeg_read_scanlines may give fewer rows than asked for; output_scanline tells where to go
    // on.
    while (info.output_scanline < info.output_height)
      jpeg_read_scanlines(&info, &rows[info.output_scanline], info.output_height - info.output_scanline);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
  }
  state.SetItemsProcessed(state.iterations());
}

// The same bytes as BM_JpegOurs but through DecodeImageBytes, so the difference between the two is
// what the general entry costs.
void BM_JpegDispatch(benchmark::State& state) { DecodeOrFail(state, Jpeg()); }
void BM_Tga(benchmark::State& state) { DecodeOrFail(state, Tga()); }
void BM_TgaRunLength(benchmark::State& state) { DecodeOrFail(state, TgaRle()); }
void BM_DdsDxt1(benchmark::State& state) { DecodeOrFail(state, Dds()); }

BENCHMARK(BM_JpegOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDispatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tga)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TgaRunLength)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DdsDxt1)->Unit(benchmark::kMicrosecond);

}  // namespace
