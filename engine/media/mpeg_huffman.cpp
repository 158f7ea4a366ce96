#include "engine/media/mpeg_huffman.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/media/mpeg_huffman_tables.h"

namespace {

// A lookup entry: a leaf holds the decoded pair (x in bits 4..7 and y in
// 0..3) and in bits 8..12 the code's
// bits at this level; a node (top bit) holds the next level's offset and in
// bits 24..28 how many bits index it.
constexpr uint32_t kNode = 0x80000000u;
// A root leaf whose code and sign bits all lie within the root's bits, and
// that has no escape, is complete: bit 13, with the bits used in 14..18 and
// the signs of x and y in bits 19 and 20. Most pairs are read so, in one
// lookup.
constexpr uint32_t kComplete = 1u << 13;
constexpr int kRootBits = 9;
constexpr int kLevelBits = 6;
// A granule's Huffman part is at most 4095 bits; the copy holds it from
// any bit of its first byte, the bits a last code may read past its end,
// and a spare word for the last 64-bit read.
constexpr int kMaxGranuleBits = 4095;
constexpr size_t kCopyBytes = 576;
// A code read from the last bit of the part reaches at most 19 + 2 * 14
// bits past it; with the 64-bit read that starts there, 16 bytes.
constexpr size_t kSlackBytes = 16;

struct Code {
  uint32_t bits;
  int length;
  uint32_t value;
};

struct Lookup {
  int root = -1;  // offset of the root level in the entries, -1 for none
  int rootBits = 0;
  int linbits = 0;
};

// Count1 quadruples: one lookup of the next kQuadBits bits gives the code
// and its sign bits together (at most 6 + 4 bits). An entry holds in bits
// 0..3 the bits used, and from bit 4 on two bits a value: present, negative.
constexpr int kQuadBits = 10;

struct Lookups {
  std::vector<uint32_t> entries;
  Lookup table[32];
  uint16_t quad[2][1 << kQuadBits];
  float power43[CMPEGHuffman::kMaxMagnitude + 1];
  // A quadruple's value by its two bits: 0, +1, (unused), -1.
  float unit[4] = {0.0f, 1.0f, 0.0f, -1.0f};

  void BuildQuad(int t, uint16_t* out) {
    const MPEGHuffmanTable& source = kMPEGHuffmanTables[t];
    for (uint32_t bits = 0; bits < (1u << kQuadBits); ++bits) {
      // Every pattern starts a code: the tables are complete, and their
      // codes are at most 6 bits.
      uint16_t entry = 0;
      for (int e = 0; e < 16; ++e) {
        const int length = source.lengths[e];
        if (bits >> (kQuadBits - length) != source.codes[e]) continue;
        int used = length;
        entry = 0;
        for (int k = 0; k < 4; ++k) {
          if (!((e >> (3 - k)) & 1)) continue;
          const uint32_t negative = (bits >> (kQuadBits - 1 - used)) & 1u;
          entry = static_cast<uint16_t>(entry | ((1u | negative << 1) << (4 + 2 * k)));
          ++used;
        }
        entry = static_cast<uint16_t>(entry | used);
        break;
      }
      out[bits] = entry;
    }
  }

  void MarkComplete(int root, int bits, bool escapes) {
    for (uint32_t pattern = 0; pattern < (1u << bits); ++pattern) {
      uint32_t& e = entries[static_cast<size_t>(root) + pattern];
      if (e & kNode) continue;
      const uint32_t x = (e >> 4) & 15, y = e & 15;
      if (escapes && (x == 15 || y == 15)) continue;
      int used = static_cast<int>((e >> 8) & 31);
      if (used + (x != 0) + (y != 0) > bits) continue;
      uint32_t signs = 0;
      if (x) signs |= ((pattern >> (bits - ++used)) & 1u) << 19;
      if (y) signs |= ((pattern >> (bits - ++used)) & 1u) << 20;
      e |= kComplete | static_cast<uint32_t>(used) << 14 | signs;
    }
  }

