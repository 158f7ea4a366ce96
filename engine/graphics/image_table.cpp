/*
 * Keeps a fixed array of image records in file-wide state and does the bookkeeping that the
 * drivers' load and free slots share. A load picks a record, through sharing or the first free
 * slot, and sets it up, and the driver then fills it; a free counts references down and drops the
 * record at zero. Releases and deferred reloads go back out through GraphicsDriverTable, so
 * control passes from here to the driver and returns to ReleaseImageRecord or BeginImageLoad.
 * Masks built from alpha or a colour key feed the hit tests. The table must be created before
 * records exist, and driver surfaces must be released before it is destroyed.
 */
#include "engine/graphics/image_table.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/driver_table.h"

namespace {

// State shared by the functions below. A null images pointer means the table is not open, and the
// lookups test it before they index.
struct ImageTableState {
  GFXImage* images = nullptr;
  // Record index that the next slot choice must return while a deferred load runs, or -1. Index 0
  // is valid, so zero cannot mean "none".
  int deferredSlotOverride = -1;
  // Total from the latest CountDeferredImages scan; creating or destroying the table sets it back
  // to 0.
  int deferredCount = 0;
  GFXScreenFormat screen;
};

ImageTableState state;

// The in-use bit alone decides whether a record is taken; a dropped record is all zero and so
// reads as free.
bool InUse(const GFXImage& record) { return (record.flags & kImageFlagInUse) != 0; }

// A record in use for a trusted handle; null when the handle is not one.
GFXImage* RecordInUse(ImageHandle image) {
  GFXImage* record = GetImageRecord(image);
  return record != nullptr && InUse(*record) ? record : nullptr;
}

// Folds only a to z and leaves other bytes unchanged, so the result does not depend on the C
// locale.
char FoldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Compares names with ASCII case folded. Two null names are equal, but null and an empty name are
// not, which lets archive names be compared without a separate null test.
bool SameNameAscii(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (FoldAscii(*a) != FoldAscii(*b)) return false;
  }
  // At least one string has ended here, so this is true only when both ended together: "ab"
  // against "abc" compares 0 with 'c' and fails.
  return *a == *b;
}

// A null name gives a null copy and is no error. Only a failed allocation sets *failed, and
// success leaves it alone, so one flag can gather the result of several copies.
char* CopyName(const char* name, bool* failed) {
  if (name == nullptr) return nullptr;
  size_t length = std::strlen(name) + 1;
  char* copy = static_cast<char*>(std::malloc(length));
  if (copy == nullptr) {
    *failed = true;
    return nullptr;
  }
  std::memcpy(copy, name, length);
  return copy;
}

// Frees everything a record owns except the driver's surface, and frees the record.
void DropRecord(GFXImage* record) {
  // For kImageSourcePixels the pixels and palette belong to the caller and must not be freed here.
  // sourceKind therefore has to be set before a half-built record is dropped.
  if (record->sourceKind != kImageSourcePixels) {
    std::free(record->keptPixels);
    std::free(record->palette);
  }
  std::free(record->mask);
  std::free(record->name);
  std::free(record->secondName);
  // Zeroing clears the in-use bit and the freed pointers together, so the slot is free for reuse
  // and a later drop cannot free them twice.
  std::memset(record, 0, sizeof *record);
}

// The leftmost pixel is the top bit of its word. Column 35 is word 1, bit 31 - 3 = 28. The caller
// must have checked that a mask exists and that x and y lie inside the image.
bool MaskBit(const GFXImage& record, int x, int y) {
  const uint32_t* row = record.mask + static_cast<size_t>(y) * GetMaskWordsPerRow(record.width);
  return (row[x / 32] >> (31 - x % 32) & 1u) != 0;
}

// 32 mask bits of one row starting at column start; the row has its extra
// word, so start + 31 never reads past the row for columns inside it.
uint32_t MaskWindow(const uint32_t* row, int start) {
  int word = start / 32;
  int shift = start % 32;
  // An aligned start needs one word only; going on would shift a 32-bit value by 32, which is
  // undefined in C++.
  if (shift == 0) return row[word];
  // For start 40, word is 1 and shift is 8: the low 24 bits of word 1 move to the top and the high
  // 8 bits of word 2 fill the bottom.
  return row[word] << shift | row[word + 1] >> (32 - shift);
}

