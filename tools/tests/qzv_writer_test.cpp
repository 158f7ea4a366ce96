// The QZV writer against files laid out by hand from the format's tables,
// with zlib's own compress as the oracle for codec 1; the Vorbis block rule
// and the Theora records checked on the stored bytes; the command-line tool.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/base/compression.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tools/qzv_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies exactly four characters and no terminator, so the text must have at least four.
void Add(Bytes& b, const char* text) { b.insert(b.end(), text, text + 4); }
// Stores the low byte first and drops bits above 16: 11025 (0x2B11) becomes 0x11, 0x2B.
void Add16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Add32(Bytes& b, uint32_t v) {
  Add16(b, v & 0xFFFF);
  Add16(b, v >> 16);
}
// The stored size counts the data alone, without the 8 bytes of id and size in front of it.
void AddChunk(Bytes& b, const char* id, const Bytes& data) {
  Add(b, id);
  Add32(b, uint32_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
}
// The inverse of Add32. Each byte is widened to unsigned before its shift, so a top byte of 0x80
// or more does not overflow a signed int. The caller must keep at + 3 inside the vector.
uint32_t Get32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
Bytes Magic() { return Bytes{'A', 'r', 'c', 'h', 'i', 'v', 'o', ' ', 'Q', 'Z', 'V', '.', 0x1A}; }

Bytes Zlib(const Bytes& raw) {
  // compressBound gives the worst-case size for the buffer; compress then overwrites size with the
  // real length, and the buffer is cut to it. Without that cut, stray bytes would end up in the
  // expected file.
  uLongf size = compressBound(uLong(raw.size()));
  Bytes out(size);
  EXPECT_EQ(compress(out.data(), &size, raw.data(), uLong(raw.size())), Z_OK);
  out.resize(size);
  return out;
}
// Same pattern as Zlib, but with the engine's own compressor, so for this codec the tests check
// the framing around the stream and not the LZW coding itself.
Bytes Lzw(const Bytes& raw) {
  uint32_t size = LZWCompressBound(uint32_t(raw.size()));
  Bytes out(size);
  EXPECT_GE(CompressLZW(out.data(), &size, raw.data(), uint32_t(raw.size())), 0);
  out.resize(size);
  return out;
}

// Block b of an 8-row picture, rows top first.
Bytes Block(const Bytes& picture, int width, int bpp, int b) {
  Bytes out;
  for (int row = 0; row < 8; ++row) {
    // Pixels are stored row after row, so a block's rows lie a full picture width apart. For block
    // 3, row 2 of a 64-wide 16-bit picture the start is (2 * 64 + 3 * 8) * 2 = 304. The width must
    // be a multiple of 8, or the last block would run into the next row.
    const uint8_t* p = &picture[(size_t(row) * width + size_t(b) * 8) * bpp];
    out.insert(out.end(), p, p + 8 * bpp);
  }
  return out;
}

TEST(QZVWriter, BlockFramesAndPCMMatchHandLaidBytes) {
  // 64 x 8 at 16 bits: 8 blocks, one byte of bitmap. Frame 1 changes block
  // 3 only, frame 2 repeats frame 1.
  QZVVideoInput video;
  video.width = 64;
  video.height = 8;
  video.bitsPerPixel = 16;
  video.framesPerSecond = 5;
  video.codec = kQZVVideoZlib;
  Bytes f0(64 * 8 * 2);
  // A row is 128 bytes, so i / 128 is the row number. Without it the pattern would repeat every
  // second row, and swapped rows could go unnoticed.
  for (size_t i = 0; i < f0.size(); ++i) f0[i] = uint8_t(i * 7 + i / 128);
  Bytes f1 = f0;
  f1[(2 * 64 + 27) * 2] ^= 0x5A;  // row 2, x 27: block 3
  video.frames = {f0, f1, f1};
  QZVSoundInput sound;
  sound.rate = 11025;
  sound.bits = 8;
  sound.channels = 1;
  // One second plus 3 samples, which forces a second, very short sound block.
  for (int i = 0; i < 11025 + 3; ++i) sound.pcm.push_back(uint8_t(i * 3));

  Bytes raw0 = {0};
  for (int b = 0; b < 8; ++b) {
    const Bytes block = Block(f0, 64, 2, b);
    raw0.insert(raw0.end(), block.begin(), block.end());
  }
  // Kind 1 is followed by a bitmap with one bit per block, lowest bit first: block 3 is 1 << 3 =
  // 0x08. Only the marked blocks follow, so this frame is 2 + 128 bytes before compression,
  // against 1 + 8 * 128 for frame 0.
  Bytes raw1 = {1, 0x08};
  const Bytes changed = Block(f1, 64, 2, 3);
  raw1.insert(raw1.end(), changed.begin(), changed.end());

  for (QZVVideoCodec codec : {kQZVVideoZlib, kQZVVideoLZW}) {
    video.codec = codec;
    const Bytes p0 = codec == kQZVVideoZlib ? Zlib(raw0) : Lzw(raw0);
    const Bytes p1 = codec == kQZVVideoZlib ? Zlib(raw1) : Lzw(raw1);
    const uint32_t s0 = uint32_t(p0.size()), s1 = uint32_t(p1.size());
    // FHDR is 32 bytes: frame count, width, height, bits, frames per second and video codec fill
    // the first 16, and the sound fields fill the rest.
    Bytes fhdr;
    Add32(fhdr, 3);
    Add16(fhdr, 64);
    Add16(fhdr, 8);
    Add16(fhdr, 16);
    Add16(fhdr, 5);
    Add32(fhdr, codec);
    Add32(fhdr, 11028);
    Add16(fhdr, 11025);
    fhdr.push_back(8);
    fhdr.push_back(1);
    Add32(fhdr, 1);
    Add32(fhdr, 0);
    Bytes vtbl;
    // Four words per frame: offset in DATA, size, position in sound samples, key flag. At 5 frames
    // per second a frame lasts 11025 / 5 = 2205 samples, so frame 2 sits at 4410. As it repeats
    // frame 1, it stores no data and both its offset and size are zero.
    for (uint32_t v : {0u, s0, 0u, 1u, s0, s1, 2205u, 0u, 0u, 0u, 4410u, 0u}) Add32(vtbl, v);
    Bytes atbl;
    // Offset and size of each sound block. Offsets count from the start of DATA's content, so the
    // sound begins after both frames; at 8-bit mono a sample is one byte, giving blocks of 11025
    // and 3 bytes.
    for (uint32_t v : {s0 + s1, 11025u, s0 + s1 + 11025, 3u}) Add32(atbl, v);
    Bytes data = p0;
    data.insert(data.end(), p1.begin(), p1.end());
    data.insert(data.end(), sound.pcm.begin(), sound.pcm.end());
    Bytes expected = Magic();
    AddChunk(expected, "FHDR", fhdr);
    AddChunk(expected, "VTBL", vtbl);
    AddChunk(expected, "ATBL", atbl);
    AddChunk(expected, "DATA", data);

    Bytes built;
    ASSERT_EQ(BuildQZV(&video, &sound, &built), 0);
    EXPECT_EQ(built, expected) << "codec " << codec;
  }
}

TEST(QZVWriter, PaletteVideoWithoutSoundMatchesHandLaidBytes) {
  // 12 x 8 at 8 bits: 2 blocks, so even the second frame is kind 0; the
  // padding columns are zero.
  QZVVideoInput video;
  video.width = 12;
  video.height = 8;
  video.bitsPerPixel = 8;
  video.framesPerSecond = 25;
  video.codec = kQZVVideoLZW;
  video.palette.assign(768, 0);
  for (int i = 0; i < 768; ++i) video.palette[size_t(i)] = uint8_t(i / 3);
  Bytes f0(12 * 8), f1(12 * 8);
  for (size_t i = 0; i < f0.size(); ++i) {
    f0[i] = uint8_t(i + 1);
    // Changes a single pixel, row 0, x 5, so the two frames are not equal and the second must
    // carry data.
    f1[i] = uint8_t(i == 5 ? 200 : i + 1);
  }
  video.frames = {f0, f1};
  Bytes padded0(16 * 8, 0), padded1(16 * 8, 0);
  for (int row = 0; row < 8; ++row)
    for (int x = 0; x < 12; ++x) {
      // Moves each row from a stride of 12 to one of 16, leaving columns 12 to 15 at zero. Block
      // needs this whole number of 8-pixel columns.
      padded0[size_t(row) * 16 + size_t(x)] = f0[size_t(row) * 12 + size_t(x)];
      padded1[size_t(row) * 16 + size_t(x)] = f1[size_t(row) * 12 + size_t(x)];
    }
  auto frame = [&](const Bytes& padded) {
    Bytes raw = {0};
    for (int b = 0; b < 2; ++b) {
      const Bytes block = Block(padded, 16, 1, b);
      raw.insert(raw.end(), block.begin(), block.end());
    }
    return Lzw(raw);
  };
  const Bytes p0 = frame(padded0), p1 = frame(padded1);
  Bytes fhdr;
  Add32(fhdr, 2);
  Add16(fhdr, 12);
  Add16(fhdr, 8);
  Add16(fhdr, 8);
  Add16(fhdr, 25);
  Add32(fhdr, 2);
  // The 16 bytes of sound fields stay zero when there is no sound.
  fhdr.resize(32, 0);
  Bytes vtbl;
  // The second frame carries all its blocks, yet its key flag is 0: the flag does not simply
  // mirror the kind byte. Without sound the position word is 0 for both frames.
  for (uint32_t v : {0u, uint32_t(p0.size()), 0u, 1u, uint32_t(p0.size()), uint32_t(p1.size()), 0u, 0u})
    Add32(vtbl, v);
  Bytes data = p0;
  data.insert(data.end(), p1.begin(), p1.end());
  Bytes expected = Magic();
  AddChunk(expected, "FHDR", fhdr);
  // The palette chunk stands between FHDR and VTBL, and ATBL is left out altogether.
  AddChunk(expected, "VPAL", video.palette);
  AddChunk(expected, "VTBL", vtbl);
  AddChunk(expected, "DATA", data);
  Bytes built;
  ASSERT_EQ(BuildQZV(&video, nullptr, &built), 0);
  EXPECT_EQ(built, expected);
}

// The records {bytes, granule, packet number, data} of one block.
struct Record {
  uint32_t granule, number;
  Bytes bytes;
};
// Walks the records of one block. A record is a 12-byte header (length, granule, number) and then
// its data, so a length of 50 moves on by 62 bytes. The offset is relative to DATA's content, as
// the tables store it. Ending exactly on the block's end shows that the lengths add up.
std::vector<Record> Records(const Bytes& data, uint32_t offset, uint32_t size) {
  std::vector<Record> out;
  size_t at = offset;
  while (at < size_t(offset) + size) {
    const uint32_t length = Get32(data, at);
    out.push_back({Get32(data, at + 4), Get32(data, at + 8),
                   Bytes(data.begin() + long(at + 12), data.begin() + long(at + 12 + length))});
    at += 12 + length;
  }
  EXPECT_EQ(at, size_t(offset) + size);
  return out;
}

TEST(QZVWriter, VorbisBlocksFollowTheRestartRule) {
  QZVSoundInput sound;
  sound.rate = 22050;
  sound.bits = 16;
  sound.channels = 2;
  sound.codec = kQZVAudioVorbis;
  // 67384 samples: three full one-second blocks and a fourth of 1234 samples.
  const uint32_t length = 22050 * 3 + 1234;
  for (uint32_t i = 0; i < length * 2; ++i) {
    // Multiplying by a large odd number and keeping the top 12 bits gives noise-like values from 0
    // to 4095. The loop runs to length * 2 because the two channels are interleaved.
    const int16_t v = int16_t((i * 2654435761u) >> 20);
    sound.pcm.push_back(uint8_t(v & 0xFF));
    sound.pcm.push_back(uint8_t(v >> 8));
  }
  std::vector<QZVPacketRecord> headers, packets;
  // The packets are encoded here on their own and again inside BuildQZVChunks. The byte
  // comparisons below therefore depend on the encoder giving the same output for the same input.
  ASSERT_EQ(EncodeQZVVorbis(sound, &headers, &packets), 0);
  ASSERT_EQ(headers.size(), 3u);
  EXPECT_EQ(packets.front().granule, 0u);
  EXPECT_EQ(packets.back().granule, length);
  std::vector<QZVChunk> chunks;
  ASSERT_EQ(BuildQZVChunks(nullptr, &sound, &chunks), 0);
  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(chunks[2].id, "AHDR");
  Bytes ahdr;
  // Each Vorbis header packet is stored behind its own 32-bit length.
  for (const QZVPacketRecord& h : headers) {
    Add32(ahdr, uint32_t(h.bytes.size()));
    ahdr.insert(ahdr.end(), h.bytes.begin(), h.bytes.end());
  }
  EXPECT_EQ(chunks[2].data, ahdr);
  const Bytes& atbl = chunks[1].data;
  const Bytes& data = chunks[3].data;
  ASSERT_EQ(atbl.size(), 4u * 8);
  for (uint32_t n = 0; n < 4; ++n) {
    const std::vector<Record> block = Records(data, Get32(atbl, n * 8), Get32(atbl, n * 8 + 4));
    // The checks below read block[1] and the record before the last, so a shorter block must stop
    // the test here.
    ASSERT_GE(block.size(), 2u);
    // The first record primes: it ends at or before the block's first sample,
    // the next one passes it; the last one reaches the block's end, the one
    // before it does not.
    const uint32_t begin = n * 22050, end = std::min(begin + 22050, length);
    EXPECT_LE(block[0].granule, begin) << n;
    EXPECT_GT(block[1].granule, begin) << n;
    EXPECT_GE(block.back().granule, end) << n;
    EXPECT_LT(block[block.size() - 2].granule, end) << n;
    for (const Record& r : block) {
      // Packet numbers count the three headers first, so sound packet 0 has number 3. The
      // subtraction is unsigned: a number below 3 wraps to a huge value and fails here, before it
      // is used as an index.
      ASSERT_LT(r.number - 3, packets.size());
      const QZVPacketRecord& p = packets[r.number - 3];
      EXPECT_EQ(r.bytes, p.bytes);
      EXPECT_EQ(r.granule, p.granule);
    }
    // A block may repeat packets of the block before it, but inside a block the numbers must run
    // without a gap.
    for (size_t k = 1; k < block.size(); ++k) EXPECT_EQ(block[k].number, block[k - 1].number + 1);
  }
}

TEST(QZVWriter, TheoraRecordsHoldOnePacketEach) {
  QZVVideoInput video;
  video.width = 40;
  video.height = 20;
  video.bitsPerPixel = 24;
  video.framesPerSecond = 12;
  video.codec = kQZVVideoTheora;
  // Makes frames 0, 4 and 8 the key frames, which is what the f % 4 tests below expect.
  video.keyInterval = 4;
  for (int f = 0; f < 9; ++f) {
    Bytes p(40 * 20 * 3);
    // i / 3 is the pixel number, so the three colour bytes of a pixel are equal, and each frame is
    // 9 steps brighter than the last, modulo 256.
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i / 3 + size_t(f) * 9);
    video.frames.push_back(p);
  }
  std::vector<QZVChunk> chunks;
  ASSERT_EQ(BuildQZVChunks(&video, nullptr, &chunks), 0);
  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(chunks[0].id, "FHDR");
  // The word at offset 8 holds two 16-bit fields; the mask keeps the bits per pixel and drops the
  // frame rate above it.
  EXPECT_EQ(Get32(chunks[0].data, 8) & 0xFFFF, 24u);
  EXPECT_EQ(Get32(chunks[0].data, 12), 3u);
  EXPECT_EQ(chunks[2].id, "VHDR");
  // Three packets that fill the chunk, the first Theora's identification.
  const Bytes& vhdr = chunks[2].data;
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    if (i == 0) {
      // The packet starts at offset 4, after its length. Its first byte is the packet type, so the
      // name fills bytes 5 to 10.
      EXPECT_EQ(std::string(vhdr.begin() + 5, vhdr.begin() + 11), "theora");
    }
    // In Theora a set top bit marks a header packet; data packets have it clear.
    EXPECT_EQ(vhdr[at + 4] & 0x80, 0x80);
    at += 4 + Get32(vhdr, at);
  }
  EXPECT_EQ(at, vhdr.size());
  const Bytes& vtbl = chunks[1].data;
  const Bytes& data = chunks[3].data;
  for (uint32_t f = 0; f < 9; ++f) {
    const uint32_t offset = Get32(vtbl, f * 16), size = Get32(vtbl, f * 16 + 4);
    EXPECT_EQ(Get32(vtbl, f * 16 + 8), 0u);
    EXPECT_EQ(Get32(vtbl, f * 16 + 12), f % 4 == 0 ? 1u : 0u) << f;
    ASSERT_GT(size, 12u);
    // The length equals the entry's size less the 12-byte record header, which leaves no room for
    // a second record.
    EXPECT_EQ(Get32(data, offset), size - 12);
    EXPECT_EQ(Get32(data, offset + 8), f + 3) << "packet numbers follow the three headers";
    // A key frame's packet starts with a clear top bit and a clear intra bit.
    EXPECT_EQ(data[offset + 12] & 0xC0, f % 4 == 0 ? 0x00 : 0x40) << f;
  }
}

