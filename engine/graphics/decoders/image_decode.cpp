// Picture formats: the information block, the signature dispatch and the
// JPEG, BMP, TGA and DDS decoders. The sources that fetch the bytes are in
// image_decode_entry.cpp.
#include "engine/graphics/decoders/image_decode.h"

#include <cstdlib>
#include <cstring>

#include "engine/graphics/decoders/jpeg_memory.h"

namespace {

// Recognises a picture in memory by its signature and hands it to a decoder that fills a format
// code, a palette, an information block and a heap buffer the caller then owns. DecodeImageBytes
// makes the choice, but the decoders can also be called directly; they return 1 on success and 0
// on failure. Each runs BeginDecode before reading any input, and with headerOnly set reports the
// format and sizes without handing out pixels. BMP and TGA rows come out top first and unpadded,
// while DDS data stays compressed behind a block header that ReadCompressedImageHeader can parse.
// No state is kept between calls.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Reads low byte first whatever the host's byte order or the pointer's alignment. Each byte is
// widened before its shift, because p[3] << 24 on a plain int could run into the sign bit.
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Needed for BMP sides, which are signed: FF FF FF FF reads as -1, not 4294967295.
int32_t I32(const uint8_t* p) { return int32_t(U32(p)); }
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Every decoder starts from empty outputs, so a failure leaves nothing
// behind whatever step it stops at.
bool BeginDecode(uint8_t** pixels, int* format, uint8_t (&palette)[kGFXPaletteBytes], ImageInfoBlock* info,
                 int headerOnly) {
  // Only the pointer is cleared. A buffer the caller still holds through it is not freed, so it
  // must be released or saved before the call.
  if (pixels) *pixels = nullptr;
  if (format) *format = 0;
  std::memset(palette, 0, sizeof palette);
  if (info) *info = ImageInfoBlock{};
  // format and info are required in both modes; pixels may be null only when just the header is
  // wanted.
  return format && info && (headerOnly || pixels);
}

// Largest side the information block can carry.
constexpr int64_t kMaxSide = 0xFFFF;

// Row r of the stored picture goes to output row r, or to height - 1 - r
// when rows are stored bottom first.
void CopyRows(uint8_t* out, const uint8_t* stored, size_t rowBytes, size_t storedPitch, size_t height,
              bool bottomFirst) {
  // Output rows are packed at rowBytes apart while stored rows sit storedPitch apart, so padding
  // is dropped here. With height 3 and bottomFirst, stored rows 0, 1, 2 land in rows 2, 1, 0.
  for (size_t r = 0; r < height; ++r) {
    size_t to = bottomFirst ? height - 1 - r : r;
    std::memcpy(out + to * rowBytes, stored + r * storedPitch, rowBytes);
  }
}

}  // namespace

// Fields sit at fixed byte offsets, several of them odd, so they are assembled byte by byte rather
// than by overlaying a struct. Byte 6 is skipped. Offsets here and in WriteImageInfoBlock must
// change together.
void ReadImageInfoBlock(const uint8_t (&block)[kImageInfoBlockBytes], ImageInfoBlock* info) {
  info->width = U16(block + 0);
  info->height = U16(block + 2);
  info->bits = block[4];
  info->flags = block[5];
  info->hotX = int16_t(U16(block + 7));
  info->hotY = int16_t(U16(block + 9));
  info->keyX = int16_t(U16(block + 11));
  info->keyY = int16_t(U16(block + 13));
  info->packedSize = U32(block + 15);
  info->rawSize = U32(block + 19);
}

void WriteImageInfoBlock(const ImageInfoBlock& info, uint8_t (&block)[kImageInfoBlockBytes]) {
  // Clearing first gives byte 6, and anything after the last field, a defined value of 0.
  std::memset(block, 0, sizeof block);
  PutU16(block + 0, info.width);
  PutU16(block + 2, info.height);
  block[4] = info.bits;
  block[5] = info.flags;
  PutU16(block + 7, uint16_t(info.hotX));
  PutU16(block + 9, uint16_t(info.hotY));
  PutU16(block + 11, uint16_t(info.keyX));
  PutU16(block + 13, uint16_t(info.keyY));
  PutU32(block + 15, info.packedSize);
  PutU32(block + 19, info.rawSize);
}

