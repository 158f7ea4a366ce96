// Layer III Huffman decoding by lookup: every code of every table, with its
// escape bits and signs, decodes to its values (as sign * |v|^(4/3), the
// requantisation before the gains) from any bit alignment and
// across the reservoir's wrap; a code cut by the part's end is not kept; an
// unused table ends the big values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/media/mpeg_huffman.h"
#include "engine/media/mpeg_huffman_tables.h"

namespace {

// Writes codes most significant bit first, as the encoders do.
class BitWriter {
 public:
  void Put(uint32_t value, int n) {
    for (int b = n - 1; b >= 0; --b) bits_.push_back(static_cast<uint8_t>((value >> b) & 1u));
  }
  // A big-value pair with table t.
  void Pair(int t, int x, int y) {
    const MPEGHuffmanTable& table = kMPEGHuffmanTables[t];
    const int ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
    const int cx = table.linbits ? std::min(ax, 15) : ax, cy = table.linbits ? std::min(ay, 15) : ay;
    const int e = cx * table.size + cy;
    Put(table.codes[e], table.lengths[e]);
    if (table.linbits && cx == 15) Put(static_cast<uint32_t>(ax - 15), table.linbits);
    if (ax) Put(x < 0, 1);
    if (table.linbits && cy == 15) Put(static_cast<uint32_t>(ay - 15), table.linbits);
    if (ay) Put(y < 0, 1);
  }
  void Quad(int t, const int v[4]) {
    const MPEGHuffmanTable& table = kMPEGHuffmanTables[t];
    int e = 0;
    for (int k = 0; k < 4; ++k) e = e * 2 + (v[k] != 0);
    Put(table.codes[e], table.lengths[e]);
    for (int k = 0; k < 4; ++k)
      if (v[k]) Put(v[k] < 0, 1);
  }
  [[nodiscard]] int64_t Bits() const { return static_cast<int64_t>(bits_.size()); }
  // The bits in bytes, zero-padded.
  [[nodiscard]] std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> bytes((bits_.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits_.size(); ++i) bytes[i / 8] |= static_cast<uint8_t>(bits_[i] << (7 - i % 8));
    return bytes;
  }

 private:
  std::vector<uint8_t> bits_;
};

// A decoded line: sign * |v|^(4/3), +0 for zero.
float Line(int v) {
  const float magnitude = static_cast<float>(std::pow(static_cast<double>(v < 0 ? -v : v), 4.0 / 3.0));
  return v < 0 ? -magnitude : magnitude;
}

// Puts `lead` filler bytes, then the bytes.
void Fill(CBitReservoir& reservoir, size_t lead, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < lead; ++i) reservoir.PutByte(0xA5);
  reservoir.PutBytes(bytes.data(), bytes.size());
}

TEST(MPEGHuffmanTest, EveryTableDecodesItsCodesEscapesAndSigns) {
  std::mt19937 random(7);
  for (int t = 1; t < 32; ++t) {
    const MPEGHuffmanTable& table = kMPEGHuffmanTables[t];
    if (!table.codes) continue;
    // Lead bits of filler before the part, then 128 entries of the table
    // from `first` on with random signs (and, for escapes, random escape
    // bits), as big values of region 0.
    const int entries = table.size * table.size;
    for (int first = 0; first < entries; first += 128)
      for (const int leadBits : {0, 3, 7}) {
        SCOPED_TRACE("table " + std::to_string(t) + " from " + std::to_string(first) + ", lead " +
                     std::to_string(leadBits));
        BitWriter writer;
        writer.Put(0x55, leadBits);
        std::vector<int> expected;
        for (int n = 0; n < 128; ++n) {
          const int e = (first + n) % entries;
          int x = e / table.size, y = e % table.size;
          if (table.linbits && x == 15) x += static_cast<int>(random() & ((1u << table.linbits) - 1u));
          if (table.linbits && y == 15) y += static_cast<int>(random() & ((1u << table.linbits) - 1u));
          if (random() & 1) x = -x;
          if (random() & 1) y = -y;
          writer.Pair(t, x, y);
          expected.push_back(x);
          expected.push_back(y);
        }
        // The reservoir wraps inside the part.
        CBitReservoir reservoir;
        Fill(reservoir, CBitReservoir::kBytes - 40, writer.Bytes());
        reservoir.SeekBits((CBitReservoir::kBytes - 40) * 8 + leadBits);
        const int64_t end = reservoir.BitsRead() + writer.Bits() - leadBits;
        ASSERT_LE(end - reservoir.BitsRead(), 4095) << "the part is longer than a granule's";
        MPEGHuffmanRegions regions;
        regions.tableSelect[0] = t;
        regions.region1 = regions.region2 = regions.bigEnd = 256;
        const int64_t before = reservoir.BitsRead();
        float xr[576];
        ASSERT_EQ(CMPEGHuffman::DecodeGranule(reservoir, end, regions, xr), 256);
        EXPECT_EQ(reservoir.BitsRead(), before);
        for (int i = 0; i < 576; ++i) ASSERT_EQ(xr[i], Line(i < 256 ? expected[static_cast<size_t>(i)] : 0)) << "line " << i;
      }
  }
}

