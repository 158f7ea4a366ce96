/*
 * Turns pictures and PCM sound into the bytes of a chunked file. BuildQZVChunks checks the inputs,
 * has the codec helpers turn them into stored frames and one-second sound blocks, and appends
 * these to a single DATA buffer while the frame and block tables record where each one went.
 * AssembleQZV then strings the chunks together behind the magic, and WriteQZV saves the result.
 * The checks must come before the coding, because the block and colour helpers divide by and index
 * with the input's fields unchecked. ParseQZVWave stands apart and fills a sound input from a WAV
 * image.
 */
#include "tools/qzv_writer.h"

#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/base/compression.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kBlockSide = 8;

// Writes the low byte first and drops whatever lies above 16 bits: 0x1234 becomes 34 12.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>(v >> 8 & 0xFF));
}
// The low half goes first, which makes the whole value little-endian: 0x12345678 becomes 78 56 34
// 12.
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// A 12-byte prefix of size, granule and packet number, then the payload. keyFrame is not part of
// it; BuildQZVChunks puts that into the frame table's flags.
void PutRecord(Bytes& b, const QZVPacketRecord& p) {
  Put32(b, static_cast<uint32_t>(p.bytes.size()));
  Put32(b, p.granule);
  Put32(b, p.packetNumber);
  b.insert(b.end(), p.bytes.begin(), p.bytes.end());
}
// Header packets carry only their size in front, without granule or packet number, and follow each
// other with no gap.
void PutHeaderPackets(Bytes& b, const std::vector<QZVPacketRecord>& headers) {
  for (const QZVPacketRecord& p : headers) {
    Put32(b, static_cast<uint32_t>(p.bytes.size()));
    b.insert(b.end(), p.bytes.begin(), p.bytes.end());
  }
}

// A multiple stays as it is: with to = 8, 33 gives 40 and 40 gives 40. to must not be zero.
uint32_t RoundUp(uint32_t v, uint32_t to) { return (v + to - 1) / to * to; }

// Guards the later arithmetic: keyInterval is a divisor in EncodeBlockFrames and framesPerSecond
// one in the frame table. A codec value outside the switch falls through to false.
bool VideoUsable(const QZVVideoInput& v) {
  if (v.width == 0 || v.height == 0 || v.framesPerSecond == 0 || v.frames.empty()) return false;
  if (v.keyInterval < 1 || v.keyInterval > 4096) return false;
  if (v.bitsPerPixel != 8 && v.bitsPerPixel != 16 && v.bitsPerPixel != 24) return false;
  if (v.bitsPerPixel == 8 && v.palette.size() != kQZVPaletteSize) return false;
  switch (v.codec) {
    case kQZVVideoZlib:
    case kQZVVideoLZW:
      return true;
    case kQZVVideoTheora:
      return v.bitsPerPixel == 24 && v.theoraQuality >= 0 && v.theoraQuality <= 63;
  }
  return false;
}

bool SoundUsable(const QZVSoundInput& s) {
  if (s.rate != 11025 && s.rate != 22050 && s.rate != 44100) return false;
  if ((s.bits != 8 && s.bits != 16) || (s.channels != 1 && s.channels != 2)) return false;
  if (s.codec != kQZVAudioPCM && s.codec != kQZVAudioVorbis) return false;
  // Bytes of one sample for all channels, 4 for 16-bit stereo. Requiring whole frames lets later
  // code divide the length by this without a remainder.
  const size_t frame = size_t{s.bits} / 8 * s.channels;
  return !s.pcm.empty() && s.pcm.size() % frame == 0;
}

// The picture rounded up to whole blocks, the extra area zero.
Bytes PadToBlocks(const QZVVideoInput& v, const Bytes& picture) {
  const uint32_t bpp = v.bitsPerPixel / 8u;
  const uint32_t w8 = RoundUp(v.width, kBlockSide);
  const uint32_t h8 = RoundUp(v.height, kBlockSide);
  // Both pictures of a comparison get the same zero padding, so the padding can never make a block
  // count as changed.
  Bytes padded(size_t{w8} * h8 * bpp, 0);
  // Rows are copied one by one because the two pitches differ: a 10-pixel row at 16 bits is 20
  // bytes in the picture and 32 in the padded copy. picture must hold the full width x height,
  // which BuildQZVChunks checks.
  for (uint32_t row = 0; row < v.height; ++row)
    std::memcpy(&padded[size_t{row} * w8 * bpp], &picture[size_t{row} * v.width * bpp], size_t{v.width} * bpp);
  return padded;
}

