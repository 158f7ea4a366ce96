// The image table: the 1024 image records that every driver shares, their
// handles and load flags, sharing by source, deferred loads, the freeable
// group, image queries and 1-bit collision masks with their hit tests.
//
// Rules of this interface:
// - A handle is a record index + 1 (1..1024); 0 and negative values name no
//   image. GFX_FRONT_BUFFER and GFX_BACK_BUFFER name the screen buffers where
//   an operation says so.
// - The graphics front-end makes the table when graphics opens
//   (CreateImageTable) and drops it when it closes (DestroyImageTable).
//   Until then the operations that report "not open" give kGraphicsNotOpen.
// - A driver's load and create slots start with BeginImageLoad, which picks
//   the record (deferred-slot override, share, first free) and sets it up;
//   its FreeImage slot calls ReleaseImageRecord with its own surface release.
//   A load from a temporary archive (opened by name for this load only)
//   leaves the archive object null: a deferred load then reopens the
//   archive by the record's second name instead of using a dead object.
// - Every operation here leaves the graphics last error (0 on success). The
//   handle queries expect a handle of an image in use; any other handle gets
//   an empty answer, never a read outside the table.
// - Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/graphics/driver_slots.h"
#include "engine/graphics/pixel_formats.h"

constexpr int kImageTableSize = 1024;
constexpr int kImageMaxSize = 8192;
constexpr ImageHandle GFX_FRONT_BUFFER = 999999999;
constexpr ImageHandle GFX_BACK_BUFFER = 999999998;

// ImageLoadFlags: the flags argument of every load and create slot.
enum ImageLoadFlags : uint32_t {
  kImageLoadSystemMemory = 1u << 0,  // surface in system memory only
  kImageLoadVideoMemory = 1u << 1,   // surface in video memory only, no fallback
  kImageLoadMipmaps = 1u << 2,       // OpenGL mip levels
  kImageLoadShare = 1u << 3,         // reuse an image shared from the same source
  kImageLoadKeepPixels = 1u << 4,    // always keep a copy of the source pixels
  kImageLoadOpaque = 1u << 5,        // OpenGL: alpha forced to 255
  kImageLoadKeyMask = 1u << 6,       // mask from the colour key even with alpha
  kImageLoadDeferred = 1u << 29,     // record the source now, load it later
  kImageLoadGroup = 1u << 30,        // freed by FreeAllImages
};

// Bits of a record's flag word besides the kept load flags (bits 0-23).
constexpr uint32_t kImageFlagLoadBits = 0x00FFFFFFu;
constexpr uint32_t kImageFlagDeferred = 1u << 29;
constexpr uint32_t kImageFlagGroup = 1u << 30;
constexpr uint32_t kImageFlagInUse = 1u << 31;

enum ImageSourceKind : int32_t {
  kImageSourceResource = 0,
  kImageSourceGFXEntry = 1,
  kImageSourceFile = 2,
  kImageSourceFastFileMember = 3,
  kImageSourceBlank = 4,   // CreateImage
  kImageSourcePixels = 5,  // CreateImageFromPixels: pixels and palette stay the caller's
};

// The OpenGL driver's texture kind of an indexed blank image.
constexpr int32_t kImageTextureIndexed = 3;

struct GFXImage {
  int32_t width;
  int32_t height;
  int32_t bits;
  int32_t sourceKind;
  int32_t hotX;
  int32_t hotY;
  uint32_t* palette;    // kGFXPaletteEntries entries or null
  void* surface;        // the driver's surface or texture pixels
  void* keptPixels;     // source copy used to rebuild the image, or null
  uint8_t pixelFormat;  // GFXPixelFormat of the kept pixels or the source
  uint32_t* mask;       // 1-bit collision mask, or null for "all solid"
  int32_t keyX;         // colour-key point; -1, -1 without a key
  int32_t keyY;
  int32_t textureKind;
  int32_t mipmapped;
  uint32_t flags;
  char* name;
  char* secondName;     // the archive's name as opened, kinds 1 and 3
  void* archive;        // CFastFile or CGFXFile, not owned; null for a temporary one
  int32_t filter;
  int32_t wrap;
  uint32_t fillColor;
  uint32_t loadFlags;   // the whole flags of a deferred load
  int32_t referenceCount;
  uint32_t channelMasks[4];  // red, green, blue, alpha
  GFXChannelLayout layout;
  int32_t locked;
  void* stretchCache;
  int32_t stretchKey[6];  // source x, y, width, height, x step, y step (16.16)
  int32_t stretchWidth;
  int32_t stretchHeight;
};

