// The frame decoder of a video stream: BI_RGB frames converted by our own
// code, compressed ones through the system's decoder for their FOURCC. Every
// frame comes out as a packed top-down DIB: 8 bits with a colour table for a
// palettised stream, else 32 bits; or RGB565 for a caller that asks.
#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

#include "vfw_internal.h"

// Decodes the frames of a video stream, one at a time, into a single DIB that the object owns and
// reuses. AVIStreamGetFrameOpen reads the stream's format, opens a decoder if the frames are
// compressed, fixes the output layout and writes the header once. AVIStreamGetFrame then fills the
// pixels, either straight from the file bytes or by running chunks through the decoder from a key
// frame, and decoded records which frame the DIB holds. Close frees the decoder and gives back the
// stream reference, and also serves to clean up an open that failed half-way.
struct HostGetFrame {
  PAVISTREAM stream = nullptr;
  int width = 0, height = 0;
  // Tells the row order of the stored frames; the output is top-down in either case.
  bool topDown = false;
  // The depth in the stream's format, which for compressed frames is not the depth of the output.
  int bits = 0;
  bool compressed = false;
  bool paletted = false;  // the output is 8 bits
  bool out565 = false;    // the output is 16-bit 565 BI_BITFIELDS
  std::vector<uint32_t> row;  // one XRGB row, for formats packed to 565 after
  // Starts as the stream's own table; for paletted output the decoder's palette replaces it with
  // each picture.
  RGBQUAD colours[256] = {};
  std::vector<uint8_t> dib;  // header, colour table, pixels
  LONG decoded = -1;         // the frame the decoder last gave
  // Set only once the reference is taken, so closing a half-opened object does not release one it
  // never had.
  bool holdsStream = false;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
};

namespace {

// Keeps the image size within a DWORD: 16384 x 16384 at 4 bytes a pixel is 2^30 bytes.
constexpr int kMaxSide = 16384;

struct CodecTag {
  DWORD fourcc;
  AVCodecID id;
};

// Lets "cvid" match the table's "CVID". Bytes that are not lower-case letters pass unchanged, so
// the plain numbers 1 and 2 still match their entries.
uint32_t Upper(uint32_t fourcc) {
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    uint32_t c = (fourcc >> (8 * k)) & 0xFF;
    if (c >= 'a' && c <= 'z') c -= 32;
    out |= c << (8 * k);
  }
  return out;
}

