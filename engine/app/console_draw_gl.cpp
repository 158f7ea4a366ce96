// The console on an OpenGL display: its font as one 128 x 128 texture, the
// fading background (plain, tiled, or tiled with an additive second layer),
// then three passes over the rows: cell backgrounds, glyphs through the
// alpha test, and underlines and cursors. Everything goes through the
// driver's 3D slots; a quadrilateral is a fan of its corners top left, top
// right, bottom right, bottom left.
#include <cstdint>

#include "engine/app/console.h"
#include "engine/app/console_draw_gl.h"
#include "engine/app/console_font.h"
#include "engine/app/console_state.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/graphics/lock_info.h"
#include "platform/win32.h"

namespace {

constexpr int kFontTextureSize = 128;
constexpr float kGlyphWidth = 8.0f / kFontTextureSize;
constexpr float kGlyphHeight = 16.0f / kFontTextureSize;

struct ConsoleGLStateRecord {
  ImageHandle font = 0;
  uint32_t fontOpen = 0;    // the graphics open the texture belongs to
  uint32_t failedOpen = 0;  // the open whose texture could not be made
  int32_t entered2D = 0;    // BeginConsoleDraw entered the 2D mode itself
  int32_t colorKnown = 0;   // the colour below was sent in this drawing
  uint32_t color = 0;
};

ConsoleGLStateRecord GLDraw;

struct GraphicsDriverTable& T() {
  return GraphicsDriverTable;
}

void SendColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  const uint32_t packed = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
  if (GLDraw.colorKnown && GLDraw.color == packed) return;
  GLDraw.colorKnown = 1;
  GLDraw.color = packed;
  (void)T().SetColor4f(float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, float(a) / 255.0f);
}

void SendConsoleColor(int color, uint8_t alpha = 255) {
  const uint8_t* rgb = ConsoleColorRGB(color);
  SendColor(rgb[0], rgb[1], rgb[2], alpha);
}

struct Quad {
  float x0, y0, x1, y1;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

void DrawQuad(const Quad& q, bool textured) {
  if (T().BeginPrimitive(6) < 0) return;
  const float corners[4][4] = {
      {q.x0, q.y0, q.u0, q.v0}, {q.x1, q.y0, q.u1, q.v0}, {q.x1, q.y1, q.u1, q.v1}, {q.x0, q.y1, q.u0, q.v1}};
  for (const auto& c : corners) {
    if (textured) (void)T().SetTexCoord(0, c[2], c[3]);
    (void)T().AddVertex2f(c[0], c[1]);
  }
  (void)T().EndPrimitive();
}

void GlyphQuad(int x, int y, int glyph) {
  Quad q{float(x), float(y), float(x + 8), float(y + 16)};
  q.u0 = float(8 * (glyph % 16)) / kFontTextureSize;
  q.v0 = float(16 * (glyph / 16)) / kFontTextureSize;
  q.u1 = q.u0 + kGlyphWidth;
  q.v1 = q.v0 + kGlyphHeight;
  DrawQuad(q, true);
}

// Tiles of twice the image, each showing it 2 x 2 times, from (x0, y0) over
// the console; the right and bottom tiles cut with their coordinates.
void DrawTiles(float x0, float y0, int imageWidth, int imageHeight) {
  const ConsoleStateRecord& c = ConsoleState;
  const float tileW = 2.0f * float(imageWidth), tileH = 2.0f * float(imageHeight);
  const float right = float(c.width), bottom = float(c.position + c.height);
  for (float y = y0; y < bottom; y += tileH) {
    for (float x = x0; x < right; x += tileW) {
      Quad q{x, y, x + tileW, y + tileH, 0.0f, 0.0f, 2.0f, 2.0f};
      if (q.x1 > right) {
        q.u1 = 2.0f * (right - x) / tileW;
        q.x1 = right;
      }
      if (q.y1 > bottom) {
        q.v1 = 2.0f * (bottom - y) / tileH;
        q.y1 = bottom;
      }
      DrawQuad(q, true);
    }
  }
}

void DrawBackground() {
  const ConsoleStateRecord& c = ConsoleState;
  // The console fades as it slides: alpha is the shown fraction.
  float shown = float(c.position) / float(c.height) + 1.0f;
  if (shown < 0.0f) shown = 0.0f;
  if (shown > 1.0f) shown = 1.0f;
  const uint8_t alpha = uint8_t(shown * 255.0f);
  const float top = float(c.position), bottom = float(c.position + c.height);
  GFXImage* image = c.backgroundImage != -1 ? GetImageRecord(c.backgroundImage) : nullptr;
  if (!image || image->width <= 0 || image->height <= 0) {
    (void)T().SetTexture(0, 0);
    SendConsoleColor(c.backgroundColor, alpha);
    DrawQuad(Quad{0.0f, top, float(c.width), bottom}, false);
    return;
  }
  SendColor(255, 255, 255, alpha);
  (void)T().SetTexture(0, c.backgroundImage);
  (void)T().SetTextureMode(0, 1);
  const uint32_t t = GetTickCount() / 30;
  const int shiftX = ConsoleBackgroundShift(c.backgroundSpeedX, image->width, t);
  const int shiftY = ConsoleBackgroundShift(c.backgroundSpeedY, image->height, t);
  if (c.backgroundMode == 1 || c.backgroundMode == 2) {
    DrawTiles(float(-shiftX), top - float(shiftY), image->width, image->height);
    if (c.backgroundMode == 2) {
      (void)T().EnableBlend(1);
      (void)T().SetBlendFunc(1, 3);
      DrawTiles(float(-2 * shiftX - image->width / 2), top - float(2 * shiftY), image->width, image->height);
      (void)T().EnableBlend(0);
      (void)T().SetBlendFunc(6, 7);
    }
    return;
  }
  Quad q{0.0f, top, float(c.width), bottom};
  q.u0 = float(shiftX) / float(image->width);
  q.v0 = float(shiftY) / float(image->height);
  q.u1 = q.u0 + 1.0f;
  q.v1 = q.v0 + 1.0f;
  DrawQuad(q, true);
}

void DrawCellBackground(int x, int y, ConsoleCell cell, bool, void*) {
  if (cell & kCellNoBackground) return;
  SendConsoleColor(int((cell >> kCellBackShift) & 0xFF));
  DrawQuad(Quad{float(x), float(y), float(x + 8), float(y + 16)}, false);
}

bool GlyphShown(ConsoleCell cell, bool blink) { return !(blink && (cell & kCellBlink)); }

void DrawCellGlyph(int x, int y, ConsoleCell cell, bool blink, void*) {
  const uint32_t glyph = cell & kCellGlyphMask;
  if (glyph >= uint32_t(kConsoleGlyphCount) || !GlyphShown(cell, blink)) return;
  SendConsoleColor(int((cell >> kCellTextShift) & 0xFF));
  GlyphQuad(x, y, int(glyph));
}

// The quads span whole pixel rows: the insert cursor rows 13 and 14, the
// overwrite cursor rows 9 to 14, the underline row 14, as the DirectDraw
// console fills them.
void DrawCellDecoration(int x, int y, ConsoleCell cell, bool blink, void*) {
  const float left = float(x), right = float(x + 8);
  if ((cell & kCellUnderline) && GlyphShown(cell, blink)) {
    SendConsoleColor(ConsoleState.inputColor);
    if (T().BeginPrimitive(2) >= 0) {
      (void)T().AddVertex2f(left, float(y) + 14.5f);
      (void)T().AddVertex2f(right, float(y) + 14.5f);
      (void)T().EndPrimitive();
    }
  }
  if (!blink || !(cell & (kCellInsertCursor | kCellOverwriteCursor))) return;
  SendConsoleColor(int((cell >> kCellTextShift) & 0xFF));
  const int from = (cell & kCellInsertCursor) ? 13 : 9;
  DrawQuad(Quad{left, float(y + from), right, float(y + 15)}, false);
}

}  // namespace

