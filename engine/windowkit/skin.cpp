// Skins: LoadSkin and UnloadSkin, the accessors and the two skin drawing
// routines. A load reads "LAYOUT.INF" whole, lists the "Fonts" and
// "Images" entries, then walks both key tables; each font file is loaded
// once per colour and each picture once per skin. Every failure releases
// whatever this load made and leaves the slot zeroed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/base/fast_file.h"
#include "engine/base/tokenizer.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/fonts.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/windowkit/gui_errors.h"
#include "engine/windowkit/gui_state.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/skin_keys.h"

namespace {

// Fills one slot of GUIState.skins from an archive and serves its fonts and pictures to the
// widgets by element index. LoadSkin runs ReadLayout, ReadEntryLists, LoadFontElements and
// LoadImageElements in that order, since each needs what the earlier ones left in the SkinLoad;
// each returns 0 or an error code. The slot's record owns the handle arrays, while its element
// tables only refer to those handles, often several to one. After a load, or the unload of a
// loaded slot, ApplySkinToTree tells the widgets from the desktop down.
constexpr const char* kLayoutMember = "LAYOUT.INF";
constexpr int kSkinArchiveMembers = 5;

struct PictureEntry {
  std::string member;
  // The pixel whose colour becomes the picture's colour key; 0,0 when the layout names none.
  int keyX = 0, keyY = 0;
  int loaded = -1;  // index into imageHandles once loaded
};

// The colour is set on the font handle itself, so a handle can be shared only where both entry and
// colour match. entry counts from 1, as in the layout.
struct SharedFont {
  int entry;
  uint32_t colour;
  FontHandle handle;
};

// One load's temporaries; whatever it holds at a failure is released.
struct SkinLoad {
  // Points into GUIState.skins and is not owned: the destructor frees the text alone, and only
  // Fail releases the record.
  SkinRecord* record = nullptr;
  char* text = nullptr;
  std::vector<std::string> fonts;
  std::vector<PictureEntry> pictures;
  std::vector<SharedFont> shared;

  ~SkinLoad() { std::free(text); }
  int Fail(int code);
};

// With graphics closed the handles are not passed to the driver or FreeFont; just the arrays are
// freed. Zeroing at the end makes a second call harmless, with counts of 0 and null arrays.
void ReleaseSkinRecord(SkinRecord* record, bool graphicsOpen) {
  if (graphicsOpen) {
    for (int i = 0; i < record->imageCount; ++i) (void)GraphicsDriverTable.FreeImage(&record->imageHandles[i]);
    for (int i = 0; i < record->fontCount; ++i) (void)FreeFont(&record->fontHandles[i]);
  }
  std::free(record->imageHandles);
  std::free(record->fontHandles);
  *record = SkinRecord{};
}

int SkinLoad::Fail(int code) {
  if (record) ReleaseSkinRecord(record, true);
  return SetGUIError(code);
}

template <typename T>
bool Append(T** array, int32_t* count, T value) {
  // On failure the old array and its count stay valid, so the record can still be released. The
  // new value is then in no array, and the caller must free it. T must be a type that realloc may
  // move bytewise.
  T* grown = static_cast<T*>(std::realloc(*array, sizeof(T) * static_cast<size_t>(*count + 1)));
  if (!grown) return false;
  grown[(*count)++] = value;
  *array = grown;
  return true;
}

// The next token, its code; text receives it.
int32_t Next(CTokenizer& tokenizer, char* text, size_t size) {
  int32_t line = 0, column = 0;
  return tokenizer.NextToken(text, size, 0, &line, &column);
}

// The token is consumed whether it matches or not, so a failed test ends the parse.
bool Expect(CTokenizer& tokenizer, int32_t code) {
  char text[kSkinValueSize];
  return Next(tokenizer, text, sizeof text) == code;
}

// A decimal integer token (no sign) of at most 9 digits.
bool NextInteger(CTokenizer& tokenizer, int* out) {
  char text[kSkinValueSize];
  if (Next(tokenizer, text, sizeof text) != kTokenInteger) return false;
  const size_t length = std::strlen(text);
  // Nine digits at most keep the value at 999999999, within int, so atoi cannot overflow.
  if (length == 0 || length > 9) return false;
  *out = std::atoi(text);
  return true;
}

// "<prefix><n>" with 1 <= n <= limit (the tokenizer upper-cases names).
bool NextNumberedName(CTokenizer& tokenizer, const char* prefix, int limit, int* n) {
  char text[kSkinValueSize];
  if (Next(tokenizer, text, sizeof text) != kTokenName) return false;
  const size_t prefixLength = std::strlen(prefix);
  if (std::strncmp(text, prefix, prefixLength) != 0) return false;
  const char* digits = text + prefixLength;
  const size_t count = std::strlen(digits);
  // With prefix "FONT", "FONT12" gives 12, while "FONT", "FONT2X" and "FONT0" are refused: no
  // digits, a stray letter and a number below 1.
  if (count == 0 || count > 9) return false;
  for (size_t i = 0; i < count; ++i)
    if (digits[i] < '0' || digits[i] > '9') return false;
  *n = std::atoi(digits);
  return *n >= 1 && *n <= limit;
}

}  // namespace