// The words start at zero, so every pixel is transparent until a builder sets its bit, and the
// padding columns and the extra word stay clear.
uint32_t* AllocateMask(int width, int height) {
  size_t words = static_cast<size_t>(GetMaskWordsPerRow(width)) * static_cast<size_t>(height);
  return static_cast<uint32_t*>(std::calloc(words, sizeof(uint32_t)));
}

// Overlap of [a, a + wa) and [c, c + wc) as offsets into each and a width;
// false when they do not meet.
bool OverlapSpan(int a, int wa, int c, int wc, int* offsetA, int* offsetC, int* width) {
  // Works on one axis; ImagesOverlap calls it for x and then y. With a = 10, wa = 20, c = 25, wc =
  // 30 the gap is 15, so the offsets are 15 and 0 and the width is min(20 - 15, 30) = 5. Spans
  // that only touch, such as c = 30 here, do not meet.
  if (a < c) {
    if (c - a >= wa) return false;
    *offsetA = c - a;
    *offsetC = 0;
    *width = wa - (c - a) < wc ? wa - (c - a) : wc;
  } else if (a > c) {
    if (a - c >= wc) return false;
    *offsetA = 0;
    *offsetC = a - c;
    *width = wc - (a - c) < wa ? wc - (a - c) : wa;
  } else {
    *offsetA = 0;
    *offsetC = 0;
    *width = wa < wc ? wa : wc;
  }
  return *width > 0;
}

}  // namespace

// ---- the table --------------------------------------------------------------

int CreateImageTable() {
  // Drops an earlier table first so that a second create does not leak it. This also clears the
  // screen format, so SetScreenBufferFormat has to come after this call.
  DestroyImageTable();
  state.images = static_cast<GFXImage*>(std::calloc(kImageTableSize, sizeof(GFXImage)));
  state.deferredSlotOverride = -1;
  state.deferredCount = 0;
  if (state.images == nullptr) return SetGraphicsLastError(kGraphicsNoMemory);
  return SetGraphicsLastError(0);
}

// Does nothing harmful when no table is open. Dropping a record also wipes its surface pointer, so
// ReleaseEveryImage must run first while the driver can still release surfaces.
void DestroyImageTable() {
  if (state.images != nullptr) {
    for (int i = 0; i < kImageTableSize; ++i) {
      if (InUse(state.images[i])) DropRecord(&state.images[i]);
    }
    std::free(state.images);
  }
  state.images = nullptr;
  state.deferredSlotOverride = -1;
  state.deferredCount = 0;
  state.screen = GFXScreenFormat{};
}

void ReleaseEveryImage() {
  if (state.images == nullptr) return;
  for (int i = 0; i < kImageTableSize; ++i) {
    if (!InUse(state.images[i])) continue;
    // Forces the count to 1 so that a single FreeImage reaches zero, however many loads share the
    // image.
    state.images[i].referenceCount = 1;
    // FreeImage writes -1 through its pointer, so it gets a local handle and not the loop index.
    ImageHandle variable = i + 1;
    GraphicsDriverTable.FreeImage(&variable);
  }
}

int IsImageTableOpen() { return state.images != nullptr ? 1 : 0; }

void SetScreenBufferFormat(const GFXScreenFormat& format) { state.screen = format; }

// Handle 0 becomes index -1 and fails the range check. The screen buffer handles lie far above the
// table, so they give null too.
GFXImage* GetImageRecord(ImageHandle image) { return GetImageRecordAt(image - 1); }

GFXImage* GetImageRecordAt(int index) {
  if (state.images == nullptr || index < 0 || index >= kImageTableSize) return nullptr;
  return &state.images[index];
}

int GetDeferredSlotOverride() { return state.deferredSlotOverride; }

// ---- slot choice, set-up and release ----------------------------------------

