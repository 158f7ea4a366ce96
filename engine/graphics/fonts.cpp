/*
 * Loads bitmap fonts into a fixed table of slots, packs the glyphs into one atlas image per font,
 * and measures and prints formatted text with them. Each source (memory, resource, file, archive
 * member) is wrapped in a FontReader and goes through ParseFont, which fills a slot, and
 * FinishLoad, which turns it into a handle one higher. CreateFontTable must come first, and the
 * OpenGL flag at load time decides between a palette atlas and an RGBA one. Printing runs the
 * format twice, first to measure for alignment and then to draw.
 */
#include "engine/graphics/fonts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/base/collector.h"
#include "engine/base/fast_file.h"
#include "engine/base/format_print.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/image_table.h"
#include "engine/graphics/pixel_formats.h"
#include "platform/files.h"
#include "platform/resources.h"

const char kFontMagic[kFontMagicSize + 1] = "Archivo FNT.\x1A";

namespace {

constexpr int kResourceTypeRawData = 10;
constexpr int kDisplayMargin = 64;  // the DirectDraw atlas stays this much narrower than the display
constexpr uint32_t kTextureFirstSide = 64;
constexpr uint32_t kTextureMaxSide = 256;

// A null table means the font module is closed; lookups and loads test for that before indexing.
struct FontModuleState {
  GFXFont* table = nullptr;
};

FontModuleState state;

// ---- readers ----------------------------------------------------------------

struct MemorySource {
  // Borrowed from the caller and read only during the parse; the font keeps its own copies.
  const uint8_t* bytes;
  size_t size;
};

struct MemberSource {
  CFastFile* archive;
  FastFileMember member;
};

int ReadFromMemory(FontReader* reader, void* destination, size_t count) {
  auto* source = static_cast<MemorySource*>(reader->context);
  // Compares with what is left rather than adding count to position, which could wrap for a huge
  // count. It relies on position never passing size, which holds because position moves only after
  // this test.
  if (count > source->size - reader->position) return 0;
  // A null source has size 0, so only a count of 0 gets here with it, and memcpy must not be given
  // a null pointer even then.
  if (count) std::memcpy(destination, source->bytes + reader->position, count);
  reader->position += count;
  return 1;
}

int ReadFromFile(FontReader* reader, void* destination, size_t count) {
  if (count == 0) return 1;
  if (std::fread(destination, 1, count, static_cast<std::FILE*>(reader->context)) != count) return 0;
  reader->position += count;
  return 1;
}

int ReadFromMember(FontReader* reader, void* destination, size_t count) {
  if (count == 0) return 1;  // the archive refuses reads of nothing
  // The archive takes a 32-bit count, so a larger one would be cut down by the cast and pass as a
  // shorter read.
  if (count > UINT32_MAX) return 0;
  auto* source = static_cast<MemberSource*>(reader->context);
  if (source->archive->Read(source->member, destination, uint32_t(count)) != 1) return 0;
  reader->position += count;
  return 1;
}

// Assembles the value low byte first, whatever the host's byte order: bytes 2C 01 00 00 give 300.
// On a failed read *value is left as it was.
int ReadU32(FontReader* reader, uint32_t* value) {
  uint8_t b[4];
  if (!reader->read(reader, b, 4)) return 0;
  *value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return 1;
}

// ---- records ----------------------------------------------------------------

uint32_t PackEntry(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  // Red sits in the lowest byte: red 1, green 2, blue 3, alpha 255 pack to 0xFF030201. BuildTexels
  // and SetFontColor take colours apart in the same order.
  return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16 | uint32_t(alpha) << 24;
}

// Gives back the record's heap blocks and resets it, which also clears the in-use flag and so
// frees the slot. The glyph image is not released here: a caller that still has one must free it
// first, because the reset loses its handle.
void FreeFontData(GFXFont& font) {
  std::free(font.characters);
  std::free(font.widths);
  std::free(font.positions);
  std::free(font.pixels);
  std::free(font.kerning);
  font = GFXFont{};
}

// Texels of the OpenGL atlas from its index area: the key transparent black,
// every other index its palette entry.
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's loop vectoriser miscompiles this loop (the texels come out 0 at
// -O2); it runs once per font load, so the plain loop costs nothing.
__attribute__((optimize("no-tree-vectorize")))
#endif
void BuildTexels(GFXFont& font) {
  // An OpenGL font's pixels block holds four texel bytes per cell followed by one index byte per
  // cell. A 64 by 64 atlas has 4096 cells, so its indices start at byte 16384. The indices are
  // kept after loading so that a colour change can build the texels again.
  size_t count = size_t(font.atlasWidth) * font.atlasHeight;
  uint8_t* texels = font.pixels;
  const uint8_t* indices = font.pixels + count * 4;
  for (size_t i = 0; i < count; i++) {
    uint8_t index = indices[i];
    // Transparency goes by index, not colour: another index with the same colour as the key stays
    // opaque.
    uint32_t entry = index == font.keyIndex ? 0u : font.palette[index];
    uint8_t* texel = texels + i * 4;
    texel[0] = uint8_t(entry);
    texel[1] = uint8_t(entry >> 8);
    texel[2] = uint8_t(entry >> 16);
    texel[3] = uint8_t(entry >> 24);
  }
}

// Shades a colour component by the glyph's original brightness: 0 gives black, 128 the component
// itself, and higher values move towards white. With component 200, luminance 64 gives 100, 128
// gives 200, and 192 gives 27 + 200 = 227. The component must be at most 255, or the subtraction
// below wraps.
uint8_t Recolour(uint8_t luminance, uint32_t component) {
  if (luminance < 128) return uint8_t((luminance * component) >> 7);
  return uint8_t((((luminance - 128u) * (255u - component)) >> 7) + component);
}

// ---- atlas layout -----------------------------------------------------------

// Rows left to right up to the display width less the margin; the first row
// that wraps fixes the width of all rows. A glyph that cannot fit a row at
// all would be written past the atlas: the file is refused.
int LayOutRows(GFXFont& font) {
  // Signed, because a display narrower than the margin makes the limit negative; the width test
  // then refuses the first glyph.
  int64_t limit = int64_t(GraphicsState.width) - kDisplayMargin;
  uint64_t x = 0, y = 0;
  bool wrapped = false;
  for (uint32_t i = 0; i < font.glyphCount; i++) {
    uint64_t width = font.widths[i];
    if (int64_t(x + width) >= limit) {
      if (!wrapped) {
        // On a 640 wide display the limit is 576. With glyphs 200 wide the third would reach 600,
        // so the limit drops to 400, the width the first row used, and that glyph starts the next
        // row at x 0.
        limit = int64_t(x);
        wrapped = true;
      }
      x = 0;
      y += font.height;
    }
    // Must follow the wrap, which may just have lowered the limit. A first glyph too wide for the
    // display sets the limit to 0 and is refused here.
    if (int64_t(width) >= limit) return kGraphicsBadFileFormat;
    font.positions[i] = {uint32_t(x), uint32_t(y)};
    x += width;
  }
  uint64_t height = y + font.height;
  if (limit < 1 || limit > kImageMaxSize || height < 1 || height > kImageMaxSize) return kGraphicsBadImageSize;
  font.atlasWidth = uint32_t(limit);
  font.atlasHeight = uint32_t(height);
  return 0;
}

// The smallest square texture of 64, 128 or 256 that holds every glyph.
int LayOutSquare(GFXFont& font) {
  // Each try lays out all glyphs from the start and overwrites the positions of the smaller side
  // that failed.
  for (uint32_t side = kTextureFirstSide; side <= kTextureMaxSide; side *= 2) {
    if (side < font.height) continue;
    bool fits = true;
    uint64_t x = 0, y = 0;
    for (uint32_t i = 0; i < font.glyphCount && fits; i++) {
      uint64_t width = font.widths[i];
      if (width >= side) {
        fits = false;
        break;
      }
      // With side 64 and glyphs 20 wide and 16 high, a row takes three (the fourth would reach 80)
      // and rows start at 0, 16 and 32. The tenth glyph would need a row ending at 64, which
      // counts as full, so the search goes on to side 128.
      if (x + width >= side) {
        x = 0;
        y += font.height;
        if (y + font.height >= side) fits = false;
      }
      font.positions[i] = {uint32_t(x), uint32_t(y)};
      x += width;
    }
    if (fits) {
      font.atlasWidth = side;
      font.atlasHeight = side;
      return 0;
    }
  }
  return kGraphicsFontTooLarge;
}

// Everything of ParseFont after the slot was chosen; the caller frees on failure.
int ParseInto(GFXFont& font, FontReader* reader, uint32_t imageFlags) {
  // The reads below follow the file's order: magic, glyph count, height, key index, 256 colour
  // triples, a character and width per glyph, then the glyph rows. Reordering them would misread
  // the file.
  char magic[kFontMagicSize];
  if (!reader->read(reader, magic, sizeof magic)) return kGraphicsReadFailed;
  if (std::memcmp(magic, kFontMagic, kFontMagicSize) != 0) return kGraphicsBadFileFormat;
  uint8_t key = 0;
  if (!ReadU32(reader, &font.glyphCount) || !ReadU32(reader, &font.height) || !reader->read(reader, &key, 1))
    return kGraphicsReadFailed;
  font.keyIndex = key;
  uint8_t rgb[256 * 3];
  if (!reader->read(reader, rgb, sizeof rgb)) return kGraphicsReadFailed;
  for (int i = 0; i < 256; i++) {
    uint8_t r = rgb[i * 3], g = rgb[i * 3 + 1], b = rgb[i * 3 + 2];
    font.palette[i] = PackEntry(r, g, b, 255);
    // The weights add up to 1000, so white stays 255 and pure red becomes 76. SetFontColor shades
    // from these values rather than from the current palette, so repeated recolouring does not
    // drift.
    font.luminance[i] = uint8_t((299u * r + 587u * g + 114u * b) / 1000u);
  }
  // The untouched copy that SetFontColor restores when given kFontColorLoaded.
  std::memcpy(font.loadedPalette, font.palette, sizeof font.palette);
  // The counts come from the file: refuse sizes no atlas can hold before
  // anything is allocated from them.
  if (font.glyphCount > kFontMaxGlyphs) return kGraphicsBadFileFormat;
  if (font.height > kImageMaxSize) return kGraphicsBadImageSize;

  uint32_t n = font.glyphCount;
  font.characters = static_cast<char*>(std::calloc(size_t(n) + 1, 1));
  // At least one element is asked for, since calloc may return null for a size of zero and an
  // empty font would then look like a failed allocation.
  font.widths = static_cast<uint32_t*>(std::calloc(n ? n : 1, sizeof(uint32_t)));
  font.positions = static_cast<GFXFontPosition*>(std::calloc(n ? n : 1, sizeof(GFXFontPosition)));
  if (!font.characters || !font.widths || !font.positions) return kGraphicsNoMemory;
  for (uint32_t i = 0; i < n; i++) {
    uint8_t character = 0;
    if (!reader->read(reader, &character, 1) || !ReadU32(reader, &font.widths[i])) return kGraphicsReadFailed;
    font.characters[i] = char(character);
  }
  font.characters[n] = 0;

  bool texture = GraphicsState.openGL != 0;
  // Needs the widths read above and sets the atlas size used below. It also guarantees that every
  // glyph cell lies inside the atlas, which the unchecked writes into the index area depend on.
  int r = texture ? LayOutSquare(font) : LayOutRows(font);
  if (r < 0) return r;

  size_t area = size_t(font.atlasWidth) * font.atlasHeight;
  // Five bytes per cell for a texture, four of texel and one of index; a palette atlas needs the
  // index alone.
  font.pixels = static_cast<uint8_t*>(std::calloc(area, texture ? 5 : 1));
  if (!font.pixels) return kGraphicsNoMemory;
  uint8_t* indices = texture ? font.pixels + area * 4 : font.pixels;
  if (texture) std::memset(indices, int(font.keyIndex), area);  // unused cells stay transparent

  // Position of the first key-coloured pixel found in the glyph data, for the palette image's
  // colour key. Both stay -1 when no glyph contains the key index.
  int keyX = -1, keyY = -1;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t width = font.widths[i];
    for (uint32_t row = 0; row < font.height; row++) {
      size_t top = size_t(font.positions[i].y) + row;
      uint8_t* place = indices + top * font.atlasWidth + font.positions[i].x;
      // Glyph rows are stored without padding and go straight to their place in the atlas, one
      // atlas width apart.
      if (!reader->read(reader, place, width)) return kGraphicsReadFailed;
      if (keyX < 0 && !texture) {
        if (const void* hit = std::memchr(place, int(font.keyIndex), width)) {
          // The hit is an offset within the glyph row, so the glyph's own x is added: a glyph at
          // 40 with its key pixel 3 bytes in gives 43.
          keyX = int(font.positions[i].x + uint32_t(static_cast<const uint8_t*>(hit) - place));
          keyY = int(top);
        }
      }
    }
  }