  // Fills a level of 2^bits entries for codes whose first `depth` bits are
  // already read; returns its offset.
  int BuildLevel(const std::vector<Code>& codes, int depth, int bits) {
    const int offset = static_cast<int>(entries.size());
    // Slots no code reaches (none, for the standard's complete codes) read
    // as a zero value of the whole level's length, so a walk always ends.
    entries.resize(entries.size() + (size_t{1} << bits), static_cast<uint32_t>(bits) << 8);
    std::vector<std::vector<Code>> longer(size_t{1} << bits);
    for (const Code& c : codes) {
      const int rest = c.length - depth;
      const uint32_t tail = c.bits & ((1u << rest) - 1u);
      if (rest <= bits) {
        const uint32_t first = tail << (bits - rest);
        for (uint32_t k = 0; k < (1u << (bits - rest)); ++k)
          entries[static_cast<size_t>(offset) + first + k] = c.value | (static_cast<uint32_t>(rest) << 8);
      } else {
        longer[tail >> (rest - bits)].push_back(c);
      }
    }
    for (size_t slot = 0; slot < longer.size(); ++slot) {
      if (longer[slot].empty()) continue;
      int deepest = 0;
      for (const Code& c : longer[slot]) deepest = std::max(deepest, c.length - depth - bits);
      const int next = std::min(deepest, kLevelBits);
      const int at = BuildLevel(longer[slot], depth + bits, next);
      entries[static_cast<size_t>(offset) + slot] = kNode | (static_cast<uint32_t>(next) << 24) | static_cast<uint32_t>(at);
    }
    return offset;
  }

  Lookups() {
    const uint16_t* built[32] = {};
    int builtRoot[32] = {};
    // The big-value tables; the count1 ones have their own lookups.
    for (int t = 0; t < 32; ++t) {
      const MPEGHuffmanTable& source = kMPEGHuffmanTables[t];
      table[t].linbits = source.linbits;
      if (!source.codes) continue;
      // Tables 16..23 and 24..31 share their codes.
      int same = -1;
      for (int u = 0; u < t; ++u)
        if (built[u] == source.codes) same = u;
      if (same >= 0) {
        table[t].root = builtRoot[same];
        table[t].rootBits = table[same].rootBits;
        built[t] = source.codes;
        builtRoot[t] = builtRoot[same];
        continue;
      }
      const int count = source.size * source.size;
      std::vector<Code> codes;
      int longest = 0;
      for (int e = 0; e < count; ++e) {
        const int length = source.lengths[e];
        if (length == 0) continue;
        const uint32_t value = static_cast<uint32_t>(((e / source.size) << 4) | (e % source.size));
        codes.push_back({source.codes[e], length, value});
        longest = std::max(longest, length);
      }
      table[t].rootBits = std::min(longest, kRootBits);
      table[t].root = BuildLevel(codes, 0, table[t].rootBits);
      MarkComplete(table[t].root, table[t].rootBits, source.linbits > 0);
      built[t] = source.codes;
      builtRoot[t] = table[t].root;
    }
    BuildQuad(32, quad[0]);
    BuildQuad(33, quad[1]);
    for (int i = 0; i <= CMPEGHuffman::kMaxMagnitude; ++i)
      power43[i] = static_cast<float>(std::pow(static_cast<double>(i), 4.0 / 3.0));
  }
};

const Lookups& AllLookups() {
  static const Lookups lookups;
  return lookups;
}

// The 64 bits from bit `pos` of the copy, first bit highest (at least 57
// of them from the copy itself).
inline uint64_t Peek(const uint8_t* data, int pos) {
  uint64_t word;
  std::memcpy(&word, data + (pos >> 3), sizeof(word));
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word << (pos & 7);
}

inline void Refill(const uint8_t* data, int pos, uint64_t& word, int& avail) {
  word = Peek(data, pos);
  avail = 64 - (pos & 7);
}

// The value of the code at the top of `word`; `used` gets its length.
inline uint32_t DecodeCode(const uint32_t* entries, const Lookup& table, uint64_t word, int& used) {
  const uint32_t* level = entries + table.root;
  int bits = table.rootBits;
  int at = 0;
  for (;;) {
    const uint32_t e = level[(word << at) >> (64 - bits)];
    if (!(e & kNode)) {
      used = at + static_cast<int>((e >> 8) & 31);
      return e & 0xFFu;
    }
    at += bits;
    bits = static_cast<int>((e >> 24) & 31);
    level = entries + (e & 0xFFFFFFu);
  }
}

// A big value's escape bits and sign after the code, as sign * |v|^(4/3);
// branch-free for the sign, whose bits are as good as random.
inline float Coordinate(const float* power43, uint32_t magnitude, int linbits, uint64_t word, int& used) {
  // The escape bits follow a 15 in the tables that have them: taken by
  // masks, since escapes come and go with the signal. Shifting by one and
  // then by 63 - linbits reads nothing for linbits 0 without a shift of 64.
  const uint32_t escape = magnitude == 15 ? ~0u : 0u;
  magnitude += static_cast<uint32_t>(((word << used) >> 1) >> (63 - linbits)) & escape;
  used += linbits & static_cast<int>(escape);
  const uint32_t present = magnitude != 0;
  const uint32_t negative = static_cast<uint32_t>((word << used) >> 63) & present;
  used += static_cast<int>(present);
  return std::bit_cast<float>(std::bit_cast<uint32_t>(power43[magnitude]) | negative << 31);
}

}  // namespace

