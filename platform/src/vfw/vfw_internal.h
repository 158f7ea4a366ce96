// The parsed AVI file shared by the stream calls, the frame decoder and
// DrawDib inside the video file facility.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vfw.h"

struct AviChunk {
  uint64_t offset = 0;  // of the data, in the file
  uint32_t size = 0;
  bool key = false;
  uint64_t firstSample = 0;  // sound: the first sample it holds
};

struct HostAVIStream {
  uint32_t refs = 1;
  std::shared_ptr<const std::vector<uint8_t>> file;
  AVISTREAMINFOA info{};
  std::vector<uint8_t> format;
  std::vector<AviChunk> chunks;
  uint32_t blockAlign = 0;  // sound: bytes per sample
  uint64_t samples = 0;     // frames, or sound samples
};

// Parses a whole AVI file held in memory and makes the first stream of
// fccType; AVIERR_BADFORMAT for a file that does not hold together,
// AVIERR_NODATA without such a stream.
HRESULT HostParseAviStream(std::shared_ptr<const std::vector<uint8_t>> file, DWORD fccType, PAVISTREAM* stream);

// One row of a DIB at 8 (colour table), 16 (RGB555, or RGB565 with
// rgb565), 24 or 32 bits into XRGB pixels.
void HostDibRowToXrgb(const uint8_t* row, int width, int bits, const RGBQUAD* colours, uint32_t* out,
                      bool rgb565 = false);

// The row stride of a DIB: whole 32-bit words.
inline uint64_t HostDibStride(int64_t width, int bits) { return ((uint64_t(width) * uint64_t(bits) + 31) / 32) * 4; }

// Row converters, one pass each (dib_rows.cpp). The 24-bit ones read only
// the count pixels' own bytes.
// Packed 24-bit pixels, B G R (or R G B) in memory, into RGB565 or XRGB.
void HostPacked24To565(const uint8_t* row, int count, bool rgbOrder, uint16_t* out);
void HostPacked24ToXrgb(const uint8_t* row, int count, bool rgbOrder, uint32_t* out);
void HostBgrx32To565(const uint8_t* row, int count, uint16_t* out);
void HostXrgbTo565(const uint32_t* row, int count, uint16_t* out);
// A row of planar YUV into XRGB or RGB565 (the same pixels, packed): chroma
// sample x >> chromaShift serves pixel x; full range for the JPEG formats,
// else video range. With y1, the row below on the same chroma goes to out1
// too (4:2:0 pictures), its chroma worked out once for both.
void HostYuvRowToXrgb(const uint8_t* y, const uint8_t* u, const uint8_t* v, int chromaShift, bool fullRange,
                      int count, uint32_t* out, const uint8_t* y1 = nullptr, uint32_t* out1 = nullptr);
void HostYuvRowTo565(const uint8_t* y, const uint8_t* u, const uint8_t* v, int chromaShift, bool fullRange,
                     int count, uint16_t* out, const uint8_t* y1 = nullptr, uint16_t* out1 = nullptr);
