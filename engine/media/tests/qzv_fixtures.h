// Pictures, sound and chunk edits for the QZV tests, made with the writer.
#pragma once

#include <gtest/gtest.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tools/qzv_writer.h"

namespace qzv_test {

using Bytes = std::vector<uint8_t>;

// A background that drifts slowly and a square that moves, so later frames
// change some blocks and keep others; frames in [still, still + 2) repeat
// the frame before them.
inline std::vector<Bytes> PatternFrames(int width, int height, int bits, int count, int still = -1) {
  std::vector<Bytes> frames;
  const int bpp = bits / 8;
  for (int f = 0; f < count; ++f) {
    // With still = 5, frames 5 and 6 both take t = 4 and so equal frame 4; frame 7 goes on with t
    // = 7.
    const int t = (still >= 0 && f >= still && f < still + 2) ? still - 1 : f;
    Bytes p(size_t(width) * height * bpp);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // The square moves three pixels a step and wraps at the right edge. At width 20, t = 6
        // puts it at x = 18, where only two of its six columns fit, and t = 7 at x = 1.
        const bool square = x >= t * 3 % width && x < t * 3 % width + 6 && y >= 2 && y < 9;
        // t / 4 is an integer division, so the background changes only at every fourth step; in
        // between, only blocks touched by the square differ. The product wraps at 32 bits, which
        // scatters neighbouring values.
        const uint32_t v = square ? 0xFFFFFFu - uint32_t(t) * 0x10203 : uint32_t(x * 37 + y * 11 + (t / 4) * 5) * 2654435761u;
        uint8_t* px = &p[(size_t(y) * width + x) * bpp];
        // Lowest byte first: one byte is a palette index, two make a 16-bit pixel, and three are
        // blue, green and red.
        for (int b = 0; b < bpp; ++b) px[b] = uint8_t(v >> (8 * b));
      }
    }
    frames.push_back(std::move(p));
  }
  return frames;
}

// Smooth BGR pictures, as a camera would give: Theora's lossy case. Colour
// changes slowly, since 4:2:0 keeps one colour sample per 2 x 2 pixels.
inline std::vector<Bytes> SmoothFrames(int width, int height, int count) {
  std::vector<Bytes> frames;
  for (int f = 0; f < count; ++f) {
    Bytes p(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint8_t* px = &p[(size_t(y) * width + x) * 3];
        // 128 plus or minus 90 stays within 38 to 218, so the cast to a byte cannot wrap and put a
        // hard edge into a smooth picture.
        px[0] = uint8_t(128 + 90 * std::sin((x + f * 2) / 20.0));
        px[1] = uint8_t(128 + 90 * std::cos((y - f) / 12.0));
        px[2] = uint8_t(60 + (x * 120) / width);
      }
    frames.push_back(std::move(p));
  }
  return frames;
}

// The ramp runs backwards, index 0 white and index 255 black, so no index equals its own grey and
// a decoder that skipped the palette would show it.
inline Bytes GreyPalette() {
  Bytes p(768);
  for (int i = 0; i < 256; ++i) p[i * 3] = p[i * 3 + 1] = p[i * 3 + 2] = uint8_t(255 - i);
  return p;
}

inline QZVVideoInput Video(int width, int height, int bits, QZVVideoCodec codec, int count, int key = 8) {
  QZVVideoInput v;
  v.width = uint16_t(width);
  v.height = uint16_t(height);
  v.bitsPerPixel = uint16_t(bits);
  v.framesPerSecond = 10;
  v.codec = codec;
  v.keyInterval = uint32_t(key);
  if (bits == 8) v.palette = GreyPalette();
  // SmoothFrames makes 24-bit pixels whatever bits says, so Theora callers pass 24. The pattern's
  // repeats at frames 5 and 6 are there for the writer to store as empty frames.
  v.frames = codec == kQZVVideoTheora ? SmoothFrames(width, height, count) : PatternFrames(width, height, bits, count, 5);
  return v;
}

