// Picture decoding for the image loaders of both drivers.
//
// Sources: a program resource, a file, a general-archive member (each a
// whole picture file, recognised by its signature: JFIF JPEG, TGA with the
// version-2 footer, DDS, BMP, or a bare DIB without file header), or an
// image-archive entry (its own information block, optional palette and a
// raw, JPEG or zlib data chunk).
//
// Every decoder takes (..., pixels out, format out, palette out,
// information block out, header only) and answers 1 or 0:
// - pixels: rows from the top, no padding, in a buffer from std::malloc
//   that the caller frees with std::free; not made in header-only mode.
//   DDS pictures give the compressed image block described below instead.
// - format: the GFXPixelFormat code of the pixels.
// - palette: 256 entries of red, green, blue, unused; meaningful when the
//   information block's palette flag is set. Without a palette it is zeroed,
//   except that an 8-bit picture without one gets a grey ramp (entry i is
//   i, i, i) for the loaders to fall back on; the flag stays clear.
// - info: width, height, bits and flags; hot spot and colour-key point come
//   only from image-archive entries and are 0 for the other sources.
// On 0 nothing is left allocated and *pixels is null. The decoders never
// read outside the bytes they are given: every size, count and offset is
// checked (in 64 bits) before it is used, and a picture whose data cannot
// hold it is refused before its buffer is allocated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/graphics/pixel_formats.h"

class CFastFile;
class CGFXFile;

// The 47-byte information block, little-endian; it is also the "info"
// chunk of an image-archive entry.
constexpr int kImageInfoBlockBytes = 47;
constexpr uint8_t kImageInfoPaletteFlag = 0x01;

// Data coding, flags bits 3-4.
enum ImageDataCoding : int {
  kImageCodingRaw = 0,
  kImageCodingJPEG = 1,
  kImageCodingZlib = 2,
  kImageCodingRawAlt = 3,  // stored as raw
};

struct ImageInfoBlock {
  uint16_t width;
  uint16_t height;
  uint8_t bits;      // 8, 16, 24 or 32
  uint8_t flags;     // bit 0 palette, bits 3-4 coding
  int16_t hotX;
  int16_t hotY;
  int16_t keyX;      // colour-key point; -1 none
  int16_t keyY;
  uint32_t packedSize;  // data chunk bytes (JPEG and zlib codings)
  uint32_t rawSize;     // bytes after inflating
};

[[nodiscard]] inline int GetImageDataCoding(const ImageInfoBlock& info) { return (info.flags >> 3) & 3; }

// Field by field from and to the block's bytes; reserved bytes read as
// nothing and are written as 0.
void ReadImageInfoBlock(const uint8_t (&block)[kImageInfoBlockBytes], ImageInfoBlock* info);
void WriteImageInfoBlock(const ImageInfoBlock& info, uint8_t (&block)[kImageInfoBlockBytes]);

// Compressed image block, the "pixels" of a DDS picture (formats 11-13):
// u32 internal format (0x83F1 DXT1, 0x83F2 DXT3, 0x83F3 DXT5), width,
// height, data size, level count, 12 level offsets from the block's start
// (the first is 116), 12 level sizes, then the compressed data. Every level
// described lies inside the block.
constexpr int kCompressedBlockHeaderBytes = 116;
constexpr int kCompressedBlockMaxLevels = 12;
constexpr uint32_t kCompressedFormatDXT1 = 0x83F1;
constexpr uint32_t kCompressedFormatDXT3 = 0x83F2;
constexpr uint32_t kCompressedFormatDXT5 = 0x83F3;

struct CompressedImageHeader {
  uint32_t internalFormat;
  uint32_t width;
  uint32_t height;
  uint32_t dataSize;
  uint32_t levelCount;
  uint32_t levelOffsets[kCompressedBlockMaxLevels];
  uint32_t levelSizes[kCompressedBlockMaxLevels];
};

// Reads the header of a block of blockSize bytes; 0 when it is shorter than
// the header, describes more than 12 levels or a level outside the block.
[[nodiscard]] int ReadCompressedImageHeader(const uint8_t* block, size_t blockSize, CompressedImageHeader* header);

// Whole-picture sources.

// The program's bitmap resource of that name, else its raw-data resource.
[[nodiscard]] int DecodeImageResource(const char* resourceName, uint8_t** pixels, int* format,
                        uint8_t (&palette)[kGFXPaletteBytes], ImageInfoBlock* info, int headerOnly);
// A file by its Windows-form path.
[[nodiscard]] int DecodeImageFile(const char* path, uint8_t** pixels, int* format, uint8_t (&palette)[kGFXPaletteBytes],
                    ImageInfoBlock* info, int headerOnly);
// A member of an open general archive, read whole.
[[nodiscard]] int DecodeImageFastMember(CFastFile* archive, const char* member, uint8_t** pixels, int* format,
                          uint8_t (&palette)[kGFXPaletteBytes], ImageInfoBlock* info, int headerOnly);
// An entry of an open image archive.
[[nodiscard]] int DecodeGFXEntry(CGFXFile* archive, const char* entry, uint8_t** pixels, int* format,
                   uint8_t (&palette)[kGFXPaletteBytes], ImageInfoBlock* info, int headerOnly);

// The signature dispatch the three whole-picture sources use.
[[nodiscard]] int DecodeImageBytes(const uint8_t* bytes, int size, uint8_t** pixels, int* format,
                     uint8_t (&palette)[kGFXPaletteBytes], ImageInfoBlock* info, int headerOnly);

// The format decoders. JPEG gives format 2 (RGB); BMP 1 (8 bits, with a
// palette), 3 (24) or 6 (32); TGA 3 (24) or 6 (32); DDS 11, 12 or 13.
[[nodiscard]] int DecodeJPEGImage(const uint8_t* bytes, int size, uint8_t** pixels, int* format,
                    uint8_t (&palette)[kGFXPaletteBytes], ImageInfoBlock* info, int headerOnly);
// withoutFileHeader: the bytes start at the information header (a DIB as a
// bitmap resource holds it).
[[nodiscard]] int DecodeBMPImage(const uint8_t* bytes, int size, int withoutFileHeader, uint8_t** pixels, int* format,
                   uint8_t (&palette)[kGFXPaletteBytes], ImageInfoBlock* info, int headerOnly);
[[nodiscard]] int DecodeTGAImage(const uint8_t* bytes, int size, uint8_t** pixels, int* format,
                   uint8_t (&palette)[kGFXPaletteBytes], ImageInfoBlock* info, int headerOnly);
[[nodiscard]] int DecodeDDSImage(const uint8_t* bytes, int size, uint8_t** pixels, int* format,
                   uint8_t (&palette)[kGFXPaletteBytes], ImageInfoBlock* info, int headerOnly);