int FindFreeImageSlot() {
  // Scans from the start, so the lowest free index is reused first. A full table and a closed one
  // both give -1 with last error 0; the caller chooses the error to report.
  if (state.images != nullptr) {
    for (int i = 0; i < kImageTableSize; ++i) {
      if (!InUse(state.images[i])) {
        SetGraphicsLastError(0);
        return i;
      }
    }
  }
  SetGraphicsLastError(0);
  return -1;
}

int FindImageBySource(int sourceKind, const char* name, const char* secondName) {
  SetGraphicsLastError(0);
  // An image without a name has no source to match, so it cannot be found for sharing.
  if (state.images == nullptr || name == nullptr) return -1;
  const bool archived = sourceKind == kImageSourceGFXEntry || sourceKind == kImageSourceFastFileMember;
  for (int i = 0; i < kImageTableSize; ++i) {
    const GFXImage& record = state.images[i];
    // The record must itself have been loaded with the share flag; an image loaded privately from
    // the same source is passed over. Deferred records keep that flag and can match before they
    // are loaded.
    if (!InUse(record) || (record.flags & kImageLoadShare) == 0) continue;
    if (record.sourceKind != sourceKind || !SameNameAscii(record.name, name)) continue;
    if (archived && !SameNameAscii(record.secondName, secondName)) continue;
    return i;
  }
  return -1;
}

int ChooseImageSlot(int sourceKind, const char* name, const char* secondName, uint32_t loadFlags,
                    ImageHandle* sharedHandle) {
  if (sharedHandle != nullptr) *sharedHandle = 0;
  if (state.images == nullptr) return SetGraphicsLastError(kGraphicsNotOpen);
  // A deferred reload must land in its old record so that handles already given out stay valid.
  // This comes before the share search, which could otherwise pick another record.
  if (state.deferredSlotOverride != -1) {
    SetGraphicsLastError(0);
    return state.deferredSlotOverride;
  }
  const bool named = sourceKind >= kImageSourceResource && sourceKind <= kImageSourceFastFileMember;
  if (named && (loadFlags & kImageLoadShare) != 0) {
    int match = FindImageBySource(sourceKind, name, secondName);
    if (match >= 0) {
      // The new reference is taken here, so the caller must balance it with one FreeImage and must
      // not set the record up again.
      state.images[match].referenceCount++;
      if (sharedHandle != nullptr) *sharedHandle = match + 1;
      return match;
    }
  }
  int index = FindFreeImageSlot();
  if (index < 0) return SetGraphicsLastError(kGraphicsNoFreeImage);
  return index;
}

// Expects a free slot: the record is overwritten without freeing what it owned. Every failure
// leaves the slot free, because the in-use bit is set only after the allocations succeed.
int SetUpImageRecord(int index, const GFXImageSource& source, uint32_t loadFlags) {
  GFXImage* record = GetImageRecordAt(index);
  if (record == nullptr) return SetGraphicsLastError(kGraphicsNotOpen);
  if (source.width < 1 || source.width > kImageMaxSize || source.height < 1 ||
      source.height > kImageMaxSize) {
    return SetGraphicsLastError(kGraphicsBadImageSize);
  }
  std::memset(record, 0, sizeof *record);
  bool failed = false;
  record->name = CopyName(source.name, &failed);
  record->secondName = CopyName(source.secondName, &failed);
  record->sourceKind = source.kind;
  if (source.palette != nullptr) {
    if (source.kind == kImageSourcePixels) {
      // The caller's palette is kept by pointer and must outlive the record. The const is cast
      // away only to fit the field's type.
      record->palette = const_cast<uint32_t*>(source.palette);
    } else {
      record->palette = static_cast<uint32_t*>(std::malloc(kGFXPaletteBytes));
      if (record->palette == nullptr) {
        failed = true;
      } else {
        std::memcpy(record->palette, source.palette, kGFXPaletteBytes);
      }
    }
  }
  if (failed) {
    DropRecord(record);
    return SetGraphicsLastError(kGraphicsNoMemory);
  }
  // Bits 24 to 29 of the load flags are dropped here. Group, deferred and share together,
  // 0x60000008, become 0xC0000008, and the deferred step below makes that 0xE0000008.
  record->flags = (loadFlags & kImageFlagLoadBits) | kImageFlagInUse | (loadFlags & kImageFlagGroup);
  record->width = source.width;
  record->height = source.height;
  record->bits = source.bits;
  record->hotX = source.hotX;
  record->hotY = source.hotY;
  // -1, -1 means no colour key. Zero would not do, since 0, 0 is a real pixel and could be the key
  // point.
  record->keyX = -1;
  record->keyY = -1;
  record->referenceCount = 1;
  record->pixelFormat = static_cast<uint8_t>(source.pixelFormat);
  record->fillColor = source.fillColor;
  record->textureKind = source.textureKind;
  if (source.kind == kImageSourceGFXEntry || source.kind == kImageSourceFastFileMember) {
    record->archive = source.archive;
  }
  if (source.kind == kImageSourcePixels) record->keptPixels = source.pixels;
  if ((loadFlags & kImageLoadDeferred) != 0) {
    // The flag word keeps only part of the load flags, so the complete value is stored for the
    // reload to pass on to the driver.
    record->loadFlags = loadFlags;
    record->flags |= kImageFlagDeferred;
  }
  return SetGraphicsLastError(0);
}

