/*
 * Lays a font description out as bytes and cuts a sheet of palette indices into the glyphs such a
 * description holds. CutGlyphSheet fills in glyphs and height, comparing pixels with a keyIndex
 * the caller must have set before; BuildFont checks the description and serialises it; WriteFont
 * puts that result on disk. BuildFont runs before the file is opened, so a rejected font leaves an
 * existing file untouched.
 */
#include "tools/font_writer.h"

#include <cstdio>
#include <cstring>

namespace {

const char kMagic[] = "Archivo FNT.\x1A";  // 13 bytes

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; i++) out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace

int32_t BuildFont(const FontDescription& font, std::vector<uint8_t>* out) {
  out->clear();
  for (const FontGlyph& glyph : font.glyphs) {
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and match an empty
    // pixel vector.
    if (glyph.character == 0 || glyph.pixels.size() != uint64_t(glyph.width) * font.height)
      return kFontWriterBadGlyph;
  }
  // Copying 13 bytes rather than sizeof kMagic leaves out the literal's terminating zero.
  std::vector<uint8_t> bytes(kMagic, kMagic + 13);
  PutU32(bytes, uint32_t(font.glyphs.size()));
  PutU32(bytes, font.height);
  bytes.push_back(font.keyIndex);
  bytes.insert(bytes.end(), font.palette, font.palette + sizeof font.palette);
  for (const FontGlyph& glyph : font.glyphs) {
    bytes.push_back(glyph.character);
    PutU32(bytes, glyph.width);
  }
  for (const FontGlyph& glyph : font.glyphs) bytes.insert(bytes.end(), glyph.pixels.begin(), glyph.pixels.end());
  *out = std::move(bytes);
  return 0;
}

int32_t WriteFont(const char* path, const FontDescription& font) {
  std::vector<uint8_t> bytes;
  int32_t r = BuildFont(font, &bytes);
  if (r < 0) return r;
  std::FILE* file = path ? std::fopen(path, "wb") : nullptr;
  if (!file) return kFontWriterWriteFailed;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing flushes buffered bytes, so a full disk may only show up here.
  if (std::fclose(file) != 0) written = false;
  return written ? 0 : kFontWriterWriteFailed;
}

int32_t CutGlyphSheet(const std::vector<uint8_t>& sheet, uint32_t sheetWidth, uint32_t sheetHeight,
                      uint32_t cellWidth, uint32_t cellHeight, const std::string& characters,
                      bool proportional, uint32_t emptyWidth, FontDescription* font) {
  if (cellWidth == 0 || cellHeight == 0 || sheet.size() != uint64_t(sheetWidth) * sheetHeight)
    return kFontWriterBadSheet;
  uint32_t columns = sheetWidth / cellWidth;
  uint32_t rows = sheetHeight / cellHeight;
  // A cell larger than the sheet gives 0 columns or rows and is refused here, which also keeps the
  // division by columns below from being by zero.
  if (characters.empty() || characters.size() > uint64_t(columns) * rows) return kFontWriterBadSheet;
  if (emptyWidth > cellWidth) emptyWidth = cellWidth;
  std::vector<FontGlyph> glyphs;
  for (size_t i = 0; i < characters.size(); i++) {
    FontGlyph glyph;
    glyph.character = uint8_t(characters[i]);
    if (glyph.character == 0) return kFontWriterBadGlyph;
    uint32_t left = uint32_t(i % columns) * cellWidth;
    uint32_t top = uint32_t(i / columns) * cellHeight;
    uint32_t width = cellWidth;
    if (proportional) {
      width = 0;
      for (uint32_t y = 0; y < cellHeight; y++) {
        // Starting at the width found so far means later rows can only widen the glyph: with key
        // 0, rows 0 3 0 0 and 0 0 0 5 give 2, then 4.
        for (uint32_t x = width; x < cellWidth; x++) {
          if (sheet[size_t(top + y) * sheetWidth + left + x] != font->keyIndex) width = x + 1;
        }
      }
      if (width == 0) width = emptyWidth;
    }
    glyph.width = width;
    for (uint32_t y = 0; y < cellHeight; y++) {
      const uint8_t* row = sheet.data() + size_t(top + y) * sheetWidth + left;
      glyph.pixels.insert(glyph.pixels.end(), row, row + width);
    }
    glyphs.push_back(std::move(glyph));
  }
  font->height = cellHeight;
  // Glyphs are added only once every cell is cut, so a failure leaves font unchanged.
  font->glyphs.insert(font->glyphs.end(), glyphs.begin(), glyphs.end());
  return 0;
}
