// The OpenGL driver's images: every image is a texture named by its handle,
// with a memory copy (the texture pixel buffer, kept in the record's
// `surface`) from which every upload is sent at power-of-two sizes, with mip
// levels where asked. Colour keys, locks and collision masks work on that
// copy.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/fast_file.h"
#include "engine/base/gfx_file.h"
#include "engine/graphics/decoders/image_decode.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/image_table.h"
#include "engine/graphics/lock_info.h"
#include "engine/graphics/opengl/gl_driver.h"
#include "engine/graphics/opengl/gl_loader.h"

namespace {

// Entry points are function pointers, so one may be null before the driver has loaded them;
// ReleaseTexture tests for that, while the upload path calls them directly.
GLEntryPointTable& gl = GLEntryPoints;

// The first three values must stay consecutive: ConvertToTexture and GLUploadImageTexture test the
// range from kTextureRGBA to kTextureAlpha to tell plain texels from compressed blocks.
// kTextureRGB also takes four bytes per texel in memory; its fourth byte is written as 255, and a
// colour key may turn it to 0.
enum TextureKind : int32_t { kTextureRGBA = 1, kTextureRGB = 2, kTextureAlpha = 3, kTextureCompressed = 4 };

constexpr int kMaxImageSide = 2048;
// Decoded sources up to this size keep a copy for restoring.
constexpr size_t kKeptPixelsLimit = 0x40000;

// Records the code and passes the result on, so a function can set the last error and return in
// one statement. Success goes the same way through SetGraphicsLastError(0).
int Fail(int code) { return SetGraphicsLastError(code); }

// A power of two has a single bit set, so clearing its lowest bit leaves zero: 64 & 63 is 0, but
// 96 & 95 is 64 and is refused. The v >= 1 test is needed because 0 would pass the bit test.
bool PowerOfTwo(int v) { return v >= 1 && v <= kMaxImageSide && (v & (v - 1)) == 0; }

// Handles are the record's index plus one, which leaves 0 free to mean no image. The same number
// is the OpenGL texture name. The record must lie in the image table, or the pointer difference
// means nothing.
int HandleOf(const GFXImage* record) { return int(record - GetImageRecordAt(0)) + 1; }

uint8_t* Texels(GFXImage* record) { return static_cast<uint8_t*>(record->surface); }

int TexelBytes(const GFXImage& record) { return record.textureKind == kTextureAlpha ? 1 : 4; }

// Valid for plain texels only; a compressed image's buffer is sized by CompressedBlockSize
// instead. The casts come before the products so that the multiplication is done in size_t.
size_t TexelBufferSize(const GFXImage& record) {
  return size_t(record.width) * size_t(record.height) * size_t(TexelBytes(record));
}

// Uploads and parameter changes bind the image they work on, so they end here to put back the
// texture the view records for its first unit. Without this, the next draw could show the image
// last uploaded. Each way out after a bind has to pass through it.
void BindUnitZeroAgain() {
  if (GLState.view) GLExtensions.bindTexture(GL_TEXTURE_2D, GLuint(GLState.view->textures[0]));
}

// The compressed block's size from its header, 0 when it is no block.
size_t CompressedBlockSize(const uint8_t* block) {
  // The data length is read byte by byte, least significant first, so neither alignment nor the
  // machine's byte order matters: 00 10 00 00 gives 4096. The block must have at least 16 readable
  // bytes; validity is left to ReadCompressedImageHeader, which the callers that need it run next.
  const uint32_t data =
      uint32_t(block[12]) | uint32_t(block[13]) << 8 | uint32_t(block[14]) << 16 | uint32_t(block[15]) << 24;
  return size_t(kCompressedBlockHeaderBytes) + data;
}

// Row by row into the texel layout (red, green, blue, alpha at shifts 0, 8,
// 16, 24; or one alpha byte). 1, or 0 for another kind or a failing row.
int ConvertToTexture(uint8_t* destination, int kind, const uint8_t* source, size_t sourceSize, int format,
                     const uint32_t* palette, int width, int height) {
  if (kind == kTextureCompressed) {
    // A compressed block is kept whole, header included, because UploadCompressed reads its levels
    // from the header again. The destination must hold sourceSize bytes.
    std::memcpy(destination, source, sourceSize);
    return 1;
  }
  if (kind < kTextureRGBA || kind > kTextureAlpha) return 0;
  const size_t sourceRow = size_t(GetFormatBytesPerPixel(format)) * size_t(width);
  // The test divides instead of multiplying, so a large height cannot overflow it. A source
  // shorter than its rows claim is refused before any row is read. A zero row means a format
  // without a pixel size, or no width, and would otherwise divide by zero.
  if (sourceRow == 0 || sourceSize / sourceRow < size_t(height)) return 0;
  const int texel = kind == kTextureAlpha ? 1 : 4;
  const size_t destinationRow = size_t(width) * size_t(texel);
  const auto* pal = reinterpret_cast<const uint8_t*>(palette);
  // Source alpha survives only in an RGBA texture made from a format that has alpha. In other
  // colour textures alpha is free to be set to 255 below and later used by the colour key.
  const bool keepAlpha = kind == kTextureRGBA && FormatHasAlpha(format);
  for (int y = 0; y < height; ++y) {
    uint8_t* out = destination + destinationRow * size_t(y);
    const uint8_t* in = source + sourceRow * size_t(y);
    int ok = kind == kTextureAlpha ? ConvertPixelRow(out, destinationRow, kGFXRowTargetAlpha, 0, 0, 0, 8, 0, 0, 0, 0,
                                                     in, sourceRow, format, width, pal, 0)
                                   : ConvertPixelRow(out, destinationRow, kGFXRowTarget32, 8, 8, 8, 8, 0, 8, 16, 24, in,
                                                     sourceRow, format, width, pal, keepAlpha ? 0 : 1);
    if (!ok) return 0;
    // Gives every texel of the row full alpha, so the image starts opaque whatever the row
    // conversion left in the fourth byte.
    if (kind != kTextureAlpha && !keepAlpha)
      for (int x = 0; x < width; ++x) out[4 * size_t(x) + 3] = 255;
  }
  return 1;
}

// Fills a blank image from its fill colour. An alpha texture takes the lowest byte of the colour,
// not its top byte: a fill of 0x80 gives texels of 0x80, which GetImagePixelRGB reports as
// 0x80000000.
void FillTexture(GFXImage* record) {
  uint8_t* texels = Texels(record);
  const size_t count = size_t(record->width) * size_t(record->height);
  const uint32_t fill = record->fillColor;
  if (record->textureKind == kTextureAlpha) {
    std::memset(texels, int(fill & 0xFF), count);
    return;
  }
  // Red is in the low byte, so on a little-endian machine the value lies in memory as red, green,
  // blue, alpha, the order GL_RGBA with unsigned bytes expects. For an RGB texture the fill
  // 0x000000FF becomes 0xFF0000FF, opaque red.
  const uint32_t value = record->textureKind == kTextureRGB ? fill | 0xFF000000u : fill;
  for (size_t i = 0; i < count; ++i) std::memcpy(texels + 4 * i, &value, 4);
}

// Red, green, blue and alpha as the texel layout of the kind says.
void StoreTextureMasks(GFXImage* record) {
  record->layout = GFXChannelLayout{};
  std::memset(record->channelMasks, 0, sizeof record->channelMasks);
  if (record->textureKind == kTextureAlpha) {
    record->channelMasks[3] = 0xFF;
    record->layout.alpha = {8, 0};
    return;
  }
  const int channels = record->textureKind == kTextureRGBA ? 4 : 3;
  // Gives 0xFF, 0xFF00, 0xFF0000 and, for RGBA, 0xFF000000.
  for (int i = 0; i < channels; ++i) record->channelMasks[i] = 0xFFu << (8 * i);
  record->layout.red = {8, 0};
  record->layout.green = {8, 8};
  record->layout.blue = {8, 16};
  if (channels == 4) record->layout.alpha = {8, 24};
}

// The collision mask from the source's alpha, or from the colour key (the
// key decides for an image whose alpha the texture ignores).
void BuildImageMask(GFXImage* record, const void* source, size_t sourceSize) {
  if (source && ImageMaskUsesAlpha(*record)) {
    // A mask that cannot be built is dropped rather than failing the image. The pointer is cleared
    // with it so that nobody uses or frees it twice.
    if (BuildImageAlphaMask(record, source, sourceSize) < 0) {
      std::free(record->mask);
      record->mask = nullptr;
    }
    return;
  }
  // The key mask compares single texels, which a compressed block does not have, so such an image
  // is left without a mask.
  if (record->textureKind != kTextureRGBA && record->textureKind != kTextureRGB &&
      record->textureKind != kTextureAlpha) {
    std::free(record->mask);
    record->mask = nullptr;
    return;
  }
  if (UpdateImageKeyMask(record, record->surface, TexelBufferSize(*record),
                         size_t(record->width) * size_t(TexelBytes(*record)), TexelBytes(*record)) < 0) {
    std::free(record->mask);
    record->mask = nullptr;
  }
  // A failed mask is not an error of the load or key call that asked for it, so the last error is
  // cleared.
  SetGraphicsLastError(0);
}

// Works on the texture bound at the moment, so the caller binds the image first and calls
// BindUnitZeroAgain afterwards. Mode 1 is linear filtering or clamping; any other value means
// nearest or repeat.
void ApplyFilterAndWrap(const GFXImage& record) {
  const GLint magnify = record.filter == 1 ? GL_LINEAR : GL_NEAREST;
  // A minifying filter that uses mip levels makes OpenGL treat a texture without the full chain as
  // incomplete, so it is chosen only for a mipmapped record. Nearest filtering reads level 0
  // alone, even when there are more levels.
  const GLint minify = record.filter == 1 ? (record.mipmapped ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR) : GL_NEAREST;
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magnify);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minify);
  const GLint wrap = record.wrap == 1 ? GL_CLAMP : GL_REPEAT;
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// For 100 the doubling runs 1, 2, 4 up to 128. With a limit of 1024, a side of 2048 comes back as
// 1024, which makes the upload rescale. The limit should itself be a power of two, as it is
// returned unchanged.
int SmallestPowerAtLeast(int v, int limit) {
  int p = 1;
  while (p < v) p *= 2;
  return p > limit ? limit : p;
}

