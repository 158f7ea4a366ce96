/*
 * Checks the engine's CRC-32 against a known check value, split input and zlib. The result of one
 * call is the first argument of the next, starting from 0.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "engine/base/crc32.h"

namespace {

TEST(Crc32, CheckValueAndContinuation) {
  const char* check = "123456789";
  EXPECT_EQ(Crc32(0, check, 9), 0xCBF43926u);
  // Any split continues to the same value.
  for (size_t split = 0; split <= 9; ++split)
    EXPECT_EQ(Crc32(Crc32(0, check, split), check + split, 9 - split), 0xCBF43926u) << split;
  EXPECT_EQ(Crc32(0, check, 0), 0u);
  // Null data hands the running value back unchanged, even with a nonzero length.
  EXPECT_EQ(Crc32(0x12345678u, nullptr, 4), 0x12345678u);
}

TEST(Crc32, AgreesWithZlib) {
  std::vector<unsigned char> data(5000);
  uint32_t x = 99;
  for (auto& b : data) {
    // A fixed seed gives the same bytes on every run, so a failing length can be repeated.
    x = x * 1103515245u + 12345u;
    b = static_cast<unsigned char>(x >> 16);
  }
  for (size_t length : {1u, 3u, 255u, 256u, 1023u, 5000u}) {
    SCOPED_TRACE(::testing::Message() << length << " bytes");
    uLong expected = crc32(0L, data.data(), static_cast<uInt>(length));
    EXPECT_EQ(Crc32(0, data.data(), length), static_cast<uint32_t>(expected)) << length;
  }
  std::vector<unsigned char> ones(64, 0xFF);
  EXPECT_EQ(Crc32(0, ones.data(), ones.size()), static_cast<uint32_t>(crc32(0L, ones.data(), 64)));
}

}  // namespace