// Scales a sample to -1 up to just below 1. Unsigned 8-bit data is centred on 128, so 0 gives -1
// and 255 gives 127 / 128; in 16-bit data the bytes 00 80 are -32768 and give -1.
float Sample(const QZVSoundInput& s, size_t frame, int channel) {
  const size_t i = frame * s.channels + static_cast<size_t>(channel);
  if (s.bits == 8) return (s.pcm[i] - 128) / 128.f;
  const int16_t v = static_cast<int16_t>(s.pcm[i * 2] | s.pcm[i * 2 + 1] << 8);
  return v / 32768.f;
}

// Adds one entry to stored and one to flags for every frame, so both can be indexed by frame
// number afterwards.
int32_t EncodeBlockFrames(const QZVVideoInput& v, std::vector<Bytes>* stored, std::vector<uint32_t>* flags) {
  for (size_t i = 0; i < v.frames.size(); ++i) {
    // Index 0 always satisfies this, so frames[i - 1] below is never reached with i = 0. An
    // interval of 16 gives key frames 0, 16, 32 and so on.
    const bool key = i % v.keyInterval == 0;
    const Bytes frame = MakeQZVBlockFrame(v, v.frames[i], key ? nullptr : &v.frames[i - 1]);
    flags->push_back(key ? kQZVKeyFrame : 0);
    // Happens only when a frame equals the one before it; a key frame has at least its kind byte.
    // The empty entry keeps the later indices in step.
    if (frame.empty()) {
      stored->emplace_back();
      continue;
    }
    const uint32_t srcLength = static_cast<uint32_t>(frame.size());
    // Room for data that does not shrink: 10000 bytes of input get 10000 + 10 + 64 = 10074 under
    // zlib.
    uint32_t length = v.codec == kQZVVideoZlib ? srcLength + srcLength / 1000 + 64 : LZWCompressBound(srcLength);
    Bytes packed(length);
    const int32_t result = v.codec == kQZVVideoZlib ? CompressZlib(packed.data(), &length, frame.data(), srcLength)
                                                    : CompressLZW(packed.data(), &length, frame.data(), srcLength);
    if (result < 0) return kQZVWriterCodingFailed;
    // A result that is not negative is the packed size, so the spare room is cut off here.
    packed.resize(static_cast<size_t>(result));
    stored->push_back(std::move(packed));
  }
  return 0;
}

// BT.601 studio range, with the picture's edges repeated into the padding.
void FillYCbCr(const QZVVideoInput& v, const Bytes& picture, uint32_t w16, uint32_t h16, Bytes* y, Bytes* cb,
               Bytes* cr) {
  // All three planes are first computed as floats at full size, so that chroma is rounded once,
  // after averaging, and not before it as well.
  std::vector<float> fy(size_t{w16} * h16), fu(fy.size()), fv(fy.size());
  for (uint32_t row = 0; row < h16; ++row) {
    for (uint32_t x = 0; x < w16; ++x) {
      // Clamping row and column to the last real pixel repeats the edges, which avoids a hard
      // border that would cost the encoder bits. Pixels are stored blue, green, red.
      const uint8_t* p = &picture[(size_t{std::min<uint32_t>(row, v.height - 1u)} * v.width +
                                   std::min<uint32_t>(x, v.width - 1u)) * 3];
      const float b = p[0], g = p[1], r = p[2];
      const size_t i = size_t{row} * w16 + x;
      // White (255, 255, 255) gives 16 + 219 = 235 and black 16. For any grey the chroma weights
      // sum to zero, leaving 128.
      fy[i] = 16.f + (65.481f * r + 128.553f * g + 24.966f * b) / 255.f;
      fu[i] = 128.f + (-37.797f * r - 74.203f * g + 112.f * b) / 255.f;
      fv[i] = 128.f + (112.f * r - 93.786f * g - 18.214f * b) / 255.f;
    }
  }
  auto round8 = [](float f) { return static_cast<uint8_t>(std::clamp(std::lround(f), 0L, 255L)); };
  y->resize(fy.size());
  for (size_t i = 0; i < fy.size(); ++i) (*y)[i] = round8(fy[i]);
  // w16 and h16 are multiples of 16, so the halves are exact and the 2 x 2 group read below stays
  // inside the planes.
  const uint32_t cw = w16 / 2, ch = h16 / 2;
  cb->resize(size_t{cw} * ch);
  cr->resize(cb->size());
  for (uint32_t row = 0; row < ch; ++row) {
    for (uint32_t x = 0; x < cw; ++x) {
      // a is the upper left pixel of the group and c the one below it: with w16 = 16, row 1 and x
      // 3 average pixels 38, 39, 54 and 55.
      const size_t a = size_t{row * 2} * w16 + x * 2, c = a + w16;
      (*cb)[size_t{row} * cw + x] = round8((fu[a] + fu[a + 1] + fu[c] + fu[c + 1]) / 4.f);
      (*cr)[size_t{row} * cw + x] = round8((fv[a] + fv[a + 1] + fv[c] + fv[c + 1]) / 4.f);
    }
  }
}