// Reads a value such as "Font2;(255,128,0)": n becomes 2 and colour 0x0080FF, with red in the
// lowest byte. Text after the closing bracket is not looked at, and the outputs count only when
// the result is true.
bool ParseSkinFontValue(const char* value, int entries, int* n, uint32_t* colour) {
  CTokenizer tokenizer;
  if (!value || tokenizer.Attach(value) < 0) return false;
  if (!NextNumberedName(tokenizer, "FONT", entries, n)) return false;
  if (!Expect(tokenizer, kTokenSemicolon) || !Expect(tokenizer, kTokenOpenParen)) return false;
  int channel[3];
  for (int i = 0; i < 3; ++i) {
    if (!NextInteger(tokenizer, &channel[i]) || channel[i] > 255) return false;
    if (!Expect(tokenizer, i < 2 ? kTokenComma : kTokenCloseParen)) return false;
  }
  *colour = static_cast<uint32_t>(channel[0]) | static_cast<uint32_t>(channel[1]) << 8 |
            static_cast<uint32_t>(channel[2]) << 16;
  return true;
}

// Reads a value such as "Image1;(10,20,32,16)" as x, y, width and height. Only the form is checked
// here; LoadImageElements compares the rectangle with the picture.
bool ParseSkinImageValue(const char* value, int entries, int* n, int rect[4]) {
  CTokenizer tokenizer;
  if (!value || tokenizer.Attach(value) < 0) return false;
  if (!NextNumberedName(tokenizer, "IMAGE", entries, n)) return false;
  if (!Expect(tokenizer, kTokenSemicolon) || !Expect(tokenizer, kTokenOpenParen)) return false;
  for (int i = 0; i < 4; ++i) {
    if (!NextInteger(tokenizer, &rect[i])) return false;
    if (!Expect(tokenizer, i < 3 ? kTokenComma : kTokenCloseParen)) return false;
  }
  return true;
}

bool ParseSkinKeyColourPoint(const char* value, int* x, int* y) {
  CTokenizer tokenizer;
  if (!value || tokenizer.Attach(value) < 0) return false;
  return NextInteger(tokenizer, x) && Expect(tokenizer, kTokenComma) && NextInteger(tokenizer, y);
}

namespace {

// Folds ASCII letters only, independent of the locale. Both strings must end together, since a
// terminator matches nothing but another.
bool SameKey(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    const unsigned char la = ca >= 'a' && ca <= 'z' ? ca - 32 : ca;
    const unsigned char lb = cb >= 'a' && cb <= 'z' ? cb - 32 : cb;
    if (la != lb) return false;
    if (ca == 0) return true;
  }
}

// Null means no skin table or an index out of range. An unloaded slot is still returned; its
// record is zeroed.
SkinRecord* Slot(int skin) {
  if (!GUIState.skins || skin < 0 || skin >= kSkinSlots) return nullptr;
  return &GUIState.skins[skin];
}

// Reads the archive's "LAYOUT.INF" into load.text (NUL-terminated).
int ReadLayout(const char* path, SkinLoad& load) {
  void* memory = NewCollectedObject(sizeof(CFastFile));
  if (!memory) return kGUINoMemory;
  CFastFile* archive = new (memory) CFastFile();
  if (!path || archive->Open(path, kSkinArchiveMembers) != 0) {
    delete archive;
    return kGUISkinArchive;
  }
  int result = 0;
  const FastFileMember member = archive->OpenMember(kLayoutMember);
  if (member <= 0) {
    result = kGUISkinLayoutInvalid;
  } else {
    uint32_t size = 0;
    // The size is the position after seeking to the end. If that seek fails it stays 0, and the
    // next test refuses it along with an empty member.
    if (archive->Seek(member, 0, 2)) size = archive->Tell(member);
    if (size < 1 || !archive->Seek(member, 0, 0)) {
      result = kGUISkinLayoutInvalid;
    } else if (!(load.text = static_cast<char*>(std::malloc(size_t{size} + 1)))) {
      result = kGUINoMemory;
    } else if (!archive->Read(member, load.text, size)) {
      result = kGUISkinLayoutUnreadable;
    } else {
      // The terminator goes into the extra byte allocated above; the readers take the text as a C
      // string.
      load.text[size] = 0;
    }
    archive->CloseMember(member);
  }
  archive->Close();
  delete archive;
  return result;
}