  ImageHandle image;
  if (texture) {
    BuildTexels(font);
    image = GraphicsDriverTable.CreateImageFromPixels(font.pixels, kGFXFormatRGBA32, nullptr,
                                                      uint16_t(font.atlasWidth), uint16_t(font.atlasHeight),
                                                      imageFlags & kImageFlagLoadBits, 0, 0);
    // Returns before glyphImage is set, so ParseFont's cleanup does not try to free an image that
    // was never made.
    if (image < 0) return image;
    font.glyphImage = image;
    GraphicsDriverTable.SetImageFilter(image, 0);
  } else {
    image = GraphicsDriverTable.CreateImageFromPixels(font.pixels, kGFXFormatPalette8, font.palette,
                                                      uint16_t(font.atlasWidth), uint16_t(font.atlasHeight),
                                                      imageFlags & kImageFlagLoadBits, 0, 0);
    if (image < 0) return image;
    font.glyphImage = image;
    GraphicsDriverTable.SetImageColorKeyFromPixel(image, keyX, keyY);
  }
  font.alpha = 1.0f;
  font.color = kFontColorLoaded;
  // Set last, once nothing can fail any more, so GetFontRecord does not hand out a half-loaded
  // font.
  font.flags |= kFontFlagInUse;
  return 0;
}