// Copies the payload, because op.packet points into memory that the codec library owns and may
// reuse on a later call. keyFrame stays false here; EncodeTheora sets it.
QZVPacketRecord Record(const ogg_packet& op) {
  QZVPacketRecord r;
  r.bytes.assign(op.packet, op.packet + op.bytes);
  r.granule = static_cast<uint32_t>(op.granulepos & 0xFFFFFFFF);
  r.packetNumber = static_cast<uint32_t>(op.packetno & 0xFFFFFFFF);
  return r;
}

// Gives exactly one record per input frame, and expects headers to be empty on entry because their
// count is checked. The order is fixed: settings, then header packets, then frames.
int32_t EncodeTheora(const QZVVideoInput& v, std::vector<QZVPacketRecord>* headers,
                     std::vector<QZVPacketRecord>* frames) {
  // Theora codes whole 16 x 16 macroblocks, so a 100 x 50 picture becomes 112 x 64. The picture
  // region below is set to the padded size too; the true size travels in FHDR.
  const uint32_t w16 = RoundUp(v.width, 16), h16 = RoundUp(v.height, 16);
  th_info info;
  th_info_init(&info);
  info.frame_width = w16;
  info.frame_height = h16;
  info.pic_width = w16;
  info.pic_height = h16;
  info.pic_x = info.pic_y = 0;
  info.fps_numerator = v.framesPerSecond;
  info.fps_denominator = 1;
  info.aspect_numerator = info.aspect_denominator = 1;
  info.colorspace = TH_CS_UNSPECIFIED;
  info.pixel_fmt = TH_PF_420;
  // A zero bitrate makes the encoder work to the quality setting instead.
  info.target_bitrate = 0;
  info.quality = v.theoraQuality;
  // The low 6 bits of a granule position count the frames since the last key frame; the bits above
  // them identify that key frame.
  info.keyframe_granule_shift = 6;
  th_enc_ctx* encoder = th_encode_alloc(&info);
  // The encoder keeps its own copy of the settings, so info can be released before the null check
  // and no exit path has to do it.
  th_info_clear(&info);
  if (!encoder) return kQZVWriterCodingFailed;
  int32_t result = 0;
  int interval = static_cast<int>(v.keyInterval);
  // This is an upper limit on the distance between key frames, and the encoder may place one
  // sooner. For that reason key flags are read from the packets below, not worked out from the
  // frame index.
  th_encode_ctl(encoder, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &interval, sizeof interval);
  th_comment comment;
  th_comment_init(&comment);
  ogg_packet op;
  int got;
  while ((got = th_encode_flushheader(encoder, &comment, &op)) > 0) headers->push_back(Record(op));
  th_comment_clear(&comment);
  // A Theora stream has three header packets, and they must all be fetched before the first frame
  // goes in.
  if (got < 0 || headers->size() != 3) result = kQZVWriterCodingFailed;
  Bytes y, cb, cr;
  for (size_t i = 0; i < v.frames.size() && result == 0; ++i) {
    FillYCbCr(v, v.frames[i], w16, h16, &y, &cb, &cr);
    th_ycbcr_buffer planes;
    // Each plane is given as width, height, stride and data. The stride equals the width because
    // FillYCbCr leaves no gap between rows; chroma has half the size both ways, as TH_PF_420
    // demands.
    planes[0] = {static_cast<int>(w16), static_cast<int>(h16), static_cast<int>(w16), y.data()};
    planes[1] = {static_cast<int>(w16 / 2), static_cast<int>(h16 / 2), static_cast<int>(w16 / 2), cb.data()};
    planes[2] = {static_cast<int>(w16 / 2), static_cast<int>(h16 / 2), static_cast<int>(w16 / 2), cr.data()};
    if (th_encode_ycbcr_in(encoder, planes) != 0) {
      result = kQZVWriterCodingFailed;
      break;
    }
    // Set for the final frame only, so that the encoder marks its packet as the end of the stream.
    const int last = i + 1 == v.frames.size();
    size_t packets = 0;
    while (th_encode_packetout(encoder, last, &op) > 0) {
      QZVPacketRecord r = Record(op);
      // An empty packet means that the previous picture is shown again, so it has no frame header
      // to inspect and is not a key frame.
      r.keyFrame = op.bytes > 0 && th_packet_iskeyframe(&op) == 1;
      frames->push_back(std::move(r));
      ++packets;
    }
    // The frame table finds frame i by position, so a missing or extra packet would shift every
    // later frame.
    if (packets != 1) result = kQZVWriterCodingFailed;
  }
  th_encode_free(encoder);
  return result;
}

