/*
 * Paints the launcher's pictures in memory and encodes them as resource bytes. Each picture starts
 * as a Canvas of 0x00RRGGBB pixels, is drawn with rectangles and a small built-in font, and is
 * then turned into a BMP file by Bmp or, for the icon, a bare DIB by IconDib. DrawLauncherArt runs
 * the whole sequence and returns the named items in a fixed order. Nothing is read from disk and
 * no state is kept between calls, so the same code gives the same bytes each time.
 */
#include "resources/launcher/launcher_art.h"

#include <cstring>

#include "platform/resources.h"

namespace {

struct Canvas {
  int width, height;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
  Canvas(int w, int h, uint32_t fill) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
  // Points outside the canvas are dropped, so Fill, Frame and Text may run past an edge without
  // writing out of bounds.
  void Set(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(y) * size_t(width) + size_t(x)] = c;
  }
  void Fill(int x, int y, int w, int h, uint32_t c) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) Set(i, j, c);
  }
  void Frame(int x, int y, int w, int h, uint32_t c) {
    Fill(x, y, w, 1, c), Fill(x, y + h - 1, w, 1, c), Fill(x, y, 1, h, c), Fill(x + w - 1, y, 1, h, c);
  }
};

// A 5 x 7 face for the capital letters the labels use; each row's low five
// bits, leftmost bit first.
struct Glyph {
  char c;
  uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
};

// Each letter takes a 6-pixel cell, 5 for the glyph and 1 for the gap. A character without a glyph
// draws nothing but still advances, so a label with a new letter needs an entry in kGlyphs first.
void Text(Canvas& c, int x, int y, const char* text, uint32_t colour) {
  for (; *text; ++text, x += 6) {
    for (const Glyph& g : kGlyphs) {
      if (g.c != *text) continue;
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
          if (g.rows[row] & (0x10 >> col)) c.Set(x + col, y + row, colour);
    }
  }
}

void TextCentred(Canvas& c, int y, const char* text, uint32_t colour) {
  // The last letter's gap is not counted: 11 letters measure 65 pixels and start at x = 15 on a
  // 96-pixel button.
  int width = int(std::strlen(text)) * 6 - 1;
  Text(c, (c.width - width) / 2, y, text, colour);
}

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) { Put16(b, v & 0xFFFF), Put16(b, v >> 16); }

// A BMP file, bottom row first: 8 bits with a palette when the picture has
// at most 256 colours (the large flat ones), else 24 bits.
std::vector<uint8_t> Bmp(const Canvas& c) {
  std::vector<uint32_t> palette;
  for (uint32_t p : c.pixels) {
    // The 257th colour settles that a palette cannot hold the picture, so the search stops there
    // instead of growing with each new colour.
    if (palette.size() > 256) break;
    bool found = false;
    for (uint32_t q : palette)
      if (q == p) {
        found = true;
        break;
      }
    if (!found) palette.push_back(p);
  }
  bool indexed = palette.size() <= 256;
  uint32_t bits = indexed ? 8 : 24;
  uint32_t colours = indexed ? uint32_t(palette.size()) : 0;
  // BMP rows are padded to a multiple of 4 bytes: a 94-pixel row takes 96 bytes at 8 bits, or 284
  // at 24.
  uint32_t stride = (uint32_t(c.width) * bits / 8 + 3) & ~3u;
  // 14 bytes of file header and 40 of picture header come before the palette, so two colours put
  // the pixels at byte 62.
  uint32_t offset = 54 + colours * 4;
  uint32_t size = offset + stride * uint32_t(c.height);
  std::vector<uint8_t> b;
  b.reserve(size);
  b.push_back('B'), b.push_back('M');
  Put32(b, size), Put32(b, 0), Put32(b, offset);
  Put32(b, 40), Put32(b, uint32_t(c.width)), Put32(b, uint32_t(c.height)), Put16(b, 1), Put16(b, uint16_t(bits));
  Put32(b, 0), Put32(b, stride * uint32_t(c.height)), Put32(b, 2835), Put32(b, 2835), Put32(b, colours), Put32(b, 0);
  for (uint32_t q : palette) {
    if (!indexed) break;
    b.push_back(uint8_t(q)), b.push_back(uint8_t(q >> 8)), b.push_back(uint8_t(q >> 16)), b.push_back(0);
  }
  for (int y = c.height - 1; y >= 0; --y) {
    size_t start = b.size();
    for (int x = 0; x < c.width; ++x) {
      uint32_t p = c.pixels[size_t(y) * size_t(c.width) + size_t(x)];
      if (indexed) {
        // The search needs no bound: in the indexed case the palette was gathered from these same
        // pixels, so each colour is found.
        size_t i = 0;
        while (palette[i] != p) ++i;
        b.push_back(uint8_t(i));
      } else {
        b.push_back(uint8_t(p)), b.push_back(uint8_t(p >> 8)), b.push_back(uint8_t(p >> 16));
      }
    }
    while (b.size() - start < stride) b.push_back(0);
  }
  return b;
}