// Two tones and a sweep, frames interleaved as played.
inline QZVSoundInput Sound(uint16_t rate, uint8_t bits, uint8_t channels, QZVAudioCodec codec, uint32_t frames) {
  QZVSoundInput s;
  s.rate = rate;
  s.bits = bits;
  s.channels = channels;
  s.codec = codec;
  for (uint32_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      const double t = double(i) / rate;
      // The second channel has another tone, so swapped channels differ. The amplitudes add up to
      // 0.8 at most, which keeps 8-bit samples within 48 to 208 and 16-bit ones within 16000 of
      // zero.
      const double v = 0.5 * std::sin(2 * M_PI * (c ? 660 : 440) * t) + 0.3 * std::sin(2 * M_PI * (100 + 900 * t) * t);
      if (bits == 8) {
        s.pcm.push_back(uint8_t(128 + int(v * 100)));
      } else {
        const int16_t x = int16_t(v * 20000);
        s.pcm.push_back(uint8_t(x & 0xFF));
        s.pcm.push_back(uint8_t((x >> 8) & 0xFF));
      }
    }
  }
  return s;
}

// Either input may be null to leave that part out. A failed build gives an empty list, never a
// part of one.
inline std::vector<QZVChunk> Chunks(const QZVVideoInput* video, const QZVSoundInput* sound) {
  std::vector<QZVChunk> chunks;
  if (BuildQZVChunks(video, sound, &chunks) != 0) chunks.clear();
  return chunks;
}

// The pointer leads into the vector, so it holds only until chunks are added, removed or
// reordered. It is null when the id is absent, and the first match wins.
inline QZVChunk* Find(std::vector<QZVChunk>& chunks, const char* id) {
  for (QZVChunk& c : chunks)
    if (c.id == id) return &c;
  return nullptr;
}

// Little-endian, written in place: the buffer is not grown, so at + 4 must lie within it.
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
inline void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
// Each byte is widened to unsigned before its shift, since a byte of 0x80 or more shifted by 24
// would not fit a signed int.
inline uint32_t Get32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// What libvorbis gives for the packets decoded in order from the first, as
// the decoder converts it (16 bits, or trunc(v x 127) + 128 at 8 bits): the
// samples a decode from the start must equal.
inline Bytes SequentialVorbis(const QZVSoundInput& s) {
  std::vector<QZVPacketRecord> headers, packets;
  EXPECT_EQ(EncodeQZVVorbis(s, &headers, &packets), 0);
  vorbis_info info;
  vorbis_comment comment;
  vorbis_info_init(&info);
  vorbis_comment_init(&comment);
  for (size_t i = 0; i < headers.size(); ++i) {
    ogg_packet p{};
    p.packet = headers[i].bytes.data();
    p.bytes = long(headers[i].bytes.size());
    // libvorbis accepts the identification header only from a packet marked as the beginning of
    // the stream.
    p.b_o_s = i == 0;
    EXPECT_EQ(vorbis_synthesis_headerin(&info, &comment, &p), 0);
  }
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_synthesis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  Bytes out;
  // Counted per channel, so 16-bit stereo divides the byte count by 4.
  const size_t length = s.pcm.size() / (s.bits / 8 * s.channels);
  size_t produced = 0;
  for (QZVPacketRecord& r : packets) {
    ogg_packet p{};
    p.packet = r.bytes.data();
    p.bytes = long(r.bytes.size());
    // -1 means that no position is known, so libvorbis does not trim the end. The limit on
    // produced cuts off the encoder's padding instead.
    p.granulepos = -1;
    p.packetno = r.packetNumber;
    if (vorbis_synthesis(&block, &p) == 0) vorbis_synthesis_blockin(&dsp, &block);
    float** pcm;
    int ready;
    while ((ready = vorbis_synthesis_pcmout(&dsp, &pcm)) > 0) {
      for (int i = 0; i < ready && produced < length; ++i, ++produced)
        for (int c = 0; c < s.channels; ++c) {
          if (s.bits == 16) {
            // A lossy decode can overshoot full scale, so the value is clamped before it is split
            // into bytes.
            const int v = std::clamp(int(pcm[c][i] * 32767.f), -32768, 32767);
            out.push_back(uint8_t(v & 0xFF));
            out.push_back(uint8_t((v >> 8) & 0xFF));
          } else {
            out.push_back(uint8_t(std::clamp(int(pcm[c][i] * 127.f) + 128, 0, 255)));
          }
        }
      // Everything ready is consumed, even samples past length that were not copied; otherwise
      // pcmout would offer them again and the loop would not end.
      vorbis_synthesis_read(&dsp, ready);
    }
  }
  // Torn down in the reverse order of setup: the decoder state refers to info, so info goes last.
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  EXPECT_EQ(produced, length);
  return out;
}

}  // namespace qzv_test
