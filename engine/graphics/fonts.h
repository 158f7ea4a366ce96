// Bitmap fonts: the "Archivo FNT." format, 32 font slots, their loaders
// (resource, file, fast archive by name or open, memory), freeing,
// recolouring, opacity, kerning, height, measuring of formatted text and the
// glyph-by-glyph drawing that goes through the driver table.
//
// Rules of this interface:
// - A FontHandle is a slot index + 1 (1..32). The graphics front-end makes
//   the font table when graphics opens (CreateFontTable) and frees every
//   font and the table when it closes; loads while it is closed give
//   kGraphicsNotOpen.
// - Each font owns one glyph image, made with
//   GraphicsDriverTable.CreateImageFromPixels from the font's atlas pixels
//   and palette, which stay the font's (recolouring changes them in place
//   and uploads them again with RestoreImage). The atlas is laid out for the
//   driver open at load time (OpenGL: a square 32-bit texture).
// - File layout (little-endian, no padding): the 13 bytes "Archivo FNT."
//   0x1A, u32 glyph count n, u32 height h, u8 key index, 256 x (red, green,
//   blue), n x (u8 character, u32 width), then per glyph in table order h
//   rows of its width in palette indices.
// - Every loader returns the handle or a GraphicsError, also left as the
//   graphics last error. Data that ends early gives kGraphicsReadFailed
//   from a file, kGraphicsFontMemberShort from an archive member,
//   kGraphicsFontMemoryShort from memory and kGraphicsFontResourceShort from
//   a resource; a file that is not a font (magic, a glyph wider than the
//   atlas row, absurd counts) kGraphicsBadFileFormat; kGraphicsNoFreeFont
//   when all 32 slots are taken.
// - Text operations take a loaded font's handle and trust it; FreeFont
//   checks its handle. Every glyph measured or drawn goes to the
//   GlyphDrawHook (graphics.h) when one is set, and each text ends with one
//   call with character 0 and no rectangle.
// - Main thread only.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "engine/graphics/driver_slots.h"

class CFastFile;

constexpr int kFontSlotCount = 32;
constexpr uint32_t kFontFlagInUse = 1u << 30;
constexpr uint32_t kFontColorLoaded = 0xFFFFFFFFu;
constexpr size_t kFontMagicSize = 13;
extern const char kFontMagic[kFontMagicSize + 1];
// Header plus palette: the glyph table starts here.
constexpr size_t kFontHeaderSize = 790;
// Above this many glyphs a file is taken as damaged.
constexpr uint32_t kFontMaxGlyphs = 65536;

struct GFXFontPosition {
  uint32_t x, y;
};

struct GFXFont {
  uint32_t palette[256];        // current colours; bytes red, green, blue, alpha
  uint32_t loadedPalette[256];  // as loaded
  uint8_t luminance[256];
  uint8_t* pixels;              // atlas: indices, or (OpenGL) texels then indices
  uint32_t glyphCount;
  uint32_t height;
  uint32_t keyIndex;
  char* characters;             // glyphCount codes and a zero byte
  uint32_t* widths;
  ImageHandle glyphImage;
  GFXFontPosition* positions;
  uint32_t atlasWidth, atlasHeight;
  uint32_t flags;
  float alpha;
  uint32_t color;
  void* kerning;                // never set by this format
};

// The parser's source: read delivers count bytes into destination and
// answers 1, or 0 when it cannot.
struct FontReader {
  void* context;
  size_t position;
  int (*read)(FontReader* reader, void* destination, size_t count);
};

// ---- table ------------------------------------------------------------------

// 32 zeroed records; 0, or kGraphicsNoMemory.
[[nodiscard]] int CreateFontTable();
// Drops the table; the fonts must have been freed first.
void DestroyFontTable();
[[nodiscard]] int IsFontTableOpen();
// The record of a loaded font, else null.
[[nodiscard]] GFXFont* GetFontRecord(FontHandle font);
// The first slot not in use, or -1.
[[nodiscard]] int FindFreeFontSlot();

// ---- loading and freeing ----------------------------------------------------

// The slot index, or a GraphicsError (kGraphicsNotOpen when the table is
// closed; kGraphicsBadImageSize for an atlas outside 1..8192;
// kGraphicsFontTooLarge for an OpenGL texture above 256 x 256; or the image
// creation's code). Everything allocated is freed on failure.
[[nodiscard]] int ParseFont(FontReader* reader, uint32_t imageFlags);

[[nodiscard]] FontHandle LoadFontFromResource(const char* resourceName, uint32_t imageFlags);
[[nodiscard]] FontHandle LoadFontFromFile(const char* path, uint32_t imageFlags);
[[nodiscard]] FontHandle LoadFontFromArchive(const char* archiveName, const char* member, uint32_t imageFlags);
[[nodiscard]] FontHandle LoadFontFromArchiveMember(CFastFile* archive, const char* member, uint32_t imageFlags);
// size bounds the reads: a font cut short gives kGraphicsFontMemoryShort.
[[nodiscard]] FontHandle LoadFontFromMemory(const uint8_t* bytes, size_t size, uint32_t imageFlags);

// *font is decreased first; a bad or unused slot gives kGraphicsBadFont and
// keeps the decreased value; otherwise everything goes, *font becomes -1 and
// 0.
int FreeFont(int* font);

// ---- colour and metrics -----------------------------------------------------

// 0xFFFFFFFF restores the loaded palette; 0.
int SetFontColor(FontHandle font, uint32_t color);
int ResetFontColor(FontHandle font);
[[nodiscard]] uint32_t GetFontColor(FontHandle font);
// Clamped to 0..1; 0.
int SetFontAlpha(FontHandle font, float alpha);
// Extra pixels between two glyphs: 1 for every pair in this format.
[[nodiscard]] int GetFontKerning(FontHandle font, char previous, char next);
[[nodiscard]] int GetFontHeight(FontHandle font);

// ---- measuring and drawing --------------------------------------------------

struct FontMeasureState {
  FontHandle font;
  int width;
  int previous;  // 0: none yet
};

struct FontDrawState {
  FontHandle font;
  int previous;
  int x, y;
};

// The glyph's index in the font (first occurrence), or -1.
[[nodiscard]] int FindFontGlyph(const GFXFont& record, int character);
// FormatSinks of measuring and of drawing through GraphicsDriverTable.DrawImage
// (state: FontMeasureState and FontDrawState).
int MeasureGlyph(int character, void* state);
int DrawDDGlyph(int character, void* state);

[[nodiscard]] int MeasureTextWidth(FontHandle font, const char* format, ...) __attribute__((format(printf, 2, 3)));
[[nodiscard]] int MeasureTextWidthV(FontHandle font, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

// The text drawing of the PrintText slots for drivers that draw glyphs as
// images: measure, align (1 centred on x, 2 ending at x), then each glyph
// through DrawImage with its atlas rectangle. Glyphs wholly outside the clip
// rectangle only advance. 0.
int PrintFontTextV(FontHandle font, int x, int y, int align, const char* format, va_list args)
    __attribute__((format(printf, 5, 0)));
int PrintFontText(FontHandle font, int x, int y, int align, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
