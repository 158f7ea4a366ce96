// The Layer III Huffman code tables (0..31 for big values, 32 and 33 for
// count1 quadruples).
#pragma once

#include <cstdint>

struct MPEGHuffmanTable {
  int size;     // values per coordinate (0: the table codes nothing)
  int linbits;  // bits after the escape value 15
  const uint16_t* codes;
  const uint8_t* lengths;
};

extern const MPEGHuffmanTable kMPEGHuffmanTables[34];
