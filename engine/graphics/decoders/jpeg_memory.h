// JPEG pictures held in memory, through libjpeg (6b interface).
//
// The decoder and the size query read the caller's bytes through a memory
// source of our own that hands them to the library 4096 bytes at a time;
// when the bytes run out it hands over an end-of-image marker instead, so a
// truncated stream ends the picture the way the library ends a premature end
// of data (the rows not coded stay as the library leaves them) and no byte
// past the given size is ever read. The encoder writes through a memory
// destination into a buffer it owns.
//
// The library's error exit never ends the process: every compressor and
// decompressor made here returns control to the call that made it, which
// destroys it, frees what it allocated and reports the failure. The
// library's messages are dropped (nothing here prints).
//
// Buffers handed out are allocated with std::malloc; the caller frees them
// with std::free. No state is kept between calls.
#pragma once

#include <cstdint>

struct jpeg_decompress_struct;
struct jpeg_compress_struct;

// Size of the window through which the source and the destination work.
constexpr int kJPEGMemoryWindowBytes = 4096;

// Decodes to rows from the top, width x 3 bytes each, red, green, blue
// (GFXPixelFormat 2), in a buffer of width x height x 3 + 1 bytes whose
// last byte is 0.
// Greyscale pictures are expanded to red = green = blue; pictures that
// cannot be turned into RGB (CMYK) fail. Answers 0, or -1 when the library
// reports an error or memory runs out; on failure *pixels is null and
// nothing stays allocated.
[[nodiscard]] int DecodeJPEGFromMemory(const uint8_t* data, int size, uint8_t** pixels, int* width, int* height);

// Reads the header only: the picture's width and height. 0, or -1.
[[nodiscard]] int GetJPEGSizeFromMemory(const uint8_t* data, int size, int* width, int* height);

// Encoder results.
enum JPEGEncodeResult : int {
  kJPEGEncodeOK = 0,
  kJPEGEncodeNoRowBuffer = -1,
  kJPEGEncodeNoOutputBuffer = -2,
  kJPEGEncodeNoEndMarker = -3,
  kJPEGEncodeShrinkFailed = -4,
  kJPEGEncodeLibraryError = -1,  // the library reported an error (as -1 above); also bad arguments
};

// Encodes width x height pixels of red, green, blue rows from the top as a
// progressive JPEG at the given quality (baseline quantisation, slow integer
// DCT). *output gets a buffer of exactly *outputSize bytes.
[[nodiscard]] int EncodeJPEGToMemory(const uint8_t* rgbPixels, int width, int height, int quality,
                       uint8_t** output, int* outputSize);

// Attach the memory source or destination to an object the caller made.
// The record and its window come from the object's permanent pool on the
// first call and are reused by later ones. The destination raises the
// library's file-write error when the stream would not fit in capacity.
void SetJPEGMemorySource(jpeg_decompress_struct* decompressor, const uint8_t* data, int size);
void SetJPEGMemoryDestination(jpeg_compress_struct* compressor, uint8_t* output, int capacity);