// The size in bytes of a DXT level, 0 for an unknown format.
size_t CompressedLevelBytes(uint32_t format, uint32_t width, uint32_t height) {
  // DXT stores blocks of 4 by 4 texels, so sides are rounded up: a 64 by 64 level has 256 blocks,
  // 2048 bytes in DXT1 and 4096 in DXT3 or DXT5. A 2 by 2 or 1 by 1 level still takes one full
  // block.
  const size_t blocks = size_t((width + 3) / 4) * size_t((height + 3) / 4);
  if (format == kCompressedFormatDXT1) return blocks * 8;
  if (format == kCompressedFormatDXT3 || format == kCompressedFormatDXT5) return blocks * 16;
  return 0;
}

// Sends the levels stored in the block instead of computing them. GLUploadImageTexture has bound
// the image already, so each return here puts the view's texture back.
int UploadCompressed(GFXImage* record, int x, int y, int width, int height, bool whole) {
  if (!GLHasCompressedTextures()) {
    BindUnitZeroAgain();
    return Fail(kGraphicsNoCompressedTextures);
  }
  const uint8_t* block = Texels(record);
  CompressedImageHeader header{};
  if (!ReadCompressedImageHeader(block, CompressedBlockSize(block), &header)) {
    BindUnitZeroAgain();
    return Fail(kGraphicsBadImage);
  }
  uint32_t w = header.width, h = header.height;
  // Levels are halved down to a side of 1, as OpenGL expects of a mip chain: 8 by 2 is followed by
  // 4 by 1, 2 by 1 and 1 by 1. At the first level of an unexpected size the loop ends; the ones
  // before it have been sent.
  for (uint32_t level = 0; level < header.levelCount; ++level) {
    // A level whose size is not its format's would have OpenGL read past it.
    if (header.levelSizes[level] != CompressedLevelBytes(header.internalFormat, w, h)) break;
    const uint8_t* data = block + header.levelOffsets[level];
    if (whole) {
      GLExtensions.compressedTexImage2D(GL_TEXTURE_2D, GLint(level), header.internalFormat, GLsizei(w), GLsizei(h), 0,
                                        GLsizei(header.levelSizes[level]), data);
    } else {
      GLExtensions.compressedTexSubImage2D(GL_TEXTURE_2D, GLint(level), x, y, width, height, header.internalFormat,
                                           GLsizei(header.levelSizes[level]), data);
    }
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  ApplyFilterAndWrap(*record);
  BindUnitZeroAgain();
  return SetGraphicsLastError(0);
}

// ---- records ------------------------------------------------------------------

struct LoadSource {
  int kind;
  const char* name;
  const char* secondName;
  void* archive;        // to decode from
  void* recordArchive;  // what the record keeps (null: opened for this load)
  int hotX, hotY;
};

// Called twice in a load: with headerOnly 1 for the size, bits and format, then with 0 for the
// pixels, which the caller frees. An unknown kind gives 0 and so counts as not decoded.
int Decode(const LoadSource& s, uint8_t** pixels, int* format, uint8_t (&palette)[kGFXPaletteBytes],
           ImageInfoBlock* info, int headerOnly) {
  switch (s.kind) {
    case kImageSourceResource: return DecodeImageResource(s.name, pixels, format, palette, info, headerOnly);
    case kImageSourceFile: return DecodeImageFile(s.name, pixels, format, palette, info, headerOnly);
    case kImageSourceFastFileMember:
      return DecodeImageFastMember(static_cast<CFastFile*>(s.archive), s.name, pixels, format, palette, info,
                                   headerOnly);
    case kImageSourceGFXEntry:
      return DecodeGFXEntry(static_cast<CGFXFile*>(s.archive), s.name, pixels, format, palette, info, headerOnly);
    default: return 0;
  }
}

// The fields every load and create sets beside the common set-up.
void SetUpTextureRecord(GFXImage* record, int kind, uint32_t flags) {
  record->filter = 1;
  record->wrap = 0;
  record->textureKind = kind;
  record->loadFlags = flags;
  // An image whose alpha the texture ignores takes its mask from the key.
  if (flags & kImageLoadOpaque) record->flags |= kImageLoadKeyMask;
}

// The common path of all loads: choose a slot, read the header, check the size, set up the record,
// then decode, convert, build the mask, apply the key and upload. Until the record is set up an
// error returns through Fail; after that it has to go through FailImageLoad, because the handle
// already has a record behind it.
ImageHandle LoadImageFromSource(const LoadSource& source, uint32_t flags) {
  ImageHandle shared = 0;
  const int index = ChooseImageSlot(source.kind, source.name, source.secondName, flags, &shared);
  if (index < 0) return index;
  // The slot search may find an image that can be shared; its handle is returned and nothing is
  // decoded or changed.
  if (shared != 0) {
    SetGraphicsLastError(0);
    return shared;
  }
  uint8_t palette[kGFXPaletteBytes];
  ImageInfoBlock info{};
  uint8_t* pixels = nullptr;
  int format = 0;
  if (!Decode(source, &pixels, &format, palette, &info, 1)) return Fail(kGraphicsNotDecoded);
  // Checked on the header alone, so an image with an unsuitable side is refused before a record is
  // set up or its pixels are decoded.
  if (!PowerOfTwo(info.width) || !PowerOfTwo(info.height)) return Fail(kGraphicsBadImageSize);
  const bool compressed = IsCompressedFormat(format) != 0;
  if (compressed && !GLHasCompressedTextures()) return Fail(kGraphicsNoCompressedTextures);

  const bool entry = source.kind == kImageSourceGFXEntry;
  GFXImageSource setup;
  setup.kind = source.kind;
  setup.name = source.name;
  setup.secondName = source.secondName;
  setup.archive = source.recordArchive;
  setup.width = info.width;
  setup.height = info.height;
  setup.bits = info.bits;
  // A GFX entry carries its own hot spot, so the one in the source is used for the other kinds
  // only.
  setup.hotX = entry ? info.hotX : source.hotX;
  setup.hotY = entry ? info.hotY : source.hotY;
  if ((info.flags & kImageInfoPaletteFlag) != 0 || info.bits == 8)
    setup.palette = reinterpret_cast<const uint32_t*>(palette);
  const int kind = compressed ? kTextureCompressed : (flags & kImageLoadOpaque) ? kTextureRGB : kTextureRGBA;
  setup.textureKind = kind;
  if (int r = SetUpImageRecord(index, setup, flags); r < 0) return Fail(r);
  const ImageHandle handle = index + 1;
  GFXImage* record = GetImageRecordAt(index);
  SetUpTextureRecord(record, kind, flags);
  // A deferred load stops with a record but no texels and no texture. Functions that need the
  // surface refuse the image while it is in this state.
  if (flags & kImageLoadDeferred) {
    SetGraphicsLastError(0);
    return handle;
  }

  // The record and the power-of-two check rest on the header pass, so the full decode must give
  // the same size. Otherwise the conversion would work with rows of one width and a buffer of
  // another. The pixels are freed in either case; freeing null is harmless.
  if (!Decode(source, &pixels, &format, palette, &info, 0) || info.width != record->width ||
      info.height != record->height) {
    std::free(pixels);
    return FailImageLoad(handle, kGraphicsNotDecoded);
  }
  size_t decodedSize = 0;
  size_t bufferSize = 0;
  if (compressed) {
    // The compressed buffer takes the whole block, and the header is validated here before the
    // level count is used. More than one stored level makes the record mipmapped.
    decodedSize = CompressedBlockSize(pixels);
    CompressedImageHeader header{};
    if (!ReadCompressedImageHeader(pixels, decodedSize, &header)) {
      std::free(pixels);
      return FailImageLoad(handle, kGraphicsNotDecoded);
    }
    bufferSize = decodedSize + 1;
    record->mipmapped = header.levelCount > 1 ? 1 : 0;
  } else {
    decodedSize = size_t(GetFormatBytesPerPixel(format)) * size_t(info.width) * size_t(info.height);
    // Four bytes per pixel are enough, because the kind chosen above for an uncompressed load is
    // RGBA or RGB, not alpha.
    bufferSize = size_t(info.width) * size_t(info.height) * 4 + 1;
  }
  if (flags & kImageLoadMipmaps) record->mipmapped = 1;
  record->pixelFormat = uint8_t(format);
  record->surface = std::calloc(bufferSize, 1);
  if (!record->surface) {
    std::free(pixels);
    return FailImageLoad(handle, kGraphicsNoMemory);
  }
  // A 256 by 256 image at four bytes per pixel is exactly 0x40000 bytes and is still kept; at 512
  // by 256 the copy is made only if the flag asks for it. The copy holds the decoded source,
  // before any colour key, in its own format.
  if ((flags & kImageLoadKeepPixels) || decodedSize <= kKeptPixelsLimit) {
    record->keptPixels = std::malloc(decodedSize);
    if (record->keptPixels) {
      std::memcpy(record->keptPixels, pixels, decodedSize);
    } else if (flags & kImageLoadKeepPixels) {
      std::free(pixels);
      return FailImageLoad(handle, kGraphicsNoMemory);
    }
  }
  if (!ConvertToTexture(Texels(record), kind, pixels, decodedSize, format, record->palette, record->width,
                        record->height)) {
    std::free(pixels);
    return FailImageLoad(handle, kGraphicsPixelsNotWritten);
  }
  // The alpha mask reads the decoded pixels, so they are freed after this call. A compressed image
  // passes null, since its block has no pixels to read.
  BuildImageMask(record, compressed ? nullptr : pixels, decodedSize);
  std::free(pixels);
  if (entry) {
    // An entry whose alpha refuses a key still loads: its key point is
    // simply not used.
    GraphicsDriverTable.SetImageColorKeyFromPixel(handle, info.keyX, info.keyY);
    record = GetImageRecordAt(index);
  }
  StoreTextureMasks(record);
  // An x of -1 asks for the whole image, which creates the texture's levels; the other arguments
  // are then not used as a rectangle.
  const int uploaded = GLUploadImageTexture(handle, -1, 0, 0, 0);
  if (uploaded < 0) return FailImageLoad(handle, uploaded);
  SetGraphicsLastError(0);
  return handle;
}

// ---- slots --------------------------------------------------------------------

ImageHandle LoadImageFromResource(const char* name, uint32_t flags, int hotX, int hotY) {
  return LoadImageFromSource({kImageSourceResource, name, nullptr, nullptr, nullptr, hotX, hotY}, flags);
}

ImageHandle LoadImageFromFile(const char* path, uint32_t flags, int hotX, int hotY) {
  return LoadImageFromSource({kImageSourceFile, path, nullptr, nullptr, nullptr, hotX, hotY}, flags);
}

// The archive belongs to the caller. The record is given the pointer, unlike in
// LoadImageFromFastFile.
ImageHandle LoadImageFromFastFileMember(CFastFile* archive, const char* member, uint32_t flags, int hotX, int hotY) {
  if (!archive) return Fail(kGraphicsNoFastFile);
  return LoadImageFromSource({kImageSourceFastFileMember, member, archive->GetName(), archive, archive, hotX, hotY},
                             flags);
}

// Opens the archive for this one load. Its name goes into the source as the second name, while the
// record gets no archive pointer because the object is gone when the function returns.
ImageHandle LoadImageFromFastFile(const char* archiveName, const char* member, uint32_t flags, int hotX, int hotY) {
  CFastFile* archive = NewCollected<CFastFile>();
  if (!archive) return Fail(kGraphicsNoMemory);
  if (archive->Open(archiveName, 1) < 0) {
    delete archive;
    return Fail(kGraphicsArchiveNotOpened);
  }
  const ImageHandle result = LoadImageFromSource(
      {kImageSourceFastFileMember, member, archive->GetName(), archive, nullptr, hotX, hotY}, flags);
  // Deleted after the load and not earlier: the source holds both the archive and the name
  // obtained from it.
  delete archive;
  return result;
}

ImageHandle LoadImageFromGFXEntry(CGFXFile* archive, const char* entry, uint32_t flags) {
  if (!archive) return Fail(kGraphicsNoGFXFile);
  return LoadImageFromSource({kImageSourceGFXEntry, entry, archive->GetName(), archive, archive, 0, 0}, flags);
}

// The GFX counterpart of LoadImageFromFastFile, with the same lifetime rule. Success of Open is 1
// here, whereas the fast file reports failure with a negative value. The hot spot arguments are 0
// because the entry supplies its own.
ImageHandle LoadImageFromGFXFile(const char* archiveName, const char* entry, uint32_t flags) {
  CGFXFile* archive = NewCollected<CGFXFile>();
  if (!archive) return Fail(kGraphicsNoMemory);
  if (archive->Open(archiveName) != 1) {
    delete archive;
    return Fail(kGraphicsArchiveNotOpened);
  }
  const ImageHandle result =
      LoadImageFromSource({kImageSourceGFXEntry, entry, archive->GetName(), archive, nullptr, 0, 0}, flags);
  delete archive;
  return result;
}

ImageHandle CreateImage(GFXColor fill, int indexed, uint16_t width, uint16_t height, uint32_t flags, int hotX,
                        int hotY) {
  if (!PowerOfTwo(width) || !PowerOfTwo(height)) return Fail(kGraphicsBadImageSize);
  // A blank image has no name to be found by, and no place for a shared handle is passed, so the
  // result is a slot or an error.
  const int index = ChooseImageSlot(kImageSourceBlank, nullptr, nullptr, flags, nullptr);
  if (index < 0) return index;
  // An indexed image becomes an alpha texture of one byte per texel, and here the opaque flag has
  // no effect on the kind.
  const int kind = indexed ? kTextureAlpha : (flags & kImageLoadOpaque) ? kTextureRGB : kTextureRGBA;
  GFXImageSource setup;
  setup.kind = kImageSourceBlank;
  setup.width = width;
  setup.height = height;
  setup.bits = indexed ? 8 : 32;
  setup.hotX = hotX;
  setup.hotY = hotY;
  setup.fillColor = fill;
  setup.textureKind = kind;
  if (int r = SetUpImageRecord(index, setup, flags); r < 0) return Fail(r);
  const ImageHandle handle = index + 1;
  GFXImage* record = GetImageRecordAt(index);
  SetUpTextureRecord(record, kind, flags);
  record->fillColor = fill;
  // The fill colour is stored before this return, so a deferred record already holds what
  // FillTexture needs.
  if (flags & kImageLoadDeferred) {
    SetGraphicsLastError(0);
    return handle;
  }
  record->surface = std::calloc(TexelBufferSize(*record) + 1, 1);
  if (!record->surface) return FailImageLoad(handle, kGraphicsNoMemory);
  record->mipmapped = (flags & kImageLoadMipmaps) ? 1 : 0;
  record->pixelFormat = indexed ? kGFXFormatAlpha8 : kGFXFormatRGBA32;
  // The kept copy is laid out as pixelFormat says, one byte or four per pixel, because
  // RebuildTexels converts it from that format. The fill goes in with its own alpha; for an RGB
  // texture the conversion sets 255 again.
  if (flags & kImageLoadKeepPixels) {
    const size_t count = size_t(width) * height;
    if (indexed) {
      record->keptPixels = std::malloc(count);
      if (!record->keptPixels) return FailImageLoad(handle, kGraphicsNoMemory);
      std::memset(record->keptPixels, int(fill & 0xFF), count);
    } else {
      auto* kept = static_cast<uint32_t*>(std::malloc(count * 4));
      if (!kept) return FailImageLoad(handle, kGraphicsNoMemory);
      for (size_t i = 0; i < count; ++i) kept[i] = fill;
      record->keptPixels = kept;
    }
  }
  FillTexture(record);
  StoreTextureMasks(record);
  const int uploaded = GLUploadImageTexture(handle, -1, 0, 0, 0);
  if (uploaded < 0) return FailImageLoad(handle, uploaded);
  SetGraphicsLastError(0);
  return handle;
}

// The caller's buffer must hold bytes * width * height bytes without padding between rows; only
// the pointer and the format can be checked here. An Alpha8 source becomes an alpha texture, other
// formats become RGBA or RGB.
ImageHandle CreateImageFromPixels(void* pixels, int format, const uint32_t* palette, uint16_t width, uint16_t height,
                                  uint32_t flags, int hotX, int hotY) {
  const int bytes = GetFormatBytesPerPixel(format);
  if (!pixels || bytes == 0) return Fail(kGraphicsBadArgument);
  if (!PowerOfTwo(width) || !PowerOfTwo(height)) return Fail(kGraphicsBadImageSize);
  const int index = ChooseImageSlot(kImageSourcePixels, nullptr, nullptr, flags, nullptr);
  if (index < 0) return index;
  const int kind = format == kGFXFormatAlpha8 ? kTextureAlpha : (flags & kImageLoadOpaque) ? kTextureRGB : kTextureRGBA;
  GFXImageSource setup;
  setup.kind = kImageSourcePixels;
  setup.width = width;
  setup.height = height;
  setup.bits = format == kGFXFormatAlpha8 ? 8 : 32;
  setup.hotX = hotX;
  setup.hotY = hotY;
  setup.palette = palette;
  setup.pixels = pixels;
  setup.pixelFormat = format;
  setup.textureKind = kind;
  if (int r = SetUpImageRecord(index, setup, flags); r < 0) return Fail(r);
  const ImageHandle handle = index + 1;
  GFXImage* record = GetImageRecordAt(index);
  SetUpTextureRecord(record, kind, flags);
  // Set before the deferred return, unlike in the other loads, since the format comes from the
  // caller and is known without decoding.
  record->pixelFormat = uint8_t(format);
  if (flags & kImageLoadDeferred) {
    SetGraphicsLastError(0);
    return handle;
  }
  record->surface = std::calloc(TexelBufferSize(*record) + 1, 1);
  if (!record->surface) return FailImageLoad(handle, kGraphicsNoMemory);
  record->mipmapped = (flags & kImageLoadMipmaps) ? 1 : 0;
  const size_t size = size_t(bytes) * width * height;
  // Converts from the caller's pixels and palette directly. A refused conversion goes through
  // FailImageLoad, as the record and its surface exist by now.
  if (!ConvertToTexture(Texels(record), kind, static_cast<const uint8_t*>(pixels), size, format, palette, width,
                        height))
    return FailImageLoad(handle, kGraphicsPixelsNotWritten);
  BuildImageMask(record, pixels, size);
  StoreTextureMasks(record);
  const int uploaded = GLUploadImageTexture(handle, -1, 0, 0, 0);
  if (uploaded < 0) return FailImageLoad(handle, uploaded);
  SetGraphicsLastError(0);
  return handle;
}

// Handed to ReleaseImageRecord by FreeImage, and frees what this driver owns: the texture and the
// texel buffer. A pointer obtained from LockImage is invalid from here on.
void ReleaseTexture(GFXImage* record) {
  const GLuint name = GLuint(HandleOf(record));
  if (gl.glDeleteTextures) gl.glDeleteTextures(1, &name);
  if (GLState.view) {
    // The name equals the handle and will be used again by the slot's next image. If the view
    // still listed it, BindUnitZeroAgain would bind a deleted name.
    for (int unit = 0; unit < 2; ++unit)
      if (GLState.view->textures[unit] == int(name)) GLState.view->textures[unit] = 0;
  }
  std::free(record->surface);
  record->surface = nullptr;
  record->locked = 0;
}

int FreeImage(ImageHandle* image) { return ReleaseImageRecord(image, ReleaseTexture); }

// The texel buffer from the record's kept pixels; without them the buffer
// already holds what was last sent.
int RebuildTexels(GFXImage* record) {
  if (record->keptPixels) {
    size_t size;
    if (record->textureKind == kTextureCompressed) {
      size = CompressedBlockSize(static_cast<const uint8_t*>(record->keptPixels));
    } else {
      size = size_t(GetFormatBytesPerPixel(record->pixelFormat)) * size_t(record->width) * size_t(record->height);
    }
    if (!ConvertToTexture(Texels(record), record->textureKind, static_cast<const uint8_t*>(record->keptPixels), size,
                          record->pixelFormat, record->palette, record->width, record->height))
      return kGraphicsPixelsNotWritten;
  }
  return 0;
}

int RestoreImage(ImageHandle image) {
  GFXImage* record = GLImageInUse(image);
  if (!record || !record->surface) return Fail(kGraphicsBadImage);
  // The texels come first, then the key, then the upload. The key takes its colour from a pixel of
  // the texels, so it has to see the restored ones.
  if (int r = RebuildTexels(record); r < 0) return Fail(r);
  // The result is ignored because an image with its own alpha refuses a key and is still restored.
  // A stored key point of -1 clears the key. Without kept pixels the key runs over texels already
  // keyed, which is harmless as it compares red, green and blue only.
  if (record->textureKind == kTextureRGBA || record->textureKind == kTextureRGB)
    GraphicsDriverTable.SetImageColorKeyFromPixel(image, record->keyX, record->keyY);
  // Needed even though setting a key uploads by itself: a refused or cleared key sends nothing.
  const int r = GLUploadImageTexture(image, -1, 0, 0, 0);
  return r < 0 ? r : SetGraphicsLastError(0);
}

int SetImageHotSpot(ImageHandle image, int x, int y) {
  GFXImage* record = GetImageRecord(image);
  if (!record) return Fail(kGraphicsBadImage);
  record->hotX = x;
  record->hotY = y;
  return SetGraphicsLastError(0);
}

// A key overwrites alpha, so it is refused where alpha comes from the source and is in use. The
// kind test also protects memory: the key loops step four bytes per texel, which an alpha or
// compressed buffer does not have.
bool KeyRefused(const GFXImage& record) {
  if (FormatHasAlpha(record.pixelFormat) && !(record.flags & kImageLoadOpaque)) return true;
  return record.textureKind != kTextureRGBA && record.textureKind != kTextureRGB;
}

int ClearImageColorKey(ImageHandle image) {
  GFXImage* record = GLImageInUse(image);
  if (!record || !record->surface) return Fail(kGraphicsBadImage);
  if (KeyRefused(*record)) return Fail(kGraphicsColorKeyFailed);
  uint8_t* texels = Texels(record);
  const size_t count = size_t(record->width) * size_t(record->height);
  // Makes all texels opaque, then forgets the key point, so that RestoreImage does not bring the
  // key back.
  for (size_t i = 0; i < count; ++i) texels[4 * i + 3] = 255;
  record->keyX = -1;
  record->keyY = -1;
  BuildImageMask(record, nullptr, 0);
  return SetGraphicsLastError(0);
}

// The key is a colour, taken from the given pixel: all texels of that red, green and blue get
// alpha 0, the rest 255. The previous key needs no clearing first, because each alpha byte is
// written again.
int SetImageColorKeyFromPixel(ImageHandle image, int x, int y) {
  GFXImage* record = GLImageInUse(image);
  if (!record || !record->surface) return Fail(kGraphicsBadImage);
  // A point outside the image means no key. This also keeps the address below within the buffer.
  if (x < 0 || y < 0 || x >= record->width || y >= record->height) return ClearImageColorKey(image);
  if (KeyRefused(*record)) return Fail(kGraphicsColorKeyFailed);
  uint8_t* texels = Texels(record);
  // For pixel (3, 2) of an image 64 wide the offset is (2 * 64 + 3) * 4 = 524 bytes.
  const uint8_t* key = texels + (size_t(y) * size_t(record->width) + size_t(x)) * 4;
  const uint8_t keyRed = key[0], keyGreen = key[1], keyBlue = key[2];
  const size_t count = size_t(record->width) * size_t(record->height);
  for (size_t i = 0; i < count; ++i) {
    uint8_t* t = texels + 4 * i;
    t[3] = t[0] == keyRed && t[1] == keyGreen && t[2] == keyBlue ? 0 : 255;
  }
  // The point is stored, not the colour, so RestoreImage can read the colour again from the
  // rebuilt texels.
  record->keyX = x;
  record->keyY = y;
  BuildImageMask(record, nullptr, 0);
  const int r = GLUploadImageTexture(image, -1, 0, 0, 0);
  return r < 0 ? r : SetGraphicsLastError(0);
}

// Reads the memory copy, not the texture. A bad handle or a point outside gives 0 with the last
// error cleared, so a caller cannot tell it from a texel that is 0. Compressed images give 0 too.
GFXColor GetImagePixelRGB(ImageHandle image, int x, int y) {
  GFXImage* record = GLImageInUse(image);
  SetGraphicsLastError(0);
  if (!record || !record->surface || x < 0 || y < 0 || x >= record->width || y >= record->height) return 0;
  const uint8_t* texels = Texels(record);
  const size_t at = size_t(y) * size_t(record->width) + size_t(x);
  uint32_t value = 0;
  switch (record->textureKind) {
    case kTextureRGBA: std::memcpy(&value, texels + 4 * at, 4); return value;
    // Alpha is reported as full for an RGB texture, even for a texel the colour key has made
    // transparent.
    case kTextureRGB: std::memcpy(&value, texels + 4 * at, 4); return value | 0xFF000000u;
    case kTextureAlpha: return uint32_t(texels[at]) << 24;
    default: return 0;
  }
}

// Gives the caller direct access to the memory copy; OpenGL is not involved until UnlockImage
// sends it. One lock at a time is allowed, and compressed images have no texels to offer.
int LockImage(GFXLockInfo* lock, int imageOrBuffer, int) {
  if (imageOrBuffer == GFX_FRONT_BUFFER || imageOrBuffer == GFX_BACK_BUFFER) return Fail(kGraphicsBadImage);
  GFXImage* record = GLImageInUse(imageOrBuffer);
  if (!record || !record->surface || record->textureKind == kTextureCompressed || !lock) return Fail(kGraphicsBadImage);
  if (record->locked) return Fail(kGraphicsAlreadyLocked);
  *lock = GFXLockInfo{};
  lock->width = uint32_t(record->width);
  lock->height = uint32_t(record->height);
  lock->bits = record->textureKind == kTextureAlpha ? 8 : 32;
  lock->redMask = record->channelMasks[0];
  lock->greenMask = record->channelMasks[1];
  lock->blueMask = record->channelMasks[2];
  lock->alphaMask = record->channelMasks[3];
  lock->redBits = uint32_t(record->layout.red.bits);
  lock->redShift = uint32_t(record->layout.red.shift);
  lock->greenBits = uint32_t(record->layout.green.bits);
  lock->greenShift = uint32_t(record->layout.green.shift);
  lock->blueBits = uint32_t(record->layout.blue.bits);
  lock->blueShift = uint32_t(record->layout.blue.shift);
  lock->alphaBits = uint32_t(record->layout.alpha.bits);
  lock->alphaShift = uint32_t(record->layout.alpha.shift);
  // Rows follow each other without padding: 256 texels give a pitch of 1024 bytes, or 256 for an
  // alpha texture.
  lock->pitch = uint32_t(record->width * TexelBytes(*record));
  lock->pixels = record->surface;
  record->locked = 1;
  return SetGraphicsLastError(0);
}

// What was written through the lock is what the texture shows: the texels
// go up as they are. A blank image's own kept copy takes them too, so a
// later restore keeps them; a copy of a decoded source or the caller's
// pixels stays the source it is.
int UnlockImage(int imageOrBuffer) {
  if (imageOrBuffer == GFX_FRONT_BUFFER || imageOrBuffer == GFX_BACK_BUFFER) return Fail(kGraphicsBadImage);
  GFXImage* record = GLImageInUse(imageOrBuffer);
  if (!record || !record->surface) return Fail(kGraphicsBadImage);
  if (!record->locked) return Fail(kGraphicsNotLocked);
  // Cleared before the upload, so the image is unlocked even if sending it fails.
  record->locked = 0;
  // The sizes agree only for a blank image, whose kept copy was made with the texture's own bytes
  // per texel. A decoded source may use another pixel size, so it must not be overwritten by this
  // copy.
  if (record->sourceKind == kImageSourceBlank && record->keptPixels)
    std::memcpy(record->keptPixels, record->surface, TexelBufferSize(*record));
  const int r = GLUploadImageTexture(imageOrBuffer, -1, 0, 0, 0);
  return r < 0 ? r : SetGraphicsLastError(0);
}

int GetImageDC(HDC*, int) { return Fail(kGraphicsNotInOpenGL); }
int ReleaseImageDC(HDC, int) { return Fail(kGraphicsNotInOpenGL); }

// The mode is kept in the record as well as sent, because each upload applies the filter and wrap
// again from there. Texels are not needed for this call.
int SetImageFilter(ImageHandle image, int mode) {
  GFXImage* record = GLImageInUse(image);
  if (!record) return Fail(kGraphicsBadImage);
  GLExtensions.bindTexture(GL_TEXTURE_2D, GLuint(image));
  record->filter = mode;
  ApplyFilterAndWrap(*record);
  BindUnitZeroAgain();
  return SetGraphicsLastError(0);
}

int SetImageWrap(ImageHandle image, int mode) {
  GFXImage* record = GLImageInUse(image);
  if (!record) return Fail(kGraphicsBadImage);
  GLExtensions.bindTexture(GL_TEXTURE_2D, GLuint(image));
  record->wrap = mode;
  ApplyFilterAndWrap(*record);
  BindUnitZeroAgain();
  return SetGraphicsLastError(0);
}

}  // namespace

