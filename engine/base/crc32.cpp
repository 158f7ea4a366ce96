/*
 * Computes CRC-32 one byte at a time, with a table that holds the effect of eight shift steps for
 * each byte value.
 */
#include "engine/base/crc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    table[i] = value;
  }
  return table;
}

// Built by the compiler: read-only, nothing to initialise at start-up.
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

uint32_t Crc32(uint32_t crc, const void* data, size_t length) {
  if (!data) return crc;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  // Undoes the inversion that ended the previous call, so pieces chain into one CRC.
  crc = ~crc;
  for (size_t i = 0; i < length; ++i) crc = kCrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}
