// Layer III Huffman decoding over the bit reservoir. The code tables are
// turned once into lookup tables indexed by the next bits of the stream (a
// root level, and further levels for the longer codes); a granule's codes
// are read from a straight copy of its bits, 64 at a time.
#pragma once

#include <cstddef>
#include <cstdint>

class CBitReservoir {
 public:
  static constexpr int kBytes = 4096;
  void PutByte(uint8_t value);
  void PutBytes(const uint8_t* data, size_t n);
  // Reads past the bytes put so far give zeros.
  [[nodiscard]] uint32_t GetBits(int n);
  [[nodiscard]] uint32_t Get1Bit();
  // The next n (1..24) bits without reading them.
  [[nodiscard]] uint32_t PeekBits(int n) const;
  // n bytes from byte index `from` on, as reads would see them (zeros past
  // the bytes put).
  void CopyBytes(int64_t from, uint8_t* dst, size_t n) const;
  void SkipBits(int n) { bitsRead_ += n; }
  void RewindBits(int64_t n) { bitsRead_ -= n; }
  void RewindBytes(int64_t n) { bitsRead_ -= n * 8; }
  // Moves the read position to an absolute bit count.
  void SeekBits(int64_t bit) { bitsRead_ = bit; }
  [[nodiscard]] int64_t BitsRead() const { return bitsRead_; }
  [[nodiscard]] int64_t BytesPut() const { return bytesPut_; }
  void Reset() { bytesPut_ = bitsRead_ = 0; }

 private:
  uint8_t ring_[kBytes] = {};
  int64_t bytesPut_ = 0;
  int64_t bitsRead_ = 0;
};

// What one granule's Huffman part codes: big-value pairs in three regions,
// each with its table, then count1 quadruples.
struct MPEGHuffmanRegions {
  int tableSelect[3] = {};
  int region1 = 0;  // first line of region 1 (even, at most bigEnd)
  int region2 = 0;  // first line of region 2 (even, at most bigEnd)
  int bigEnd = 0;   // lines of big values (at most 576)
  int count1Table = 0;
};

class CMPEGHuffman {
 public:
  // The largest magnitude a code and its escape bits give.
  static constexpr int kMaxMagnitude = 15 + 8191;
  // Decodes the big values and count1 quadruples between the reservoir's
  // read position and the bit `end`, into xr[0..576) as sign * |v|^(4/3)
  // (the requantisation before the gains; lines after the last decoded
  // one +0); the read position is left as it was. A pair or quadruple
  // that ends past `end` is not kept, and a region with an unused table
  // (4, 14) ends the big values. Returns the lines decoded.
  [[nodiscard]] static int DecodeGranule(const CBitReservoir& bits, int64_t end, const MPEGHuffmanRegions& regions,
                                         float* xr);
  // |v|^(4/3) for the magnitudes 0..kMaxMagnitude, as the decoder uses it.
  [[nodiscard]] static float Power43(int magnitude);
};