// An icon resource: a 32-bit DIB header and BGRA pixels, bottom row first.
std::vector<uint8_t> IconDib(const Canvas& c) {
  std::vector<uint8_t> b;
  Put32(b, 40), Put32(b, uint32_t(c.width)), Put32(b, uint32_t(c.height)), Put16(b, 1), Put16(b, 32);
  // Six zero words complete the 40-byte header after the 16 bytes above. Unlike Bmp, no file
  // header goes in front.
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  for (int y = c.height - 1; y >= 0; --y)
    for (int x = 0; x < c.width; ++x) Put32(b, 0xFF000000u | c.pixels[size_t(y) * size_t(c.width) + size_t(x)]);
  return b;
}

constexpr int kScreenW = 640, kScreenH = 480;
// The product's part of the picture: where the mask is white.
constexpr int kProductX = 144, kProductY = 8, kProductW = 488, kProductH = 464;

struct ButtonKind {
  // Goes into the resource name for both languages; only the drawn label changes, so
  // BOTON_EJECUTAR_NORMAL_PORT reads EXECUTAR.
  const char* name;
  const char* spanish;
  const char* portuguese;
  uint32_t fill;
};
constexpr ButtonKind kButtons[] = {
    {"INSTALAR", "INSTALAR", "INSTALAR", 0x1F4E8C},   {"EJECUTAR", "EJECUTAR", "EXECUTAR", 0x1F7A3E},
    {"DESINSTALAR", "DESINSTALAR", "DESINSTALAR", 0x8C2A1F}, {"CERRAR", "CERRAR", "FECHAR", 0x4A4A4A},
    {"CATALOGO", "CATALOGO", "CATALOGO", 0x6A1F8C},
};

// Adds 0x50 to each channel separately and stops at 0xFF, so a bright channel cannot carry into
// its neighbour. 0x1F4E8C becomes 0x6F9EDC.
uint32_t Lighter(uint32_t c) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t v = ((c >> shift) & 0xFF) + 0x50;
    out |= (v > 0xFF ? 0xFF : v) << shift;
  }
  return out;
}

// state follows the order of states in DrawLauncherArt: 0 normal, 1 over, 2 click. The pushed-in
// look comes from dark ink and a label one row lower.
Canvas Button(const ButtonKind& k, int state, bool portuguese) {
  // normal: the button's colour; over: lighter; click: yellow, pushed in.
  uint32_t fill = state == 0 ? k.fill : state == 1 ? Lighter(k.fill) : 0xE8C840;
  uint32_t ink = state == 2 ? 0x202020 : 0xFFFFFF;
  Canvas c(96, 40, fill);
  // The border tells the language: red for Spanish, green for Portuguese.
  uint32_t border = portuguese ? 0x10A040 : 0xC82020;
  c.Frame(0, 0, 96, 40, border);
  c.Frame(1, 1, 94, 38, border);
  TextCentred(c, state == 2 ? 18 : 17, portuguese ? k.portuguese : k.spanish, ink);
  return c;
}

}  // namespace