int BeginImageLoad(const GFXImageSource& source, uint32_t loadFlags, GFXImage** record) {
  if (record != nullptr) *record = nullptr;
  ImageHandle shared = 0;
  int index = ChooseImageSlot(source.kind, source.name, source.secondName, loadFlags, &shared);
  if (index < 0) return index;
  // A shared image is already set up, so only its handle is returned and *record stays null, which
  // tells the driver to fill nothing.
  if (shared != 0) {
    SetGraphicsLastError(0);
    return shared;
  }
  int result = SetUpImageRecord(index, source, loadFlags);
  if (result < 0) return result;
  // A deferred image also leaves *record null: its record is complete as a description of the
  // source, and LoadNextDeferredImage does the real load.
  if ((loadFlags & kImageLoadDeferred) == 0 && record != nullptr) *record = &state.images[index];
  return index + 1;
}

// The error code is set after the free because ReleaseImageRecord sets the last error to 0 on
// success and would hide the reason for the failure.
int FailImageLoad(ImageHandle image, int code) {
  ImageHandle variable = image;
  GraphicsDriverTable.FreeImage(&variable);
  return SetGraphicsLastError(code);
}

int ReleaseImageRecord(ImageHandle* image, void (*releaseDriverData)(GFXImage* record)) {
  if (image == nullptr) return SetGraphicsLastError(kGraphicsBadImage);
  // A stale handle keeps its value: decreased, it could name another image.
  GFXImage* record = RecordInUse(*image);
  if (record == nullptr) return SetGraphicsLastError(kGraphicsBadImage);
  // The driver's release must run before DropRecord, which zeroes the surface pointer it needs.
  // While other references remain, the record is untouched, yet the caller's handle still becomes
  // -1.
  if (--record->referenceCount <= 0) {
    if (releaseDriverData != nullptr) releaseDriverData(record);
    DropRecord(record);
  }
  *image = -1;
  return SetGraphicsLastError(0);
}

// ---- collision masks --------------------------------------------------------

int GetMaskWordsPerRow(int width) { return (width + 31) / 32 + 1; }

// Decides which of the two mask builders acts on a record; the other one returns 0 without
// touching the mask, so a driver can call both.
int ImageMaskUsesAlpha(const GFXImage& record) {
  return FormatHasAlpha(record.pixelFormat) && (record.flags & kImageLoadKeyMask) == 0 ? 1 : 0;
}