// Turns a slot into the public handle, slot 0 becoming handle 1. A failure is stored again because
// the loaders may have replaced ParseFont's code with a more specific one.
FontHandle FinishLoad(int slotOrCode) {
  if (slotOrCode < 0) return SetGraphicsLastError(slotOrCode);
  SetGraphicsLastError(0);
  return slotOrCode + 1;
}

int ParseFromMemory(const uint8_t* bytes, size_t size, uint32_t imageFlags) {
  MemorySource source{bytes, bytes ? size : 0};
  FontReader reader{&source, 0, ReadFromMemory};
  int r = ParseFont(&reader, imageFlags);
  return r == kGraphicsReadFailed ? kGraphicsFontMemoryShort : r;
}

}  // namespace

// ---- table ------------------------------------------------------------------

int CreateFontTable() {
  // Creating again drops the old table first, with the memory of any fonts still in it.
  DestroyFontTable();
  state.table = new (std::nothrow) GFXFont[kFontSlotCount]{};
  return state.table ? 0 : kGraphicsNoMemory;
}

void DestroyFontTable() {
  if (!state.table) return;
  // Fonts still loaded here lost their images with the image table; only
  // their own memory is left to give back.
  for (int i = 0; i < kFontSlotCount; i++) FreeFontData(state.table[i]);
  delete[] state.table;
  state.table = nullptr;
}