int PrepareConsoleFontTexture() {
  const uint32_t open = GetGraphicsOpenCount();
  if (GLDraw.font > 0 && GLDraw.fontOpen == open) return 1;
  GLDraw.font = 0;  // made for an earlier open, whose close freed it
  if (GLDraw.failedOpen == open) return 0;
  ImageHandle font = T().CreateImage(0, 0, kFontTextureSize, kFontTextureSize, kImageLoadKeepPixels, 0, 0);
  GFXLockInfo lock{};
  if (font <= 0 || T().LockImage(&lock, font, 1) < 0 || lock.bits != 32 || !lock.pixels) {
    if (font > 0) (void)T().FreeImage(&font);
    GLDraw.failedOpen = open;
    return 0;
  }
  for (int glyph = 0; glyph < kConsoleGlyphCount; ++glyph) {
    const int gx = 8 * (glyph % 16), gy = 16 * (glyph / 16);
    for (int r = 0; r < 16; ++r) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lock.pixels) + size_t(gy + r) * lock.pitch);
      for (int i = 0; i < 8; ++i) row[gx + i] = (ConsoleFont[glyph][r] & (0x80 >> i)) ? 0xFFFFFFFFu : 0u;
    }
  }
  (void)T().UnlockImage(font);
  (void)T().SetImageFilter(font, 0);
  (void)T().SetImageWrap(font, 1);
  (void)T().RestoreImage(font);
  GLDraw.font = font;
  GLDraw.fontOpen = open;
  return 1;
}

void ReleaseConsoleFontTexture() {
  if (GLDraw.font > 0 && GLDraw.fontOpen == GetGraphicsOpenCount() && GetDisplayKind() != 0) {
    ImageHandle font = GLDraw.font;
    (void)T().FreeImage(&font);
  }
  GLDraw.font = 0;
  GLDraw.failedOpen = 0;
}

void DrawConsoleOverFrameGL() {
  const ConsoleStateRecord& c = ConsoleState;
  const bool enter = GetDisplayKind() != 3;
  if (enter) (void)T().Begin2D();
  GLDraw.colorKnown = 0;
  if (c.position < 0) (void)T().EnableBlend(1);
  DrawBackground();
  (void)T().EnableBlend(1);
  (void)T().SetTexture(0, 0);
  VisitConsoleCells(DrawCellBackground, nullptr);
  (void)T().EnableAlphaTest(1);
  (void)T().SetTexture(0, GLDraw.font);
  (void)T().SetTextureMode(0, 1);
  VisitConsoleCells(DrawCellGlyph, nullptr);
  (void)T().SetTexture(0, 0);
  (void)T().EnableAlphaTest(0);
  VisitConsoleCells(DrawCellDecoration, nullptr);
  (void)T().EnableBlend(0);
  if (enter) (void)T().End2D();
}

void BeginConsoleDrawGL() {
  GLDraw.entered2D = GetDisplayKind() != 3;
  if (GLDraw.entered2D) (void)T().Begin2D();
  GLDraw.colorKnown = 0;
  (void)T().EnableAlphaTest(1);
  (void)T().SetTexture(0, GLDraw.font);
  (void)T().SetTextureMode(0, 1);
}

void ConsoleGlyphGL(int x, int y, int color, int glyph) {
  SendConsoleColor(color);
  GlyphQuad(x, y, glyph);
}

void EndConsoleDrawGL() {
  if (GLDraw.entered2D) (void)T().End2D();
  GLDraw.entered2D = 0;
  (void)T().EnableAlphaTest(0);
}