// The "Fonts" and "Images" entry lists.
int ReadEntryLists(SkinLoad& load) {
  char key[64];
  char value[kSkinValueSize];
  // Entries must be numbered from 1 without gaps: with font1, font2 and font4 the list ends at
  // font3 and font4 is never read.
  for (long n = 1;; ++n) {
    std::snprintf(key, sizeof key, "font%ld", n);
    const int r = ReadSkinValue(load.text, "Fonts", key, value, sizeof value);
    if (r < 0) return kGUISkinLayoutInvalid;
    if (r == 0) break;
    load.fonts.emplace_back(value);
  }
  if (load.fonts.empty()) return kGUISkinLayoutInvalid;
  for (long n = 1;; ++n) {
    std::snprintf(key, sizeof key, "image%ld", n);
    const int r = ReadSkinValue(load.text, "Images", key, value, sizeof value);
    if (r < 0) return kGUISkinLayoutInvalid;
    if (r == 0) break;
    PictureEntry entry;
    // Copied before the next read, which reuses both key and value.
    entry.member = value;
    std::snprintf(key, sizeof key, "image%ldkeycolorcoords", n);
    const int k = ReadSkinValue(load.text, "Images", key, value, sizeof value);
    if (k < 0) return kGUISkinLayoutInvalid;
    // An absent point keeps 0,0, but one that is present and malformed fails the whole load.
    if (k == 1 && !ParseSkinKeyColourPoint(value, &entry.keyX, &entry.keyY))
      return kGUISkinLayoutInvalid;
    load.pictures.push_back(entry);
  }
  return load.pictures.empty() ? kGUISkinLayoutInvalid : 0;
}

// Walks kSkinFontKeys, where a section entry only changes the section and every other entry takes
// the next element index. GetSkinFontByName counts the same way, so the two must stay in step.
int LoadFontElements(const char* path, uint32_t flags, SkinLoad& load) {
  SkinRecord& record = *load.record;
  const char* section = "";
  char value[kSkinValueSize];
  int element = 0;
  for (const SkinKeyEntry& entry : kSkinFontKeys) {
    if (entry.section) {
      section = entry.name;
      continue;
    }
    int n = 0;
    uint32_t colour = 0;
    // A missing key is an error, not a default. The list size passed as the limit keeps n - 1
    // inside load.fonts below.
    if (ReadSkinValue(load.text, section, entry.name, value, sizeof value) != kSkinValueFound ||
        !ParseSkinFontValue(value, static_cast<int>(load.fonts.size()), &n, &colour))
      return kGUISkinLayoutInvalid;
    FontHandle font = -1;
    // If three keys ask for font 1 in red, white and red, the file is loaded twice and the third
    // key reuses the first handle.
    for (const SharedFont& s : load.shared)
      if (s.entry == n && s.colour == colour) font = s.handle;
    if (font < 0) {
      font = LoadFontFromArchive(path, load.fonts[static_cast<size_t>(n - 1)].c_str(), flags);
      if (font < 0) return kGUISkinFont;
      (void)SetFontColor(font, colour);
      // The record takes the handle over here. Until then a failure has to free it on the spot, as
      // Fail releases only what the record holds.
      if (!Append(&record.fontHandles, &record.fontCount, font)) {
        (void)FreeFont(&font);
        return kGUINoMemory;
      }
      load.shared.push_back({n, colour, font});
    }
    record.fontElements[element++] = font;
  }
  return 0;
}

