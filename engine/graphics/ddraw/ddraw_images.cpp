// The DirectDraw driver's images: loads through the picture decoders,
// blank and caller-pixel images, freeing, restoring lost surfaces, colour
// keys and collision masks, pixel reads, locks and device contexts, and the
// table filling for slots 4 to 36. Drawing is in ddraw_drawing.cpp.
#include "engine/graphics/ddraw/ddraw_images.h"

#include <cstdlib>
#include <cstring>

#include "engine/base/fast_file.h"
#include "engine/base/gfx_file.h"
#include "engine/graphics/ddraw/ddraw_driver.h"
#include "engine/graphics/decoders/image_decode.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_state.h"

// The drawing and text slots (ddraw_drawing.cpp).
int DDDrawImage(ImageHandle image, int x, int y, uint32_t drawFlags, const RECT* source, float alpha);
// These are declared here by hand, not through a header, so a parameter changed in
// ddraw_drawing.cpp has to be changed here too or the program will not link.
int DDDrawImageStretched(ImageHandle image, int x, int y, int width, int height, uint32_t drawFlags,
                         const RECT* source, float alpha);
int DDPrintText(FontHandle font, int x, int y, int align, const char* format, ...);
int DDPrintTextV(FontHandle font, int x, int y, int align, const char* format, va_list args);

namespace {

// Images above this many bytes of pixels keep no copy unless asked to.
constexpr size_t kKeptPixelsLimit = 65536;

// Format of a surface in the order red, green, blue. Masks and layout stay zero for surfaces of 8
// bits or fewer, whose pixels are palette indices.
struct SurfaceFormat {
  int bits = 0;
  uint32_t masks[3] = {};
  GFXChannelLayout layout = {};
};

IDirectDrawSurface7* SurfaceOf(const GFXImage* record) {
  return record != nullptr ? static_cast<IDirectDrawSurface7*>(record->surface) : nullptr;
}

// The surface of a trusted handle; null for a handle that names no loaded image.
GFXImage* LoadedImage(ImageHandle image) {
  GFXImage* record = GetImageRecord(image);
  return record != nullptr && (record->flags & kImageFlagInUse) != 0 && record->surface != nullptr
             ? record
             : nullptr;
}

// Turns a colour mask into its width and position, so 0x07E0 gives 6 bits at shift 5. An absent
// channel is answered here as 0, 0 without asking GetMaskBitsAndShift.
GFXChannel ChannelOf(uint32_t mask) {
  if (mask == 0) return GFXChannel{0, 0};
  int bits = 0, shift = 0;
  GetMaskBitsAndShift(mask, &bits, &shift);
  return GFXChannel{bits, shift};
}

// Reads the format without locking the surface. On false, out is left as the caller set it up.
bool DescribeSurface(IDirectDrawSurface7* surface, SurfaceFormat* out) {
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  if (surface == nullptr || surface->GetSurfaceDesc(&desc) != DD_OK) return false;
  out->bits = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount);
  if (out->bits > 8) {
    out->masks[0] = desc.ddpfPixelFormat.dwRBitMask;
    out->masks[1] = desc.ddpfPixelFormat.dwGBitMask;
    out->masks[2] = desc.ddpfPixelFormat.dwBBitMask;
  }
  out->layout.red = ChannelOf(out->masks[0]);
  out->layout.green = ChannelOf(out->masks[1]);
  out->layout.blue = ChannelOf(out->masks[2]);
  return true;
}

// Rounds up to whole bytes, so 15 bits take (15 + 7) / 8 = 2 and 24 bits take 3.
int BytesPerSurfacePixel(int bits) { return (bits + 7) / 8; }

// The surface's pixel format and channel layout into the record;
// kGraphicsNoSurfaceDescription when the description cannot be read.
int StoreSurfaceMasks(GFXImage* record) {
  SurfaceFormat format;
  if (!DescribeSurface(SurfaceOf(record), &format)) return kGraphicsNoSurfaceDescription;
  // At 8 bits or fewer the record's masks and layout are left alone, as there are no channels to
  // describe.
  if (format.bits > 8) {
    for (int i = 0; i < 3; ++i) record->channelMasks[i] = format.masks[i];
    record->channelMasks[3] = 0;
    record->layout = format.layout;
  }
  return 0;
}

// Returns true only with a usable pixel pointer, and the caller must then Unlock. DDLOCK_WAIT
// makes the call wait for a blit still running on the surface, which matters because draws are
// started asynchronously.
bool LockSurface(IDirectDrawSurface7* surface, bool write, DDSURFACEDESC2* desc) {
  *desc = DDSURFACEDESC2{};
  desc->dwSize = sizeof *desc;
  const DWORD flags = DDLOCK_WAIT | (write ? DDLOCK_WRITEONLY : DDLOCK_READONLY);
  return surface != nullptr && surface->Lock(nullptr, desc, flags, nullptr) == DD_OK &&
         desc->lpSurface != nullptr;
}

// Puts the pixel together low byte first, so the bytes E0 07 read as 0x07E0. At 15 bits the unused
// top bit is masked off, so that it cannot make two equal colours differ. Other depths give 0.
uint32_t ReadPixelValue(const uint8_t* p, int bits) {
  switch (bits) {
    case 8:
      return p[0];
    case 15:
      return static_cast<uint32_t>(p[0] | p[1] << 8) & 0x7FFFu;
    case 16:
      return static_cast<uint32_t>(p[0] | p[1] << 8);
    case 24:
      return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
    case 32:
      return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
             static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    default:
      return 0;
  }
}

// Gives back everything of DirectDraw that the record owns. It is handed to ReleaseImageRecord by
// DDFreeImage and copes with a record that has no surface. A lock still held is ended before the
// surface is released.
void ReleaseImageSurfaces(GFXImage* record) {
  IDirectDrawSurface7* surface = SurfaceOf(record);
  if (surface != nullptr) {
    if (record->locked) surface->Unlock(nullptr);
    surface->Release();
  }
  record->surface = nullptr;
  record->locked = 0;
  DropStretchCache(record);
}

