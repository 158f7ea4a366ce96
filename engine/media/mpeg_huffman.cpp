#include "engine/media/mpeg_huffman.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/media/mpeg_huffman_tables.h"

namespace {

constexpr int kMaxSteps = 32;

// A node's two branches: above 0 another node, below 0 a leaf holding
// -(value + 1), 0 no code.
constexpr int kLookupBits = 8;

struct Tree {
  std::vector<int32_t> branch;  // 2 per node
  // For each value of the next 8 bits: a code of at most 8 bits (entry and
  // length), or the node those bits lead to (length 0) for longer codes.
  struct Step {
    int16_t value;  // entry, or node; -1 when no code starts so
    int8_t length;
  } lookup[1 << kLookupBits];
  void BuildLookup() {
    for (int bits = 0; bits < (1 << kLookupBits); ++bits) {
      int node = 0;
      Step step{-1, 0};
      for (int depth = 1; depth <= kLookupBits; ++depth) {
        const int32_t next = branch[static_cast<size_t>(node * 2 + ((bits >> (kLookupBits - depth)) & 1))];
        if (next < 0) {
          step = {static_cast<int16_t>(-next - 1), static_cast<int8_t>(depth)};
          break;
        }
        if (next == 0) break;
        node = next;
        if (depth == kLookupBits) step = {static_cast<int16_t>(node), 0};
      }
      lookup[bits] = step;
    }
  }
};

struct Trees {
  Tree tree[34];
  Trees() {
    for (int t = 0; t < 34; ++t) {
      const MPEGHuffmanTable& table = kMPEGHuffmanTables[t];
      if (!table.codes) continue;
      Tree& tr = tree[t];
      tr.branch.assign(2, 0);
      const int entries = t >= 32 ? 16 : table.size * table.size;
      for (int e = 0; e < entries; ++e) {
        const int length = table.lengths[e];
        if (length == 0) continue;
        int node = 0;
        for (int b = length - 1; b >= 0; --b) {
          const int bit = (table.codes[e] >> b) & 1;
          const size_t slot = static_cast<size_t>(node * 2 + bit);
          if (b == 0) {
            tr.branch[slot] = -(e + 1);
          } else {
            if (tr.branch[slot] <= 0) {
              tr.branch[slot] = static_cast<int32_t>(tr.branch.size() / 2);
              tr.branch.resize(tr.branch.size() + 2, 0);
            }
            node = tr.branch[slot];
          }
        }
      }
      tr.BuildLookup();
    }
  }
};

const Trees& AllTrees() {
  static const Trees trees;
  return trees;
}

// The entry of the code at the read position, or -1.
int Walk(CBitReservoir& bits, const Tree& tree) {
  const Tree::Step first = tree.lookup[bits.PeekBits(kLookupBits)];
  if (first.length > 0) {
    bits.SkipBits(first.length);
    return first.value;
  }
  if (first.value < 0) return -1;
  bits.SkipBits(kLookupBits);
  int node = first.value;
  for (int step = kLookupBits; step < kMaxSteps; ++step) {
    const int32_t next = tree.branch[static_cast<size_t>(node * 2) + bits.Get1Bit()];
    if (next < 0) return -next - 1;
    if (next == 0) return -1;
    node = next;
  }
  return -1;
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

bool CMPEGHuffman::DecodePair(CBitReservoir& bits, int table, int& x, int& y) {
  x = y = 0;
  if (table < 0 || table > 31) return false;
  const MPEGHuffmanTable& t = kMPEGHuffmanTables[table];
  if (!t.codes) return table == 0;  // table 0 codes only zeros; 4 and 14 are unused
  const int entry = Walk(bits, AllTrees().tree[table]);
  if (entry < 0) return false;
  x = entry / t.size;
  y = entry % t.size;
  if (t.linbits && x == 15) x += static_cast<int>(bits.GetBits(t.linbits));
  if (x && bits.Get1Bit()) x = -x;
  if (t.linbits && y == 15) y += static_cast<int>(bits.GetBits(t.linbits));
  if (y && bits.Get1Bit()) y = -y;
  return true;
}

bool CMPEGHuffman::DecodeQuad(CBitReservoir& bits, int table, int& v, int& w, int& x, int& y) {
  v = w = x = y = 0;
  const int entry = Walk(bits, AllTrees().tree[table == 33 ? 33 : 32]);
  if (entry < 0) return false;
  v = (entry >> 3) & 1;
  w = (entry >> 2) & 1;
  x = (entry >> 1) & 1;
  y = entry & 1;
  if (v && bits.Get1Bit()) v = -v;
  if (w && bits.Get1Bit()) w = -w;
  if (x && bits.Get1Bit()) x = -x;
  if (y && bits.Get1Bit()) y = -y;
  return true;
}
