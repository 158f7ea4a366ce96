// Writer of "Archivo FNT." bitmap fonts, and the cutting of a glyph sheet
// into glyphs.
//
// Layout written (little-endian, no padding): the 12 characters
// "Archivo FNT." and the byte 0x1A, u32 glyph count, u32 height, u8 key
// index, 256 x (red, green, blue), per glyph a u8 character and a u32 width,
// then per glyph in the same order its height rows of width palette indices.
//
// Rules: functions answer 0 or a negative FontWriterError and leave *out
// empty on failure. Glyphs keep the order given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum FontWriterError : int32_t {
  kFontWriterBadGlyph = -1,    // pixels not height x width, or character 0
  kFontWriterBadSheet = -2,    // sheet size, cell size or character count do not agree
  kFontWriterWriteFailed = -3,
};

struct FontGlyph {
  uint8_t character = 0;
  uint32_t width = 0;
  std::vector<uint8_t> pixels;  // height rows of width indices, top row first
};

struct FontDescription {
  uint32_t height = 0;
  uint8_t keyIndex = 0;
  uint8_t palette[256 * 3] = {};  // red, green, blue
  std::vector<FontGlyph> glyphs;
};

int32_t BuildFont(const FontDescription& font, std::vector<uint8_t>* out);
int32_t WriteFont(const char* path, const FontDescription& font);

// Cuts a sheet of palette indices (sheetWidth x sheetHeight, top row first)
// into cells of cellWidth x cellHeight, read left to right and top to
// bottom, one per character of characters. With proportional set, each
// glyph is narrowed to its last column holding a pixel other than keyIndex
// (an empty cell keeps emptyWidth columns). The glyphs are appended to
// font->glyphs and font->height becomes cellHeight.
int32_t CutGlyphSheet(const std::vector<uint8_t>& sheet, uint32_t sheetWidth, uint32_t sheetHeight,
                      uint32_t cellWidth, uint32_t cellHeight, const std::string& characters,
                      bool proportional, uint32_t emptyWidth, FontDescription* font);