int BuildImageAlphaMask(GFXImage* record, const void* pixels, size_t pixelsSize) {
  if (record == nullptr || !ImageMaskUsesAlpha(*record)) return SetGraphicsLastError(0);
  const int format = record->pixelFormat;
  const size_t bytesPerPixel = static_cast<size_t>(GetFormatBytesPerPixel(format));
  const size_t rowBytes = bytesPerPixel * static_cast<size_t>(record->width);
  // The zero test comes before the division, since rowBytes would be 0. Dividing the buffer size,
  // instead of multiplying rows by height, keeps a large image from overflowing the check.
  if (IsCompressedFormat(format) || bytesPerPixel == 0 || pixels == nullptr ||
      pixelsSize / rowBytes < static_cast<size_t>(record->height)) {
    return SetGraphicsLastError(kGraphicsBadArgument);
  }
  // The new mask is built apart and swapped in at the end, so a failure part-way leaves the old
  // mask in use.
  uint32_t* mask = AllocateMask(record->width, record->height);
  if (mask == nullptr) return SetGraphicsLastError(kGraphicsNoMemory);
  std::vector<uint8_t> alpha(static_cast<size_t>(record->width));
  const int words = GetMaskWordsPerRow(record->width);
  const auto* source = static_cast<const uint8_t*>(pixels);
  for (int y = 0; y < record->height; ++y) {
    if (!ConvertPixelRow(alpha.data(), alpha.size(), kGFXRowTargetAlpha, 0, 0, 0, 0, 0, 0, 0, 0,
                         source + rowBytes * y, rowBytes, format, record->width,
                         reinterpret_cast<const uint8_t*>(record->palette), 0)) {
      std::free(mask);
      return SetGraphicsLastError(kGraphicsBadArgument);
    }
    uint32_t* row = mask + static_cast<size_t>(y) * words;
    for (int x = 0; x < record->width; ++x) {
      // Column 35 sets bit 0x80000000 >> 3 = 0x10000000 in word 1, the layout MaskBit and
      // MaskWindow read.
      if (alpha[x] >= 128) row[x / 32] |= 0x80000000u >> (x % 32);
    }
  }
  std::free(record->mask);
  record->mask = mask;
  return SetGraphicsLastError(0);
}

int UpdateImageKeyMask(GFXImage* record, const void* pixels, size_t pixelsSize, size_t pitch,
                       int bytesPerPixel) {
  if (record == nullptr || ImageMaskUsesAlpha(*record)) return SetGraphicsLastError(0);
  // Without a key the mask goes away altogether, and the hit tests then treat the whole image as
  // solid.
  if (record->keyX == -1 && record->keyY == -1) {
    std::free(record->mask);
    record->mask = nullptr;
    return SetGraphicsLastError(0);
  }
  if (record->keyX < 0 || record->keyY < 0 || record->keyX >= record->width ||
      record->keyY >= record->height) {
    return SetGraphicsLastError(kGraphicsPixelOutside);
  }
  const size_t size = static_cast<size_t>(bytesPerPixel);
  const size_t rowBytes = size * static_cast<size_t>(record->width);
  // The last row needs no padding after it. With rowBytes 6, pitch 8 and height 3 the buffer must
  // hold 6 + 2 * 8 = 22 bytes. Testing pixelsSize against rowBytes first keeps the unsigned
  // subtraction from wrapping.
  if (bytesPerPixel < 1 || bytesPerPixel > 4 || pixels == nullptr || pitch < rowBytes ||
      pixelsSize < rowBytes ||
      (pixelsSize - rowBytes) / pitch < static_cast<size_t>(record->height - 1)) {
    return SetGraphicsLastError(kGraphicsBadArgument);
  }
  const auto* source = static_cast<const uint8_t*>(pixels);
  // Builds the value byte by byte, so it needs no alignment and works for 3-byte pixels: bytes
  // 0x34, 0x12 give 0x1234.
  auto pixelAt = [&](int x, int y) {
    const uint8_t* p = source + pitch * y + size * x;
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i) value |= static_cast<uint32_t>(p[i]) << (8 * i);
    return value;
  };
  uint32_t* mask = AllocateMask(record->width, record->height);
  if (mask == nullptr) return SetGraphicsLastError(kGraphicsNoMemory);
  const uint32_t key = pixelAt(record->keyX, record->keyY);
  const int words = GetMaskWordsPerRow(record->width);
  for (int y = 0; y < record->height; ++y) {
    uint32_t* row = mask + static_cast<size_t>(y) * words;
    for (int x = 0; x < record->width; ++x) {
      // The comparison covers every byte of the pixel, so pixels that differ only in unused or
      // alpha bits count as solid.
      if (pixelAt(x, y) != key) row[x / 32] |= 0x80000000u >> (x % 32);
    }
  }
  std::free(record->mask);
  record->mask = mask;
  return SetGraphicsLastError(0);
}