// Parses the block layout that DecodeDDSImage builds and returns 1 only if every level it
// announces lies inside the block. The header is filled as parsing goes, so its contents count
// only after a return of 1. A level count of 0 passes.
int ReadCompressedImageHeader(const uint8_t* block, size_t blockSize, CompressedImageHeader* header) {
  if (!block || !header || blockSize < size_t(kCompressedBlockHeaderBytes)) return 0;
  header->internalFormat = U32(block + 0);
  header->width = U32(block + 4);
  header->height = U32(block + 8);
  header->dataSize = U32(block + 12);
  header->levelCount = U32(block + 16);
  if (header->levelCount > uint32_t(kCompressedBlockMaxLevels)) return 0;
  // All slots are copied, used or not. The offset table starts at 20 and the size table at 68,
  // which leaves room for twelve 4-byte entries before they would overlap.
  for (int i = 0; i < kCompressedBlockMaxLevels; ++i) {
    header->levelOffsets[i] = U32(block + 20 + 4 * i);
    header->levelSizes[i] = U32(block + 68 + 4 * i);
  }
  for (uint32_t i = 0; i < header->levelCount; ++i) {
    // The sum is made in 64 bits, since a large offset plus a large size could wrap in 32 bits and
    // appear to fit.
    uint64_t end = uint64_t(header->levelOffsets[i]) + header->levelSizes[i];
    // Offsets count from the start of the block, header included, so one below the header size
    // would point into the header itself.
    if (header->levelOffsets[i] < uint32_t(kCompressedBlockHeaderBytes) || end > blockSize) return 0;
  }
  return 1;
}

int DecodeJPEGImage(const uint8_t* bytes, int size, uint8_t** pixels, int* format,
                    uint8_t (&palette)[kGFXPaletteBytes], ImageInfoBlock* info, int headerOnly) {
  if (!BeginDecode(pixels, format, palette, info, headerOnly) || !bytes || size <= 0) return 0;
  int width = 0;
  int height = 0;
  uint8_t* decoded = nullptr;
  if (headerOnly) {
    // Both JPEG helpers report success as 0, the reverse of the functions here.
    if (GetJPEGSizeFromMemory(bytes, size, &width, &height) != 0) return 0;
  } else if (DecodeJPEGFromMemory(bytes, size, &decoded, &width, &height) != 0) {
    return 0;
  }
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    // In header-only mode decoded is still null, and free accepts that.
    std::free(decoded);
    return 0;
  }
  info->width = uint16_t(width);
  info->height = uint16_t(height);
  info->bits = 24;
  info->packedSize = uint32_t(size);
  if (headerOnly) info->rawSize = uint32_t(size);
  *format = kGFXFormatRGB24;
  if (!headerOnly) *pixels = decoded;
  return 1;
}