TEST(MPEGHuffmanTest, ThreeRegionsThenQuadruplesUntilThePartEnds) {
  for (const int quadTable : {32, 33}) {
    SCOPED_TRACE(quadTable);
    BitWriter writer;
    std::vector<int> expected;
    const int tables[3] = {1, 0, 31};
    for (int i = 0; i < 40; i += 2) {
      const int t = tables[i < 10 ? 0 : (i < 20 ? 1 : 2)];
      const int x = t == 0 ? 0 : (i % 3) - 1, y = t == 0 ? 0 : (t == 31 ? -40 - 100 * i : 1);
      if (t) writer.Pair(t, x, y);
      expected.push_back(x);
      expected.push_back(y);
    }
    for (int n = 0; n < 16; ++n) {
      const int v[4] = {n & 8 ? -1 : 0, n & 4 ? 1 : 0, n & 2 ? -1 : 0, n & 1 ? 1 : 0};
      writer.Quad(quadTable, v);
      expected.insert(expected.end(), v, v + 4);
    }
    CBitReservoir reservoir;
    Fill(reservoir, 0, writer.Bytes());
    MPEGHuffmanRegions regions{{1, 0, 31}, 10, 20, 40, quadTable == 33};
    float xr[576];
    const int lines = CMPEGHuffman::DecodeGranule(reservoir, writer.Bits(), regions, xr);
    ASSERT_EQ(lines, static_cast<int>(expected.size()));
    for (int i = 0; i < 576; ++i) ASSERT_EQ(xr[i], Line(i < lines ? expected[static_cast<size_t>(i)] : 0)) << "line " << i;
  }
}

TEST(MPEGHuffmanTest, CodesCutByThePartsEndAndUnusedTablesAreNotKept) {
  // Two pairs of table 31 (escapes of 13 bits) then ones past the part.
  BitWriter writer;
  writer.Pair(31, 100, -3);
  writer.Pair(31, -17, 2000);
  const int64_t whole = writer.Bits();
  std::vector<uint8_t> bytes = writer.Bytes();
  bytes.resize(bytes.size() + 64, 0xFF);
  const struct {
    const char* name;
    int64_t end;
    int tableSelect;
    int lines;
  } cases[] = {
      {"whole part", whole, 31, 4},
      {"last pair cut by one bit", whole - 1, 31, 2},
      {"empty part", 0, 31, 0},
      {"unused table 4", whole, 4, 0},
      {"unused table 14", whole, 14, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CBitReservoir reservoir;
    Fill(reservoir, 0, bytes);
    MPEGHuffmanRegions regions;
    regions.tableSelect[0] = c.tableSelect;
    regions.region1 = regions.region2 = regions.bigEnd = 4;
    float xr[576];
    for (float& v : xr) v = 9.0f;
    ASSERT_EQ(CMPEGHuffman::DecodeGranule(reservoir, c.end, regions, xr), c.lines);
    const int values[4] = {100, -3, -17, 2000};
    for (int i = 0; i < 576; ++i) ASSERT_EQ(xr[i], Line(i < c.lines ? values[i] : 0)) << "line " << i;
  }
}

TEST(MPEGHuffmanTest, BytesNeverPutReadAsZeros) {
  CBitReservoir reservoir;
  const uint8_t some[3] = {0x12, 0x34, 0x56};
  reservoir.PutBytes(some, 3);
  uint8_t copy[8];
  reservoir.CopyBytes(-2, copy, sizeof(copy));
  EXPECT_EQ(std::vector<uint8_t>(copy, copy + 8), (std::vector<uint8_t>{0, 0, 0x12, 0x34, 0x56, 0, 0, 0}));
  // Count1 quadruples of table 33 from a part that runs past the data: the
  // zeros there are the code 1111 of (1, 1, 1, 1) with four plus signs.
  MPEGHuffmanRegions regions;
  regions.count1Table = 1;
  float xr[576];
  reservoir.SeekBits(24);
  EXPECT_EQ(CMPEGHuffman::DecodeGranule(reservoir, 24 + 20, regions, xr), 8) << "the third is cut by the end";
  EXPECT_EQ(CMPEGHuffman::DecodeGranule(reservoir, 24 + 24, regions, xr), 12);
  for (int i = 0; i < 12; ++i) ASSERT_EQ(xr[i], 1.0f) << "line " << i;
}

}  // namespace