// ---- sources ----------------------------------------------------------------

// One source of the loader family; archive is the open archive to decode
// from (kinds 1 and 3), recordArchive what the record keeps (null for an
// archive opened for this load only).
struct LoadSource {
  int kind;
  const char* name;
  // Name of the archive the image lies in, null for resources and plain files; DecodeRecordSource
  // opens the archive by it when the record keeps no pointer.
  const char* secondName;
  void* archive;
  void* recordArchive;
  // Not used for GFX entries, which bring their own hot spot in the decoded header.
  int hotX;
  int hotY;
};

// Picks the decoder for the kind; nonzero means success and an unknown kind fails. With headerOnly
// set the call serves to fill info, so the loader can size its record before the real decode. The
// archive must be of the class the kind implies, since it is cast unchecked.
int Decode(int kind, const char* name, void* archive, uint8_t** pixels, int* format,
           uint8_t (&palette)[kGFXPaletteBytes], ImageInfoBlock* info, int headerOnly) {
  switch (kind) {
    case kImageSourceResource:
      return DecodeImageResource(name, pixels, format, palette, info, headerOnly);
    case kImageSourceFile:
      return DecodeImageFile(name, pixels, format, palette, info, headerOnly);
    case kImageSourceFastFileMember:
      return DecodeImageFastMember(static_cast<CFastFile*>(archive), name, pixels, format, palette,
                                   info, headerOnly);
    case kImageSourceGFXEntry:
      return DecodeGFXEntry(static_cast<CGFXFile*>(archive), name, pixels, format, palette, info,
                            headerOnly);
    default:
      return 0;
  }
}

// The source again for a restore: the record's archive, or the archive
// reopened by its name when the load had opened it for itself.
int DecodeRecordSource(const GFXImage& record, uint8_t** pixels, int* format,
                       uint8_t (&palette)[kGFXPaletteBytes], ImageInfoBlock* info) {
  *pixels = nullptr;
  // A null archive pointer marks an image whose load opened the archive for itself and closed it
  // again.
  if (record.sourceKind == kImageSourceGFXEntry && record.archive == nullptr) {
    CGFXFile* file = NewCollected<CGFXFile>();
    if (file == nullptr) return 0;
    // CGFXFile reports success as 1, whereas CFastFile further down reports it as zero or more;
    // the two tests are not interchangeable. The decode is skipped if the open fails, and pixels
    // then stays null.
    int ok = file->Open(record.secondName) == 1 &&
             DecodeGFXEntry(file, record.name, pixels, format, palette, info, 0);
    // The decoded pixels do not depend on the archive: the caller uses them after this delete and
    // releases them with std::free.
    delete file;
    return ok;
  }
  if (record.sourceKind == kImageSourceFastFileMember && record.archive == nullptr) {
    CFastFile* file = NewCollected<CFastFile>();
    if (file == nullptr) return 0;
    int ok = file->Open(record.secondName, 1) >= 0 &&
             DecodeImageFastMember(file, record.name, pixels, format, palette, info, 0);
    delete file;
    return ok;
  }
  return Decode(record.sourceKind, record.name, record.archive, pixels, format, palette, info, 0);
}

// With a system-memory back buffer, images are put in system memory as well, whatever the load
// flags ask for, so that both ends of a blit lie in the same kind of memory.
uint32_t SurfaceLoadFlags(uint32_t flags) {
  return (GraphicsState.driverFlags & GFXSystemBackBuffer) != 0 ? flags | kImageLoadSystemMemory
                                                                 : flags;
}

// Sets up the chosen record and, unless the load is deferred, its surface.
// The handle, or a negative code with the record given back; *record is null
// when a deferred load is all done.
ImageHandle StartImageRecord(int index, const GFXImageSource& setup, uint32_t flags, GFXImage** record) {
  *record = nullptr;
  const int result = SetUpImageRecord(index, setup, flags);
  if (result < 0) return result;
  // Handles are the table index plus one, which leaves 0 free to mean "no image".
  const ImageHandle handle = index + 1;
  GFXImage* r = GetImageRecordAt(index);
  r->loadFlags = flags;
  // A deferred load ends here with a valid handle but no surface. Draws, locks and key changes
  // then refuse the image, because they require a surface.
  if ((flags & kImageLoadDeferred) != 0) {
    SetGraphicsLastError(0);
    return handle;
  }
  r->surface = CreateDDSurface(setup.width, setup.height, SurfaceLoadFlags(flags));
  // From here on a failure has to go through FailImageLoad, which gives the chosen record back; a
  // plain error return would leave it taken.
  if (r->surface == nullptr) return FailImageLoad(handle, kGraphicsNoMemory);
  *record = r;
  return handle;
}