int DecodeBMPImage(const uint8_t* bytes, int size, int withoutFileHeader, uint8_t** pixels, int* format,
                   uint8_t (&palette)[kGFXPaletteBytes], ImageInfoBlock* info, int headerOnly) {
  if (!BeginDecode(pixels, format, palette, info, headerOnly) || !bytes) return 0;
  const size_t total = size > 0 ? size_t(size) : 0;
  // The information header follows a 14-byte file header, or starts at byte 0 when the caller says
  // there is none.
  const size_t headerAt = withoutFileHeader ? 0 : 14;
  // Forty bytes are required even when the header turns out to be the 12-byte kind, so every
  // header field read below is in range.
  if (total < headerAt + 40) return 0;
  const uint8_t* header = bytes + headerAt;
  int64_t width, height;
  uint32_t planes, bitCount;
  uint64_t colours;
  size_t headerEnd, entryBytes;
  const uint32_t headerSize = U32(header);
  if (headerSize == 40) {
    if (U32(header + 16) != 0) return 0;  // compressed
    width = I32(header + 4);
    height = I32(header + 8);
    planes = U16(header + 12);
    bitCount = U16(header + 14);
    colours = U32(header + 32);
    headerEnd = headerAt + 40;
    entryBytes = 4;
  } else if (headerSize == 12) {
    // The short header has unsigned 16-bit sides, so its height is never negative and its rows are
    // always taken as bottom first. Its palette entries are 3 bytes, with no filler byte.
    width = U16(header + 4);
    height = U16(header + 6);
    planes = U16(header + 8);
    bitCount = U16(header + 10);
    colours = 0;
    headerEnd = headerAt + 12;
    entryBytes = 3;
  } else {
    return 0;
  }
  // Planes and bits per plane are multiplied, so 1 x 24 and 3 x 8 both count as 24 bits.
  const uint32_t bits = planes * bitCount;
  if (bits != 8 && bits != 24 && bits != 32) return 0;
  // The sign of the height carries the row order, so it must be noted before the height is made
  // positive. Held in 64 bits, even the lowest 32-bit value can be negated.
  const bool bottomFirst = height > 0;
  if (height < 0) height = -height;
  if (width <= 0 || width > kMaxSide || height == 0 || height > kMaxSide) return 0;
  // A count of 0 in an 8-bit picture means a full table; at 24 or 32 bits it means no table.
  if (colours == 0 && bits == 8) colours = 256;
  // The palette output holds 256 entries, as many as 8 bits can index. Above
  // 8 bits the table is only a hint and may be longer: it is passed over
  // whole, as far as the file holds it, and its first 256 entries kept.
  if (bits == 8 && colours > uint64_t(kGFXPaletteEntries)) return 0;
  // Worked out in 64 bits because the count comes straight from the file. A 12-byte header behind
  // a file header, at 8 bits, gives 26 + 256 * 3 = 794. Header-only calls pass this check too, so
  // their bytes must reach the end of the palette.
  const uint64_t tableEnd = uint64_t(headerEnd) + colours * entryBytes;
  if (tableEnd > total) return 0;
  const size_t paletteEnd = size_t(tableEnd);
  const size_t kept = colours < uint64_t(kGFXPaletteEntries) ? size_t(colours) : size_t(kGFXPaletteEntries);
  for (size_t i = 0; i < kept; ++i) {
    const uint8_t* entry = bytes + headerEnd + i * entryBytes;
    // Entries are stored blue, green, red and come out red, green, blue. The fourth byte keeps the
    // 0 from BeginDecode.
    palette[i * 4 + 0] = entry[2];
    palette[i * 4 + 1] = entry[1];
    palette[i * 4 + 2] = entry[0];
  }
  if (colours > 0) info->flags |= kImageInfoPaletteFlag;
  size_t dataStart = paletteEnd;
  // The file header's own data offset wins over the computed one; 0 there means the pixels follow
  // the palette directly.
  if (!withoutFileHeader && U32(bytes + 10) != 0) dataStart = U32(bytes + 10);
  info->width = uint16_t(width);
  info->height = uint16_t(height);
  info->bits = uint8_t(bits);
  *format = bits == 8 ? kGFXFormatPalette8 : bits == 24 ? kGFXFormatBGR24 : kGFXFormatBGRA32;
  if (headerOnly) return 1;

  const size_t rowBytes = size_t(width) * (bits / 8);
  // Stored rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes and are
  // stored in 16.
  const size_t storedPitch = (rowBytes + 3) & ~size_t(3);
  // dataStart is tested first so that the subtraction cannot wrap. The last row must have its
  // padding present as well.
  if (dataStart > total || storedPitch * size_t(height) > total - dataStart) return 0;
  uint8_t* out = static_cast<uint8_t*>(std::malloc(rowBytes * size_t(height)));
  if (!out) return 0;
  CopyRows(out, bytes + dataStart, rowBytes, storedPitch, size_t(height), bottomFirst);
  *pixels = out;
  return 1;
}