// The check most functions here begin with: null for a handle without a record and for a record
// not in use. It says nothing about texels, so callers that need them test the surface too.
GFXImage* GLImageInUse(ImageHandle image) {
  GFXImage* record = GetImageRecord(image);
  return record && (record->flags & kImageFlagInUse) ? record : nullptr;
}

// Tells whether the alpha comes from the source. An image that is transparent only through a
// colour key gives 0.
int GLImageHasAlpha(const GFXImage& record) {
  return record.textureKind == kTextureRGBA && FormatHasAlpha(record.pixelFormat) ? 1 : 0;
}

// Picks the nearest source texel without blending, so colours that match a key stay exact. Both
// destination sides must be above zero, as they divide.
void RescaleTexture(int bytesPerTexel, uint8_t* destination, int destinationWidth, int destinationHeight,
                    const uint8_t* source, int sourceWidth, int sourceHeight) {
  // Columns are stepped in 16.16 fixed point, starting half a step in to sample the middle of each
  // destination texel. From 3 to 4 columns the step is 0.75 and the positions 0.375, 1.125, 1.875
  // and 2.625 pick columns 0, 1, 1, 2. Rows are rounded down without that offset and pick 0, 0, 1,
  // 2.
  const uint32_t step = uint32_t((uint64_t(sourceWidth) << 16) / uint64_t(destinationWidth));
  for (int r = 0; r < destinationHeight; ++r) {
    const int sourceRow = int(int64_t(r) * sourceHeight / destinationHeight);
    const uint8_t* in = source + size_t(sourceRow) * size_t(sourceWidth) * size_t(bytesPerTexel);
    uint8_t* out = destination + size_t(r) * size_t(destinationWidth) * size_t(bytesPerTexel);
    uint32_t position = step / 2;
    for (int c = 0; c < destinationWidth; ++c, position += step) {
      uint32_t column = position >> 16;
      if (column >= uint32_t(sourceWidth)) column = uint32_t(sourceWidth - 1);
      std::memcpy(out + size_t(c) * size_t(bytesPerTexel), in + size_t(column) * size_t(bytesPerTexel),
                  size_t(bytesPerTexel));
    }
  }
}