void CBitReservoir::PutByte(uint8_t value) { ring_[bytesPut_++ & (kBytes - 1)] = value; }

void CBitReservoir::PutBytes(const uint8_t* data, size_t n) {
  while (n > 0) {
    const size_t at = static_cast<size_t>(bytesPut_ & (kBytes - 1));
    const size_t take = std::min(n, static_cast<size_t>(kBytes) - at);
    std::memcpy(ring_ + at, data, take);
    bytesPut_ += static_cast<int64_t>(take);
    data += take;
    n -= take;
  }
}

void CBitReservoir::CopyBytes(int64_t from, uint8_t* dst, size_t n) const {
  // Bytes before the first one put, or past the last, read as zeros; the
  // others come from the ring, in at most two pieces where it wraps.
  while (n > 0 && from < 0) {
    *dst++ = 0;
    ++from;
    --n;
  }
  const size_t kept = from < bytesPut_ ? std::min(n, static_cast<size_t>(bytesPut_ - from)) : 0;
  for (size_t done = 0; done < kept;) {
    const size_t at = static_cast<size_t>((from + static_cast<int64_t>(done)) & (kBytes - 1));
    const size_t take = std::min(kept - done, static_cast<size_t>(kBytes) - at);
    std::memcpy(dst + done, ring_ + at, take);
    done += take;
  }
  std::memset(dst + kept, 0, n - kept);
}

uint32_t CBitReservoir::Get1Bit() {
  const int64_t at = bitsRead_++;
  if (at < 0 || (at >> 3) >= bytesPut_) return 0;
  return (ring_[(at >> 3) & (kBytes - 1)] >> (7 - (at & 7))) & 1u;
}

uint32_t CBitReservoir::PeekBits(int n) const {
  const int64_t at = bitsRead_;
  uint32_t word = 0;
  const int64_t byte = at >> 3;
  for (int i = 0; i < 4; ++i) {
    const int64_t b = byte + i;
    word = (word << 8) | ((b >= 0 && b < bytesPut_) ? ring_[b & (kBytes - 1)] : 0u);
  }
  return (word << (at & 7)) >> (32 - n);
}

uint32_t CBitReservoir::GetBits(int n) {
  if (n > 0 && n <= 24) {
    const uint32_t v = PeekBits(n);
    bitsRead_ += n;
    return v;
  }
  uint32_t v = 0;
  while (n > 0) {
    const int64_t at = bitsRead_;
    const int inByte = static_cast<int>(at & 7);
    const int take = n < 8 - inByte ? n : 8 - inByte;
    uint32_t byte = 0;
    if (at >= 0 && (at >> 3) < bytesPut_) byte = ring_[(at >> 3) & (kBytes - 1)];
    v = (v << take) | ((byte >> (8 - inByte - take)) & ((1u << take) - 1u));
    bitsRead_ += take;
    n -= take;
  }
  return v;
}