int IsFontTableOpen() { return state.table != nullptr; }

// Handles run from 1 to kFontSlotCount, so 0 and negative error codes are refused. A handle whose
// slot is free also gives null.
GFXFont* GetFontRecord(FontHandle font) {
  if (!state.table || font < 1 || font > kFontSlotCount) return nullptr;
  GFXFont* record = &state.table[font - 1];
  return (record->flags & kFontFlagInUse) ? record : nullptr;
}

// Returns -1 both for a full table and for no table; ParseFont checks the table first so that it
// can report the two differently.
int FindFreeFontSlot() {
  if (!state.table) return -1;
  for (int i = 0; i < kFontSlotCount; i++) {
    if ((state.table[i].flags & kFontFlagInUse) == 0) return i;
  }
  return -1;
}

// ---- loading and freeing ----------------------------------------------------

int ParseFont(FontReader* reader, uint32_t imageFlags) {
  if (!state.table) return SetGraphicsLastError(kGraphicsNotOpen);
  int slot = FindFreeFontSlot();
  if (slot < 0) return SetGraphicsLastError(kGraphicsNoFreeFont);
  GFXFont& font = state.table[slot];
  font = GFXFont{};
  // Marks that no image exists yet; the cleanup below tests for a handle of 0 or more.
  font.glyphImage = -1;
  int r = ParseInto(font, reader, imageFlags);
  if (r < 0) {
    if (font.glyphImage >= 0) GraphicsDriverTable.FreeImage(&font.glyphImage);
    FreeFontData(font);
    return SetGraphicsLastError(r);
  }
  SetGraphicsLastError(0);
  // This is the slot index, not a handle: callers pass it through FinishLoad.
  return slot;
}