// ---- queries ----------------------------------------------------------------

int GetImageInfo(int imageOrBuffer, GFXImageInfo* out) {
  SetGraphicsLastError(0);
  if (out == nullptr) return 0;
  *out = GFXImageInfo{};
  // Tested before the table lookup, so the screen buffers are answered from the stored format even
  // when no table is open.
  if (imageOrBuffer == GFX_FRONT_BUFFER || imageOrBuffer == GFX_BACK_BUFFER) {
    out->width = static_cast<uint32_t>(state.screen.width);
    out->height = static_cast<uint32_t>(state.screen.height);
    out->bits = static_cast<uint32_t>(state.screen.bits);
    out->pixelFormat = kGFXFormatDisplay;
    std::memcpy(out->channelMasks, state.screen.channelMasks, sizeof out->channelMasks);
    out->layout = state.screen.layout;
    return 0;
  }
  // The in-use bit is not checked: a free record is all zero and reports zeros. The name and pixel
  // pointers handed out belong to the record or the caller of the load and are not copied, so they
  // may dangle once the image is freed.
  const GFXImage* record = GetImageRecord(imageOrBuffer);
  if (record == nullptr) return 0;
  out->width = static_cast<uint32_t>(record->width);
  out->height = static_cast<uint32_t>(record->height);
  out->bits = static_cast<uint32_t>(record->bits);
  out->keyX = record->keyX;
  out->keyY = record->keyY;
  out->hotX = record->hotX;
  out->hotY = record->hotY;
  out->pixelFormat = record->pixelFormat;
  out->keptPixels = record->keptPixels;
  out->name = record->name;
  out->secondName = record->secondName;
  out->fillColor = record->fillColor;
  std::memcpy(out->channelMasks, record->channelMasks, sizeof out->channelMasks);
  out->layout = record->layout;
  return 0;
}

void* GetImagePixelBuffer(ImageHandle image) {
  SetGraphicsLastError(0);
  const GFXImage* record = GetImageRecord(image);
  return record != nullptr ? record->keptPixels : nullptr;
}

int GetImagePixelFormat(ImageHandle image) {
  SetGraphicsLastError(0);
  const GFXImage* record = RecordInUse(image);
  // Kept pixels are required because the format is only useful with the buffer from
  // GetImagePixelBuffer; 0 stands for "none".
  return record != nullptr && record->keptPixels != nullptr ? record->pixelFormat : 0;
}

int TestImageMaskPixel(ImageHandle image, int x, int y) {
  SetGraphicsLastError(0);
  const GFXImage* record = RecordInUse(image);
  if (record == nullptr || x < 0 || y < 0 || x >= record->width || y >= record->height) return 0;
  // No mask means fully solid, so any point inside the rectangle is a hit.
  if (record->mask == nullptr) return 1;
  return MaskBit(*record, x, y) ? 1 : 0;
}