std::vector<LauncherArtItem> DrawLauncherArt() {
  std::vector<LauncherArtItem> art;
  // Encodes the canvas at once, so the item holds no reference to it.
  auto bitmap = [&](const std::string& name, const Canvas& c) { art.push_back({name, HOST_RT_BITMAP, Bmp(c)}); };

  // The base: a blue panel on the left for the buttons and flags, a frame
  // round the product's part, which stays black for the OR composition.
  Canvas base(kScreenW, kScreenH, 0x14285A);
  // The blue gains 1 every 8 rows, up to 0x5A + 59 = 0x95, so it never carries into green. These
  // 60 shades also leave the base well within the 256 colours of an 8-bit BMP.
  for (int y = 0; y < kScreenH; ++y) base.Fill(0, y, kProductX, 1, 0x14285A + uint32_t(y / 8));
  // Drawn after the shading, because its left edge at x = 141 lies on the panel.
  base.Frame(kProductX - 3, kProductY - 3, kProductW + 6, kProductH + 6, 0xC8B040);
  base.Fill(kProductX, kProductY, kProductW, kProductH, 0x000000);
  base.Fill(16, 430, 108, 30, 0x0A1430);
  bitmap("FONDO_PRINCIPAL", base);

  Canvas mask(kScreenW, kScreenH, 0x000000);
  // Must cover the same rectangle as the base's black area, or the two would not line up when
  // combined.
  mask.Fill(kProductX, kProductY, kProductW, kProductH, 0xFFFFFF);
  bitmap("FONDO_MASCARA", mask);

  Canvas logo(94, 41, 0xE8C840);
  logo.Frame(0, 0, 94, 41, 0x14285A);
  TextCentred(logo, 17, "BRELLOC", 0x14285A);
  bitmap("LOGO_BRELLOC", logo);

  const char* states[] = {"NORMAL", "OVER", "CLICK"};
  for (int lang = 0; lang < 2; ++lang)
    for (int s = 0; s < 3; ++s)
      for (const ButtonKind& k : kButtons)
        bitmap(std::string("BOTON_") + k.name + "_" + states[s] + (lang ? "_PORT" : "_ESP"), Button(k, s, lang == 1));

  Canvas left(12, 11, 0x0A1430), right(12, 11, 0x0A1430);
  for (int y = 0; y < 11; ++y) {
    // Grows from 0 at the top row to 5 in the middle and back to 0, so the left arrow's tip is at
    // x = 3 and the right one's at x = 8.
    int half = 5 - (y < 5 ? 5 - y : y - 5);
    for (int x = 0; x <= half; ++x) {
      left.Set(8 - x, y, 0xE8C840);
      right.Set(3 + x, y, 0xE8C840);
    }
  }
  bitmap("FLECHA_IZQ", left);
  bitmap("FLECHA_DER", right);

  Canvas argentina(24, 17, 0x74ACDF);
  argentina.Fill(0, 6, 24, 5, 0xFFFFFF);
  argentina.Fill(11, 7, 3, 3, 0xF6B40E);
  bitmap("BANDERA_ARGENTINA", argentina);
  Canvas brasil(24, 17, 0x009C3B);
  for (int y = 2; y < 15; ++y) {
    // Half the rhombus's width: 10 at row 8, 2 at row 3, and 0 at rows 2 and 14, where Fill then
    // draws nothing.
    int half = 10 - 10 * (y < 8 ? 8 - y : y - 8) / 6;
    brasil.Fill(12 - half, y, 2 * half, 1, 0xFFDF00);
  }
  brasil.Fill(9, 6, 6, 5, 0x002776);
  bitmap("BANDERA_BRASIL", brasil);

  Canvas icon(32, 32, 0x14285A);
  icon.Fill(4, 4, 24, 24, 0xE8C840);
  Text(icon, 13, 12, "K", 0x14285A);
  // Added directly, since the bitmap helper would encode it as a BMP file of another type.
  art.push_back({"128", HOST_RT_ICON, IconDib(icon)});
  return art;
}