// The compressions Windows machines had decoders for, and the ones the
// system decoder library knows besides.
AVCodecID CodecFor(DWORD compression) {
  static const CodecTag kTags[] = {
      {mmioFOURCC('M', 'J', 'P', 'G'), AV_CODEC_ID_MJPEG},
      {mmioFOURCC('A', 'V', 'R', 'N'), AV_CODEC_ID_MJPEG},
      {mmioFOURCC('C', 'V', 'I', 'D'), AV_CODEC_ID_CINEPAK},
      {mmioFOURCC('C', 'R', 'A', 'M'), AV_CODEC_ID_MSVIDEO1},
      {mmioFOURCC('M', 'S', 'V', 'C'), AV_CODEC_ID_MSVIDEO1},
      {mmioFOURCC('W', 'H', 'A', 'M'), AV_CODEC_ID_MSVIDEO1},
      {mmioFOURCC('I', 'V', '3', '1'), AV_CODEC_ID_INDEO3},
      {mmioFOURCC('I', 'V', '3', '2'), AV_CODEC_ID_INDEO3},
      {mmioFOURCC('I', 'V', '4', '1'), AV_CODEC_ID_INDEO4},
      {mmioFOURCC('I', 'V', '5', '0'), AV_CODEC_ID_INDEO5},
      {mmioFOURCC('M', 'R', 'L', 'E'), AV_CODEC_ID_MSRLE},
      {1, AV_CODEC_ID_MSRLE},
      {2, AV_CODEC_ID_MSRLE},
      {mmioFOURCC('D', 'I', 'V', 'X'), AV_CODEC_ID_MPEG4},
      {mmioFOURCC('X', 'V', 'I', 'D'), AV_CODEC_ID_MPEG4},
      {mmioFOURCC('F', 'M', 'P', '4'), AV_CODEC_ID_MPEG4},
      {mmioFOURCC('D', 'X', '5', '0'), AV_CODEC_ID_MPEG4},
      {mmioFOURCC('M', 'P', '4', '2'), AV_CODEC_ID_MSMPEG4V2},
      {mmioFOURCC('M', 'P', '4', '3'), AV_CODEC_ID_MSMPEG4V3},
      {mmioFOURCC('D', 'I', 'V', '3'), AV_CODEC_ID_MSMPEG4V3},
      {mmioFOURCC('W', 'M', 'V', '1'), AV_CODEC_ID_WMV1},
      {mmioFOURCC('W', 'M', 'V', '2'), AV_CODEC_ID_WMV2},
      {mmioFOURCC('T', 'S', 'C', 'C'), AV_CODEC_ID_TSCC},
      {mmioFOURCC('M', 'S', 'Z', 'H'), AV_CODEC_ID_MSZH},
      {mmioFOURCC('Z', 'L', 'I', 'B'), AV_CODEC_ID_ZLIB},
      {mmioFOURCC('R', 'T', '2', '1'), AV_CODEC_ID_INDEO2},
      {mmioFOURCC('I', 'V', '2', '0'), AV_CODEC_ID_INDEO2},
      {mmioFOURCC('S', 'V', 'Q', '1'), AV_CODEC_ID_SVQ1},
      {mmioFOURCC('H', '2', '6', '4'), AV_CODEC_ID_H264},
      {mmioFOURCC('X', '2', '6', '4'), AV_CODEC_ID_H264},
      {mmioFOURCC('A', 'V', 'C', '1'), AV_CODEC_ID_H264},
      {mmioFOURCC('V', 'P', '8', '0'), AV_CODEC_ID_VP8},
      {mmioFOURCC('F', 'F', 'V', '1'), AV_CODEC_ID_FFV1},
      {mmioFOURCC('H', 'F', 'Y', 'U'), AV_CODEC_ID_HUFFYUV},
      {mmioFOURCC('M', 'P', 'G', '1'), AV_CODEC_ID_MPEG1VIDEO},
      {mmioFOURCC('M', 'P', 'G', '2'), AV_CODEC_ID_MPEG2VIDEO},
      {mmioFOURCC('D', 'V', 'S', 'D'), AV_CODEC_ID_DVVIDEO},
      {mmioFOURCC('U', 'L', 'T', 'I'), AV_CODEC_ID_ULTI},
      {mmioFOURCC('Q', 'P', 'E', 'G'), AV_CODEC_ID_QPEG},
      {mmioFOURCC('A', 'A', 'S', 'C'), AV_CODEC_ID_AASC},
  };
  // Table entries must be in upper case, or they could not match. An unknown compression ends in
  // AV_CODEC_ID_NONE, which OpenDecoder refuses.
  uint32_t c = Upper(compression);
  for (const CodecTag& t : kTags) {
    if (t.fourcc == c) return t.id;
  }
  return AV_CODEC_ID_NONE;
}