FontHandle LoadFontFromMemory(const uint8_t* bytes, size_t size, uint32_t imageFlags) {
  return FinishLoad(ParseFromMemory(bytes, size, imageFlags));
}

FontHandle LoadFontFromResource(const char* resourceName, uint32_t imageFlags) {
  const HostResource* resource = resourceName ? HostFindResource(kResourceTypeRawData, resourceName) : nullptr;
  if (!resource) return SetGraphicsLastError(kGraphicsResourceNotFound);
  if (!resource->data || resource->size == 0) return SetGraphicsLastError(kGraphicsResourceEmpty);
  int r = ParseFromMemory(resource->data, resource->size, imageFlags);
  // ParseFromMemory has already renamed a short read once; it is renamed again here so the error
  // points to the resource.
  return FinishLoad(r == kGraphicsFontMemoryShort ? kGraphicsFontResourceShort : r);
}

FontHandle LoadFontFromFile(const char* path, uint32_t imageFlags) {
  std::FILE* file = path ? HostOpenFile(path, "rb") : nullptr;
  if (!file) return SetGraphicsLastError(kGraphicsFileNotOpened);
  FontReader reader{file, 0, ReadFromFile};
  int r = ParseFont(&reader, imageFlags);
  std::fclose(file);
  return FinishLoad(r);
}

FontHandle LoadFontFromArchiveMember(CFastFile* archive, const char* member, uint32_t imageFlags) {
  if (!archive) return SetGraphicsLastError(kGraphicsNoFastFile);
  // A null name is treated as a failed open, so it shares the test below.
  FastFileMember handle = member ? archive->OpenMember(member) : kFastFileBadName;
  if (handle < 1) return SetGraphicsLastError(kGraphicsFileNotOpened);
  MemberSource source{archive, handle};
  FontReader reader{&source, 0, ReadFromMember};
  int r = ParseFont(&reader, imageFlags);
  // The member is closed whether or not the parse worked, and before FinishLoad, so the last error
  // describes the load.
  archive->CloseMember(handle);
  return FinishLoad(r == kGraphicsReadFailed ? kGraphicsFontMemberShort : r);
}

FontHandle LoadFontFromArchive(const char* archiveName, const char* member, uint32_t imageFlags) {
  void* memory = NewCollectedObject(sizeof(CFastFile));
  if (!memory) return SetGraphicsLastError(kGraphicsNoMemory);
  CFastFile* archive = new (memory) CFastFile();
  if (!archiveName || archive->Open(archiveName, 1) != 0) {
    delete archive;
    return SetGraphicsLastError(kGraphicsArchiveNotOpened);
  }
  FontHandle font = LoadFontFromArchiveMember(archive, member, imageFlags);
  archive->Close();
  delete archive;
  // Stores the load's result once more after the archive is closed and deleted, so the last error
  // matches the returned value.
  SetGraphicsLastError(font < 0 ? font : 0);
  return font;
}

