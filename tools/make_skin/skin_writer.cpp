/*
 * Draws two pictures and two fonts in memory and packs them with a given layout text into one
 * archive. Pictures are painted as 0xRRGGBB pixels, top row first, and Bmp24 turns them into BMP
 * bytes; fonts go through BuildFont. BuildSkinArchive gathers the pieces as named members, and
 * WriteSkinArchive opens its file only once that has succeeded.
 */
#include "tools/make_skin/skin_writer.h"

#include <cstdio>

#include "tools/archive_writer.h"
#include "tools/font_writer.h"

namespace {

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

// A bottom-up 24-bit BMP of pixels (0xRRGGBB, top row first).
std::vector<uint8_t> Bmp24(int width, int height, const std::vector<uint32_t>& pixels) {
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, rounded up to 16.
  const uint32_t stride = (uint32_t(width) * 3 + 3) & ~3u;
  const uint32_t dataSize = stride * uint32_t(height);
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  // The 54 bytes are the 14-byte file header and the 40-byte info header; the same sum is the
  // offset of the pixels.
  PutU32(out, 54 + dataSize);
  PutU32(out, 0);
  PutU32(out, 54);
  PutU32(out, 40);
  PutU32(out, uint32_t(width));
  PutU32(out, uint32_t(height));
  PutU16(out, 1);
  PutU16(out, 24);
  PutU32(out, 0);
  PutU32(out, dataSize);
  PutU32(out, 2835);
  PutU32(out, 2835);
  PutU32(out, 0);
  PutU32(out, 0);
  // A positive height in the header means the bottom row comes first, so the rows are written in
  // reverse.
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[size_t(y * width + x)];
      out.push_back(uint8_t(p));
      out.push_back(uint8_t(p >> 8));
      out.push_back(uint8_t(p >> 16));
    }
    for (uint32_t pad = uint32_t(width) * 3; pad < stride; ++pad) out.push_back(0);
  }
  return out;
}

// Repeating the top bits in the low ones spreads the range fully: 31 becomes 255 and 16 becomes
// 132. v must be below 32, or below 64 for Expand6.
uint32_t Expand5(uint32_t v) { return v << 3 | v >> 2; }
uint32_t Expand6(uint32_t v) { return v << 2 | v >> 4; }

}  // namespace

uint32_t SkinElementColour(int element) {
  const uint32_t i = uint32_t(element);
  // Red and green together identify i, so colours stay distinct up to 511, where green reaches 62
  // of 63. Green is at least 2, so no element matches the key colour. Element 299 gives 11, 38,
  // 16, or 0x5A9A84.
  const uint32_t r = i % 32, g = (i / 32) * 4 + 2, b = (i * 7 + 3) % 32;
  return Expand5(r) << 16 | Expand6(g) << 8 | Expand5(b);
}

std::vector<uint8_t> BuildSkinPicture() {
  std::vector<uint32_t> pixels(size_t(kSkinPictureWidth) * kSkinPictureHeight, kSkinKeyColour);
  // 300 cells in rows of 20 fill the height exactly: the last starts at (152, 120) and ends in row
  // 127. Another row would run past the pixels.
  for (int i = 0; i < 300; ++i) {
    const int left = (i % 20) * 8, top = 8 + (i / 20) * 8;
    for (int y = top; y < top + 8; ++y)
      for (int x = left; x < left + 8; ++x) pixels[size_t(y * kSkinPictureWidth + x)] = SkinElementColour(i);
  }
  return Bmp24(kSkinPictureWidth, kSkinPictureHeight, pixels);
}

std::vector<uint8_t> BuildCaretPicture() {
  const int w = kCaretPictureWidth, h = kCaretPictureHeight;
  std::vector<uint32_t> pixels(size_t(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pixels[size_t(y * w + x)] = x >= 4 || y >= 12 ? kSkinKeyColour
                                  : y < 3           ? kCaretTopColour
                                  : y < 9           ? kCaretMiddleColour
                                                    : kCaretBottomColour;
  return Bmp24(w, h, pixels);
}

int32_t BuildFixedFont(uint32_t width, uint32_t height, std::vector<uint8_t>* out) {
  FontDescription font;
  font.height = height;
  font.keyIndex = 0;
  font.palette[3] = font.palette[4] = font.palette[5] = 255;
  for (int c = 32; c < 127; ++c) {
    FontGlyph glyph;
    glyph.character = uint8_t(c);
    glyph.width = width;
    // The space keeps this blank fill. Elsewhere the last column stays clear, which separates
    // neighbouring glyphs.
    glyph.pixels.assign(size_t(width) * height, 0);
    // A pattern of the character's bits inside a one-pixel margin.
    if (c != ' ')
      for (uint32_t y = 1; y + 1 < height; ++y)
        for (uint32_t x = 0; x + 1 < width; ++x)
          if ((uint32_t(c) >> ((x + y) % 7)) & 1) glyph.pixels[size_t(y * width + x)] = 1;
    font.glyphs.push_back(glyph);
  }
  return BuildFont(font, out);
}

int32_t BuildSkinArchive(const std::string& layout, std::vector<uint8_t>* out) {
  out->clear();
  // Sized up front, so the pointers to members' data passed below stay valid.
  std::vector<FastArchiveMember> members(5);
  members[0].name = "LAYOUT.INF";
  members[0].data.assign(layout.begin(), layout.end());
  members[1].name = "SKIN.BMP";
  members[1].data = BuildSkinPicture();
  members[2].name = "CARET.BMP";
  members[2].data = BuildCaretPicture();
  members[3].name = "FONT5X8.FNT";
  members[4].name = "FONT6X10.FNT";
  int32_t r = BuildFixedFont(5, 8, &members[3].data);
  if (r == 0) r = BuildFixedFont(6, 10, &members[4].data);
  if (r != 0) return r;
  return BuildFastArchive(members, 0, out);
}

int32_t WriteSkinArchive(const char* path, const std::string& layout) {
  std::vector<uint8_t> bytes;
  const int32_t r = BuildSkinArchive(layout, &bytes);
  if (r != 0) return r;
  FILE* file = std::fopen(path, "wb");
  if (!file) return kArchiveWriteFailed;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that the file is closed even after a short write.
  return std::fclose(file) == 0 && ok ? 0 : kArchiveWriteFailed;
}