// Common path of all loaders. A slot is chosen first, then the header alone is decoded to set up
// the record and surface, then the pixels are decoded, optionally kept, uploaded and used for the
// collision mask. Each failure after the record is set up frees the pixels and gives the record
// back.
ImageHandle LoadImageFromSource(const LoadSource& source, uint32_t flags) {
  ImageHandle shared = 0;
  const int index = ChooseImageSlot(source.kind, source.name, source.secondName, flags, &shared);
  if (index < 0) return index;
  // The slot search found an image that can be shared, so its handle is returned and nothing is
  // decoded.
  if (shared != 0) {
    SetGraphicsLastError(0);
    return shared;
  }

  uint8_t palette[kGFXPaletteBytes];
  ImageInfoBlock info{};
  uint8_t* pixels = nullptr;
  int format = 0;
  // This first pass happens before the record is set up, so an undecodable picture can be refused
  // without any cleanup.
  if (!Decode(source.kind, source.name, source.archive, &pixels, &format, palette, &info, 1)) {
    return SetGraphicsLastError(kGraphicsNotDecoded);
  }
  const bool entry = source.kind == kImageSourceGFXEntry;
  GFXImageSource setup;
  setup.kind = source.kind;
  setup.name = source.name;
  setup.secondName = source.secondName;
  setup.archive = source.recordArchive;
  setup.width = info.width;
  setup.height = info.height;
  setup.bits = info.bits;
  setup.hotX = entry ? info.hotX : source.hotX;
  setup.hotY = entry ? info.hotY : source.hotY;
  // An 8-bit picture keeps its palette even when it came as the decoder's
  // grey ramp: a restore from kept pixels needs one.
  if ((info.flags & kImageInfoPaletteFlag) != 0 || info.bits == 8) {
    setup.palette = reinterpret_cast<const uint32_t*>(palette);
  }
  GFXImage* record;
  const ImageHandle handle = StartImageRecord(index, setup, flags, &record);
  // A null record with a good handle is the deferred case: the load is complete for now.
  if (handle < 0 || record == nullptr) return handle;
  // The surface was made from the header's size, so a second decode that reports another size is
  // refused; the copy and upload below rely on the two being equal. The std::free is harmless when
  // the decoder left pixels null.
  if (!Decode(source.kind, source.name, source.archive, &pixels, &format, palette, &info, 0) ||
      info.width != record->width || info.height != record->height) {
    std::free(pixels);
    return FailImageLoad(handle, kGraphicsNotDecoded);
  }
  record->pixelFormat = static_cast<uint8_t>(format);
  // Compressed pictures cannot go into a surface; refusing them here also
  // keeps the copy below from reading past their smaller block.
  if (IsCompressedFormat(format) || GetFormatBytesPerPixel(format) == 0) {
    std::free(pixels);
    return FailImageLoad(handle, kGraphicsPixelsNotWritten);
  }
  const size_t size = static_cast<size_t>(record->width) * static_cast<size_t>(record->height) *
                      static_cast<size_t>(GetFormatBytesPerPixel(format));
  // Small images are kept without being asked, as they can then be restored without decoding. The
  // limit is inclusive: 128 by 128 pixels at 4 bytes is exactly 65536 and is kept.
  if ((flags & kImageLoadKeepPixels) != 0 || size <= kKeptPixelsLimit) {
    record->keptPixels = std::malloc(size);
    if (record->keptPixels != nullptr) {
      std::memcpy(record->keptPixels, pixels, size);
    } else if ((flags & kImageLoadKeepPixels) != 0) {
      std::free(pixels);
      return FailImageLoad(handle, kGraphicsNoMemory);
    }
  }
  if (!UploadPixelsToSurface(SurfaceOf(record), pixels, format, record->palette, record->width,
                             record->height)) {
    std::free(pixels);
    return FailImageLoad(handle, kGraphicsPixelsNotWritten);
  }
  // Must run before the pixels are freed, because a format with alpha takes its mask from them and
  // not from the surface.
  BuildCollisionMask(record, pixels, format);
  std::free(pixels);
  if (entry) {
    // A GFX entry names its own key point. The upload has to be done by now, since the key's value
    // is read from that pixel on the surface; the result is ignored, so a failed key does not fail
    // the load.
    GraphicsDriverTable.SetImageColorKeyFromPixel(handle, info.keyX, info.keyY);
    // Looked up again after the call through the driver table instead of relying on the earlier
    // pointer.
    record = GetImageRecordAt(index);
  }
  const int result = StoreSurfaceMasks(record);
  if (result < 0) return FailImageLoad(handle, result);
  SetGraphicsLastError(0);
  return handle;
}

// ---- loader slots -----------------------------------------------------------

ImageHandle DDLoadImageFromResource(const char* name, uint32_t flags, int hotX, int hotY) {
  // The initialiser follows the field order of LoadSource: kind, name, archive name, archive,
  // record's archive, hot spot. Without an archive the middle three are null.
  return LoadImageFromSource({kImageSourceResource, name, nullptr, nullptr, nullptr, hotX, hotY}, flags);
}

ImageHandle DDLoadImageFromFile(const char* path, uint32_t flags, int hotX, int hotY) {
  return LoadImageFromSource({kImageSourceFile, path, nullptr, nullptr, nullptr, hotX, hotY}, flags);
}

// Takes the archive twice, once to decode from and once for the record to keep, so both fast-file
// slots can share it. The archive must not be null, as its name is asked for here.
ImageHandle LoadFastMember(CFastFile* archive, void* recordArchive, const char* member, uint32_t flags,
                           int hotX, int hotY) {
  return LoadImageFromSource(
      {kImageSourceFastFileMember, member, archive->GetName(), archive, recordArchive, hotX, hotY}, flags);
}

ImageHandle DDLoadImageFromFastFileMember(CFastFile* archive, const char* member, uint32_t flags,
                                          int hotX, int hotY) {
  if (archive == nullptr) return SetGraphicsLastError(kGraphicsNoFastFile);
  // The record keeps this pointer and a restore decodes from it, so the caller's archive has to
  // outlive the image unless its pixels are kept.
  return LoadFastMember(archive, archive, member, flags, hotX, hotY);
}

ImageHandle DDLoadImageFromFastFile(const char* archiveName, const char* member, uint32_t flags,
                                    int hotX, int hotY) {
  CFastFile* archive = NewCollected<CFastFile>();
  if (archive == nullptr) return SetGraphicsLastError(kGraphicsNoMemory);
  if (archive->Open(archiveName, 1) < 0) {
    delete archive;
    return SetGraphicsLastError(kGraphicsArchiveNotOpened);
  }
  // The record keeps no pointer to this archive: a later reload opens it
  // again by its name.
  const ImageHandle result = LoadFastMember(archive, nullptr, member, flags, hotX, hotY);
  // Deleted whether the load succeeded or not; the result already holds the handle or the error
  // code.
  delete archive;
  return result;
}

