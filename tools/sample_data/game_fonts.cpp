/*
 * Renders one set of characters in eight size and colour styles and packs each style into a font
 * file through BuildFont. Each style takes two passes over the characters: the first finds the
 * common height, the second turns each glyph's coverage into palette indices. The palette is laid
 * out to match those indices, so the constants for key, ring and shades tie the two halves
 * together. Finished files are appended to the caller's list one by one, so a failure leaves the
 * earlier ones there.
 */
#include "tools/sample_data/game_fonts.h"

#include <algorithm>

#include "tools/sample_data/canvas.h"

namespace {

struct FontStyle {
  const char* name;
  int pixelSize;
  Rgba colour;
};

constexpr FontStyle kStyles[8] = {
    {"GFX\\LetrasAmarillas.FNT", 15, MakeRgba(255, 215, 40)},   {"GFX\\LetrasAzules.FNT", 15, MakeRgba(70, 150, 255)},
    {"GFX\\LetrasRojas.FNT", 15, MakeRgba(245, 60, 45)},        {"GFX\\LetrasVerdes.FNT", 15, MakeRgba(70, 220, 80)},
    {"GFX\\LetritasAmarillas.FNT", 8, MakeRgba(255, 215, 40)},  {"GFX\\LetritasAzules.FNT", 8, MakeRgba(70, 150, 255)},
    {"GFX\\LetritasRojas.FNT", 8, MakeRgba(245, 60, 45)},       {"GFX\\LetritasVerdes.FNT", 8, MakeRgba(70, 220, 80)},
};

// Palette layout: entry 0 is the transparent key, 1 the ring, and 2 to 17 the shades. The palette
// loops and the pixel loop below both rely on it.
constexpr uint8_t kKey = 0, kRing = 1, kFirstShade = 2, kShades = 16;

}  // namespace

const std::string& GameFontCharacters() {
  static const std::string characters = [] {
    std::string s;
    for (int c = 0x20; c < 0x7F; ++c) s += char(c);
    // cp1252: the accented letters, n with tilde, the ordinal signs and the
    // inverted marks.
    s += "\xC0\xC1\xC2\xC3\xC7\xC9\xCA\xCD\xD3\xD4\xD5\xDA\xDC\xD1"
         "\xE0\xE1\xE2\xE3\xE7\xE9\xEA\xED\xF3\xF4\xF5\xFA\xFC\xF1"
         "\xAA\xBA\xBF\xA1";
    return s;
  }();
  return characters;
}

bool BuildGameFonts(TextRaster* raster, std::vector<GameFontFile>* out) {
  for (const FontStyle& style : kStyles) {
    // The rows the letters really reach (accents and descenders included),
    // which is tighter than the face's own line spacing.
    int ascender = 0, descender = 0;
    for (char c : GameFontCharacters()) {
      GlyphBitmap glyph;
      // The cast keeps accented characters in 128-255 where char is signed.
      if (!raster->RenderGlyph(uint8_t(c), style.pixelSize, &glyph)) return false;
      if (glyph.height == 0) continue;
      ascender = std::max(ascender, glyph.top);
      // Rows below the baseline. A glyph that sits wholly above it, such as a quotation mark,
      // gives a negative value, which max discards.
      descender = std::max(descender, glyph.height - glyph.top);
    }
    FontDescription font;
    // The two extra rows are for the ring above the tallest letter and below the deepest one.
    font.height = uint32_t(ascender + descender + 2);
    font.keyIndex = kKey;
    const Rgba ring = MakeRgba(25, 20, 35);
    const Rgba palette[2] = {MakeRgba(255, 0, 255), ring};
    for (int i = 0; i < 2; ++i) {
      font.palette[i * 3] = uint8_t(RedOf(palette[i]));
      font.palette[i * 3 + 1] = uint8_t(GreenOf(palette[i]));
      font.palette[i * 3 + 2] = uint8_t(BlueOf(palette[i]));
    }
    for (int k = 0; k < kShades; ++k) {
      // The weight runs from 64 (k = 0, a quarter of the way from ring to font colour) to 256 (k =
      // 15, the pure font colour), so even the faintest shade differs from the ring.
      const Rgba shade = MixRgba(ring, style.colour, 64 + k * 192 / (kShades - 1));
      font.palette[(kFirstShade + k) * 3] = uint8_t(RedOf(shade));
      font.palette[(kFirstShade + k) * 3 + 1] = uint8_t(GreenOf(shade));
      font.palette[(kFirstShade + k) * 3 + 2] = uint8_t(BlueOf(shade));
    }
    const int h = int(font.height);
    for (char c : GameFontCharacters()) {
      GlyphBitmap glyph;
      if (!raster->RenderGlyph(uint8_t(c), style.pixelSize, &glyph)) return false;
      // The ring needs a column each side; the small sizes share their right
      // one with the next letter's left, so that their lines stay as short
      // as the screens' layouts assume.
      const int w = std::max(glyph.advance, glyph.left + glyph.width) + (style.pixelSize < 10 ? 1 : 2);
      std::vector<int> coverage(size_t(w) * h, 0);
      for (int y = 0; y < glyph.height; ++y)
        for (int x = 0; x < glyph.width; ++x) {
          // The + 1 in both directions leaves room for the ring at the left and top, and ascender
          // - top puts all glyphs on one baseline. Pixels that fall outside the cell, as a
          // negative left can cause, are dropped.
          const int cx = x + glyph.left + 1, cy = y + 1 + ascender - glyph.top;
          if (cx >= 0 && cx < w && cy >= 0 && cy < h) coverage[size_t(cy) * w + cx] = glyph.coverage[size_t(y) * glyph.width + x];
        }
      FontGlyph out_glyph{uint8_t(c), uint32_t(w), std::vector<uint8_t>(size_t(w) * h, kKey)};
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int cov = coverage[size_t(y) * w + x];
          if (cov >= 48) {
            // Spreads coverage 48-255 over the 16 shades: 48 gives index 2, 150 gives 2 + 7 = 9
            // and 255 gives 17.
            out_glyph.pixels[size_t(y) * w + x] = uint8_t(kFirstShade + (cov - 48) * (kShades - 1) / (255 - 48));
            continue;
          }
          int near = 0;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              const int nx = x + dx, ny = y + dy;
              if (nx >= 0 && ny >= 0 && nx < w && ny < h) near = std::max(near, coverage[size_t(ny) * w + nx]);
            }
          // Only pixels too faint for a shade get here. They join the ring if one of their eight
          // neighbours has coverage of 96 or more, so faint edges grow no ring of their own.
          if (near >= 96) out_glyph.pixels[size_t(y) * w + x] = kRing;
        }
      font.glyphs.push_back(std::move(out_glyph));
    }
    GameFontFile file{style.name, {}};
    if (BuildFont(font, &file.bytes) != 0) return false;
    out->push_back(std::move(file));
  }
  return true;
}