int LoadImageElements(const char* path, uint32_t flags, SkinLoad& load) {
  SkinRecord& record = *load.record;
  const char* section = "";
  char value[kSkinValueSize];
  int element = 0;
  for (const SkinKeyEntry& entry : kSkinImageKeys) {
    if (entry.section) {
      section = entry.name;
      continue;
    }
    int n = 0;
    int rect[4];
    if (ReadSkinValue(load.text, section, entry.name, value, sizeof value) != kSkinValueFound ||
        !ParseSkinImageValue(value, static_cast<int>(load.pictures.size()), &n, rect))
      return kGUISkinLayoutInvalid;
    PictureEntry& picture = load.pictures[static_cast<size_t>(n - 1)];
    // The first key to use a picture loads it and sets its colour key; later keys find its index
    // in imageHandles.
    if (picture.loaded < 0) {
      ImageHandle image = GraphicsDriverTable.LoadImageFromFastFile(path, picture.member.c_str(), flags, 0, 0);
      if (image < 0) return kGUISkinImage;
      (void)GraphicsDriverTable.SetImageColorKeyFromPixel(image, picture.keyX, picture.keyY);
      if (GetDisplayKind() != kGraphicsDirectDraw) (void)GraphicsDriverTable.SetImageFilter(image, 0);
      if (!Append(&record.imageHandles, &record.imageCount, image)) {
        (void)GraphicsDriverTable.FreeImage(&image);
        return kGUINoMemory;
      }
      picture.loaded = record.imageCount - 1;
    }
    const ImageHandle image = record.imageHandles[picture.loaded];
    GFXImageInfo info{};
    if (GetImageInfo(image, &info) < 0) return kGUISkinLayoutInvalid;
    const int64_t right = int64_t{rect[0]} + rect[2], bottom = int64_t{rect[1]} + rect[3];
    // The rectangle must be at least 1 by 1 and end inside the picture: in one 64 wide, x 40 with
    // width 24 ends at 64 and passes, width 25 fails. x and y need no lower test, as NextInteger
    // accepts no sign.
    if (rect[2] < 1 || rect[3] < 1 || right > info.width || bottom > info.height) return kGUISkinLayoutInvalid;
    SkinImageElement& out = record.imageElements[element++];
    out.image = image;
    std::memcpy(out.rect, rect, sizeof out.rect);
  }
  return 0;
}

}  // namespace

int LoadSkin(const char* archivePath, uint32_t loadFlags) {
  if (!GUIState.started) return SetGUIError(kGUINotStarted);
  if (GetDisplayKind() == 0) return SetGUIError(kGUIGraphicsNotOpen);
  // The first free slot is taken, and its index is what the caller gets back as the skin.
  int slot = 0;
  while (slot < kSkinSlots && GUIState.skins[slot].loaded) ++slot;
  if (slot == kSkinSlots) return SetGUIError(kGUINoFreeSkin);
  SkinLoad load;
  load.record = &GUIState.skins[slot];
  *load.record = SkinRecord{};
  int r = ReadLayout(archivePath, load);
  if (r == 0) r = ReadEntryLists(load);
  if (r == 0) r = LoadFontElements(archivePath, loadFlags, load);
  if (r == 0) r = LoadImageElements(archivePath, loadFlags, load);
  if (r != 0) return load.Fail(r);
  // Set only after every step has succeeded, and before the widgets are told, so they find a
  // complete skin.
  load.record->loaded = 1;
  {
    GUICallScope scope;
    ApplySkinToTree(GUIState.desktop);
  }
  SetGUIError(0);
  return slot;
}

int UnloadSkin(int* skin) {
  if (!GUIState.started) return SetGUIError(kGUINotStarted);
  if (GetDisplayKind() == 0) return SetGUIError(kGUIGraphicsNotOpen);
  if (!skin || *skin < 0 || *skin >= kSkinSlots) return SetGUIError(kGUIBadSkin);
  SkinRecord& record = GUIState.skins[*skin];
  // Read before the release, which zeroes the flag. Unloading a slot that holds nothing succeeds
  // without touching the widgets.
  const bool wasLoaded = record.loaded != 0;
  // Zeroed, not merely marked free, so nothing can draw with freed handles.
  ReleaseSkinRecord(&record, true);
  *skin = -1;
  if (wasLoaded) {
    GUICallScope scope;
    ApplySkinToTree(GUIState.desktop);
  }
  return SetGUIError(0);
}

void ReleaseAllSkins() {
  if (!GUIState.skins) return;
  // The handles go back to the driver only while graphics is open; the slots are emptied either
  // way, and the table itself stays allocated.
  const bool open = GetDisplayKind() != 0;
  for (int i = 0; i < kSkinSlots; ++i) ReleaseSkinRecord(&GUIState.skins[i], open);
}

int IsSkinLoaded(int skin) {
  const SkinRecord* record = Slot(skin);
  return record ? record->loaded : 0;
}

