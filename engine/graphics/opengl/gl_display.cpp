// The OpenGL driver's display slots: clearing, presenting, the screenshot,
// images as textured quads and text on the fonts' glyph textures.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/format_print.h"
#include "engine/graphics/display_common.h"
#include "engine/graphics/fonts.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/opengl/gl_driver.h"
#include "engine/graphics/opengl/gl_loader.h"
#include "platform/files.h"

namespace {

GLEntryPointTable& gl = GLEntryPoints;

// One textured quad, corners top-left, top-right, bottom-right, bottom-left.
void Quad(float left, float top, float right, float bottom, float u0, float v0, float u1, float v1) {
  GLBeginPrimitive(6);
  // The texture coordinate goes before its vertex, because an OpenGL vertex takes the coordinate
  // that is current when it is issued.
  GLSetTexCoord(0, u0, v0);
  GLAddVertex2f(left, top);
  GLSetTexCoord(0, u1, v0);
  GLAddVertex2f(right, top);
  GLSetTexCoord(0, u1, v1);
  GLAddVertex2f(right, bottom);
  GLSetTexCoord(0, u0, v1);
  GLAddVertex2f(left, bottom);
  GLEndPrimitive();
}

// What the glyph sink needs beside the font's draw state: the rows of the
// glyphs that lie inside the clip rectangle.
struct GLTextState {
  FontDrawState draw;
  int top, bottom;  // screen rows drawn
  float v0, v1;     // their texture rows
  float side;       // of the glyph texture
};

}  // namespace