// The zero hot spot is a filler, because LoadImageFromSource takes the entry's own.
ImageHandle LoadGFXEntry(CGFXFile* archive, void* recordArchive, const char* entry, uint32_t flags) {
  return LoadImageFromSource({kImageSourceGFXEntry, entry, archive->GetName(), archive, recordArchive, 0, 0},
                             flags);
}

ImageHandle DDLoadImageFromGFXEntry(CGFXFile* archive, const char* entry, uint32_t flags) {
  if (archive == nullptr) return SetGraphicsLastError(kGraphicsNoGFXFile);
  return LoadGFXEntry(archive, archive, entry, flags);
}

ImageHandle DDLoadImageFromGFXFile(const char* archiveName, const char* entry, uint32_t flags) {
  CGFXFile* archive = NewCollected<CGFXFile>();
  if (archive == nullptr) return SetGraphicsLastError(kGraphicsNoMemory);
  // Any answer but 1 is a failure here, unlike the fast-file open.
  if (archive->Open(archiveName) != 1) {
    delete archive;
    return SetGraphicsLastError(kGraphicsArchiveNotOpened);
  }
  // Null for the record's archive, because this one is deleted right below; a restore opens it
  // again by name.
  const ImageHandle result = LoadGFXEntry(archive, nullptr, entry, flags);
  delete archive;
  return result;
}

// ---- created images ---------------------------------------------------------

ImageHandle DDCreateImage(GFXColor fill, int /*indexed*/, uint16_t width, uint16_t height, uint32_t flags,
                          int hotX, int hotY) {
  // No place is given for a shared handle, so each call makes an image of its own.
  const int index = ChooseImageSlot(kImageSourceBlank, nullptr, nullptr, flags, nullptr);
  if (index < 0) return index;
  const bool deep = GraphicsState.bits > 8;
  GFXImageSource setup;
  setup.kind = kImageSourceBlank;
  setup.width = width;
  setup.height = height;
  // The kept copy has one of two layouts, 32-bit colours on deep displays or one-byte indices on
  // 8-bit ones, and the pixel format stored below must name the same one.
  setup.bits = deep ? 32 : 8;
  setup.hotX = hotX;
  setup.hotY = hotY;
  setup.fillColor = fill;
  GFXImage* record;
  const ImageHandle handle = StartImageRecord(index, setup, flags, &record);
  if (handle < 0 || record == nullptr) return handle;
  record->pixelFormat = deep ? kGFXFormatRGBA32 : kGFXFormatPalette8;
  // Kept only on request, with no size rule as for loaded images: a blank image can be restored
  // from its fill colour alone.
  if ((flags & kImageLoadKeepPixels) != 0) {
    const size_t count = static_cast<size_t>(width) * height;
    if (deep) {
      auto* kept = static_cast<uint32_t*>(std::malloc(count * 4));
      if (kept == nullptr) return FailImageLoad(handle, kGraphicsNoMemory);
      for (size_t i = 0; i < count; ++i) kept[i] = fill;
      record->keptPixels = kept;
    } else {
      record->keptPixels = std::malloc(count);
      if (record->keptPixels == nullptr) return FailImageLoad(handle, kGraphicsNoMemory);
      // In the palette layout the colour is an index, so its low byte fills the copy.
      std::memset(record->keptPixels, static_cast<int>(fill & 0xFF), count);
    }
  }
  if (!FillSurface(SurfaceOf(record), fill, width, height)) return FailImageLoad(handle, kGraphicsPixelsNotWritten);
  const int result = StoreSurfaceMasks(record);
  if (result < 0) return FailImageLoad(handle, result);
  SetGraphicsLastError(0);
  return handle;
}

ImageHandle DDCreateImageFromPixels(void* pixels, int format, const uint32_t* palette, uint16_t width,
                                    uint16_t height, uint32_t flags, int hotX, int hotY) {
  const int bytesPerPixel = GetFormatBytesPerPixel(format);
  // A format without a whole number of bytes per pixel has no row size to upload with, so it is
  // refused before a slot is chosen.
  if (pixels == nullptr || bytesPerPixel == 0) return SetGraphicsLastError(kGraphicsBadArgument);
  const int index = ChooseImageSlot(kImageSourcePixels, nullptr, nullptr, flags, nullptr);
  if (index < 0) return index;
  GFXImageSource setup;
  setup.kind = kImageSourcePixels;
  setup.width = width;
  setup.height = height;
  setup.bits = bytesPerPixel * 8;
  setup.hotX = hotX;
  setup.hotY = hotY;
  setup.palette = palette;
  setup.pixels = pixels;
  setup.pixelFormat = format;
  GFXImage* record;
  const ImageHandle handle = StartImageRecord(index, setup, flags, &record);
  if (handle < 0 || record == nullptr) return handle;
  // The caller's rows must follow each other without padding, each width times bytesPerPixel long.
  // The block is read here but not freed, so it remains the caller's.
  if (!UploadPixelsToSurface(SurfaceOf(record), pixels, format, palette, width, height)) {
    return FailImageLoad(handle, kGraphicsPixelsNotWritten);
  }
  BuildCollisionMask(record, pixels, format);
  const int result = StoreSurfaceMasks(record);
  if (result < 0) return FailImageLoad(handle, result);
  SetGraphicsLastError(0);
  return handle;
}

// ReleaseImageRecord looks after the handle and record; the callback supplies the part that only
// this driver knows, giving back the surfaces.
int DDFreeImage(ImageHandle* image) { return ReleaseImageRecord(image, ReleaseImageSurfaces); }

// ---- restore ----------------------------------------------------------------

// Puts the record's key point back on its surface (a point of -1, -1 clears it).
int ReapplyColorKey(ImageHandle image, const GFXImage& record) {
  // Goes through the slot instead of setting the old key value, since the value is read from the
  // pixel again; the slot also rebuilds a mask that depends on the key.
  return GraphicsDriverTable.SetImageColorKeyFromPixel(image, record.keyX, record.keyY);
}

