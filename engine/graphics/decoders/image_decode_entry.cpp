// Picture sources: program resources, files and general-archive members are
// read whole and handed to the signature dispatch; image-archive entries are
// decoded here from their own description.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/compression.h"
#include "engine/base/fast_file.h"
#include "engine/base/gfx_file.h"
#include "engine/graphics/decoders/image_decode.h"
#include "engine/graphics/decoders/jpeg_memory.h"
#include "platform/files.h"
#include "platform/resources.h"

namespace {

// The resource type of raw data blobs, beside the bitmap type.
constexpr int kResourceTypeRawData = 10;

// Archive data is read in pieces of at most this many bytes first, growing
// the buffer as the pieces arrive, so a description that claims more data
// than the archive holds fails on a short read before a buffer of the
// claimed size is made.
constexpr size_t kFirstReadPiece = size_t(1) << 20;

// Deflate cannot expand data by more than about 1032 to 1.
constexpr uint64_t kMaxInflateRatio = 1032;

uint8_t* ReadEntryData(CGFXFile* archive, size_t count) {
  size_t have = 0;
  size_t capacity = count < kFirstReadPiece ? count : kFirstReadPiece;
  uint8_t* buffer = static_cast<uint8_t*>(std::malloc(capacity ? capacity : 1));
  while (buffer && have < count) {
    if (have == capacity) {
      size_t grown = capacity * 2 < count ? capacity * 2 : count;
      uint8_t* more = static_cast<uint8_t*>(std::realloc(buffer, grown));
      if (!more) break;
      buffer = more;
      capacity = grown;
    }
    size_t piece = capacity - have;
    if (archive->ReadImageData(buffer + have, uint32_t(piece)) != 1) break;
    have += piece;
  }
  if (buffer && have == count) return buffer;
  std::free(buffer);
  return nullptr;
}

int FailEntry(uint8_t** pixels, int* format, uint8_t (&palette)[kGFXPaletteBytes], ImageInfoBlock* info) {
  if (pixels) *pixels = nullptr;
  if (format) *format = 0;
  std::memset(palette, 0, sizeof palette);
  if (info) *info = ImageInfoBlock{};
  return 0;
}

}  // namespace

int DecodeImageResource(const char* resourceName, uint8_t** pixels, int* format,
                        uint8_t (&palette)[kGFXPaletteBytes], ImageInfoBlock* info, int headerOnly) {
  const HostResource* resource = HostFindResource(HOST_RT_BITMAP, resourceName);
  if (!resource) resource = HostFindResource(kResourceTypeRawData, resourceName);
  if (!resource || !resource->data || resource->size == 0 || resource->size > uint32_t(INT_MAX))
    return DecodeImageBytes(nullptr, 0, pixels, format, palette, info, headerOnly);
  return DecodeImageBytes(resource->data, int(resource->size), pixels, format, palette, info, headerOnly);
}

int DecodeImageFile(const char* path, uint8_t** pixels, int* format, uint8_t (&palette)[kGFXPaletteBytes],
                    ImageInfoBlock* info, int headerOnly) {
  std::FILE* file = path ? HostOpenFile(path, "rb") : nullptr;
  uint8_t* bytes = nullptr;
  long size = 0;
  if (file && std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size > 0 && size <= INT_MAX && std::fseek(file, 0, SEEK_SET) == 0) {
    bytes = static_cast<uint8_t*>(std::malloc(size_t(size)));
    if (bytes && std::fread(bytes, 1, size_t(size), file) != size_t(size)) {
      std::free(bytes);
      bytes = nullptr;
    }
  }
  if (file) std::fclose(file);
  int result = DecodeImageBytes(bytes, bytes ? int(size) : 0, pixels, format, palette, info, headerOnly);
  std::free(bytes);
  return result;
}

