/*
 * Renders code page 1252 text through FreeType and blends it onto a canvas. Open must succeed
 * first: without a face RenderGlyph answers false, Metrics gives zeros, and measuring or drawing
 * yields nothing. The pixel size is state of the shared face, so RenderGlyph and Metrics set it on
 * each call. DrawText builds on MeasureText for alignment and on RenderGlyph for the shapes.
 */
#include "tools/sample_data/text_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>

namespace {

// Indexed by the byte minus 0x80. The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) map to themselves.
constexpr uint16_t kHighHalf[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                    0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

FT_Face Face(void* face) { return static_cast<FT_Face>(face); }

}  // namespace

uint32_t Cp1252ToUnicode(uint8_t c) { return c >= 0x80 && c < 0xA0 ? kHighHalf[c - 0x80] : c; }

TextRaster::TextRaster() = default;

// The face goes first: FT_Done_FreeType also destroys the faces of its library, so the reverse
// order would release the face twice.
TextRaster::~TextRaster() {
  if (face_) FT_Done_Face(Face(face_));
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

bool TextRaster::Open(const std::string& fontPath) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    std::fprintf(stderr, "make_sample_data: FreeType does not start\n");
    return false;
  }
  // Stored before the face is tried, so the destructor releases the library even when the face
  // cannot be opened.
  library_ = library;
  FT_Face face = nullptr;
  if (FT_New_Face(library, fontPath.c_str(), 0, &face) != 0) {
    std::fprintf(stderr, "make_sample_data: cannot open the face %s\n", fontPath.c_str());
    return false;
  }
  face_ = face;
  return true;
}

bool TextRaster::RenderGlyph(uint8_t character, int pixelSize, GlyphBitmap* out) {
  *out = GlyphBitmap{};
  FT_Face face = Face(face_);
  if (!face || FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) != 0) return false;
  if (FT_Load_Char(face, Cp1252ToUnicode(character), FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
    return false;
  // The slot belongs to the face and is overwritten by the next load, hence the copy into out. The
  // copy is packed to width bytes a row, while FreeType's rows are pitch bytes apart.
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  out->width = int(bitmap.width);
  out->height = int(bitmap.rows);
  out->left = slot->bitmap_left;
  out->top = slot->bitmap_top;
  // Advances are in 1/64 pixel and are rounded to the nearest pixel: 672 (10.5 pixels) gives 11.
  out->advance = int((slot->advance.x + 32) >> 6);
  out->coverage.resize(size_t(out->width) * out->height);
  for (int y = 0; y < out->height; ++y)
    for (int x = 0; x < out->width; ++x)
      out->coverage[size_t(y) * out->width + x] = bitmap.buffer[y * bitmap.pitch + x];
  return true;
}

// Both values are rounded up, so a line of that height holds the face: an ascender of 1190/64
// gives 19. FreeType's descender is negative below the baseline; here it comes out positive.
void TextRaster::Metrics(int pixelSize, int* ascender, int* descender) {
  FT_Face face = Face(face_);
  *ascender = *descender = 0;
  if (!face || FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) != 0) return;
  *ascender = int((face->size->metrics.ascender + 63) >> 6);
  *descender = int((-face->size->metrics.descender + 63) >> 6);
}

// Sums the same whole-pixel advances that move the pen in DrawText, without kerning, so the
// measured and drawn widths agree. A glyph that fails counts for nothing in both.
int TextRaster::MeasureText(const std::string& text, int pixelSize) {
  int width = 0;
  GlyphBitmap glyph;
  for (char c : text)
    if (RenderGlyph(uint8_t(c), pixelSize, &glyph)) width += glyph.advance;
  return width;
}

void TextRaster::DrawText(Canvas* canvas, const std::string& text, int x, int y, int pixelSize, Rgba colour,
                          TextAlign align, int outline, Rgba outlineColour) {
  const int width = MeasureText(text, pixelSize);
  if (align == TextAlign::kCentre) x -= width / 2;
  if (align == TextAlign::kRight) x -= width;
  std::vector<GlyphBitmap> glyphs;
  for (char c : text) {
    GlyphBitmap glyph;
    if (RenderGlyph(uint8_t(c), pixelSize, &glyph)) glyphs.push_back(std::move(glyph));
  }
  auto paint = [&](int dx, int dy, Rgba c) {
    int pen = x;
    for (const GlyphBitmap& g : glyphs) {
      for (int j = 0; j < g.height; ++j)
        for (int i = 0; i < g.width; ++i) {
          const int cov = g.coverage[size_t(j) * g.width + i];
          // Coverage scales the colour's own alpha: alpha 200 at coverage 128 gives 100.
          if (cov) canvas->Blend(pen + g.left + i + dx, y - g.top + j + dy, WithAlpha(c, AlphaOf(c) * cov / 255));
        }
      pen += g.advance;
    }
  };
  // The ring is the text painted at each offset of a square around it, 8 times for outline 1 and
  // 24 times for 2. It must come before the final paint, which covers its middle.
  if (outline > 0)
    for (int dy = -outline; dy <= outline; ++dy)
      for (int dx = -outline; dx <= outline; ++dx)
        if (dx || dy) paint(dx, dy, outlineColour);
  paint(0, 0, colour);
}