// A lost image comes back in its own record and surface: from its kept
// pixels, its fill colour, or its source decoded again. The handle, its
// references, flags, names and key all stay as they are.
int DDRestoreImage(ImageHandle image) {
  GFXImage* record = LoadedImage(image);
  if (record == nullptr) return SetGraphicsLastError(kGraphicsBadImage);
  IDirectDrawSurface7* surface = SurfaceOf(record);
  // The result of Restore needs no test here: if the surface is still lost, the lock in the upload
  // or fill below fails and the error is reported there.
  if (surface->IsLost() != DD_OK) surface->Restore();
  // The stretched copy was rendered from the old surface contents, so the next stretched draw has
  // to make it again.
  DropStretchCache(record);
  // Kept pixels are preferred to every other source, as they need neither a file nor a decoder.
  if (record->keptPixels != nullptr && record->sourceKind >= kImageSourceResource &&
      record->sourceKind <= kImageSourcePixels) {
    if (!UploadPixelsToSurface(surface, record->keptPixels, record->pixelFormat, record->palette,
                               record->width, record->height)) {
      return SetGraphicsLastError(kGraphicsPixelsNotWritten);
    }
    // Comes after the upload, because the key is read from the pixel at the key point.
    ReapplyColorKey(image, *record);
    return SetGraphicsLastError(0);
  }
  if (record->sourceKind == kImageSourceBlank) {
    if (!FillSurface(surface, record->fillColor, record->width, record->height)) {
      return SetGraphicsLastError(kGraphicsPixelsNotWritten);
    }
    ReapplyColorKey(image, *record);
    return SetGraphicsLastError(0);
  }
  if (record->sourceKind < kImageSourceResource || record->sourceKind > kImageSourceFastFileMember) {
    // No source to read again: the general failure, the same value as "not open".
    return SetGraphicsLastError(kGraphicsNotOpen);
  }
  uint8_t palette[kGFXPaletteBytes];
  ImageInfoBlock info{};
  uint8_t* pixels = nullptr;
  int format = 0;
  // The source may have changed since the load. A picture of another size would not fit the
  // existing surface, so it is refused, and the surface is not written.
  if (!DecodeRecordSource(*record, &pixels, &format, palette, &info) || info.width != record->width ||
      info.height != record->height || IsCompressedFormat(format)) {
    std::free(pixels);
    return SetGraphicsLastError(kGraphicsNotDecoded);
  }
  // The palette in the record wins over the one just decoded, so the image is converted with the
  // same colours as at its load.
  const uint32_t* uploadPalette =
      record->palette != nullptr ? record->palette : reinterpret_cast<const uint32_t*>(palette);
  const int uploaded =
      UploadPixelsToSurface(surface, pixels, format, uploadPalette, record->width, record->height);
  if (uploaded) {
    record->pixelFormat = static_cast<uint8_t>(format);
    BuildCollisionMask(record, pixels, format);
  }
  std::free(pixels);
  // Tested only after the pixels are freed, so the failing path leaks nothing.
  if (!uploaded) return SetGraphicsLastError(kGraphicsPixelsNotWritten);
  ReapplyColorKey(image, *record);
  return SetGraphicsLastError(0);
}

// ---- hot spot, keys, pixels -------------------------------------------------

int DDSetImageHotSpot(ImageHandle image, int x, int y) {
  // Asks only for a record, not for a surface, so a hot spot can also be set on an image whose
  // load is still deferred.
  GFXImage* record = GetImageRecord(image);
  if (record == nullptr) return SetGraphicsLastError(kGraphicsBadImage);
  record->hotX = x;
  record->hotY = y;
  return SetGraphicsLastError(0);
}

int DDClearImageColorKey(ImageHandle image) {
  GFXImage* record = LoadedImage(image);
  if (record == nullptr) return SetGraphicsLastError(kGraphicsBadImage);
  // A null key removes the surface's key. The record is changed only once this has worked, so both
  // still tell the same story after a failure.
  if (SurfaceOf(record)->SetColorKey(DDCKEY_SRCBLT, nullptr) != DD_OK) {
    return SetGraphicsLastError(kGraphicsColorKeyFailed);
  }
  record->keyX = -1;
  record->keyY = -1;
  // Null pixels mean that only the key changed: a mask made from alpha stays, while one made from
  // the key is freed and, with the point at -1, -1, not replaced.
  BuildCollisionMask(record, nullptr, record->pixelFormat);
  return SetGraphicsLastError(0);
}

int DDSetImageColorKeyFromPixel(ImageHandle image, int x, int y) {
  GFXImage* record = LoadedImage(image);
  if (record == nullptr) return SetGraphicsLastError(kGraphicsBadImage);
  // A point outside the image is the way to ask for no key, and the restore uses it with -1, -1.
  if (x < 0 || y < 0 || x >= record->width || y >= record->height) return DDClearImageColorKey(image);
  IDirectDrawSurface7* surface = SurfaceOf(record);
  DDSURFACEDESC2 desc;
  if (!LockSurface(surface, false, &desc)) return SetGraphicsLastError(kGraphicsLockFailed);
  const int bits = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount);
  const uint8_t* p = static_cast<const uint8_t*>(desc.lpSurface) + static_cast<ptrdiff_t>(desc.lPitch) * y +
                     static_cast<ptrdiff_t>(BytesPerSurfacePixel(bits)) * x;
  const uint32_t value = ReadPixelValue(p, bits);
  // The lock is ended before the key is set and before BuildCollisionMask takes a lock of its own.
  surface->Unlock(nullptr);
  // Low and high ends are the same, so exactly one pixel value is transparent.
  const DDCOLORKEY key{value, value};
  if (surface->SetColorKey(DDCKEY_SRCBLT, &key) != DD_OK) return SetGraphicsLastError(kGraphicsColorKeyFailed);
  // The record remembers the point and not the value; the restore reads the value again from the
  // pixels it has put back.
  record->keyX = x;
  record->keyY = y;
  BuildCollisionMask(record, nullptr, record->pixelFormat);
  return SetGraphicsLastError(0);
}