// Narrows the test in steps: overlap of the rectangles first, then the masks of the shared area,
// 32 columns at a time. A bit that is set in both windows is a column where both images are solid.
int ImagesOverlap(ImageHandle image1, int x1, int y1, ImageHandle image2, int x2, int y2,
                  uint8_t flags) {
  SetGraphicsLastError(0);
  const GFXImage* first = RecordInUse(image1);
  const GFXImage* second = RecordInUse(image2);
  if (first == nullptr || second == nullptr) return 0;
  int ox1, ox2, ow, oy1, oy2, oh;
  // The given positions are those of the hot spots, so subtracting them gives the left edges: x1 =
  // 100 with hotX = 16 starts at 84. The offsets returned say where the overlap begins in each
  // image.
  if (!OverlapSpan(x1 - first->hotX, first->width, x2 - second->hotX, second->width, &ox1, &ox2,
                   &ow)) {
    return 0;
  }
  if (!OverlapSpan(y1 - first->hotY, first->height, y2 - second->hotY, second->height, &oy1, &oy2,
                   &oh)) {
    return 0;
  }
  if ((flags & 1) != 0) return 1;
  if (first->mask == nullptr && second->mask == nullptr) return 1;
  const int n = (ow + 31) / 32;
  if (n < 1 || oh < 1) return 0;
  // The last window reaches past the overlap; its extra columns are cut, or
  // a masked image's pixels beyond an unmasked one's edge would count.
  const uint32_t lastWindow = ow % 32 == 0 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> (ow % 32));
  const int words1 = GetMaskWordsPerRow(first->width);
  const int words2 = GetMaskWordsPerRow(second->width);
  for (int row = 0; row < oh; ++row) {
    const uint32_t* mask1 =
        first->mask != nullptr ? first->mask + static_cast<size_t>(oy1 + row) * words1 : nullptr;
    const uint32_t* mask2 =
        second->mask != nullptr ? second->mask + static_cast<size_t>(oy2 + row) * words2 : nullptr;
    uint32_t hits = 0;
    for (int i = 0; i < n; ++i) {
      // Starts all solid, so an image without a mask places no limit on the other one.
      uint32_t window = 0xFFFFFFFFu;
      if (mask1 != nullptr) window &= MaskWindow(mask1, ox1 + 32 * i);
      if (mask2 != nullptr) window &= MaskWindow(mask2, ox2 + 32 * i);
      if (i == n - 1) window &= lastWindow;
      hits |= window;
    }
    if (hits != 0) return 1;
  }
  return 0;
}

// ---- groups and deferred loads ----------------------------------------------

int FreeAllImages() {
  if (state.images == nullptr) return SetGraphicsLastError(kGraphicsNotOpen);
  for (int i = 0; i < kImageTableSize; ++i) {
    const uint32_t wanted = kImageFlagInUse | kImageFlagGroup;
    // Both bits must be set. A shared image in the group loses one reference only and stays loaded
    // if others remain.
    if ((state.images[i].flags & wanted) == wanted) {
      ImageHandle variable = i + 1;
      GraphicsDriverTable.FreeImage(&variable);
    }
  }
  return SetGraphicsLastError(0);
}

int CountDeferredImages(int* count) {
  if (state.images == nullptr) {
    if (count != nullptr) *count = 0;
    SetGraphicsLastError(kGraphicsNotOpen);
    return 0;
  }
  int found = 0;
  const uint32_t wanted = kImageFlagInUse | kImageFlagDeferred;
  // Recounts from the flags on each call, since loads and frees change them without updating the
  // stored total.
  for (int i = 0; i < kImageTableSize; ++i) {
    if ((state.images[i].flags & wanted) == wanted) ++found;
  }
  state.deferredCount = found;
  if (count != nullptr) *count = found;
  SetGraphicsLastError(0);
  return found;
}