int FreeFont(int* font) {
  if (!font) return SetGraphicsLastError(kGraphicsBadFont);
  // Turns the caller's handle into a slot index in place; on success the variable ends as -1,
  // which no lookup accepts.
  int slot = --*font;
  if (!state.table || slot < 0 || slot >= kFontSlotCount || (state.table[slot].flags & kFontFlagInUse) == 0)
    return SetGraphicsLastError(kGraphicsBadFont);
  GFXFont& record = state.table[slot];
  // The image goes first, while the record still knows its handle.
  if (record.glyphImage >= 0) GraphicsDriverTable.FreeImage(&record.glyphImage);
  FreeFontData(record);
  *font = -1;
  return SetGraphicsLastError(0);
}

// ---- colour and metrics -----------------------------------------------------

int SetFontColor(FontHandle font, uint32_t color) {
  GFXFont* record = GetFontRecord(font);
  if (!record) return SetGraphicsLastError(kGraphicsBadFont);
  if (color == record->color) return SetGraphicsLastError(0);
  if (color == kFontColorLoaded) {
    std::memcpy(record->palette, record->loadedPalette, sizeof record->palette);
  } else {
    for (uint32_t i = 0; i < 256; i++) {
      // The key entry keeps its loaded colour, because that index marks the transparent pixels.
      if (i == record->keyIndex) continue;
      uint8_t l = record->luminance[i];
      record->palette[i] = PackEntry(Recolour(l, color & 0xFF), Recolour(l, (color >> 8) & 0xFF),
                                     Recolour(l, (color >> 16) & 0xFF), uint8_t(record->palette[i] >> 24));
    }
  }
  // OpenGL texels hold finished colours, so a palette change shows only after they are rebuilt.
  // This has to come before RestoreImage.
  if (GraphicsState.openGL) BuildTexels(*record);
  record->color = color;
  GraphicsDriverTable.RestoreImage(record->glyphImage);
  return SetGraphicsLastError(0);
}

int ResetFontColor(FontHandle font) { return SetFontColor(font, kFontColorLoaded); }

// A bad handle gives kFontColorLoaded, which is also a normal answer; the last error tells the two
// apart.
uint32_t GetFontColor(FontHandle font) {
  GFXFont* record = GetFontRecord(font);
  SetGraphicsLastError(record ? 0 : kGraphicsBadFont);
  return record ? record->color : kFontColorLoaded;
}

int SetFontAlpha(FontHandle font, float alpha) {
  GFXFont* record = GetFontRecord(font);
  if (!record) return SetGraphicsLastError(kGraphicsBadFont);
  // Written as a negated comparison so that NaN, which fails every comparison, becomes 0 as well.
  if (!(alpha >= 0.0f)) alpha = 0.0f;
  if (alpha > 1.0f) alpha = 1.0f;
  record->alpha = alpha;
  return SetGraphicsLastError(0);
}

// One pixel between any two glyphs, whatever the font or the pair. The handle is not checked, so
// this succeeds for a bad one too.
int GetFontKerning(FontHandle, char, char) {
  SetGraphicsLastError(0);
  return 1;
}

int GetFontHeight(FontHandle font) {
  GFXFont* record = GetFontRecord(font);
  SetGraphicsLastError(record ? 0 : kGraphicsBadFont);
  return record ? int(record->height) : 0;
}

// ---- measuring and drawing --------------------------------------------------

int FindFontGlyph(const GFXFont& record, int character) {
  // Both sides are compared as unsigned bytes, so a character passed as 233 or as -23 finds the
  // same glyph. If a character is listed twice the first entry wins.
  uint8_t wanted = uint8_t(character);
  for (uint32_t i = 0; i < record.glyphCount; i++) {
    if (uint8_t(record.characters[i]) == wanted) return int(i);
  }
  return -1;
}