GFXColor DDGetImagePixelRGB(ImageHandle image, int x, int y) {
  GFXImage* record = LoadedImage(image);
  // A bad handle or point gives 0 and leaves the last error alone, while a failed lock further
  // down gives 0xFFFFFFFF and sets it.
  if (record == nullptr || x < 0 || y < 0 || x >= record->width || y >= record->height) return 0;
  return ReadSurfacePixelRGB(SurfaceOf(record), x, y);
}

// ---- locks and device contexts ----------------------------------------------

struct LockTarget {
  IDirectDrawSurface7* surface;
  // Points at the flag that belongs to the surface, in DDState for the screen buffers and in the
  // record for images, so locking and unlocking need no cases of their own.
  int32_t* locked;
  GFXImage* record;  // null for the screen buffers
};

// Resolves one number to either a screen buffer or an image, so the two buffer constants must not
// coincide with image handles. False also covers a screen buffer that does not exist because
// graphics is closed.
bool FindLockTarget(int imageOrBuffer, LockTarget* out) {
  if (imageOrBuffer == GFX_BACK_BUFFER) {
    *out = {DDState.back, &DDState.backLocked, nullptr};
  } else if (imageOrBuffer == GFX_FRONT_BUFFER) {
    *out = {DDState.primary, &DDState.frontLocked, nullptr};
  } else {
    GFXImage* record = LoadedImage(imageOrBuffer);
    if (record == nullptr) return false;
    *out = {SurfaceOf(record), &record->locked, record};
  }
  return out->surface != nullptr;
}

int DDLockImage(GFXLockInfo* lock, int imageOrBuffer, int write) {
  LockTarget target;
  if (!FindLockTarget(imageOrBuffer, &target)) return SetGraphicsLastError(kGraphicsBadImage);
  if (lock == nullptr) return SetGraphicsLastError(kGraphicsBadArgument);
  // One lock at a time per surface; a second is refused and leaves the first one valid.
  if (*target.locked) return SetGraphicsLastError(kGraphicsAlreadyLocked);
  DDSURFACEDESC2 desc;
  if (!LockSurface(target.surface, write != 0, &desc)) return SetGraphicsLastError(kGraphicsLockFailed);
  // Pixels written through the lock must show in the next stretched draw.
  if (write && target.record != nullptr) DropStretchCache(target.record);
  *target.locked = 1;
  const DDPIXELFORMAT& pf = desc.ddpfPixelFormat;
  // At 8 bits or fewer the masks are reported as 0, and ChannelOf then gives widths and shifts of
  // 0 as well.
  const bool deep = pf.dwRGBBitCount > 8;
  *lock = GFXLockInfo{};
  lock->width = desc.dwWidth;
  lock->height = desc.dwHeight;
  lock->bits = pf.dwRGBBitCount;
  lock->redMask = deep ? pf.dwRBitMask : 0;
  lock->greenMask = deep ? pf.dwGBitMask : 0;
  lock->blueMask = deep ? pf.dwBBitMask : 0;
  const GFXChannel red = ChannelOf(lock->redMask);
  const GFXChannel green = ChannelOf(lock->greenMask);
  const GFXChannel blue = ChannelOf(lock->blueMask);
  lock->redBits = static_cast<uint32_t>(red.bits);
  lock->redShift = static_cast<uint32_t>(red.shift);
  lock->greenBits = static_cast<uint32_t>(green.bits);
  lock->greenShift = static_cast<uint32_t>(green.shift);
  lock->blueBits = static_cast<uint32_t>(blue.bits);
  lock->blueShift = static_cast<uint32_t>(blue.shift);
  lock->pitch = static_cast<uint32_t>(desc.lPitch);
  // Rows are pitch bytes apart, not width times pixel size, and the pointer holds only until
  // DDUnlockImage.
  lock->pixels = desc.lpSurface;
  return SetGraphicsLastError(0);
}

int DDUnlockImage(int imageOrBuffer) {
  LockTarget target;
  if (!FindLockTarget(imageOrBuffer, &target)) return SetGraphicsLastError(kGraphicsBadImage);
  // Without a lock taken by DDLockImage the surface is not touched, so an extra unlock gives an
  // error code and nothing else.
  if (!*target.locked) return SetGraphicsLastError(kGraphicsNotLocked);
  target.surface->Unlock(nullptr);
  *target.locked = 0;
  return SetGraphicsLastError(0);
}

int DDGetImageDC(HDC* dc, int imageOrBuffer) {
  if (dc == nullptr) return SetGraphicsLastError(kGraphicsBadArgument);
  *dc = nullptr;
  LockTarget target;
  if (!FindLockTarget(imageOrBuffer, &target)) return SetGraphicsLastError(kGraphicsBadImage);
  // The device context does not set the locked flag. It must go back through DDReleaseImageDC with
  // the same image or buffer number.
  if (target.surface->GetDC(dc) != DD_OK) {
    *dc = nullptr;
    return SetGraphicsLastError(kGraphicsNoDeviceContext);
  }
  return SetGraphicsLastError(0);
}

int DDReleaseImageDC(HDC dc, int imageOrBuffer) {
  LockTarget target;
  if (!FindLockTarget(imageOrBuffer, &target)) return SetGraphicsLastError(kGraphicsBadImage);
  if (target.surface->ReleaseDC(dc) != DD_OK) return SetGraphicsLastError(kGraphicsDeviceContextNotReleased);
  return SetGraphicsLastError(0);
}

}  // namespace

// ---- surface helpers --------------------------------------------------------