// Loads one image per call, lowest index first, so a caller can spread the work. It saves the
// description, frees the record, then has the driver load into the same slot, so the handle stays
// the same.
int LoadNextDeferredImage() {
  if (state.images == nullptr) return SetGraphicsLastError(kGraphicsNotOpen);
  int index = -1;
  const uint32_t wanted = kImageFlagInUse | kImageFlagDeferred;
  for (int i = 0; i < kImageTableSize && index < 0; ++i) {
    if ((state.images[i].flags & wanted) == wanted) index = i;
  }
  if (index < 0) return SetGraphicsLastError(kGraphicsNoDeferredImage);

  GFXImage& record = state.images[index];
  const ImageHandle handle = index + 1;
  // Copies of the source: the free below releases what the record owned.
  const std::string name = record.name != nullptr ? record.name : "";
  const std::string secondName = record.secondName != nullptr ? record.secondName : "";
  const int32_t kind = record.sourceKind;
  const int32_t hotX = record.hotX;
  const int32_t hotY = record.hotY;
  // Without clearing this bit the driver's load would only be recorded as deferred again.
  const uint32_t flags = record.loadFlags & ~kImageLoadDeferred;
  void* archive = record.archive;
  const int32_t filter = record.filter;
  const int32_t wrap = record.wrap;
  const uint32_t fillColor = record.fillColor;
  void* keptPixels = record.keptPixels;
  const int32_t pixelFormat = record.pixelFormat;
  // Kind 5's palette is the caller's and outlives the free; a local copy
  // would be kept by the new record and dangle once this call returns.
  const uint32_t* palette = kind == kImageSourcePixels ? record.palette : nullptr;
  const uint16_t width = static_cast<uint16_t>(record.width);
  const uint16_t height = static_cast<uint16_t>(record.height);
  const int indexed = record.textureKind == kImageTextureIndexed ? 1 : 0;
  // A shared deferred image keeps every reference it was given.
  const int32_t references = record.referenceCount;

  state.deferredSlotOverride = index;
  // One FreeImage must empty the record completely, or the set-up that follows would overwrite
  // memory still owned by it.
  record.referenceCount = 1;
  ImageHandle variable = handle;
  GraphicsDriverTable.FreeImage(&variable);

  int result = kGraphicsBadArgument;
  switch (kind) {
    case kImageSourceResource:
      result = GraphicsDriverTable.LoadImageFromResource(name.c_str(), flags, hotX, hotY);
      break;
    case kImageSourceGFXEntry:
      // Without an archive object the archive is opened again by its stored name, secondName,
      // while name selects the entry inside it.
      result = archive != nullptr
                   ? GraphicsDriverTable.LoadImageFromGFXEntry(static_cast<CGFXFile*>(archive),
                                                               name.c_str(), flags)
                   : GraphicsDriverTable.LoadImageFromGFXFile(secondName.c_str(), name.c_str(),
                                                              flags);
      // The entry loads take no hot spot arguments, so the saved one is applied afterwards.
      if (result >= 0) GraphicsDriverTable.SetImageHotSpot(handle, hotX, hotY);
      break;
    case kImageSourceFile:
      result = GraphicsDriverTable.LoadImageFromFile(name.c_str(), flags, hotX, hotY);
      break;
    case kImageSourceFastFileMember:
      result = archive != nullptr ? GraphicsDriverTable.LoadImageFromFastFileMember(
                                        static_cast<CFastFile*>(archive), name.c_str(), flags,
                                        hotX, hotY)
                                  : GraphicsDriverTable.LoadImageFromFastFile(
                                        secondName.c_str(), name.c_str(), flags, hotX, hotY);
      break;
    case kImageSourceBlank:
      result = GraphicsDriverTable.CreateImage(fillColor, indexed, width, height, flags, hotX, hotY);
      break;
    case kImageSourcePixels:
      result = GraphicsDriverTable.CreateImageFromPixels(keptPixels, pixelFormat, palette, width,
                                                         height, flags, hotX, hotY);
      break;
    default:
      break;
  }
  // Cleared on success and failure alike before any return; left set, every later load would be
  // sent into this record.
  state.deferredSlotOverride = -1;
  if (result < 0) {
    // A load that failed leaves nothing behind; give the record up whole.
    if (InUse(record)) DropRecord(&record);
    record.flags = 0;
    return SetGraphicsLastError(result);
  }
  // The set-up during the reload restarted the count at 1, so the saved count goes back for the
  // other holders of the handle.
  if (InUse(record)) record.referenceCount = references;
  // The set-up also zeroed filter and wrap, so values chosen while the image was still deferred
  // are applied again through the driver.
  GraphicsDriverTable.SetImageFilter(handle, filter);
  GraphicsDriverTable.SetImageWrap(handle, wrap);
  return SetGraphicsLastError(0);
}
