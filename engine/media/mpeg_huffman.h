// Layer III Huffman decoding over the bit reservoir. The code tables are
// turned into binary decoding trees once; a walk that runs past 32 steps
// or reaches a missing branch is an error and yields zeros.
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

class CMPEGHuffman {
 public:
  // One pair of big values with table t (escapes and signs included);
  // false on a broken code.
  [[nodiscard]] static bool DecodePair(CBitReservoir& bits, int table, int& x, int& y);
  // One count1 quadruple with table 32 or 33.
  [[nodiscard]] static bool DecodeQuad(CBitReservoir& bits, int table, int& v, int& w, int& x, int& y);
};