uint8_t Clamp(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

uint32_t Xrgb(int r, int g, int b) { return uint32_t(Clamp(r)) << 16 | uint32_t(Clamp(g)) << 8 | Clamp(b); }

// Channels already bytes need no clamping.
uint32_t Pack(const uint8_t* p, int r, int g, int b) { return uint32_t(p[r]) << 16 | uint32_t(p[g]) << 8 | p[b]; }

// Gives the right shifts from a luma position to its chroma sample: with sx 2, pixels 0 to 3 share
// one sample. The J formats differ only in using the full 0 to 255 range. False sends CopyDecoded
// on to the packed formats.
bool PlanarShifts(AVPixelFormat f, int* sx, int* sy, bool* full) {
  *full = false;
  switch (f) {
    case AV_PIX_FMT_YUVJ420P: *full = true; [[fallthrough]];
    case AV_PIX_FMT_YUV420P:
      *sx = 1;
      *sy = 1;
      return true;
    case AV_PIX_FMT_YUVJ422P: *full = true; [[fallthrough]];
    case AV_PIX_FMT_YUV422P:
      *sx = 1;
      *sy = 0;
      return true;
    case AV_PIX_FMT_YUVJ444P: *full = true; [[fallthrough]];
    case AV_PIX_FMT_YUV444P:
      *sx = 0;
      *sy = 0;
      return true;
    case AV_PIX_FMT_YUVJ440P: *full = true; [[fallthrough]];
    case AV_PIX_FMT_YUV440P:
      *sx = 0;
      *sy = 1;
      return true;
    case AV_PIX_FMT_YUVJ411P: *full = true; [[fallthrough]];
    case AV_PIX_FMT_YUV411P:
      *sx = 2;
      *sy = 0;
      return true;
    case AV_PIX_FMT_YUV410P:
      *sx = 2;
      *sy = 2;
      return true;
    default: return false;
  }
}

// Serves both to recognise the caller's request and to fill the masks that follow the output
// header.
constexpr uint32_t kMasks565[3] = {0xF800, 0x07E0, 0x001F};

// The pixels follow the 40-byte header and either the 1024-byte colour table or the 12 bytes of
// masks, never both, since open refuses 565 for paletted output. The sum must match the size
// allocated there.
uint8_t* Pixels(HostGetFrame* g) {
  return g->dib.data() + sizeof(BITMAPINFOHEADER) + (g->paletted ? 1024 : 0) + (g->out565 ? sizeof kMasks565 : 0);
}

// Uncompressed frames keep their own format (one conversion, in DrawDib);
// decoded ones are 8 or 32 bits; asked-for 565 frames are 16.
int OutBits(const HostGetFrame* g) { return g->out565 ? 16 : g->paletted ? 8 : g->compressed ? 32 : g->bits; }

uint64_t OutStride(const HostGetFrame* g) { return HostDibStride(g->width, OutBits(g)); }

// The decoder's picture into the DIB; false for a format we do not convert.
bool CopyDecoded(HostGetFrame* g, const AVFrame* f) {
  // A decoder may give a larger picture, of which the top left part is used; a smaller one would
  // make the row copies read past its end.
  if (f->width < g->width || f->height < g->height) return false;
  auto fmt = AVPixelFormat(f->format);
  uint8_t* out = Pixels(g);
  const uint64_t stride = OutStride(g);
  if (g->paletted) {
    // Open may have settled on 8-bit output before the decoder named its format, so it is checked
    // here with each picture.
    if (fmt != AV_PIX_FMT_PAL8) return false;
    const auto* pal = reinterpret_cast<const uint32_t*>(f->data[1]);
    for (int k = 0; k < 256; ++k) {
      // The palette is 32-bit values with alpha on top, while RGBQUAD begins with blue: 0xFF102030
      // becomes blue 0x30, green 0x20, red 0x10.
      g->colours[k] = RGBQUAD{uint8_t(pal[k]), uint8_t(pal[k] >> 8), uint8_t(pal[k] >> 16), 0};
    }
    // Written with each picture, because the palette may change during the stream.
    std::memcpy(g->dib.data() + sizeof(BITMAPINFOHEADER), g->colours, sizeof g->colours);
    for (int y = 0; y < g->height; ++y)
      std::memcpy(out + y * stride, f->data[0] + y * f->linesize[0], size_t(g->width));
    return true;
  }
  int sx = 0, sy = 0;
  bool full = false;
  if (PlanarShifts(fmt, &sx, &sy, &full)) {
    // Two rows a call where they share their chroma row.
    const int step = sy > 0 ? 2 : 1;
    // A height of 5 goes as rows 0 and 1, rows 2 and 3, then row 4 alone with null second
    // pointers. Pairs also suit a vertical shift of 2, where rows 0 to 3 share one chroma row and
    // each pair simply reads it again.
    for (int y = 0; y < g->height; y += step) {
      const bool pair = step == 2 && y + 1 < g->height;
      const uint8_t* s = f->data[0] + y * f->linesize[0];
      const uint8_t* s1 = pair ? s + f->linesize[0] : nullptr;
      const uint8_t* u = f->data[1] + (y >> sy) * f->linesize[1];
      const uint8_t* v = f->data[2] + (y >> sy) * f->linesize[2];
      uint8_t* o = out + y * stride;
      uint8_t* o1 = pair ? o + stride : nullptr;
      if (g->out565)
        HostYuvRowTo565(s, u, v, sx, full, g->width, reinterpret_cast<uint16_t*>(o), s1,
                        reinterpret_cast<uint16_t*>(o1));
      else
        HostYuvRowToXrgb(s, u, v, sx, full, g->width, reinterpret_cast<uint32_t*>(o), s1,
                         reinterpret_cast<uint32_t*>(o1));
    }
    return true;
  }
  for (int y = 0; y < g->height; ++y) {
    // 565 frames take the common formats straight, the rest through XRGB.
    auto* o565 = reinterpret_cast<uint16_t*>(out + y * stride);
    // For 565 output the XRGB row goes to the scratch row first, as the DIB row has only two bytes
    // a pixel.
    auto* o = g->out565 ? g->row.data() : reinterpret_cast<uint32_t*>(out + y * stride);
    const uint8_t* s = f->data[0] + y * f->linesize[0];
    if (g->out565 && (fmt == AV_PIX_FMT_RGB24 || fmt == AV_PIX_FMT_BGR24)) {
      HostPacked24To565(s, g->width, fmt == AV_PIX_FMT_RGB24, o565);
      continue;
    }
    switch (fmt) {
      case AV_PIX_FMT_RGB24:
        HostPacked24ToXrgb(s, g->width, true, o);
        break;
      case AV_PIX_FMT_BGR24:
        HostPacked24ToXrgb(s, g->width, false, o);
        break;
      case AV_PIX_FMT_BGRA:
      // The three numbers are the byte positions of red, green and blue within the pixel; alpha is
      // dropped.
      case AV_PIX_FMT_BGR0:
        for (int x = 0; x < g->width; ++x) o[x] = Pack(s + 4 * x, 2, 1, 0);
        break;
      case AV_PIX_FMT_RGBA:
      case AV_PIX_FMT_RGB0:
        for (int x = 0; x < g->width; ++x) o[x] = Pack(s + 4 * x, 0, 1, 2);
        break;
      case AV_PIX_FMT_ARGB:
      case AV_PIX_FMT_0RGB:
        for (int x = 0; x < g->width; ++x) o[x] = Pack(s + 4 * x, 1, 2, 3);
        break;
      case AV_PIX_FMT_RGB555LE:
      case AV_PIX_FMT_RGB565LE: {
        bool six = fmt == AV_PIX_FMT_RGB565LE;
        for (int x = 0; x < g->width; ++x) {
          unsigned p = unsigned(s[2 * x] | s[2 * x + 1] << 8);
          int r = six ? (p >> 11) & 31 : (p >> 10) & 31;
          int gr = six ? (p >> 5) & 63 : (p >> 5) & 31;
          int b = p & 31;
          // The top bits are repeated at the bottom so that full intensity stays full: a 5-bit 31
          // gives 248 + 7 = 255, where a plain shift would stop at 248.
          o[x] = Xrgb(r << 3 | r >> 2, six ? (gr << 2 | gr >> 4) : (gr << 3 | gr >> 2), b << 3 | b >> 2);
        }
        break;
      }
      case AV_PIX_FMT_GRAY8:
        for (int x = 0; x < g->width; ++x) o[x] = Xrgb(s[x], s[x], s[x]);
        break;
      case AV_PIX_FMT_PAL8: {
        const auto* pal = reinterpret_cast<const uint32_t*>(f->data[1]);
        // Reached when the output is 32 or 16 bits but the picture is indexed; the mask removes
        // the palette's alpha.
        for (int x = 0; x < g->width; ++x) o[x] = pal[s[x]] & 0xFFFFFF;
        break;
      }
      default: return false;
    }
    if (g->out565) HostXrgbTo565(o, g->width, o565);
  }
  return true;
}

// Every non-empty chunk holds a whole picture, so no earlier frame is needed. Both failures come
// before the first write and leave the DIB as it was.
bool DecodeUncompressed(HostGetFrame* g, LONG position) {
  const AviChunk& c = g->stream->chunks[size_t(position)];
  const uint64_t inStride = HostDibStride(g->width, g->bits);
  if (c.size == 0) return g->decoded >= 0;  // a dropped frame repeats the last one
  // Without this, a short chunk would make the row loop read beyond its data.
  if (uint64_t(c.size) < inStride * uint64_t(g->height)) return false;
  const uint8_t* data = &(*g->stream->file)[c.offset];
  uint8_t* out = Pixels(g);
  const uint64_t stride = OutStride(g);
  for (int y = 0; y < g->height; ++y) {
    // Bottom-up frames are turned over here: with a height of 240, output row 0 comes from stored
    // row 239.
    const uint8_t* row = data + inStride * uint64_t(g->topDown ? y : g->height - 1 - y);
    uint8_t* to = out + stride * uint64_t(y);
    if (!g->out565) {
      // Output depth equals stored depth on this path, so the two strides are the same and the
      // padding is copied along.
      std::memcpy(to, row, size_t(inStride));
    } else if (g->bits == 24) {
      HostPacked24To565(row, g->width, false, reinterpret_cast<uint16_t*>(to));
    } else if (g->bits == 32) {
      HostBgrx32To565(row, g->width, reinterpret_cast<uint16_t*>(to));
    } else {
      // Only 16-bit frames get here, since open refuses 565 for uncompressed 8-bit streams.
      HostDibRowToXrgb(row, g->width, g->bits, g->colours, g->row.data());
      HostXrgbTo565(g->row.data(), g->width, reinterpret_cast<uint16_t*>(to));
    }
  }
  return true;
}

// Sends one frame's chunk to the decoder and takes the picture it gives.
bool DecodeChunk(HostGetFrame* g, LONG position) {
  const AviChunk& c = g->stream->chunks[size_t(position)];
  // An empty chunk repeats the picture in the DIB. Right after a flush there is none to repeat,
  // decoded being -1, so it fails.
  if (c.size == 0) return g->decoded >= 0;
  av_packet_unref(g->packet);
  if (av_new_packet(g->packet, int(c.size)) < 0) return false;
  // The packet has its own copy because av_new_packet adds the zeroed padding that decoders may
  // read past the data, which the file bytes do not offer.
  std::memcpy(g->packet->data, &(*g->stream->file)[c.offset], c.size);
  if (c.key) g->packet->flags |= AV_PKT_FLAG_KEY;
  if (g->bits <= 8 && g->bits > 0) {
    // Sent with each packet, so a decoder that was just flushed gets its colours again. If the
    // allocation fails, the frame is still decoded without them.
    uint8_t* side = av_packet_new_side_data(g->packet, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
    if (side) {
      for (int k = 0; k < 256; ++k) {
        const RGBQUAD& q = g->colours[k];
        uint32_t argb = 0xFF000000u | uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue;
        std::memcpy(side + 4 * k, &argb, 4);
      }
    }
  }
  if (avcodec_send_packet(g->codec, g->packet) < 0) return false;
  bool got = false;
  // Takes all that the decoder has ready; if one packet gives several pictures, the last stays in
  // the DIB.
  while (avcodec_receive_frame(g->codec, g->frame) == 0) {
    got = CopyDecoded(g, g->frame);
    av_frame_unref(g->frame);
    if (!got) return false;
  }
  // A decoder that holds the picture back is not one we can play in order.
  return got || g->decoded >= 0;
}

// May return false with some of the three objects allocated; they stay in g, and the caller's
// owner frees them.
bool OpenDecoder(HostGetFrame* g, const BITMAPINFOHEADER& h, const std::vector<uint8_t>& format) {
  AVCodecID id = CodecFor(h.biCompression);
  if (id == AV_CODEC_ID_NONE) return false;
  const AVCodec* codec = avcodec_find_decoder(id);
  if (!codec) return false;
  g->codec = avcodec_alloc_context3(codec);
  g->packet = av_packet_alloc();
  g->frame = av_frame_alloc();
  if (!g->codec || !g->packet || !g->frame) return false;
  g->codec->width = g->width;
  g->codec->height = g->height;
  g->codec->codec_tag = h.biCompression;
  g->codec->bits_per_coded_sample = h.biBitCount;
  // Frame threading would hold pictures back by some packets, while DecodeChunk looks for each
  // picture right after its own packet.
  g->codec->thread_count = 1;
  g->codec->flags |= AV_CODEC_FLAG_LOW_DELAY;
  // Whatever follows the header is the codec's setup data: a 50-byte format with biSize 40 leaves
  // 10 bytes.
  size_t extra = format.size() > h.biSize ? format.size() - h.biSize : 0;
  if (h.biBitCount <= 8) extra = 0;  // the colour table goes as palette side data
  if (extra > 0) {
    // Must come from FFmpeg's allocator, as the codec context frees it, and needs the zeroed
    // padding because decoders may read past the end.
    g->codec->extradata = static_cast<uint8_t*>(av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!g->codec->extradata) return false;
    std::memcpy(g->codec->extradata, format.data() + h.biSize, extra);
    g->codec->extradata_size = int(extra);
  }
  // This setting is global to the process: it silences FFmpeg for other users of the library as
  // well.
  av_log_set_level(AV_LOG_QUIET);
  if (avcodec_open2(g->codec, codec, nullptr) < 0) return false;
  return true;
}

// Each call accepts a null object and leaves its pointer null, so this also suits uncompressed
// streams and a decoder that was only partly opened.
void FreeDecoder(HostGetFrame* g) {
  avcodec_free_context(&g->codec);
  av_packet_free(&g->packet);
  av_frame_free(&g->frame);
}

}  // namespace

// Writes 0x00RRGGBB for each pixel. The table is read only at 8 bits and needs all 256 entries,
// since any byte can be an index. At a depth not listed, o is left as it was.
void HostDibRowToXrgb(const uint8_t* s, int width, int bits, const RGBQUAD* colours, uint32_t* o, bool rgb565) {
  switch (bits) {
    case 8:
      for (int x = 0; x < width; ++x) {
        const RGBQUAD& q = colours[s[x]];
        o[x] = uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue;
      }
      break;
    case 16:
      // At 16 bits the depth alone does not tell 565 from 555, so the caller says which; the 555
      // branch ignores the top bit.
      if (rgb565) {
        for (int x = 0; x < width; ++x) {
          unsigned p = unsigned(s[2 * x] | s[2 * x + 1] << 8);
          unsigned r = p >> 11, g = (p >> 5) & 63, b = p & 31;
          o[x] = (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
        }
        break;
      }
      for (int x = 0; x < width; ++x) {
        unsigned p = unsigned(s[2 * x] | s[2 * x + 1] << 8);
        unsigned r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
        o[x] = (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
      }
      break;
    case 24:
      HostPacked24ToXrgb(s, width, false, o);
      break;
    case 32:
      for (int x = 0; x < width; ++x) o[x] = (uint32_t(s[4 * x + 2]) << 16 | uint32_t(s[4 * x + 1]) << 8 | s[4 * x]);
      break;
    default: break;
  }
}

// The one format a caller may ask for: 16-bit 565 BI_BITFIELDS at the
// stream's size (or no size).
bool Wants565(const BITMAPINFOHEADER* w, int width, int height) {
  if (w->biSize < sizeof(BITMAPINFOHEADER) || w->biBitCount != 16 || w->biCompression != BI_BITFIELDS) return false;
  // Either sign of the height is accepted, but the frame comes out top-down all the same.
  if ((w->biWidth != 0 && w->biWidth != width) || (w->biHeight != 0 && w->biHeight != height && w->biHeight != -height))
    return false;
  uint32_t masks[3];
  // Reads 12 bytes beyond the header, so the caller's block must go on that far.
  std::memcpy(masks, reinterpret_cast<const uint8_t*>(w) + w->biSize, sizeof masks);
  return std::memcmp(masks, kMasks565, sizeof masks) == 0;
}

PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, BITMAPINFOHEADER* wanted) {
  if (!stream || stream->info.fccType != streamtypeVIDEO) return nullptr;
  const std::vector<uint8_t>& format = stream->format;
  BITMAPINFOHEADER h;
  // BuildStream refuses a video stream whose format is shorter than this header, so the copy stays
  // inside it.
  std::memcpy(&h, format.data(), sizeof h);
  // The colour table and the codec's setup data are both found at biSize, so it must lie within
  // the format.
  if (h.biSize < sizeof h || h.biSize > format.size()) return nullptr;
  // The lower bound also keeps out the one negative height that could not be negated below.
  if (h.biWidth <= 0 || h.biWidth > kMaxSide || h.biHeight == 0 || h.biHeight < -kMaxSide || h.biHeight > kMaxSide) {
    return nullptr;
  }
  auto* g = new (std::nothrow) HostGetFrame;
  if (!g) return nullptr;
  // From here each early return goes through Close, which frees whatever has been opened so far.
  std::unique_ptr<HostGetFrame, void (*)(HostGetFrame*)> owner(
      g, [](HostGetFrame* p) { (void)AVIStreamGetFrameClose(p); });
  g->stream = stream;
  g->width = h.biWidth;
  g->height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  g->topDown = h.biHeight < 0;
  g->bits = h.biBitCount;
  g->compressed = h.biCompression != BI_RGB;
  if (g->bits <= 8 && g->bits > 0) {
    // A colour table of more entries than the bits can index, or running
    // past the format, is refused.
    uint64_t colours = h.biClrUsed ? h.biClrUsed : uint64_t(1) << g->bits;
    if (colours > 256 || h.biSize + colours * 4 > format.size()) return nullptr;
    std::memcpy(g->colours, format.data() + h.biSize, size_t(colours * 4));
  }
  if (wanted && !Wants565(wanted, g->width, g->height)) return nullptr;
  if (!g->compressed) {
    if (g->bits != 8 && g->bits != 16 && g->bits != 24 && g->bits != 32) return nullptr;
    g->paletted = g->bits == 8;
  } else {
    if (!OpenDecoder(g, h, format)) return nullptr;
    // A decoder may not know its format until the first picture. An 8-bit stream is then taken as
    // paletted, and CopyDecoded refuses pictures that turn out otherwise.
    g->paletted = g->codec->pix_fmt == AV_PIX_FMT_PAL8 || (g->bits == 8 && g->codec->pix_fmt == AV_PIX_FMT_NONE);
  }
  if (wanted && g->paletted) return nullptr;
  // Must be set, like paletted, before anything below: OutStride, OutBits and Pixels all depend on
  // the two.
  g->out565 = wanted != nullptr;
  try {
    // A 640 x 480 frame at 32 bits takes 40 + 2560 x 480 = 1,228,840 bytes.
    g->dib.assign(sizeof(BITMAPINFOHEADER) + (g->paletted ? 1024 : 0) + (g->out565 ? sizeof kMasks565 : 0) +
                      OutStride(g) * uint64_t(g->height),
                  0);
    if (g->out565) g->row.resize(size_t(g->width));
  } catch (...) {
    return nullptr;
  }
  BITMAPINFOHEADER out{sizeof(BITMAPINFOHEADER),
                       g->width,
                       -g->height,
                       1,
                       WORD(OutBits(g)),
                       g->out565 ? BI_BITFIELDS : BI_RGB,
                       DWORD(OutStride(g) * uint64_t(g->height)),
                       0,
                       0,
                       g->paletted ? 256u : 0u,
                       0};
  std::memcpy(g->dib.data(), &out, sizeof out);
  if (g->paletted) std::memcpy(g->dib.data() + sizeof out, g->colours, sizeof g->colours);
  if (g->out565) std::memcpy(g->dib.data() + sizeof out, kMasks565, sizeof kMasks565);
  // Taken last, when nothing more can fail, and given back by Close.
  ++stream->refs;
  g->holdsStream = true;
  return owner.release();
}

// The pointer returned belongs to g: the next frame overwrites the same memory, and Close frees
// it.
void* AVIStreamGetFrame(PGETFRAME g, LONG position) {
  if (!g || position < 0 || uint64_t(position) >= g->stream->chunks.size()) return nullptr;
  if (position == g->decoded) return g->dib.data();
  const std::vector<AviChunk>& chunks = g->stream->chunks;
  if (!g->compressed) {
    if (!DecodeUncompressed(g, position)) return nullptr;
    g->decoded = position;
    return g->dib.data();
  }
  // Steps back to the nearest key frame, or to frame 0 even if that is not marked as one.
  LONG key = position;
  while (key > 0 && !chunks[size_t(key)].key) --key;
  LONG from = key;
  // With key frames at 0 and 10 and frame 12 decoded, frame 15 goes on from 13. Frame 11 lies
  // behind, so the decoder is flushed and starts again at 10.
  if (g->decoded >= key && g->decoded < position) {
    from = g->decoded + 1;  // already on the way there
  } else {
    // Old reference pictures must not leak into frames decoded from the new start.
    avcodec_flush_buffers(g->codec);
    g->decoded = -1;
  }
  for (LONG k = from; k <= position; ++k) {
    if (!DecodeChunk(g, k)) {
      // The DIB and the decoder may be half-way through, so the next call has to start from a key
      // frame again.
      g->decoded = -1;
      return nullptr;
    }
    // Updated inside the loop because DecodeChunk reads it to tell whether there is a picture to
    // repeat.
    g->decoded = k;
  }
  return g->dib.data();
}

HRESULT AVIStreamGetFrameClose(PGETFRAME g) {
  if (!g) return AVIERR_BADPARAM;
  FreeDecoder(g);
  // This may delete the stream, if its opener has already released it, so nothing may use the
  // stream afterwards.
  if (g->holdsStream) (void)AVIStreamRelease(g->stream);
  delete g;
  return AVIERR_OK;
}