float CMPEGHuffman::Power43(int magnitude) {
  return AllLookups().power43[std::clamp(magnitude, 0, kMaxMagnitude)];
}

int CMPEGHuffman::DecodeGranule(const CBitReservoir& bits, int64_t end, const MPEGHuffmanRegions& regions,
                                float* xr) {
  const Lookups& lookups = AllLookups();
  const uint32_t* entries = lookups.entries.data();
  const float* power43 = lookups.power43;
  const int64_t start = bits.BitsRead();
  int i = 0;
  if (start < end) {
    int pos = static_cast<int>(start & 7);
    const int last = pos + static_cast<int>(std::min<int64_t>(end - start, kMaxGranuleBits));
    // The part, what its last code may read past it, and the spare word.
    uint8_t data[kCopyBytes];
    bits.CopyBytes(start >> 3, data, std::min(kCopyBytes, static_cast<size_t>(last / 8) + kSlackBytes));
    // The bits from `pos` on, first bit highest; `avail` of them are read
    // from the copy (the rest are zeros until the next refill).
    uint64_t word = 0;
    int avail = 0;
    const int bigEnd = std::min(regions.bigEnd, 576);
    const int limits[3] = {std::min(regions.region1, bigEnd), std::min(regions.region2, bigEnd), bigEnd};
    bool stopped = false;
    for (int r = 0; r < 3 && !stopped; ++r) {
      const int limit = limits[r];
      const int select = regions.tableSelect[r] & 31;
      const Lookup& table = lookups.table[select];
      if (table.root < 0) {
        if (select != 0) {
          if (i < limit) stopped = true;  // an unused table codes nothing
          continue;
        }
        // Table 0 codes only zeros, in no bits.
        for (; i < limit; i += 2) xr[i] = xr[i + 1] = 0.0f;
        continue;
      }
      const int linbits = table.linbits;
      // A pair reads at most a 19-bit code, two signs and two escapes.
      const int most = 21 + 2 * linbits;
      for (; i < limit; i += 2) {
        if (avail < most) Refill(data, pos, word, avail);
        int used = 0;
        float x, y;
        const uint32_t first = entries[static_cast<size_t>(table.root) + (word >> (64 - table.rootBits))];
        if (first & kComplete) {
          used = static_cast<int>((first >> 14) & 31);
          x = std::bit_cast<float>(std::bit_cast<uint32_t>(power43[(first >> 4) & 15]) | ((first >> 19) & 1u) << 31);
          y = std::bit_cast<float>(std::bit_cast<uint32_t>(power43[first & 15]) | ((first >> 20) & 1u) << 31);
        } else {
          const uint32_t value = DecodeCode(entries, table, word, used);
          x = Coordinate(power43, value >> 4, linbits, word, used);
          y = Coordinate(power43, value & 15, linbits, word, used);
        }
        word <<= used;
        avail -= used;
        pos += used;
        if (pos > last) {  // a pair cut by the end is not kept
          stopped = true;
          break;
        }
        xr[i] = x;
        xr[i + 1] = y;
      }
    }
    if (!stopped) {
      const uint16_t* quad = lookups.quad[regions.count1Table ? 1 : 0];
      const float* unit = lookups.unit;
      while (i + 4 <= 576 && pos < last) {
        if (avail < kQuadBits) Refill(data, pos, word, avail);
        const uint32_t e = quad[word >> (64 - kQuadBits)];
        const int used = static_cast<int>(e & 15);
        word <<= used;
        avail -= used;
        pos += used;
        if (pos > last) break;  // a quadruple cut by the end is not kept
        xr[i] = unit[(e >> 4) & 3];
        xr[i + 1] = unit[(e >> 6) & 3];
        xr[i + 2] = unit[(e >> 8) & 3];
        xr[i + 3] = unit[(e >> 10) & 3];
        i += 4;
      }
    }
  }
  std::fill(xr + i, xr + 576, 0.0f);
  return i;
}