// Gives 0 for a bad skin or element, and also for an unloaded slot, whereas GetSkinFontByName
// gives -1.
FontHandle GetSkinFont(int skin, int fontElement) {
  const SkinRecord* record = Slot(skin);
  if (!record || fontElement < 0 || fontElement >= kSkinFontElements) return 0;
  return record->fontElements[fontElement];
}

ImageHandle GetSkinImage(int skin, int imageElement) {
  const SkinRecord* record = Slot(skin);
  if (!record || imageElement < 0 || imageElement >= kSkinImageElements) return 0;
  return record->imageElements[imageElement].image;
}

// Never null: a bad skin or element yields a shared rectangle of zero size, which both drawing
// routines refuse. Otherwise the pointer leads into the slot, so its contents change when the skin
// is unloaded.
const int* GetSkinImageRect(int skin, int imageElement) {
  static const int kNone[4] = {0, 0, 0, 0};
  const SkinRecord* record = Slot(skin);
  if (!record || imageElement < 0 || imageElement >= kSkinImageElements) return kNone;
  return record->imageElements[imageElement].rect;
}

FontHandle GetSkinFontByName(int skin, const char* key) {
  const SkinRecord* record = Slot(skin);
  if (!record || !record->loaded || !key) return -1;
  int element = 0;
  for (const SkinKeyEntry& entry : kSkinFontKeys) {
    // Section names take no index and cannot be matched. A key name used in several sections gives
    // the first one.
    if (entry.section) continue;
    if (SameKey(entry.name, key)) return record->fontElements[element];
    ++element;
  }
  return -1;
}

int DrawSkinImage(ImageHandle image, int x, int y, const int rect[4], float alpha) {
  if (image < 1 || !rect || rect[2] < 1 || rect[3] < 1) return 0;
  // RECT wants edges, not sizes, with right and bottom exclusive: {10, 20, 32, 16} becomes 10, 20,
  // 42, 36.
  const RECT source{rect[0], rect[1], rect[0] + rect[2], rect[1] + rect[3]};
  return GraphicsDriverTable.DrawImage(image, x, y, 0, &source, alpha);
}

namespace {

// The offset into a tile of size size; 0..size-1.
int ReduceOffset(int offset, int size) {
  const int64_t o = offset, s = size;
  // For a tile of 16, 20 gives 4 and -3 gives 13; -16 first gives 16, which the next line turns
  // into 0. The 64-bit type lets the lowest int be negated. size must not be 0, which the caller
  // has checked.
  int64_t r = o < 0 ? s - ((-o) % s) : o % s;
  if (r == s) r = 0;
  return static_cast<int>(r);
}

}  // namespace

int DrawSkinImageTiled(ImageHandle image, int x, int y, int width, int height, int offsetX, int offsetY,
                       const int rect[4], float alpha) {
  if (!rect || rect[2] < 1 || rect[3] < 1) return 0;
  const int tileW = rect[2], tileH = rect[3];
  int oy = ReduceOffset(offsetY, tileH);
  const int ox0 = ReduceOffset(offsetX, tileW);
  if (height < 1) return 0;
  // With no image or no width nothing is drawn, yet the height is still returned, as after a full
  // draw.
  if (image < 1 || width < 1) return height;
  for (int row = 0; row < height;) {
    const int h = std::min(tileH - oy, height - row);
    int ox = ox0;
    // Only the first piece of a row starts inside the tile. A width of 40 with a 16 wide tile and
    // offset 10 is drawn as pieces of 6, 16, 16 and 2.
    for (int column = 0; column < width;) {
      const int w = std::min(tileW - ox, width - column);
      const RECT source{rect[0] + ox, rect[1] + oy, rect[0] + ox + w, rect[1] + oy + h};
      (void)GraphicsDriverTable.DrawImage(image, x + column, y + row, 0, &source, alpha);
      column += w;
      ox = 0;
    }
    row += h;
    // Rows after the first start at the tile's top, while every row begins again at the same
    // horizontal offset ox0.
    oy = 0;
  }
  return height;
}

void ApplySkinToTree(CGUIObject* first) {
  // Siblings are walked by the loop and children by recursion, each parent before its children.
  // m_next is read after ApplySkin, so an override must not unlink or delete its own widget.
  for (CGUIObject* w = first; w; w = w->m_next) {
    w->ApplySkin();
    ApplySkinToTree(w->m_firstChild);
  }
}