// What a load or create knows about its source when it sets up the record.
struct GFXImageSource {
  int32_t kind = kImageSourceBlank;
  const char* name = nullptr;        // resource name, path, member or entry
  const char* secondName = nullptr;  // archive name as opened, kinds 1 and 3
  void* archive = nullptr;           // kinds 1 and 3; null for a temporary archive
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 0;
  int32_t hotX = 0;
  int32_t hotY = 0;
  const uint32_t* palette = nullptr;  // copied, except for kind 5 where it is kept as given
  void* pixels = nullptr;             // kind 5: the caller's pixels
  int32_t pixelFormat = 0;
  uint32_t fillColor = 0;             // kind 4
  int32_t textureKind = 0;
};

// The screen buffers' answers in GetImageInfo; the open driver sets them.
struct GFXScreenFormat {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 0;
  uint32_t channelMasks[4] = {};
  GFXChannelLayout layout = {};
};

struct GFXImageInfo {
  uint32_t width;
  uint32_t height;
  uint32_t bits;
  int32_t keyX;
  int32_t keyY;
  int32_t hotX;
  int32_t hotY;
  uint32_t pixelFormat;
  const void* keptPixels;
  const char* name;
  const char* secondName;
  uint32_t fillColor;
  uint32_t channelMasks[4];  // red, green, blue, alpha
  GFXChannelLayout layout;   // bit count, then shift, per channel
};

// ---- the table --------------------------------------------------------------

// 1024 zeroed records and no deferred-slot override; 0, or
// kGraphicsNoMemory.
[[nodiscard]] int CreateImageTable();
// Frees what records still own (never driver surfaces) and the table.
void DestroyImageTable();
// For the close before DestroyImageTable: every image in use, shared or
// not, is freed whole through GraphicsDriverTable.FreeImage.
void ReleaseEveryImage();
[[nodiscard]] int IsImageTableOpen();
void SetScreenBufferFormat(const GFXScreenFormat& format);

// The record of a handle (in use or not), or null outside 1..1024 or when
// the table is not open.
[[nodiscard]] GFXImage* GetImageRecord(ImageHandle image);
// The record at index 0..1023, or null.
[[nodiscard]] GFXImage* GetImageRecordAt(int index);
// -1 when no deferred load is running, else the record it reloads.
[[nodiscard]] int GetDeferredSlotOverride();

// ---- slot choice, set-up and release for the drivers ------------------------

[[nodiscard]] int FindFreeImageSlot();
// First record in use, loaded with share, of that kind and name (ASCII case
// folded); kinds 1 and 3 also compare the second names. Index or -1.
[[nodiscard]] int FindImageBySource(int sourceKind, const char* name, const char* secondName);

// Slot choice alone, for a driver that must read its source before it
// knows the size: the deferred-slot override, else (kinds 0-3 with
// kImageLoadShare) a shared image, whose reference count goes up and whose
// handle lands in *sharedHandle, else the first free record. The record
// index, or kGraphicsNoFreeImage. *sharedHandle is 0 when the record is
// still to be set up.
[[nodiscard]] int ChooseImageSlot(int sourceKind, const char* name, const char* secondName, uint32_t loadFlags,
                    ImageHandle* sharedHandle);