TEST(QZVWriter, RefusesUnusableInput) {
  QZVVideoInput good;
  good.width = 8;
  good.height = 8;
  // 8 x 8 pixels at 2 bytes each is 128, so the unchanged input is valid and each case below
  // breaks it in one way.
  good.frames = {Bytes(128)};
  QZVSoundInput sound;
  sound.pcm = Bytes(100);
  // Applies the change to a copy, so cases do not affect each other. The output starts with one
  // byte in it, which shows that a refusal empties it.
  auto video = [&](auto change) {
    QZVVideoInput v = good;
    change(v);
    Bytes out{1};
    const int32_t r = BuildQZV(&v, nullptr, &out);
    EXPECT_TRUE(r == 0 || out.empty());
    return r;
  };
  auto audio = [&](auto change) {
    QZVSoundInput s = sound;
    change(s);
    Bytes out;
    return BuildQZV(nullptr, &s, &out);
  };
  Bytes out;
  EXPECT_EQ(BuildQZV(nullptr, nullptr, &out), kQZVWriterNothing);
  EXPECT_EQ(video([](QZVVideoInput&) {}), 0);
  EXPECT_EQ(video([](QZVVideoInput& v) { v.framesPerSecond = 0; }), kQZVWriterBadVideo);
  EXPECT_EQ(video([](QZVVideoInput& v) { v.bitsPerPixel = 32; }), kQZVWriterBadVideo);
  EXPECT_EQ(video([](QZVVideoInput& v) { v.bitsPerPixel = 8; }), kQZVWriterBadVideo);  // no palette
  EXPECT_EQ(video([](QZVVideoInput& v) { v.codec = kQZVVideoTheora; }), kQZVWriterBadVideo);  // 16 bits
  EXPECT_EQ(video([](QZVVideoInput& v) { v.keyInterval = 0; }), kQZVWriterBadVideo);
  EXPECT_EQ(video([](QZVVideoInput& v) { v.frames.clear(); }), kQZVWriterBadVideo);
  // The first frame is still good; the second is one byte short, so frames after the first must be
  // measured too.
  EXPECT_EQ(video([](QZVVideoInput& v) { v.frames.push_back(Bytes(127)); }), kQZVWriterBadFrame);
  EXPECT_EQ(audio([](QZVSoundInput&) {}), 0);
  EXPECT_EQ(audio([](QZVSoundInput& s) { s.rate = 8000; }), kQZVWriterBadSound);
  EXPECT_EQ(audio([](QZVSoundInput& s) { s.channels = 3; }), kQZVWriterBadSound);
  EXPECT_EQ(audio([](QZVSoundInput& s) { s.bits = 24; }), kQZVWriterBadSound);
  EXPECT_EQ(audio([](QZVSoundInput& s) { s.pcm.pop_back(); }), kQZVWriterBadSound);  // half a sample
  EXPECT_EQ(audio([](QZVSoundInput& s) { s.codec = QZVAudioCodec(3); }), kQZVWriterBadSound);
}