int DecodeTGAImage(const uint8_t* bytes, int size, uint8_t** pixels, int* format,
                   uint8_t (&palette)[kGFXPaletteBytes], ImageInfoBlock* info, int headerOnly) {
  if (!BeginDecode(pixels, format, palette, info, headerOnly) || !bytes) return 0;
  const size_t total = size > 0 ? size_t(size) : 0;
  if (total < 18) return 0;
  const uint8_t type = bytes[2];
  const uint32_t width = U16(bytes + 12);
  const uint32_t height = U16(bytes + 14);
  const uint8_t bits = bytes[16];
  const uint8_t descriptor = bytes[17];
  // Bits 4 and 5 give the corner the picture starts from. A descriptor of 40 gives 2, top first; 8
  // gives 0, bottom first. Values 1 and 3 run right to left and are refused below.
  const uint32_t origin = (descriptor >> 4) & 3;
  // Accepts only true-colour pictures without a colour map: type 2 is uncompressed, type 10
  // run-length packed.
  if (bytes[1] != 0 || (type != 2 && type != 10) || (bits != 24 && bits != 32)) return 0;
  if (descriptor > 63 || (origin != 0 && origin != 2)) return 0;
  // Byte 0 is the length of an optional identification field between the 18-byte header and the
  // pixels.
  const size_t start = 18 + size_t(bytes[0]);
  if (start > total || width == 0 || height == 0) return 0;
  info->width = uint16_t(width);
  info->height = uint16_t(height);
  info->bits = bits;
  *format = bits == 24 ? kGFXFormatBGR24 : kGFXFormatBGRA32;
  if (headerOnly) return 1;

  const bool bottomFirst = origin == 0;
  const size_t pixelBytes = bits / 8;
  const size_t rowBytes = size_t(width) * pixelBytes;
  const size_t pictureBytes = rowBytes * height;
  const size_t available = total - start;
  const uint8_t* data = bytes + start;
  if (type == 2) {
    if (pictureBytes > available) return 0;
    uint8_t* out = static_cast<uint8_t*>(std::malloc(pictureBytes));
    if (!out) return 0;
    CopyRows(out, data, rowBytes, rowBytes, height, bottomFirst);
    *pixels = out;
    return 1;
  }

  // A run packet of 1 + pixelBytes bytes gives at most 128 pixels, so data
  // that cannot hold the picture is refused before its buffer is made.
  if (uint64_t(width) * height > uint64_t(available / (1 + pixelBytes)) * 128) return 0;
  uint8_t* out = static_cast<uint8_t*>(std::malloc(pictureBytes));
  if (!out) return 0;
  size_t at = 0;
  size_t written = 0;
  while (written < pictureBytes) {
    if (at >= available) break;
    const uint8_t packet = data[at++];
    // The low seven bits hold the pixel count less one, and the top bit marks a run. Packet 131
    // repeats one pixel 4 times; packet 2 is followed by 3 separate pixels.
    const size_t count = size_t(packet & 127) + 1;
    const size_t runBytes = count * pixelBytes;
    if (runBytes > pictureBytes - written) break;  // packet runs past the picture
    if (packet < 128) {
      // at never exceeds available, so comparing against what is left cannot wrap.
      if (runBytes > available - at) break;
      std::memcpy(out + written, data + at, runBytes);
      at += runBytes;
    } else {
      if (pixelBytes > available - at) break;
      for (size_t i = 0; i < count; ++i) std::memcpy(out + written + i * pixelBytes, data + at, pixelBytes);
      at += pixelBytes;
    }
    written += runBytes;
  }
  // Every early break above ends here, so a picture that is cut short or malformed is dropped
  // whole rather than returned half filled.
  if (written < pictureBytes) {
    std::free(out);
    return 0;
  }
  if (bottomFirst) {
    // Runs cross row ends, so the rows were filled in stored order; turn
    // them top first now.
    uint8_t* spare = static_cast<uint8_t*>(std::malloc(rowBytes));
    if (!spare) {
      std::free(out);
      return 0;
    }
    // Swaps rows from both ends inwards; the middle row of an odd height stays put. Height is at
    // least 1 here, so height - 1 cannot wrap.
    for (size_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
      std::memcpy(spare, out + top * rowBytes, rowBytes);
      std::memcpy(out + top * rowBytes, out + bottom * rowBytes, rowBytes);
      std::memcpy(out + bottom * rowBytes, spare, rowBytes);
    }
    std::free(spare);
  }
  *pixels = out;
  return 1;
}

