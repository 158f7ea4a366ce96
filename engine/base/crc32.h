// CRC-32 of ISO-HDLC, the check value of archive trailers: reflected
// polynomial 0xEDB88320, one 256-entry table, the running value inverted
// before and after each call. Same values as zlib's crc32() on any data.
#pragma once

#include <cstddef>
#include <cstdint>

// Crc32(0, data, n) is the CRC of a whole buffer; passing a previous result
// as crc continues it over the next piece. A null data pointer leaves crc as
// it is.
[[nodiscard]] uint32_t Crc32(uint32_t crc, const void* data, size_t length);