// Averages blocks of 2 by 2 texels into one, channel by channel and rounding down: 10, 20, 30 and
// 41 give 25. It works in place because each result lands at or before the texels it was made
// from, ahead of those still to be read. The old contents are lost.
void HalveTexture(int bytesPerTexel, uint8_t* data, int width, int height) {
  const size_t b = size_t(bytesPerTexel);
  if (width > 1 && height > 1) {
    const int w = width / 2, h = height / 2;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (size_t k = 0; k < b; ++k) {
          const uint8_t* a = data + ((size_t(2 * y) * size_t(width)) + size_t(2 * x)) * b + k;
          const uint8_t* c = a + size_t(width) * b;
          data[(size_t(y) * size_t(w) + size_t(x)) * b + k] = uint8_t((a[0] + a[b] + c[0] + c[b]) / 4);
        }
    return;
  }
  // With one side already 1, pairs along the other are averaged: 8 by 1 becomes 4 by 1. For 1 by 1
  // the loop does not run.
  const int count = width > 1 ? width : height;
  for (int i = 0; i < count / 2; ++i)
    for (size_t k = 0; k < b; ++k) {
      const uint8_t* a = data + size_t(2 * i) * b + k;
      data[size_t(i) * b + k] = uint8_t((a[0] + a[b]) / 2);
    }
}