int DecodeDDSImage(const uint8_t* bytes, int size, uint8_t** pixels, int* format,
                   uint8_t (&palette)[kGFXPaletteBytes], ImageInfoBlock* info, int headerOnly) {
  if (!BeginDecode(pixels, format, palette, info, headerOnly) || !bytes) return 0;
  // The header alone is 128 bytes.
  if (size < 128 || std::memcmp(bytes, "DDS ", 4) != 0) return 0;
  int code;
  uint32_t internalFormat;
  uint64_t blockBytes;
  if (std::memcmp(bytes + 84, "DXT1", 4) == 0) {
    code = kGFXFormatDXT1, internalFormat = kCompressedFormatDXT1, blockBytes = 8;
  } else if (std::memcmp(bytes + 84, "DXT3", 4) == 0) {
    code = kGFXFormatDXT3, internalFormat = kCompressedFormatDXT3, blockBytes = 16;
  } else if (std::memcmp(bytes + 84, "DXT5", 4) == 0) {
    code = kGFXFormatDXT5, internalFormat = kCompressedFormatDXT5, blockBytes = 16;
  } else {
    return 0;
  }
  const uint32_t height = U32(bytes + 12);
  const uint32_t width = U32(bytes + 16);
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return 0;

  // Levels are described while they lie inside the data; a header that
  // promises more mip levels than the file holds gets the ones it has. A
  // count of 0 (no mip levels announced) still has the full-size picture.
  const uint32_t dataSize = uint32_t(size) - 128;
  // The level count is only a request: it is capped by the table size here and by the data present
  // in the loop.
  uint32_t wanted = U32(bytes + 28);
  if (wanted == 0) wanted = 1;
  if (wanted > uint32_t(kCompressedBlockMaxLevels)) wanted = kCompressedBlockMaxLevels;
  uint32_t offsets[kCompressedBlockMaxLevels] = {};
  uint32_t sizes[kCompressedBlockMaxLevels] = {};
  uint32_t levels = 0;
  uint64_t levelWidth = width;
  uint64_t levelHeight = height;
  uint64_t offset = kCompressedBlockHeaderBytes;
  const uint64_t blockEnd = uint64_t(kCompressedBlockHeaderBytes) + dataSize;
  // Sides halve until both reach 0, and a side that gets there first counts as 1. An 8 x 2 picture
  // gives 8 x 2, 4 x 1, 2 x 1 and 1 x 1, four levels at most.
  while ((levelWidth != 0 || levelHeight != 0) && levels < wanted) {
    const uint64_t w = levelWidth ? levelWidth : 1;
    const uint64_t h = levelHeight ? levelHeight : 1;
    // Data comes in blocks of 4 x 4 pixels, so sides round up to whole blocks: 5 x 5 in DXT1 needs
    // 2 * 2 * 8 = 32 bytes.
    const uint64_t levelSize = ((w + 3) / 4) * ((h + 3) / 4) * blockBytes;
    if (offset + levelSize > blockEnd) break;
    offsets[levels] = uint32_t(offset);
    sizes[levels] = uint32_t(levelSize);
    offset += levelSize;
    ++levels;
    levelWidth >>= 1;
    levelHeight >>= 1;
  }
  if (levels == 0) return 0;  // not even the full-size picture is there

  info->width = uint16_t(width);
  info->height = uint16_t(height);
  info->bits = 32;
  // Both sizes are those of the block returned in pixels, not of the file.
  info->packedSize = uint32_t(size) - 8;
  info->rawSize = uint32_t(size) - 8;
  *format = code;
  if (headerOnly) return 1;

  // The 128 header bytes of the file give way to the block header, making the result 8 bytes
  // shorter. kCompressedBlockHeaderBytes must not exceed 120, or the copy at the end would overrun
  // the buffer. Header bytes that are not set below stay 0.
  uint8_t* out = static_cast<uint8_t*>(std::calloc(size_t(size) - 8, 1));
  if (!out) return 0;
  PutU32(out + 0, internalFormat);
  PutU32(out + 4, width);
  PutU32(out + 8, height);
  PutU32(out + 12, dataSize);
  PutU32(out + 16, levels);
  for (int i = 0; i < kCompressedBlockMaxLevels; ++i) {
    PutU32(out + 20 + 4 * i, offsets[i]);
    PutU32(out + 68 + 4 * i, sizes[i]);
  }
  // Everything after the file header is copied, including bytes that belong to no described level.
  std::memcpy(out + kCompressedBlockHeaderBytes, bytes + 128, dataSize);
  *pixels = out;
  return 1;
}

int DecodeImageBytes(const uint8_t* bytes, int size, uint8_t** pixels, int* format,
                     uint8_t (&palette)[kGFXPaletteBytes], ImageInfoBlock* info, int headerOnly) {
  // Clearing here as well covers bytes that match no signature and so never reach a decoder.
  if (!BeginDecode(pixels, format, palette, info, headerOnly) || !bytes || size <= 0) return 0;
  const size_t n = size_t(size);
  static const uint8_t kJFIF[4] = {0xFF, 0xD8, 0xFF, 0xE0};
  static const char kTGAFooter[18] = "TRUEVISION-XFILE.";  // with its zero byte
  // Bytes 4 and 5 hold the segment length, which varies, so they are left out of the comparison. A
  // JPEG whose first segment is not JFIF is not recognised here.
  if (n >= 10 && std::memcmp(bytes, kJFIF, 4) == 0 && std::memcmp(bytes + 6, "JFIF", 4) == 0)
    return DecodeJPEGImage(bytes, size, pixels, format, palette, info, headerOnly);
  // TGA has no signature at the front, so it is known by the footer at the very end. A file
  // without that footer can only be decoded by calling DecodeTGAImage directly.
  if (n >= 18 && std::memcmp(bytes + n - 18, kTGAFooter, 18) == 0)
    return DecodeTGAImage(bytes, size, pixels, format, palette, info, headerOnly);
  if (n >= 4 && std::memcmp(bytes, "DDS ", 4) == 0)
    return DecodeDDSImage(bytes, size, pixels, format, palette, info, headerOnly);
  if (n < 14) return 0;
  if (bytes[0] == 'B' && bytes[1] == 'M')
    return DecodeBMPImage(bytes, size, 0, pixels, format, palette, info, headerOnly);
  // A bare BMP is known by its header size of 40. The 12-byte kind is recognised only behind a
  // "BM" file header.
  if (U32(bytes) == 40) return DecodeBMPImage(bytes, size, 1, pixels, format, palette, info, headerOnly);
  return 0;
}