int DecodeImageFastMember(CFastFile* archive, const char* member, uint8_t** pixels, int* format,
                          uint8_t (&palette)[kGFXPaletteBytes], ImageInfoBlock* info, int headerOnly) {
  uint8_t* bytes = nullptr;
  uint32_t size = 0;
  FastFileMember handle = archive ? archive->OpenMember(member) : kFastFileNotOpen;
  if (handle >= 1) {
    if (archive->Seek(handle, 0, 2) == 1) size = archive->Tell(handle);
    if (size > 0 && size <= uint32_t(INT_MAX) && archive->Seek(handle, 0, 0) == 1) {
      bytes = static_cast<uint8_t*>(std::malloc(size));
      if (bytes && archive->Read(handle, bytes, size) != 1) {
        std::free(bytes);
        bytes = nullptr;
      }
    }
    archive->CloseMember(handle);
  }
  int result = DecodeImageBytes(bytes, bytes ? int(size) : 0, pixels, format, palette, info, headerOnly);
  std::free(bytes);
  return result;
}

int DecodeGFXEntry(CGFXFile* archive, const char* entry, uint8_t** pixels, int* format,
                   uint8_t (&palette)[kGFXPaletteBytes], ImageInfoBlock* info, int headerOnly) {
  FailEntry(pixels, format, palette, info);
  if (!format || !info || (!headerOnly && !pixels)) return 0;
  uint8_t block[kImageInfoBlockBytes];
  if (!archive || archive->SelectImage(entry) != 1 || archive->GetImageInfo(block) != 1) return 0;
  ReadImageInfoBlock(block, info);
  const int bits = info->bits;
  if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) || info->width == 0 || info->height == 0)
    return FailEntry(pixels, format, palette, info);
  if (info->flags & kImageInfoPaletteFlag) {
    if (archive->GetPalette(palette) != 1) return FailEntry(pixels, format, palette, info);
  } else if (bits == 8) {
    // No palette of its own: a grey ramp, so indices still mean something.
    for (int i = 0; i < kGFXPaletteEntries; ++i)
      palette[i * 4] = palette[i * 4 + 1] = palette[i * 4 + 2] = uint8_t(i);
  }
  const int coding = GetImageDataCoding(*info);
  const int byBits = bits == 8 ? kGFXFormatPalette8 : bits == 16 ? kGFXFormatRGB565
                     : bits == 24 ? kGFXFormatBGR24 : kGFXFormatBGRA32;
  *format = coding == kImageCodingJPEG ? int(kGFXFormatRGB24) : byBits;
  if (headerOnly) return 1;

  const size_t pictureBytes = size_t(info->width) * info->height * size_t(bits / 8);
  const uint32_t packed = info->packedSize;
  uint8_t* out = nullptr;
  if (coding == kImageCodingJPEG) {
    uint8_t* stream = packed > 0 && packed <= uint32_t(INT_MAX) ? ReadEntryData(archive, packed) : nullptr;
    int width = 0, height = 0;
    // The picture must be the size the entry says: the loaders size their
    // surfaces from the entry.
    if (stream && GetJPEGSizeFromMemory(stream, int(packed), &width, &height) == 0 && width == info->width &&
        height == info->height && DecodeJPEGFromMemory(stream, int(packed), &out, &width, &height) != 0)
      out = nullptr;
    std::free(stream);
  } else if (coding == kImageCodingZlib) {
    uint8_t* stream = nullptr;
    if (packed > 0 && pictureBytes <= uint64_t(packed) * kMaxInflateRatio + 1024 && pictureBytes <= UINT32_MAX)
      stream = ReadEntryData(archive, packed);
    out = stream ? static_cast<uint8_t*>(std::malloc(pictureBytes)) : nullptr;
    uint32_t length = uint32_t(pictureBytes);
    // Inflated data shorter than the picture would leave rows unset.
    if (out && (UncompressZlib(out, &length, stream, packed) < 0 || length != pictureBytes)) {
      std::free(out);
      out = nullptr;
    }
    std::free(stream);
  } else {
    out = ReadEntryData(archive, pictureBytes);
  }
  if (!out) return FailEntry(pixels, format, palette, info);
  *pixels = out;
  return 1;
}