// Borrows the output vector without owning it; the order of the Add calls is the order of the
// chunks in the file.
struct Chunks {
  std::vector<QZVChunk>* out;
  void Add(const char* id, Bytes data) { out->push_back(QZVChunk{id, std::move(data)}); }
};

}  // namespace

// Compares padded copies block by block, then writes a kind byte, the bitmap if there is one, and
// the pixels. A 64 x 32 picture at 16 bits has 32 blocks; with one changed block the result is 1 +
// 4 + 128 = 133 bytes. An empty result means that nothing changed.
Bytes MakeQZVBlockFrame(const QZVVideoInput& v, const Bytes& picture, const Bytes* previous) {
  const uint32_t bpp = v.bitsPerPixel / 8u;
  const uint32_t w8 = RoundUp(v.width, kBlockSide);
  const uint32_t across = w8 / kBlockSide;
  const uint32_t blocks = across * (RoundUp(v.height, kBlockSide) / kBlockSide);
  const Bytes now = PadToBlocks(v, picture);
  const Bytes before = previous ? PadToBlocks(v, *previous) : Bytes{};
  const uint32_t blockRow = kBlockSide * bpp;
  const size_t pitch = size_t{w8} * bpp;
  auto blockAt = [&](const Bytes& p, uint32_t i, uint32_t row) {
    return &p[(size_t{i / across} * kBlockSide + row) * pitch + size_t{i % across} * blockRow];
  };
  // Without a previous picture the comparison is skipped, so all blocks stay marked and any starts
  // out true.
  std::vector<bool> changed(blocks, true);
  bool any = !previous;
  if (previous) {
    for (uint32_t i = 0; i < blocks; ++i) {
      bool same = true;
      for (uint32_t row = 0; row < kBlockSide && same; ++row)
        same = std::memcmp(blockAt(now, i, row), blockAt(before, i, row), blockRow) == 0;
      changed[i] = !same;
      any = any || !same;
    }
  }
  if (!any) return {};
  // The bitmap holds floor(blocks / 8) bytes, so only sizes with whole bytes
  // of flags can say which blocks changed.
  const bool bitmap = previous && blocks % 8 == 0;
  Bytes frame;
  frame.push_back(bitmap ? 1 : 0);
  if (bitmap) {
    // Flags follow the kind byte, lowest bit first: block 10 is bit 2 of frame[2].
    frame.resize(1 + blocks / 8, 0);
    for (uint32_t i = 0; i < blocks; ++i)
      if (changed[i]) frame[1 + i / 8] = static_cast<uint8_t>(frame[1 + i / 8] | 1 << (i % 8));
  }
  for (uint32_t i = 0; i < blocks; ++i) {
    // Without a bitmap the reader has no way to tell which blocks are present, so unchanged ones
    // are written as well.
    if (bitmap && !changed[i]) continue;
    for (uint32_t row = 0; row < kBlockSide; ++row) {
      const uint8_t* src = blockAt(now, i, row);
      frame.insert(frame.end(), src, src + blockRow);
    }
  }
  return frame;
}