// Callback for FormatToCallback that adds up the text width. It must advance by the same rules as
// DrawDDGlyph, or aligned text would land in the wrong place.
int MeasureGlyph(int character, void* context) {
  auto* measure = static_cast<FontMeasureState*>(context);
  if (character == 0) {
    if (GlyphDrawHook.callback) GlyphDrawHook.callback(0, nullptr, GlyphDrawHook.data);
    return 1;
  }
  GFXFont* record = GetFontRecord(measure->font);
  int glyph = record ? FindFontGlyph(*record, character) : -1;
  if (glyph < 0) return 1;
  int width = int(record->widths[glyph]);
  if (GlyphDrawHook.callback) {
    // The box starts at 0,0 during measuring, so the hook sees the glyph's size but not its place
    // on screen.
    RECT box{0, 0, width, int(record->height)};
    // An answer of 1 drops the glyph: no width, no kerning, and it does not count as the previous
    // character.
    if (GlyphDrawHook.callback(character, &box, GlyphDrawHook.data) == 1) return 1;
  }
  // Kerning goes between glyphs, not before the first: widths 10 and 12 measure 10 + 1 + 12 = 23.
  if (measure->previous) measure->width += GetFontKerning(measure->font, char(measure->previous), char(character));
  measure->previous = character;
  measure->width += width;
  return 1;
}

int DrawDDGlyph(int character, void* context) {
  auto* draw = static_cast<FontDrawState*>(context);
  if (character == 0) {
    if (GlyphDrawHook.callback) GlyphDrawHook.callback(0, nullptr, GlyphDrawHook.data);
    return 1;
  }
  GFXFont* record = GetFontRecord(draw->font);
  int glyph = record ? FindFontGlyph(*record, character) : -1;
  if (glyph < 0) return 1;
  int width = int(record->widths[glyph]);
  int height = int(record->height);
  bool drawIt = true;
  if (GlyphDrawHook.callback) {
    RECT box{draw->x, draw->y, draw->x + width, draw->y + height};
    int answer = GlyphDrawHook.callback(character, &box, GlyphDrawHook.data);
    if (answer == 1) return 1;
    // An answer of 2 hides the glyph but keeps its space, since the pen still moves below.
    if (answer == 2) drawIt = false;
  }
  if (draw->previous) draw->x += GetFontKerning(draw->font, char(draw->previous), char(character));
  draw->previous = character;
  const RECT& clip = GraphicsState.clip;
  // Skips glyphs wholly outside the clip rectangle; one that overlaps it even partly is still
  // passed to DrawImage.
  bool outside = draw->x >= clip.right || draw->x + width <= clip.left || draw->y >= clip.bottom ||
                 draw->y + height <= clip.top;
  if (drawIt && !outside) {
    int left = int(record->positions[glyph].x), top = int(record->positions[glyph].y);
    RECT source{left, top, left + width, top + height};
    GraphicsDriverTable.DrawImage(record->glyphImage, draw->x, draw->y, 0, &source, 0.0f);
  }
  // Moves on for hidden and clipped glyphs too, so the rest of the line keeps its position.
  draw->x += width;
  return 1;
}

int MeasureTextWidthV(FontHandle font, const char* format, va_list args) {
  FontMeasureState measure{font, 0, 0};
  if (format) FormatToCallback(MeasureGlyph, &measure, format, args);
  // Measuring always ends with error 0; a bad font or a null format shows only as width 0.
  SetGraphicsLastError(0);
  return measure.width;
}

int MeasureTextWidth(FontHandle font, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int width = MeasureTextWidthV(font, format, args);
  va_end(args);
  return width;
}

int PrintFontTextV(FontHandle font, int x, int y, int align, const char* format, va_list args) {
  va_list again;
  // Measuring uses up args, so the drawing pass needs its own copy, taken before the first pass.
  va_copy(again, args);
  int width = MeasureTextWidthV(font, format, args);
  // Width 0 covers a null format and a bad font, so the drawing pass never sees a null format. A
  // glyph hook is called in both passes.
  if (width != 0) {
    // With x 100 and a width of 23, align 1 starts at 89 and align 2 at 77. Any other value keeps
    // x as the left edge.
    if (align == 1) x -= width / 2;
    if (align == 2) x -= width;
    FontDrawState draw{font, 0, x, y};
    FormatToCallback(DrawDDGlyph, &draw, format, again);
  }
  va_end(again);
  return SetGraphicsLastError(0);
}

int PrintFontText(FontHandle font, int x, int y, int align, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = PrintFontTextV(font, x, y, align, format, args);
  va_end(args);
  return r;
}
