/*
 * Checks the LZW coder and the zlib wrappers against fixed byte streams, round trips, damaged
 * input and tight buffers. In each call the length argument carries the capacity in and the
 * produced size out, and the return value is that size or -1. The LZW tests mostly go through two
 * helpers, Lzw and Unlzw, which check this agreement on the way. Inputs come from small repeatable
 * generators, so the lengths and checksums of whole streams can be compared with stored values.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <thread>
#include <vector>

#include "engine/base/compression.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Reads two digits per byte, so "2080" gives 0x20, 0x80; an odd last digit is dropped. Letters
// must be lower case, because the nibble formula counts from 'a'.
Bytes FromHex(const char* hex) {
  Bytes out;
  for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    out.push_back(static_cast<unsigned char>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
  }
  return out;
}

Bytes FromText(const char* text) { return Bytes(text, text + std::strlen(text)); }

// The same generators as the independent reference used for the expected
// streams below.
Bytes Lcg(size_t n, uint32_t seed) {
  Bytes out(n);
  for (auto& b : out) {
    // Unsigned arithmetic wraps at 32 bits on every platform, which keeps the sequence repeatable.
    // The stored stream lengths and checksums depend on it, so neither the constants nor the shift
    // may change.
    seed = seed * 1103515245u + 12345u;
    b = static_cast<unsigned char>(seed >> 16);
  }
  return out;
}

// Gives only the letters a to d, so strings repeat often and the dictionary gets long matches,
// unlike the full bytes of Lcg.
Bytes LcgSmallAlphabet(size_t n, uint32_t seed) {
  Bytes out(n);
  for (auto& b : out) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<unsigned char>('a' + ((seed >> 16) & 0x7FFF) % 4);
  }
  return out;
}

uint32_t ZlibCrc(const Bytes& data) {
  return static_cast<uint32_t>(crc32(0L, data.data(), static_cast<uInt>(data.size())));
}

// Compresses with exactly the bound as capacity; a canary past it must stay.
Bytes Lzw(const Bytes& in) {
  // The coder is told only the bound, while the buffer has 16 marked bytes more, so a write past
  // the stated capacity shows up.
  uint32_t bound = LZWCompressBound(static_cast<uint32_t>(in.size()));
  Bytes out(bound + 16, 0xA5);
  uint32_t length = bound;
  int32_t result = CompressLZW(out.data(), &length, in.data(), static_cast<uint32_t>(in.size()));
  EXPECT_GE(result, 0);
  EXPECT_EQ(static_cast<uint32_t>(result), length);
  for (uint32_t i = bound; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5);
  // A failed call gives an empty result here, after the expectation above has already reported it.
  out.resize(result < 0 ? 0 : static_cast<size_t>(result));
  return out;
}

// Decodes into a buffer of exactly the given capacity; -1 as an empty
// result with ok false.
Bytes Unlzw(const Bytes& in, uint32_t capacity, bool* ok) {
  // The buffer has no room beyond the capacity, so callers can test exact fits and one byte too
  // few.
  Bytes out(capacity);
  uint32_t length = capacity;
  int32_t result = DecompressLZW(out.data(), &length, in.data(), static_cast<uint32_t>(in.size()));
  *ok = result >= 0;
  if (result < 0) return {};
  EXPECT_EQ(static_cast<uint32_t>(result), length);
  out.resize(static_cast<size_t>(result));
  return out;
}

// Codes are packed with the highest bit first, starting at 9 bits. "A" is 001000001, padded with
// zeros to 20 80. "AAA" is 65 then 256, 001000001 100000000, padded to 20 c0 00.
TEST(Lzw, KnownStreams) {
  // Worked out by hand from the stream rules, or by a separate reference
  // encoder written from the same rules.
  struct Case {
    const char* name;
    Bytes input;
    Bytes expected;
  } cases[] = {
      {"single byte", FromText("A"), FromHex("2080")},
      // Codes T O B E O R N O T 256 258 260 265 259 261 263, 9 bits each.
      {"tobeornot", FromText("TOBEORNOTTOBEORTOBEORNOT"), FromHex("2a13c8445279489c4f2a402050484c0e0b07")},
      // 'A', then 256 ("AA") defined by its own code.
      {"run of three", FromText("AAA"), FromHex("20c000")},
  };
  // The encoder must give the exact bytes, and the decoder gets the expected stream, not the
  // encoder's output, so each side is checked by itself.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Lzw(c.input), c.expected) << c.name;
    bool ok = false;
    EXPECT_EQ(Unlzw(c.expected, 64, &ok), c.input) << c.name;
    EXPECT_TRUE(ok) << c.name;
  }
  // Starts at 7 to prove that the call overwrites it with 0. With no input, null buffers are
  // accepted.
  uint32_t length = 7;
  EXPECT_EQ(CompressLZW(nullptr, &length, nullptr, 0), 0);
  EXPECT_EQ(length, 0u);
  length = 7;
  EXPECT_EQ(DecompressLZW(nullptr, &length, nullptr, 0), 0);
  EXPECT_EQ(length, 0u);
}

TEST(Lzw, RunOfOneByteAcrossTheRestart) {
  // Codes 0, 256, 257, ... 4094 cover runs of 1 to 3840 bytes: 7374720 bytes
  // in 256 codes of 9 bits, 512 of 10, 1024 of 11 and 2048 of 12, which is
  // 5408 bytes. After the restart the next three bytes are 0 and 256 at 9
  // bits again.
  Bytes run(7374720 + 3, 0);
  Bytes stream = Lzw(run);
  // 5408 bytes for the full dictionary, plus two 9-bit codes for the last three zeros: 18 bits, or
  // 3 bytes.
  ASSERT_EQ(stream.size(), 5411u);
  // ffd and ffe are the last two 12-bit codes, 4093 and 4094; 004000 holds 0 and 256 at 9 bits,
  // showing that the width has dropped back.
  EXPECT_EQ(Bytes(stream.end() - 6, stream.end()), FromHex("ffdffe004000"));
  EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 3), FromHex("004020"));  // 0, 256 at 9 bits
  bool ok = false;
  EXPECT_EQ(Unlzw(stream, static_cast<uint32_t>(run.size()), &ok), run);
  EXPECT_TRUE(ok);
  // One byte less room fails.
  Unlzw(stream, static_cast<uint32_t>(run.size() - 1), &ok);
  EXPECT_FALSE(ok);
  // The code after the restart must be a single byte.
  Bytes badRestart = stream;
  // Byte 5408 is the first after the restart. With no previous string in the new dictionary, code
  // 256 cannot be defined by its own use.
  badRestart[5408] = 0x80;  // 256 in the first 9-bit code of the new dictionary
  Unlzw(badRestart, static_cast<uint32_t>(run.size()), &ok);
  EXPECT_FALSE(ok);
}

TEST(Lzw, MatchesReferenceOverManyRestarts) {
  // Lengths and CRC-32 of the reference encoder's streams for these inputs.
  struct Case {
    const char* name;
    Bytes input;
    size_t length;
    uint32_t crc;
  } cases[] = {
      {"random bytes", Lcg(20000, 1), 27346, 0x7ADAFF6Eu},
      {"four letters", LcgSmallAlphabet(60000, 7), 17975, 0x5BC70C6Cu},
      {"zero run", Bytes(8000000, 0), 6818, 0x0F4986FEu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes stream = Lzw(c.input);
    // A round trip would also pass if both sides changed the format together; the stored length
    // and checksum catch that. Random bytes grow, 20000 to 27346, since codes of 9 to 12 bits
    // mostly stand for very short strings. The zero run is longer than the 7374720 bytes one
    // dictionary covers, so it crosses a restart.
    EXPECT_EQ(stream.size(), c.length) << c.name;
    EXPECT_EQ(ZlibCrc(stream), c.crc) << c.name;
    bool ok = false;
    EXPECT_EQ(Unlzw(stream, static_cast<uint32_t>(c.input.size()), &ok), c.input) << c.name;
    EXPECT_TRUE(ok) << c.name;
  }
}

TEST(Lzw, RoundTripsOfManySizes) {
  for (size_t n : {1u, 2u, 3u, 255u, 256u, 511u, 512u, 4096u, 9000u, 100000u}) {
    SCOPED_TRACE(::testing::Message() << n << " bytes");
    // Each size runs once with data that hardly compresses and once with repetitive data.
    for (const Bytes& input : {Lcg(n, static_cast<uint32_t>(n)), LcgSmallAlphabet(n, 3)}) {
      Bytes stream = Lzw(input);
      ASSERT_LE(stream.size(), LZWCompressBound(static_cast<uint32_t>(n)));
      bool ok = false;
      // The capacity is exactly n, so the decoder must not need spare room.
      ASSERT_EQ(Unlzw(stream, static_cast<uint32_t>(n), &ok), input) << n;
      EXPECT_TRUE(ok);
    }
  }
}

TEST(Lzw, CompressionRespectsCapacity) {
  Bytes input = LcgSmallAlphabet(3000, 5);
  Bytes stream = Lzw(input);
  Bytes out(stream.size() + 8, 0xA5);
  // One byte less than the stream needs. The buffer itself is larger, so the loop below can see
  // whether the failing call wrote beyond its capacity.
  uint32_t length = static_cast<uint32_t>(stream.size() - 1);
  EXPECT_EQ(CompressLZW(out.data(), &length, input.data(), static_cast<uint32_t>(input.size())), -1);
  for (size_t i = stream.size() - 1; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << i;
  // Zero capacity, a null length and a null output with input to pack each give -1.
  length = 0;
  EXPECT_EQ(CompressLZW(out.data(), &length, input.data(), 1), -1);
  EXPECT_EQ(CompressLZW(out.data(), nullptr, input.data(), 1), -1);
  length = 4;
  EXPECT_EQ(CompressLZW(nullptr, &length, input.data(), 1), -1);
}

// After the first code, a decoder may meet at most the next free code, 256 at that point. 20c040
// holds 65 and 257, so it fails; 8000 starts with 256, which has no meaning yet. Leftover bits too
// few for a code end the stream without an error: "ff" has 8 bits and decodes to nothing, and the
// 17-byte stream holds 15 codes and one spare bit, so the final "OT" is lost.
TEST(Lzw, MalformedStreams) {
  struct Case {
    const char* name;
    Bytes stream;
    uint32_t capacity;
    int32_t result;
    Bytes output;
  } cases[] = {
      {"code beyond next free", FromHex("20c040"), 64, -1, {}},  // 'A' then 257
      {"first code above 255", FromHex("8000"), 64, -1, {}},
      {"too short for one code", FromHex("ff"), 64, 0, {}},
      {"over capacity", FromHex("20c000"), 2, -1, {}},
      {"exact capacity", FromHex("20c000"), 3, 3, FromText("AAA")},
      {"last code cut short", FromHex("2a13c8445279489c4f2a402050484c0e0b"), 64, 22,
       FromText("TOBEORNOTTOBEORTOBEORN")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out(c.capacity);
    uint32_t length = c.capacity;
    int32_t result = DecompressLZW(out.data(), &length, c.stream.data(), static_cast<uint32_t>(c.stream.size()));
    EXPECT_EQ(result, c.result) << c.name;
    // The output is compared only on success; a failed call promises nothing about the buffer.
    if (result >= 0) {
      EXPECT_EQ(Bytes(out.begin(), out.begin() + result), c.output) << c.name;
    }
  }
}

TEST(Lzw, CallsOnDifferentThreadsDoNotMix) {
  std::vector<std::thread> threads;
  // One counter per thread, so no lock is needed; the main thread reads them only after the joins.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      // Each thread has its own data, half of it random and half repetitive, so state shared
      // between calls would show as a wrong result.
      Bytes input = t % 2 ? Lcg(12000, 10u + t) : LcgSmallAlphabet(30000, 20u + t);
      for (int round = 0; round < 20; ++round) {
        // Set again in each round, because the call replaces the capacity with the stream's
        // length.
        uint32_t length = LZWCompressBound(static_cast<uint32_t>(input.size()));
        Bytes stream(length);
        if (CompressLZW(stream.data(), &length, input.data(), static_cast<uint32_t>(input.size())) < 0) {
          ++failures[t];
          continue;
        }
        Bytes out(input.size());
        uint32_t outLength = static_cast<uint32_t>(out.size());
        if (DecompressLZW(out.data(), &outLength, stream.data(), length) != static_cast<int32_t>(input.size()) ||
            out != input)
          ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(Zlib, UncompressesForeignStream) {
  // Made by another zlib user at its default level.
  Bytes stream = FromHex("789ccb48cdc9c957c84090003a2e067d");
  Bytes out(17);
  uint32_t length = 17;
  EXPECT_EQ(UncompressZlib(out.data(), &length, stream.data(), static_cast<uint32_t>(stream.size())), 17);
  EXPECT_EQ(length, 17u);
  EXPECT_EQ(out, FromText("hello hello hello"));
  // One byte less than the text needs must fail, not return a cut text.
  length = 16;
  EXPECT_EQ(UncompressZlib(out.data(), &length, stream.data(), static_cast<uint32_t>(stream.size())), -1);
}

TEST(Zlib, CapacityMustHoldEveryByte) {
  struct {
    size_t bytes;
    uint32_t capacity;
    int32_t result;
  } cases[] = {{0, 0, 0}, {1, 0, -1}, {1, 1, 1}, {2, 0, -1}, {2, 1, -1}, {2, 2, 2}};
  for (const auto& c : cases) {
    Bytes input(c.bytes, 'z');
    Bytes packed(64);
    uint32_t packedLength = 64;
    ASSERT_GT(CompressZlib(packed.data(), &packedLength, input.data(), uint32_t(c.bytes)), 0);
    // Larger than any capacity tried, so the pointer is valid even at capacity 0 and the result
    // depends on the stated length alone. One byte into 0 must give -1, while nothing into 0
    // succeeds.
    Bytes out(4, 0);
    uint32_t length = c.capacity;
    EXPECT_EQ(UncompressZlib(out.data(), &length, packed.data(), packedLength), c.result)
        << c.bytes << " bytes into " << c.capacity;
  }
}

TEST(Zlib, EmptyIncompressibleTruncatedAndCorrupt) {
  // Empty input still makes a stream, which comes back as nothing.
  Bytes packed(64);
  uint32_t length = 64;
  int32_t packedLength = CompressZlib(packed.data(), &length, nullptr, 0);
  ASSERT_GT(packedLength, 0);
  uint32_t outLength = 0;
  // The stream holds no data, so a null output with capacity 0 is enough.
  EXPECT_EQ(UncompressZlib(nullptr, &outLength, packed.data(), length), 0);
  EXPECT_EQ(outLength, 0u);
  outLength = 8;
  Bytes small(8);
  // No source bytes at all is an error, unlike a complete stream that holds nothing.
  EXPECT_EQ(UncompressZlib(small.data(), &outLength, packed.data(), 0), -1);

  // Incompressible data grows: capacity equal to the input is too small.
  Bytes input = Lcg(4000, 77);
  // compressBound is zlib's worst case for this size, so the second attempt has to fit.
  Bytes out(compressBound(4000));
  length = 4000;
  EXPECT_EQ(CompressZlib(out.data(), &length, input.data(), 4000), -1);
  length = static_cast<uint32_t>(out.size());
  packedLength = CompressZlib(out.data(), &length, input.data(), 4000);
  ASSERT_GT(packedLength, 4000);
  EXPECT_EQ(static_cast<uint32_t>(packedLength), length);

  Bytes back(4000);
  outLength = 4000;
  EXPECT_EQ(UncompressZlib(back.data(), &outLength, out.data(), length), 4000);
  EXPECT_EQ(back, input);
  outLength = 3999;
  EXPECT_EQ(UncompressZlib(back.data(), &outLength, out.data(), length), -1);
  // Losing the last byte damages only the checksum, and a cut at 2 leaves just the header; every
  // cut must fail, even when all the data could be decoded.
  for (uint32_t cut : {length - 1, length / 2, 2u, 1u}) {
    SCOPED_TRACE(::testing::Message() << "cut at " << cut);
    outLength = 4000;
    EXPECT_EQ(UncompressZlib(back.data(), &outLength, out.data(), cut), -1) << cut;
  }
  Bytes corrupt(out.begin(), out.begin() + length);
  // The data still decodes to the right bytes; only the Adler-32 value at the end disagrees.
  corrupt[length - 1] ^= 0x01;  // the checksum
  outLength = 4000;
  EXPECT_EQ(UncompressZlib(back.data(), &outLength, corrupt.data(), length), -1);
  corrupt = Bytes(out.begin(), out.begin() + length);
  // The low four bits of the first byte name the method, which must be 8 for deflate; 0 is
  // refused.
  corrupt[0] = 0x00;  // the header
  EXPECT_EQ(UncompressZlib(back.data(), &outLength, corrupt.data(), length), -1);
  EXPECT_EQ(UncompressZlib(back.data(), nullptr, out.data(), length), -1);
}

}  // namespace
