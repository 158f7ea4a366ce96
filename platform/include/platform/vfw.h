// The video file calls: AVI streams read through our own RIFF reader, their
// frames decoded into device-independent bitmaps, and DrawDib drawing such
// bitmaps into the pixels behind a device context.
//
// Rules:
// - The reader takes RIFF AVI 1.0 files: avih, strl (strh, strf), movi and
//   idx1 (offsets relative to the movi list or absolute; without a usable
//   index the movi list is scanned). Every size is checked in 64 bits against
//   its parent and the file: a file that lies is refused, never copied from.
// - Streams are the first of their type ('vids', 'auds'); lengths count the
//   chunks the file really has (frames), or sound samples (block-aligned).
// - Time conversion rounds down both ways:
//   ms = floor(sample * scale * 1000 / rate), sample = floor(ms * rate / (scale * 1000)).
// - Frames: uncompressed BI_RGB at 8 bits (colour table), 16 (RGB555), 24 and
//   32, bottom-up or top-down, are converted by our own code; every other
//   compression goes to the system decoder for its FOURCC, and a FOURCC
//   without one fails GetFrameOpen. A frame is decoded from the key frame
//   before it forward. AVIStreamGetFrame gives a packed top-down DIB (negative
//   height): 8 bits with a 256-entry colour table when the stream is
//   palettised, an uncompressed frame's own 16, 24 or 32 bits, else 32
//   bits; it stays valid until the next call or close. A caller that draws
//   into RGB565 may ask GetFrameOpen for 16-bit BI_BITFIELDS frames with
//   the 565 masks instead: every frame is then converted once, straight from
//   the decoder's picture (or the file's pixels) into that DIB, the same
//   pixels as the default frame packed to 565 (palettised streams refuse).
// - DrawDibDraw converts and stretches (nearest pixel) BI_RGB DIBs and
//   16-bit 565 BI_BITFIELDS ones into a DC from IDirectDrawSurface7::GetDC at
//   8, 15, 16, 24 or 32 bits, clipped at every edge; DrawDibGetPalette gives
//   the palette of the last 8-bit DIB drawn, or the 3-3-2 palette.
// - AVIFileInit/AVIFileExit count; the streams work whatever the count.
// - A stream, frame decoder or DrawDib context is used by one thread at a time.
#pragma once

#include <cstdint>

#include "platform/win32.h"

#define mmioFOURCC(a, b, c, d) \
  (DWORD(uint8_t(a)) | (DWORD(uint8_t(b)) << 8) | (DWORD(uint8_t(c)) << 16) | (DWORD(uint8_t(d)) << 24))

constexpr DWORD streamtypeVIDEO = mmioFOURCC('v', 'i', 'd', 's');
constexpr DWORD streamtypeAUDIO = mmioFOURCC('a', 'u', 'd', 's');

#define BI_RGB 0u
#define BI_BITFIELDS 3u
#define OF_READ 0x0000u
#define AVIIF_KEYFRAME 0x00000010u
#define DDF_BACKGROUNDPAL 0x0200u

#define AVIERR_OK 0
#define AVIERR_UNSUPPORTED HRESULT(0x80044065)
#define AVIERR_BADFORMAT HRESULT(0x80044066)
#define AVIERR_MEMORY HRESULT(0x80044067)
#define AVIERR_BADPARAM HRESULT(0x8004406A)
#define AVIERR_FILEREAD HRESULT(0x8004406D)
#define AVIERR_FILEOPEN HRESULT(0x8004406F)
#define AVIERR_NODATA HRESULT(0x80044073)
#define AVIERR_BUFFERTOOSMALL HRESULT(0x80044074)

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: top row first
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct AVISTREAMINFOA {
  DWORD fccType;
  DWORD fccHandler;
  DWORD dwFlags;
  DWORD dwCaps;
  WORD wPriority;
  WORD wLanguage;
  DWORD dwScale;
  DWORD dwRate;  // dwRate / dwScale samples per second
  DWORD dwStart;
  DWORD dwLength;
  DWORD dwInitialFrames;
  DWORD dwSuggestedBufferSize;
  DWORD dwQuality;
  DWORD dwSampleSize;
  RECT rcFrame;
  DWORD dwEditCount;
  DWORD dwFormatChangeCount;
  char szName[64];
};

struct HostAVIStream;
struct HostGetFrame;
struct HostDrawDib;
typedef HostAVIStream* PAVISTREAM;
typedef HostGetFrame* PGETFRAME;
typedef HostDrawDib* HDRAWDIB;

void AVIFileInit();
void AVIFileExit();

// fccType streamtypeVIDEO or streamtypeAUDIO; param 0 (the first such
// stream). AVIERR_FILEOPEN, AVIERR_FILEREAD, AVIERR_BADFORMAT, AVIERR_NODATA
// (no such stream), AVIERR_MEMORY.
HRESULT AVIStreamOpenFromFileA(PAVISTREAM* stream, const char* fileName, DWORD fccType, LONG param, UINT mode,
                               void* handler);
// With format null, *size is set to the format's size; else up to *size
// bytes are copied and *size is set to the bytes copied.
HRESULT AVIStreamReadFormat(PAVISTREAM stream, LONG position, void* format, LONG* size);
HRESULT AVIStreamInfoA(PAVISTREAM stream, AVISTREAMINFOA* info, LONG size);
LONG AVIStreamLength(PAVISTREAM stream);
// Reads samples from start: sound samples across the sound chunks, or one
// video frame's bytes. With buffer null only the sizes are given. Whole
// samples only: AVIERR_BUFFERTOOSMALL when not even one fits.
HRESULT AVIStreamRead(PAVISTREAM stream, LONG start, LONG samples, void* buffer, LONG bufferSize, LONG* bytes,
                      LONG* samplesRead);
LONG AVIStreamSampleToTime(PAVISTREAM stream, LONG sample);
LONG AVIStreamTimeToSample(PAVISTREAM stream, LONG milliseconds);
// wanted null for the default format above, or a 16-bit BI_BITFIELDS
// header followed by the masks 0xF800, 0x07E0, 0x001F (its width and height
// 0 or the stream's) for RGB565 frames; any other is refused (null).
PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, BITMAPINFOHEADER* wanted);
// Null when the frame is out of range, its data is short or it does not decode.
void* AVIStreamGetFrame(PGETFRAME frames, LONG position);
HRESULT AVIStreamGetFrameClose(PGETFRAME frames);
DWORD AVIStreamRelease(PAVISTREAM stream);

HDRAWDIB DrawDibOpen();
BOOL DrawDibClose(HDRAWDIB drawDib);
// bits null: the pixels follow the header and its colour table (a packed DIB).
// A destination or source size of -1 means the DIB's own size.
BOOL DrawDibDraw(HDRAWDIB drawDib, HDC dc, int xDst, int yDst, int dxDst, int dyDst, BITMAPINFOHEADER* header,
                 void* bits, int xSrc, int ySrc, int dxSrc, int dySrc, UINT flags);
// Owned by the context; valid until DrawDibClose.
HPALETTE DrawDibGetPalette(HDRAWDIB drawDib);