int32_t EncodeQZVVorbis(const QZVSoundInput& s, std::vector<QZVPacketRecord>* headers,
                        std::vector<QZVPacketRecord>* packets) {
  headers->clear();
  packets->clear();
  if (!SoundUsable(s)) return kQZVWriterBadSound;
  vorbis_info info;
  vorbis_info_init(&info);
  // Nothing but info exists yet at this point, so it is all that needs clearing on failure.
  if (vorbis_encode_init_vbr(&info, s.channels, s.rate, s.vorbisQuality) != 0) {
    vorbis_info_clear(&info);
    return kQZVWriterCodingFailed;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_packet h[3];
  // The three header packets come before any audio is submitted; Record copies them at once, since
  // the library owns their memory.
  vorbis_analysis_headerout(&dsp, &comment, &h[0], &h[1], &h[2]);
  for (const ogg_packet& p : h) headers->push_back(Record(p));

  // Takes out every block that is complete so far. Passing null to vorbis_analysis leaves the
  // packet with the bitrate manager, and the inner loop collects it from there.
  auto drain = [&] {
    ogg_packet op;
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      while (vorbis_bitrate_flushpacket(&dsp, &op) == 1) packets->push_back(Record(op));
    }
  };
  const size_t frames = s.pcm.size() / (size_t{s.bits} / 8 * s.channels);
  constexpr size_t kStep = 1024;
  // The last step may be short: 2500 frames go in as 1024, 1024 and 452.
  for (size_t at = 0; at < frames; at += kStep) {
    const size_t n = std::min(kStep, frames - at);
    // The library wants one array per channel, so Sample undoes the interleaving. The buffer is
    // requested anew for each step and is filled before vorbis_analysis_wrote.
    float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < s.channels; ++c) buffer[c][i] = Sample(s, at + i, c);
    vorbis_analysis_wrote(&dsp, static_cast<int>(n));
    drain();
  }
  // A count of zero tells the library that the sound has ended. The second drain then collects the
  // packets it still held back.
  vorbis_analysis_wrote(&dsp, 0);
  drain();
  // Released in the reverse order of setup, since block depends on dsp and dsp on info.
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return packets->empty() ? kQZVWriterCodingFailed : 0;
}