// The common set-up of a chosen record: size check (kGraphicsBadImageSize)
// before the record is touched, names and palette copied
// (kGraphicsNoMemory leaves the record free), flag word, key point -1, -1,
// reference count 1; a deferred load also keeps its whole flags and bit 29.
// 0 or a GraphicsError.
[[nodiscard]] int SetUpImageRecord(int index, const GFXImageSource& source, uint32_t loadFlags);

// ChooseImageSlot then SetUpImageRecord: the handle, or their GraphicsError.
// *record is the record the driver must now fill, or null when the handle is
// already complete: a shared image (reference count + 1) or a deferred one.
[[nodiscard]] int BeginImageLoad(const GFXImageSource& source, uint32_t loadFlags, GFXImage** record);
// For a load that fails after BeginImageLoad: frees the record through the
// driver's FreeImage, leaves code as the last error and returns it.
int FailImageLoad(ImageHandle image, int code);

// The common FreeImage: *image - 1 names the record; a bad index or a free
// record gives kGraphicsBadImage and leaves *image as it was. Otherwise one reference goes;
// at 0 releaseDriverData (may be null) releases the surface and stretch
// cache, then the owned copies, the mask and the names go and the record is
// free. *image becomes -1; 0.
int ReleaseImageRecord(ImageHandle* image, void (*releaseDriverData)(GFXImage* record));

// ---- collision masks --------------------------------------------------------

// ((width + 31) / 32) + 1 words per row, leftmost pixel in the top bit.
[[nodiscard]] int GetMaskWordsPerRow(int width);
// 1 when the record's mask comes from its alpha (a format with alpha and no
// kImageLoadKeyMask), so colour-key changes leave it alone.
[[nodiscard]] int ImageMaskUsesAlpha(const GFXImage& record);
// Builds the mask from the record's own format and palette: solid where
// alpha >= 128. pixels holds height rows of width unpadded pixels. Does
// nothing for a record whose mask comes from its key. 0, kGraphicsNoMemory,
// or kGraphicsBadArgument when the pixels are too short or the format cannot
// give alpha values.
[[nodiscard]] int BuildImageAlphaMask(GFXImage* record, const void* pixels, size_t pixelsSize);
// Rebuilds the mask after the colour key changed: no key, no mask; else
// solid where the pixel differs from the pixel at the key point. pixels has
// rows of pitch bytes, bytesPerPixel 1 to 4 (little-endian). Leaves an alpha
// mask alone. 0, kGraphicsNoMemory, kGraphicsBadArgument for a short buffer
// or a bad pixel size, kGraphicsPixelOutside for a key point outside the
// image.
[[nodiscard]] int UpdateImageKeyMask(GFXImage* record, const void* pixels, size_t pixelsSize, size_t pitch,
                       int bytesPerPixel);

// ---- queries ----------------------------------------------------------------

// 0; screen buffers report the screen format, format 14 and zeros.
int GetImageInfo(int imageOrBuffer, GFXImageInfo* out);
[[nodiscard]] void* GetImagePixelBuffer(ImageHandle image);
// 0 when the record is not in use or keeps no pixels.
[[nodiscard]] int GetImagePixelFormat(ImageHandle image);
// 1 solid, 0 transparent or outside the image.
[[nodiscard]] int TestImageMaskPixel(ImageHandle image, int x, int y);
// Flags bit 0: rectangles only. 1 when the images overlap, else 0.
[[nodiscard]] int ImagesOverlap(ImageHandle image1, int x1, int y1, ImageHandle image2, int x2, int y2,
                  uint8_t flags);

// ---- groups and deferred loads ----------------------------------------------

// One GraphicsDriverTable.FreeImage per group record; 0, or
// kGraphicsNotOpen.
int FreeAllImages();
// The number of deferred records, also stored in *count when given.
int CountDeferredImages(int* count);
// Loads the first deferred record into its own record: 0,
// kGraphicsNoDeferredImage, kGraphicsNotOpen, or the load's error (the
// record is then given up).
[[nodiscard]] int LoadNextDeferredImage();
