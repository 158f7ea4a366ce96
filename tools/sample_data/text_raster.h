// Text drawn with a DejaVu face through FreeType, for the picture labels and
// the game's bitmap fonts. Rendering is unhinted and without embedded
// bitmaps, so the glyph shapes depend only on the face and the size.
//
// Texts are code page 1252 bytes, as the game's texts are; the letters the
// data uses (0xA0-0xFF) are the Latin-1 code points of the same value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sample_data/canvas.h"

// A glyph's coverage (0-255), rows from the top, and where it stands.
struct GlyphBitmap {
  int width = 0, height = 0;
  int left = 0, top = 0;  // from the pen position: right, and up to the top row
  int advance = 0;        // whole pixels
  std::vector<uint8_t> coverage;
};

enum class TextAlign { kLeft, kCentre, kRight };

class TextRaster {
 public:
  TextRaster();
  ~TextRaster();
  TextRaster(const TextRaster&) = delete;
  TextRaster& operator=(const TextRaster&) = delete;

  // Opens the face; false with a message on standard error when it is missing.
  [[nodiscard]] bool Open(const std::string& fontPath);

  [[nodiscard]] bool RenderGlyph(uint8_t character, int pixelSize, GlyphBitmap* out);
  // Ascender and descender of the face at that size, in whole pixels.
  void Metrics(int pixelSize, int* ascender, int* descender);
  int MeasureText(const std::string& text, int pixelSize);
  // Draws with its baseline at y; outline > 0 draws a dark ring that wide first.
  void DrawText(Canvas* canvas, const std::string& text, int x, int y, int pixelSize, Rgba colour,
                TextAlign align = TextAlign::kLeft, int outline = 0, Rgba outlineColour = MakeRgba(20, 20, 30));

 private:
  void* library_ = nullptr;  // FT_Library
  void* face_ = nullptr;     // FT_Face
};

// cp1252 byte to the Unicode code point (the euro sign and the other
// letters of 0x80-0x9F included).
uint32_t Cp1252ToUnicode(uint8_t c);