int GLClearScreen(GFXColor color) {
  // Red is the lowest byte and alpha the highest, so 0xFF0000FF clears to opaque red.
  gl.glClearColor(float(color & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                  float((color >> 16) & 0xFF) / 255.0f, float(color >> 24) / 255.0f);
  // The colour buffer alone is cleared; depth and stencil keep their contents.
  gl.glClear(GL_COLOR_BUFFER_BIT);
  return SetGraphicsLastError(0);
}

int GLFlipScreen() {
  // Without a swap function the presentation is skipped, but the frame still counts.
  if (GLWindowSystem.swapBuffers) GLWindowSystem.swapBuffers(GLState.dc);
  ++GraphicsState.frameCounter;
  return SetGraphicsLastError(0);
}

// The frame kept at the last swap (the front buffer itself reads black on
// some window systems), rows padded to four bytes as every 24-bit BMP.
// Before any swap the back buffer is what there is.
int GLSaveScreenshot(const char* fileName) {
  const GraphicsStateRecord& g = GraphicsState;
  // A null name and a file that cannot be opened end in the same error, before any pixel is read.
  FILE* file = fileName ? HostOpenFile(fileName, "wb") : nullptr;
  if (!file) return SetGraphicsLastError(kGraphicsScreenshotNotCreated);
  const int width = g.width, height = g.height;
  const uint32_t* frame = nullptr;
  int frameWidth = 0, frameHeight = 0;
  // Declared outside the fallback block because frame points into it until the file has been
  // written.
  std::vector<uint32_t> read;
  if (!GetSwappedFrame(GLState.dc, &frame, &frameWidth, &frameHeight)) {
    std::vector<uint8_t> rows(size_t(width) * size_t(height) * 4);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glReadBuffer(GL_BACK);
    gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    read.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // glReadPixels delivers the bottom row first, while the frame is kept top row first. With
        // a height of 480, row 0 is taken from row 479.
        const uint8_t* p = rows.data() + (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
        // Repacked with red in bits 16 to 23 and blue lowest, the layout the row writer below
        // expects from both sources. Alpha is dropped.
        read[size_t(y) * size_t(width) + size_t(x)] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      }
    frame = read.data();
    frameWidth = width;
    frameHeight = height;
  }
  // The picture has the current display size even when the kept frame has another one: pixels
  // beyond the frame are not written here, and a larger frame is cut off.
  bool ok = WriteBmp24(file, width, height, [&](int y, uint8_t* row) {
    if (y >= frameHeight) return;
    const uint32_t* line = frame + size_t(y) * size_t(frameWidth);
    for (int x = 0; x < width && x < frameWidth; ++x) {
      // A 24-bit BMP stores blue, green, red.
      row[3 * size_t(x)] = uint8_t(line[x]);
      row[3 * size_t(x) + 1] = uint8_t(line[x] >> 8);
      row[3 * size_t(x) + 2] = uint8_t(line[x] >> 16);
    }
  });
  // Buffered data may reach the disk only at the close, so a failing close counts as a failed
  // write.
  if (std::fclose(file) != 0) ok = false;
  return SetGraphicsLastError(ok ? 0 : kGraphicsWriteFailed);
}

int GLDrawImage(ImageHandle image, int x, int y, uint32_t, const RECT* source, float alpha) {
  GFXImage* record = GLImageInUse(image);
  // A deferred image has no texture yet.
  if (!record || !record->surface) return SetGraphicsLastError(kGraphicsBadImage);
  RECT s = source ? *source : RECT{0, 0, record->width, record->height};
  // The source is cut at the image's right and bottom edges before the target is derived from it,
  // so the picture is drawn at its own scale.
  if (s.right > record->width) s.right = record->width;
  if (s.bottom > record->height) s.bottom = record->height;
  // The image's hot spot, not its corner, lands on x, y.
  int left = x - record->hotX, top = y - record->hotY;
  int right = left + (s.right - s.left), bottom = top + (s.bottom - s.top);
  const RECT& clip = GraphicsState.clip;
  // Each clip step cuts the same number of pixels from source and target, which keeps the scale at
  // 1:1. With the clip starting at 0, a left of -10 becomes 0 and the source starts 10 pixels
  // further in.
  if (left < clip.left) {
    s.left += clip.left - left;
    left = clip.left;
  }
  if (top < clip.top) {
    s.top += clip.top - top;
    top = clip.top;
  }
  if (right > clip.right) {
    s.right -= right - clip.right;
    right = clip.right;
  }
  if (bottom > clip.bottom) {
    s.bottom -= bottom - clip.bottom;
    bottom = clip.bottom;
  }
  // An image wholly outside the clip has an empty source by now, and that is a success with
  // nothing drawn. 64 pixels placed at 700 with the clip ending at 640 leave a source right edge
  // of 64 - 124 = -60.
  if (s.right <= s.left || s.bottom <= s.top) return SetGraphicsLastError(0);
  const float w = float(record->width), h = float(record->height);
  GLSetTexture(0, image);
  const bool blended = alpha < 1.0f || GLImageHasAlpha(*record);
  bool alphaTest = false;
  if (blended) {
    GLSetTextureMode(0, 1);
    GLSetColor4f(1.0f, 1.0f, 1.0f, alpha);
    GLEnableBlend(1);
    GLEnableAlphaTest(1);
    alphaTest = true;
  } else {
    GLSetTextureMode(0, 0);
    // An unblended image with a keyX of 0 or more still needs the alpha test, which can reject
    // pixels without blending.
    if (record->keyX >= 0) {
      GLEnableAlphaTest(1);
      alphaTest = true;
    }
  }
  // Coordinates are fractions of the image's own size: pixel 16 of 64 becomes 0.25.
  Quad(float(left), float(top), float(right), float(bottom), float(s.left) / w, float(s.top) / h, float(s.right) / w,
       float(s.bottom) / h);
  // What was switched on is switched off, not put back to its earlier state, so a caller that had
  // blending on must enable it again.
  if (blended) GLEnableBlend(0);
  if (alphaTest) GLEnableAlphaTest(0);
  return SetGraphicsLastError(0);
}

// Handles one character of the formatted text and advances the pen in the draw state. Each path
// returns 1, also for characters that are not drawn.
int DrawGLGlyph(int character, void* context) {
  auto* text = static_cast<GLTextState*>(context);
  FontDrawState& draw = text->draw;
  // The terminating 0 is passed on to the hook with no box, which tells it that the text has
  // ended.
  if (character == 0) {
    if (GlyphDrawHook.callback) GlyphDrawHook.callback(0, nullptr, GlyphDrawHook.data);
    return 1;
  }
  GFXFont* record = GetFontRecord(draw.font);
  const int glyph = record ? FindFontGlyph(*record, character) : -1;
  // A character the font lacks takes no room and does not become the previous one, so kerning
  // pairs its neighbours.
  if (glyph < 0) return 1;
  const int width = int(record->widths[glyph]);
  const int height = int(record->height);
  if (GlyphDrawHook.callback) {
    RECT box{draw.x, draw.y, draw.x + width, draw.y + height};
    const int answer = GlyphDrawHook.callback(character, &box, GlyphDrawHook.data);
    // Answer 1 drops the glyph and leaves the pen where it is. Answer 2 moves the pen as if the
    // glyph had been drawn, kerning included. Any other answer draws it here.
    if (answer == 1) return 1;
    if (answer == 2) {
      if (draw.previous) draw.x += GetFontKerning(draw.font, char(draw.previous), char(character));
      draw.previous = character;
      draw.x += width;
      return 1;
    }
  }
  if (draw.previous) draw.x += GetFontKerning(draw.font, char(draw.previous), char(character));
  draw.previous = character;
  const RECT& clip = GraphicsState.clip;
  int left = draw.x, right = draw.x + width;
  int cellLeft = int(record->positions[glyph].x), cellRight = cellLeft + width;
  // A glyph wholly beside the clip rectangle is not drawn, but the pen still advances below so
  // that later glyphs keep their places.
  if (right > clip.left && left < clip.right) {
    if (left < clip.left) {
      cellLeft += clip.left - left;
      left = clip.left;
    }
    if (right > clip.right) {
      cellRight -= right - clip.right;
      right = clip.right;
    }
    // Both axes are divided by the same side, so this relies on a square glyph texture.
    const float cellTop = float(record->positions[glyph].y) / text->side;
    Quad(float(left), float(text->top), float(right), float(text->bottom), float(cellLeft) / text->side,
         cellTop + text->v0, float(cellRight) / text->side, cellTop + text->v1);
  }
  draw.x += width;
  return 1;
}

int GLPrintTextV(FontHandle font, int x, int y, int align, const char* format, va_list args) {
  GFXFont* record = GetFontRecord(font);
  if (!record) return SetGraphicsLastError(kGraphicsBadFont);
  va_list again;
  // Measuring walks through args, and a va_list cannot be walked twice, so the drawing pass gets
  // its own copy. Each exit from here on must end that copy.
  va_copy(again, args);
  const int width = MeasureTextWidthV(font, format, args);
  if (width == 0) {
    va_end(again);
    return SetGraphicsLastError(0);
  }
  // 1 centres the text on x and 2 ends it there; other values start it at x. A width of 101
  // centred moves x left by 50.
  if (align == 1) x -= width / 2;
  if (align == 2) x -= width;
  const RECT& clip = GraphicsState.clip;
  const int height = int(record->height);
  int top = y, bottom = y + height;
  // The glyphs share one row, so the vertical clipping is done once here, and the sink clips left
  // and right alone.
  if (top < clip.top) top = clip.top;
  if (bottom > clip.bottom) bottom = clip.bottom;
  if (bottom <= top) {
    va_end(again);
    return SetGraphicsLastError(0);
  }
  GLTextState text{};
  text.draw = FontDrawState{font, 0, x, y};
  text.top = top;
  text.bottom = bottom;
  text.side = float(record->atlasWidth);
  // Offsets from the top of a glyph's cell. With y = -4, a height of 16, a clip top of 0 and a
  // side of 256, v0 is 4 / 256 and v1 is 16 / 256.
  text.v0 = float(top - y) / text.side;
  text.v1 = float(bottom - y) / text.side;
  // The state is set once before the text is formatted, because the sink issues nothing but quads.
  GLEnableBlend(1);
  GLEnableAlphaTest(1);
  GLSetTexture(0, record->glyphImage);
  GLSetColor4f(1.0f, 1.0f, 1.0f, record->alpha);
  GLSetTextureMode(0, 1);
  FormatToCallback(DrawGLGlyph, &text, format, again);
  va_end(again);
  // Both are left off whatever they were before the call, as in GLDrawImage.
  GLEnableBlend(0);
  GLEnableAlphaTest(0);
  return SetGraphicsLastError(0);
}

int GLPrintText(FontHandle font, int x, int y, int align, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int r = GLPrintTextV(font, x, y, align, format, args);
  va_end(args);
  return r;
}