// Validates everything, codes video and then sound into data, and fills out only at the very end,
// so every error return leaves it empty.
int32_t BuildQZVChunks(const QZVVideoInput* video, const QZVSoundInput* sound, std::vector<QZVChunk>* out) {
  out->clear();
  if (!video && !sound) return kQZVWriterNothing;
  if (video && !VideoUsable(*video)) return kQZVWriterBadVideo;
  if (sound && !SoundUsable(*sound)) return kQZVWriterBadSound;
  if (video) {
    // PadToBlocks and FillYCbCr read this many bytes without checking. A 320 x 240 picture at 16
    // bits needs 153600.
    const size_t frameBytes = size_t{video->width} * video->height * (video->bitsPerPixel / 8u);
    for (const Bytes& f : video->frames)
      if (f.size() != frameBytes) return kQZVWriterBadFrame;
  }

  Bytes data;
  Bytes vtbl, atbl, vhdr, ahdr;
  // Puts the start position of b within DATA into offset. Keeping the total within 32 bits also
  // guarantees that every single size fits its table field.
  auto append = [&](const Bytes& b, uint32_t* offset) {
    if (data.size() + b.size() > UINT32_MAX) return false;
    *offset = static_cast<uint32_t>(data.size());
    data.insert(data.end(), b.begin(), b.end());
    return true;
  };
  const uint32_t soundFrames =
      sound ? static_cast<uint32_t>(sound->pcm.size() / (size_t{sound->bits} / 8 * sound->channels)) : 0;

  if (video) {
    std::vector<Bytes> stored;
    std::vector<uint32_t> flags;
    if (video->codec == kQZVVideoTheora) {
      std::vector<QZVPacketRecord> headers, frames;
      const int32_t r = EncodeTheora(*video, &headers, &frames);
      if (r != 0) return r;
      PutHeaderPackets(vhdr, headers);
      for (const QZVPacketRecord& f : frames) {
        // Unchanged frames come as empty packets: stored as size 0.
        Bytes record;
        if (!f.bytes.empty()) PutRecord(record, f);
        stored.push_back(std::move(record));
        flags.push_back(f.keyFrame ? kQZVKeyFrame : 0);
      }
    } else {
      const int32_t r = EncodeBlockFrames(*video, &stored, &flags);
      if (r != 0) return r;
    }
    for (size_t i = 0; i < stored.size(); ++i) {
      uint32_t offset = 0;
      if (!append(stored[i], &offset)) return kQZVWriterTooLarge;
      // Each table entry is four 32-bit values: offset, size, show time and flags. A repeated
      // frame has no data, so its offset is written as 0.
      Put32(vtbl, stored[i].empty() ? 0 : offset);
      Put32(vtbl, static_cast<uint32_t>(stored[i].size()));
      // Worked out from the index each time, so rounding does not add up: at 22050 Hz and 15 fps,
      // frame 10 shows at 14700. The product is 64-bit because frame 100000 at 44100 Hz would pass
      // 32 bits.
      Put32(vtbl, sound ? static_cast<uint32_t>(uint64_t{i} * sound->rate / video->framesPerSecond) : 0);
      Put32(vtbl, flags[i]);
    }
  }

  if (sound) {
    // Rounds up so that a partial last second gets its own block: 50000 frames at 22050 Hz make 3.
    const uint32_t blocks = (soundFrames + sound->rate - 1) / sound->rate;
    std::vector<Bytes> stored(blocks);
    if (sound->codec == kQZVAudioPCM) {
      // Bytes in one second, 44100 for 16-bit mono at 22050 Hz. The last block ends with the data
      // and may be shorter.
      const size_t second = size_t{sound->rate} * sound->channels * (sound->bits / 8u);
      for (uint32_t n = 0; n < blocks; ++n) {
        const size_t from = n * second, to = std::min(sound->pcm.size(), from + second);
        stored[n].assign(sound->pcm.begin() + static_cast<ptrdiff_t>(from),
                         sound->pcm.begin() + static_cast<ptrdiff_t>(to));
      }
    } else {
      std::vector<QZVPacketRecord> headers, packets;
      const int32_t r = EncodeQZVVorbis(*sound, &headers, &packets);
      if (r != 0) return r;
      PutHeaderPackets(ahdr, headers);
      for (uint32_t n = 0; n < blocks; ++n) {
        const uint64_t begin = uint64_t{n} * sound->rate;
        const uint64_t end = std::min<uint64_t>(begin + sound->rate, soundFrames);
        // Finds the first packet ending after begin, then steps back one. With packet ends 21000,
        // 22000 and 23000 and begin = 22050, first is 2 and start is 1.
        size_t first = 0;
        while (first < packets.size() && packets[first].granule <= begin) ++first;
        const size_t start = first > 0 ? first - 1 : 0;
        // The packet that reaches end is included, so neighbouring blocks overlap and store some
        // packets twice. packets cannot be empty here, because EncodeQZVVorbis reports that as a
        // failure.
        size_t last = start;
        while (last + 1 < packets.size() && packets[last].granule < end) ++last;
        for (size_t p = start; p <= last; ++p) PutRecord(stored[n], packets[p]);
      }
    }
    for (const Bytes& block : stored) {
      uint32_t offset = 0;
      if (!append(block, &offset)) return kQZVWriterTooLarge;
      // Sound entries hold only offset and size; block n starts at n x rate, so no time is needed.
      // Offsets carry on after the video frames in the same DATA.
      Put32(atbl, offset);
      Put32(atbl, static_cast<uint32_t>(block.size()));
    }
  }

  Bytes fhdr;
  // The header is 32 bytes whichever parts are present; the fields of an absent video or sound are
  // zero.
  Put32(fhdr, video ? static_cast<uint32_t>(video->frames.size()) : 0);
  Put16(fhdr, video ? video->width : 0);
  Put16(fhdr, video ? video->height : 0);
  Put16(fhdr, video ? video->bitsPerPixel : 0);
  Put16(fhdr, video ? video->framesPerSecond : 0);
  Put32(fhdr, video ? static_cast<uint32_t>(video->codec) : 0u);
  Put32(fhdr, soundFrames);
  Put16(fhdr, sound ? sound->rate : 0);
  fhdr.push_back(sound ? sound->bits : 0);
  fhdr.push_back(sound ? sound->channels : 0);
  Put32(fhdr, sound ? static_cast<uint32_t>(sound->codec) : 0u);
  Put32(fhdr, 0);

  Chunks chunks{out};
  chunks.Add("FHDR", std::move(fhdr));
  if (video && video->bitsPerPixel == 8) chunks.Add("VPAL", video->palette);
  if (video) chunks.Add("VTBL", std::move(vtbl));
  if (sound) chunks.Add("ATBL", std::move(atbl));
  // Filled only by the Theora and Vorbis paths, so the other codecs leave out these two chunks.
  if (!vhdr.empty()) chunks.Add("VHDR", std::move(vhdr));
  if (!ahdr.empty()) chunks.Add("AHDR", std::move(ahdr));
  chunks.Add("DATA", std::move(data));
  return 0;
}