// Sends the memory copy, whole when x is negative, else the given rectangle. A partial upload
// replaces part of existing levels, so a whole one must have come before it.
int GLUploadImageTexture(ImageHandle image, int x, int y, int width, int height) {
  GFXImage* record = GLImageInUse(image);
  if (!record || (record->flags & kImageFlagDeferred) || !record->surface) return Fail(kGraphicsBadImage);
  const bool whole = x < 0;
  if (!whole) {
    // The rectangle is cut to the image: y -4 with height 20 becomes y 0 with height 16. No such
    // step exists for x, whose negative values mean the whole image. An empty rectangle counts as
    // success and sends nothing.
    if (y < 0) {
      height += y;
      y = 0;
    }
    if (x + width > record->width) width = record->width - x;
    if (y + height > record->height) height = record->height - y;
    if (width <= 0 || height <= 0) return SetGraphicsLastError(0);
  }
  GLExtensions.bindTexture(GL_TEXTURE_2D, GLuint(image));
  if (record->textureKind == kTextureCompressed) return UploadCompressed(record, x, y, width, height, whole);
  if (record->textureKind < kTextureRGBA || record->textureKind > kTextureAlpha) {
    BindUnitZeroAgain();
    return Fail(kGraphicsBadImage);
  }
  // Sides were checked as powers of two when the image was made, so rescaling is needed only where
  // a side exceeds this limit.
  const int limit = GLState.view ? GLState.view->maxTextureSize : 1024;
  int textureWidth = SmallestPowerAtLeast(record->width, limit);
  int textureHeight = SmallestPowerAtLeast(record->height, limit);
  const int bytes = TexelBytes(*record);
  const GLenum layout = record->textureKind == kTextureAlpha ? GL_ALPHA : GL_RGBA;
  // An alpha texture keeps its bytes as alpha: one component would make them
  // luminance, with every texel opaque.
  const GLint components = record->textureKind == kTextureAlpha ? GL_ALPHA : 4;
  std::vector<uint8_t> scratch;
  const uint8_t* data = Texels(record);
  if (textureWidth == record->width && textureHeight == record->height) {
    // The mip levels are computed in place: never in the image's own texels.
    if (record->mipmapped) {
      scratch.assign(data, data + TexelBufferSize(*record));
      data = scratch.data();
    }
  } else {
    scratch.resize(size_t(textureWidth) * size_t(textureHeight) * size_t(bytes));
    // The whole image is rescaled even for a partial upload, so that the rectangle can be cut from
    // a picture of the texture's size.
    RescaleTexture(bytes, scratch.data(), textureWidth, textureHeight, data, record->width, record->height);
    data = scratch.data();
    if (!whole) {
      x = int(int64_t(x) * textureWidth / record->width);
      y = int(int64_t(y) * textureHeight / record->height);
      width = int(int64_t(width) * textureWidth / record->width);
      height = int(int64_t(height) * textureHeight / record->height);
      // Scaling can round a small rectangle to nothing: one pixel going from 2048 to 1024 gives a
      // width of 0. It is raised to 1 so that the change still arrives.
      if (width < 1) width = 1;
      if (height < 1) height = 1;
    }
  }
  // OpenGL expects rows aligned to 4 bytes by default, but the rows here are packed; a 2 by 2
  // alpha level has rows of 2 bytes and would be read skewed.
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  auto send = [&](int level, int levelWidth, const uint8_t* pixels, int sx, int sy, int sw, int sh) {
    if (whole) {
      gl.glTexImage2D(GL_TEXTURE_2D, level, components, levelWidth, sh, 0, layout, GL_UNSIGNED_BYTE, pixels);
    } else {
      // The rectangle's rows lie inside wider rows, so OpenGL is told the full row length and the
      // pointer starts at the rectangle's first texel. The length is set back to 0 afterwards, or
      // later uploads would step by the wrong width.
      gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, levelWidth);
      gl.glTexSubImage2D(GL_TEXTURE_2D, level, sx, sy, sw, sh, layout, GL_UNSIGNED_BYTE,
                         pixels + (size_t(sy) * size_t(levelWidth) + size_t(sx)) * size_t(bytes));
      gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
  };
  int levelWidth = textureWidth, levelHeight = textureHeight;
  // For a whole upload the height argument is not an image size, so the level's own height is
  // passed.
  send(0, levelWidth, data, x, y, width, whole ? levelHeight : height);
  if (record->mipmapped) {
    // Writing is allowed here: for a mipmapped record both branches above have made data point
    // into scratch.
    auto* levels = const_cast<uint8_t*>(data);
    // The rectangle is halved in floating point and rounded per level, so rounding does not add
    // up. With x 5 and width 3, level 1 gets 2.5 and 1.5, sent as 3 and 2; level 2 gets 1.25 and
    // 0.75, sent as 1 and 1.
    double fx = x, fy = y, fw = width, fh = height;
    // Runs down to 1 by 1, because OpenGL needs the full chain for mipmapped filtering. A 64 by 16
    // texture gets six levels below the first.
    for (int level = 1; levelWidth > 1 || levelHeight > 1; ++level) {
      // Takes the sizes of the level above, so it has to come before they are halved.
      HalveTexture(bytes, levels, levelWidth, levelHeight);
      levelWidth = levelWidth > 1 ? levelWidth / 2 : 1;
      levelHeight = levelHeight > 1 ? levelHeight / 2 : 1;
      fx /= 2;
      fy /= 2;
      fw /= 2;
      fh /= 2;
      int sx = int(fx + 0.5), sy = int(fy + 0.5), sw = int(fw + 0.5), sh = int(fh + 0.5);
      if (!whole) {
        if (sw < 1) sw = 1;
        if (sh < 1) sh = 1;
        if (sx + sw > levelWidth) sw = levelWidth - sx;
        if (sy + sh > levelHeight) sh = levelHeight - sy;
        // Rounding can push the rectangle off a small level: x 1 in a texture 2 wide gives 0.5,
        // rounded to 1, in a level 1 wide. That level is skipped, but the loop goes on, and the
        // texels have been halved already for the next one.
        if (sw <= 0 || sh <= 0) continue;
      }
      send(level, levelWidth, levels, sx, sy, sw, whole ? levelHeight : sh);
    }
  }
  // Set while the image is still bound, since the parameters belong to the bound texture.
  ApplyFilterAndWrap(*record);
  BindUnitZeroAgain();
  return SetGraphicsLastError(0);
}