Bytes Wave(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& pcm, bool listChunk) {
  Bytes w;
  Add(w, "RIFF");
  // The RIFF size is left at 0, and the reader is still expected to accept the file, so it must
  // not depend on this field.
  Add32(w, 0);
  Add(w, "WAVE");
  Add(w, "fmt ");
  Add32(w, 16);
  Add16(w, 1);
  Add16(w, channels);
  Add32(w, rate);
  Add32(w, rate * channels * bits / 8);
  Add16(w, uint16_t(channels * bits / 8));
  Add16(w, bits);
  if (listChunk) {
    Add(w, "LIST");
    // The size field says 5, but the chunk takes 6 bytes because RIFF pads chunks to an even
    // length. A reader that skipped only 5 would look for the "data" id one byte too early.
    Add32(w, 5);
    w.insert(w.end(), {'a', 'b', 'c', 'd', 'e', 0});  // odd size, one pad byte
  }
  Add(w, "data");
  Add32(w, uint32_t(pcm.size()));
  w.insert(w.end(), pcm.begin(), pcm.end());
  return w;
}

TEST(QZVWriter, ReadsPCMWaves) {
  QZVSoundInput s;
  ASSERT_EQ(ParseQZVWave(Wave(2, 22050, 16, {1, 2, 3, 4, 5, 6, 7, 8}, true), &s), 0);
  EXPECT_EQ(s.rate, 22050);
  EXPECT_EQ(s.channels, 2);
  EXPECT_EQ(s.bits, 16);
  EXPECT_EQ(s.pcm, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  Bytes adpcm = Wave(1, 11025, 4, {1, 2}, false);
  // Offset 20 is the low byte of the format tag, after the 12-byte RIFF header and the 8-byte "fmt
  // " chunk header. The tag for PCM is 1, so 2 must be refused.
  adpcm[20] = 2;
  EXPECT_EQ(ParseQZVWave(adpcm, &s), kQZVWriterBadInput);
  EXPECT_EQ(ParseQZVWave(Bytes{'R', 'I', 'F', 'F'}, &s), kQZVWriterBadInput);
}

TEST(MakeQZVTool, WritesWhatTheLibraryBuilds) {
  namespace fs = std::filesystem;
  const TempFolder folder("make-qzv");
  ASSERT_TRUE(folder.Made());
  const fs::path dir = folder.Host();
  const std::string tool = std::string(RUKALDO_BINARY_DIR) + "/tools/make_qzv";
  auto write = [&](const char* name, const Bytes& bytes) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the tool reads it.
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return (dir / name).string();
  };
  auto read = [&](const char* name) {
    std::ifstream in(dir / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  };
  auto run = [&](const std::vector<std::string>& args) {
    ChildProcess child = StartChild(tool, args, {});
    return WaitChild(child, 20000);
  };
  QZVVideoInput video;
  video.width = 16;
  video.height = 8;
  video.bitsPerPixel = 24;
  video.framesPerSecond = 10;
  video.codec = kQZVVideoLZW;
  video.keyInterval = 3;
  Bytes all;
  for (int f = 0; f < 4; ++f) {
    Bytes p(16 * 8 * 3);
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * f);
    video.frames.push_back(p);
    // The tool gets the frames as one headerless run of pixels and has to split it by picture
    // size: 16 * 8 * 3 = 384 bytes each, 1536 in all.
    all.insert(all.end(), p.begin(), p.end());
  }
  QZVSoundInput sound;
  sound.rate = 11025;
  sound.bits = 8;
  sound.channels = 1;
  sound.codec = kQZVAudioVorbis;
  // A square wave that switches between 128, the silent level of 8-bit sound, and 188 every 20
  // samples.
  for (int i = 0; i < 15000; ++i) sound.pcm.push_back(uint8_t(128 + 60 * ((i / 20) % 2)));
  const std::string frames = write("frames.bgr", all);
  const std::string wave = write("voice.wav", Wave(1, 11025, 8, sound.pcm, true));
  const std::string out = (dir / "out.qzv").string();
  ASSERT_EQ(run({out, "--frames", frames, "--size", "16x8", "--bits", "24", "--fps", "10", "--codec", "lzw", "--key",
                 "3", "--sound", wave, "--sound-codec", "vorbis"}),
            0);
  Bytes expected;
  // The tool's Vorbis data is compared with an encoding made in this process, so the encoder's
  // output must not vary between runs.
  ASSERT_EQ(BuildQZV(&video, &sound, &expected), 0);
  EXPECT_EQ(read("out.qzv"), expected);
  // Frames that do not fill whole pictures, and unknown options, fail.
  EXPECT_NE(run({out, "--frames", frames, "--size", "15x8", "--bits", "24"}), 0);
  EXPECT_NE(run({out, "--frames", frames, "--size", "16x8", "--colour", "red"}), 0);
  EXPECT_NE(run({out}), 0);
}

}  // namespace