std::vector<uint8_t> AssembleQZV(const std::vector<QZVChunk>& chunks) {
  Bytes file(kQZVMagic, kQZVMagic + kQZVMagicSize);
  for (const QZVChunk& c : chunks) {
    // The id always takes four bytes: a shorter one is padded with spaces and a longer one is cut.
    // No padding follows the data.
    for (size_t i = 0; i < 4; ++i) file.push_back(i < c.id.size() ? static_cast<uint8_t>(c.id[i]) : ' ');
    Put32(file, static_cast<uint32_t>(c.data.size()));
    file.insert(file.end(), c.data.begin(), c.data.end());
  }
  return file;
}

int32_t BuildQZV(const QZVVideoInput* video, const QZVSoundInput* sound, std::vector<uint8_t>* out) {
  out->clear();
  std::vector<QZVChunk> chunks;
  const int32_t result = BuildQZVChunks(video, sound, &chunks);
  if (result != 0) return result;
  *out = AssembleQZV(chunks);
  return 0;
}

// The file is opened only after the build has succeeded, so unusable input leaves an existing file
// at path untouched.
int32_t WriteQZV(const char* path, const QZVVideoInput* video, const QZVSoundInput* sound) {
  Bytes bytes;
  const int32_t result = BuildQZV(video, sound, &bytes);
  if (result != 0) return result;
  FILE* f = std::fopen(path, "wb");
  if (!f) return kQZVWriterWriteFailed;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose runs even after a short write, and a failure while flushing counts as a failed write.
  return std::fclose(f) == 0 && written ? 0 : kQZVWriterWriteFailed;
}

// Walks the chunks, takes the format from "fmt " and stops at the first "data", which must come
// after it. Other chunks are skipped by their size.
int32_t ParseQZVWave(const std::vector<uint8_t>& w, QZVSoundInput* sound) {
  if (w.size() < 12 || std::memcmp(w.data(), "RIFF", 4) != 0 || std::memcmp(w.data() + 8, "WAVE", 4) != 0)
    return kQZVWriterBadInput;
  bool haveFormat = false;
  size_t at = 12;
  // at never exceeds w.size() here, which keeps the unsigned subtraction from wrapping; the check
  // at the end of the loop preserves this.
  while (w.size() - at >= 8) {
    const uint32_t size = QZVRead32(&w[at + 4]);
    const uint8_t* body = &w[at + 8];
    const size_t room = w.size() - at - 8;
    if (std::memcmp(&w[at], "fmt ", 4) == 0) {
      if (size < 16 || room < 16) return kQZVWriterBadInput;
      if (QZVRead16(body) != 1) return kQZVWriterBadInput;
      sound->channels = static_cast<uint8_t>(QZVRead16(body + 2));
      sound->rate = static_cast<uint16_t>(QZVRead32(body + 4));
      sound->bits = static_cast<uint8_t>(QZVRead16(body + 14));
      haveFormat = true;
    } else if (std::memcmp(&w[at], "data", 4) == 0) {
      if (!haveFormat) return kQZVWriterBadInput;
      // A data size larger than the file is cut to the bytes that are there.
      sound->pcm.assign(body, body + std::min<size_t>(size, room));
      // Fewer than 8 bits gives a frame of 0, refused below before it is used as a divisor.
      const size_t frame = size_t{sound->bits} / 8 * std::max<uint8_t>(sound->channels, 1);
      if (frame == 0) return kQZVWriterBadInput;
      // Drops a partial frame at the end: 10 bytes of 16-bit stereo become 8.
      sound->pcm.resize(sound->pcm.size() / frame * frame);
      return 0;
    }
    // RIFF chunks start at even positions, so an odd size has a pad byte after it: size 5 moves on
    // by 8 + 5 + 1 = 14.
    at += 8 + uint64_t{size} + (size & 1);
    if (at > w.size()) break;
  }
  return kQZVWriterBadInput;
}