// Makes the functions above, most of them private to this file, reachable through the driver
// table. It must run before an image is loaded from a GFX entry or restored, as both set the
// colour key through the table. The word struct is needed because a variable has the same name as
// the type.
void FillOpenGLImageSlots(struct GraphicsDriverTable& t) {
  t.LoadImageFromResource = LoadImageFromResource;
  t.LoadImageFromFile = LoadImageFromFile;
  t.LoadImageFromFastFile = LoadImageFromFastFile;
  t.LoadImageFromFastFileMember = LoadImageFromFastFileMember;
  t.LoadImageFromGFXFile = LoadImageFromGFXFile;
  t.LoadImageFromGFXEntry = LoadImageFromGFXEntry;
  t.CreateImage = CreateImage;
  t.CreateImageFromPixels = CreateImageFromPixels;
  t.FreeImage = FreeImage;
  t.RestoreImage = RestoreImage;
  t.SetImageHotSpot = SetImageHotSpot;
  t.SetImageColorKeyFromPixel = SetImageColorKeyFromPixel;
  t.ClearImageColorKey = ClearImageColorKey;
  t.GetImagePixelRGB = GetImagePixelRGB;
  t.LockImage = LockImage;
  t.UnlockImage = UnlockImage;
  t.GetImageDC = GetImageDC;
  t.ReleaseImageDC = ReleaseImageDC;
  t.SetImageFilter = SetImageFilter;
  t.SetImageWrap = SetImageWrap;
  t.UploadImageTexture = GLUploadImageTexture;
}