IDirectDrawSurface7* CreateDDSurface(int width, int height, uint32_t loadFlags) {
  // Asking for both kinds of memory at once is a contradiction and gives null, as do a closed
  // driver and a size below 1.
  if ((loadFlags & (kImageLoadSystemMemory | kImageLoadVideoMemory)) ==
          (kImageLoadSystemMemory | kImageLoadVideoMemory) ||
      DDState.directDraw == nullptr || width < 1 || height < 1) {
    return nullptr;
  }
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  desc.dwWidth = static_cast<DWORD>(width);
  desc.dwHeight = static_cast<DWORD>(height);
  IDirectDrawSurface7* surface = nullptr;
  // Without a preference, video memory is tried first and system memory second. Either flag leaves
  // just one of the two tries, so kImageLoadVideoMemory fails when video memory is full instead of
  // falling back.
  if ((loadFlags & kImageLoadSystemMemory) == 0) {
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    if (DDState.directDraw->CreateSurface(&desc, &surface, nullptr) == DD_OK) return surface;
    surface = nullptr;
  }
  if ((loadFlags & kImageLoadVideoMemory) == 0) {
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    if (DDState.directDraw->CreateSurface(&desc, &surface, nullptr) == DD_OK) return surface;
  }
  return nullptr;
}

// Converts the pixels row by row into whatever format the locked surface reports. The source rows
// must be packed without padding. Returns 1 on success and 0 on bad arguments, a failed lock or a
// row that could not be converted.
int UploadPixelsToSurface(IDirectDrawSurface7* surface, const void* pixels, int format,
                          const uint32_t* palette, int width, int height) {
  const int sourceBytes = GetFormatBytesPerPixel(format);
  if (pixels == nullptr || sourceBytes == 0 || width < 1 || height < 1) return 0;
  DDSURFACEDESC2 desc;
  if (!LockSurface(surface, true, &desc)) return 0;
  const int bits = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount);
  SurfaceFormat layout;
  layout.bits = bits;
  if (bits > 8) {
    layout.layout.red = ChannelOf(desc.ddpfPixelFormat.dwRBitMask);
    layout.layout.green = ChannelOf(desc.ddpfPixelFormat.dwGBitMask);
    layout.layout.blue = ChannelOf(desc.ddpfPixelFormat.dwBBitMask);
  }
  const GFXChannelLayout& c = layout.layout;
  const size_t sourceRow = static_cast<size_t>(width) * static_cast<size_t>(sourceBytes);
  const size_t destinationRow = static_cast<size_t>(width) * static_cast<size_t>(BytesPerSurfacePixel(bits));
  // Limited to the surface as well as to the picture, so a surface smaller than expected is not
  // written past its end. The source row length still follows the full width, which keeps later
  // rows aligned.
  const int rows = height < static_cast<int>(desc.dwHeight) ? height : static_cast<int>(desc.dwHeight);
  const int columns = width < static_cast<int>(desc.dwWidth) ? width : static_cast<int>(desc.dwWidth);
  int ok = 1;
  for (int y = 0; y < rows && ok; ++y) {
    auto* destination = static_cast<uint8_t*>(desc.lpSurface) + static_cast<ptrdiff_t>(desc.lPitch) * y;
    const auto* source = static_cast<const uint8_t*>(pixels) + sourceRow * y;
    ok = ConvertPixelRow(destination, destinationRow, bits, c.red.bits, c.green.bits, c.blue.bits, 0,
                         c.red.shift, c.green.shift, c.blue.shift, 0, source, sourceRow, format, columns,
                         reinterpret_cast<const uint8_t*>(palette), 1);
  }
  // Reached after a failed row too, because the loop only stops; the surface does not stay locked.
  surface->Unlock(nullptr);
  return ok;
}

int FillSurface(IDirectDrawSurface7* surface, GFXColor color, int width, int height) {
  // Worked out before the lock, as it reads the surface's description.
  const uint32_t value = ColorToSurfacePixel(surface, color);
  DDSURFACEDESC2 desc;
  if (!LockSurface(surface, true, &desc)) return 0;
  const int bits = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount);
  const int bytes = BytesPerSurfacePixel(bits);
  const int rows = height < static_cast<int>(desc.dwHeight) ? height : static_cast<int>(desc.dwHeight);
  const int columns = width < static_cast<int>(desc.dwWidth) ? width : static_cast<int>(desc.dwWidth);
  for (int y = 0; y < rows; ++y) {
    uint8_t* p = static_cast<uint8_t*>(desc.lpSurface) + static_cast<ptrdiff_t>(desc.lPitch) * y;
    for (int x = 0; x < columns; ++x, p += bytes) {
      // Stores the value low byte first for each pixel size: 0xF800 on a 16-bit surface becomes
      // the bytes 00 F8.
      for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
    }
  }
  surface->Unlock(nullptr);
  return 1;
}

// Failures return 0xFFFFFFFF and set the last error; success sets it to 0, so callers can tell the
// two apart by it. The bounds are those of the surface, not of an image record.
GFXColor ReadSurfacePixelRGB(IDirectDrawSurface7* surface, int x, int y) {
  DDSURFACEDESC2 desc;
  if (!LockSurface(surface, false, &desc)) {
    SetGraphicsLastError(kGraphicsLockFailed);
    return 0xFFFFFFFFu;
  }
  if (x < 0 || y < 0 || x >= static_cast<int>(desc.dwWidth) || y >= static_cast<int>(desc.dwHeight)) {
    surface->Unlock(nullptr);
    SetGraphicsLastError(kGraphicsPixelOutside);
    return 0xFFFFFFFFu;
  }
  const DDPIXELFORMAT& pf = desc.ddpfPixelFormat;
  const int bits = static_cast<int>(pf.dwRGBBitCount);
  const uint8_t* p = static_cast<const uint8_t*>(desc.lpSurface) + static_cast<ptrdiff_t>(desc.lPitch) * y +
                     static_cast<ptrdiff_t>(BytesPerSurfacePixel(bits)) * x;
  const uint32_t pixel = ReadPixelValue(p, bits);
  surface->Unlock(nullptr);
  SetGraphicsLastError(0);
  // On a palette surface the answer is the index itself, not a colour.
  if (bits <= 8) return pixel;
  auto channel = [&](uint32_t mask) {
    const GFXChannel c = ChannelOf(mask);
    uint32_t v = mask != 0 ? (pixel & mask) >> c.shift : 0;
    // Narrow channels are moved up to 8 bits with zeros below, so a full 5-bit channel, 31,
    // becomes 31 << 3 = 248 and not 255.
    if (bits <= 16 && c.bits < 8) v <<= 8 - c.bits;
    return v & 0xFFu;
  };
  return MakeGFXColor(channel(pf.dwRBitMask), channel(pf.dwGBitMask), channel(pf.dwBBitMask), 0);
}

// Makes the mask from one of two sources: the pixels' alpha, if the format has it and the image
// was not loaded with kImageLoadKeyMask, or else the colour key on the surface. Callers that have
// just changed the key pass null pixels. With neither alpha nor key, the old mask is freed and
// none is made.
void BuildCollisionMask(GFXImage* record, const void* pixels, int format) {
  const bool alpha = FormatHasAlpha(format) && (record->flags & kImageLoadKeyMask) == 0;
  // A new key does not affect a mask made from alpha, and without pixels it could not be built
  // again, so the old one is kept.
  if (pixels == nullptr && alpha) return;
  std::free(record->mask);
  record->mask = nullptr;
  if (pixels != nullptr && alpha) {
    const size_t size = static_cast<size_t>(record->width) * static_cast<size_t>(record->height) *
                        static_cast<size_t>(GetFormatBytesPerPixel(format));
    // A mask that cannot be built leaves none: every pixel then counts as solid.
    (void)BuildImageAlphaMask(record, pixels, size);
    return;
  }
  IDirectDrawSurface7* surface = SurfaceOf(record);
  DDCOLORKEY key{};
  // Both the surface key and the record's key point have to be present.
  if (surface == nullptr || surface->GetColorKey(DDCKEY_SRCBLT, &key) != DD_OK ||
      (record->keyX == -1 && record->keyY == -1)) {
    return;
  }
  DDSURFACEDESC2 desc;
  if (!LockSurface(surface, false, &desc)) return;
  const int bits = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount);
  const size_t pitch = static_cast<size_t>(desc.lPitch);
  const size_t rowBytes = static_cast<size_t>(record->width) * static_cast<size_t>(BytesPerSurfacePixel(bits));
  if (bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32) {
    // The key was read from the key point, so pixels equal to it are the
    // transparent ones. A mask that cannot be built leaves none, as above.
    (void)UpdateImageKeyMask(record, desc.lpSurface, pitch * static_cast<size_t>(record->height - 1) + rowBytes,
                             pitch, BytesPerSurfacePixel(bits));
  }
  surface->Unlock(nullptr);
}

// May be called with no cache present. The key is reset along with the size, so a new cache cannot
// match the key of the old one. To be called whenever the image's pixels change, as the restore
// and the write lock do.
void DropStretchCache(GFXImage* record) {
  auto* cache = static_cast<IDirectDrawSurface7*>(record->stretchCache);
  if (cache != nullptr) cache->Release();
  record->stretchCache = nullptr;
  record->stretchWidth = 0;
  record->stretchHeight = 0;
  for (int32_t& k : record->stretchKey) k = -1;
}

// Makes the functions of this driver reachable. Code here also calls RestoreImage and
// SetImageColorKeyFromPixel through the table, so these slots must be filled before the first
// image is loaded or drawn.
void FillDirectDrawImageSlots(struct GraphicsDriverTable& table) {
  table.SetDefaultPalette = DDSetDefaultPalette;
  table.LoadPaletteFromResource = DDLoadPaletteFromResource;
  table.LoadPaletteFromBMP = DDLoadPaletteFromBMP;
  table.LoadPaletteFromPALFile = DDLoadPaletteFromPALFile;
  table.LoadPaletteFromFastFile = DDLoadPaletteFromFastFile;
  table.LoadPaletteFromFastFileMember = DDLoadPaletteFromFastFileMember;
  table.LoadPaletteFromGFXFile = DDLoadPaletteFromGFXFile;
  table.LoadPaletteFromGFXEntry = DDLoadPaletteFromGFXEntry;
  table.SetPaletteEntries = DDSetPaletteEntries;
  table.GetPaletteEntries = DDGetPaletteEntries;
  table.ApplyPalette = DDApplyPalette;
  table.LoadImageFromResource = DDLoadImageFromResource;
  table.LoadImageFromFile = DDLoadImageFromFile;
  table.LoadImageFromFastFile = DDLoadImageFromFastFile;
  table.LoadImageFromFastFileMember = DDLoadImageFromFastFileMember;
  table.LoadImageFromGFXFile = DDLoadImageFromGFXFile;
  table.LoadImageFromGFXEntry = DDLoadImageFromGFXEntry;
  table.CreateImage = DDCreateImage;
  table.CreateImageFromPixels = DDCreateImageFromPixels;
  table.FreeImage = DDFreeImage;
  table.RestoreImage = DDRestoreImage;
  table.DrawImage = DDDrawImage;
  table.DrawImageStretched = DDDrawImageStretched;
  table.SetImageHotSpot = DDSetImageHotSpot;
  table.SetImageColorKeyFromPixel = DDSetImageColorKeyFromPixel;
  table.ClearImageColorKey = DDClearImageColorKey;
  table.GetImagePixelRGB = DDGetImagePixelRGB;
  table.PrintText = DDPrintText;
  table.PrintTextV = DDPrintTextV;
  table.LockImage = DDLockImage;
  table.UnlockImage = DDUnlockImage;
  table.GetImageDC = DDGetImageDC;
  table.ReleaseImageDC = DDReleaseImageDC;
}
