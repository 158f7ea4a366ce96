// The video file facility's row converters: every vector step (chosen by
// the processor at run time) gives the pixels the scalar code gives, which
// a one-pixel call always takes, at widths that end inside each step size,
// and nothing is written past the row. The inputs are exactly as long as
// the row needs, so the sanitizer builds catch a step reading past them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../src/vfw/vfw_internal.h"

namespace {

constexpr int kWidths[] = {1, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 72, 95, 97, 120, 127, 128, 129, 200, 640};
constexpr int kSlack = 70;  // output pixels past the row that must stay untouched

std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  for (uint8_t& b : out) {
    seed = seed * 1103515245u + 12345u;
    b = uint8_t(seed >> 16);
  }
  return out;
}

template <typename Out>
void ExpectRow(const std::vector<Out>& got, const std::vector<Out>& want, int width, const std::string& what) {
  for (int x = 0; x < width; ++x) ASSERT_EQ(got[size_t(x)], want[size_t(x)]) << what << " at " << x;
  for (size_t x = size_t(width); x < got.size(); ++x) ASSERT_EQ(got[x], Out(0x5A5A5A5A)) << what << " past the row";
}

TEST(DibRowsTest, YuvRowsAndRowPairsGiveTheScalarPixels) {
  for (int shift : {0, 1, 2}) {
    for (bool full : {false, true}) {
      for (int width : kWidths) {
        const std::string what = "shift " + std::to_string(shift) + (full ? " full" : " video") + " width " +
                                 std::to_string(width);
        const size_t chroma = size_t((width + (1 << shift) - 1) >> shift);
        const std::vector<uint8_t> y0 = Noise(size_t(width), 1), y1 = Noise(size_t(width), 2);
        const std::vector<uint8_t> u = Noise(chroma, 3), v = Noise(chroma, 4);
        // The reference: one pixel a call, on its own chroma sample.
        std::vector<uint16_t> want565[2];
        std::vector<uint32_t> wantXrgb[2];
        for (int row = 0; row < 2; ++row) {
          const uint8_t* y = row ? y1.data() : y0.data();
          want565[row].assign(size_t(width), 0);
          wantXrgb[row].assign(size_t(width), 0);
          for (int x = 0; x < width; ++x) {
            const size_t c = size_t(x >> shift);
            HostYuvRowTo565(y + x, &u[c], &v[c], 0, full, 1, &want565[row][size_t(x)]);
            HostYuvRowToXrgb(y + x, &u[c], &v[c], 0, full, 1, &wantXrgb[row][size_t(x)]);
          }
        }
        for (bool pair : {false, true}) {
          std::vector<uint16_t> got565[2];
          std::vector<uint32_t> gotXrgb[2];
          for (int row = 0; row < 2; ++row) {
            got565[row].assign(size_t(width + kSlack), 0x5A5A);
            gotXrgb[row].assign(size_t(width + kSlack), 0x5A5A5A5A);
          }
          HostYuvRowTo565(y0.data(), u.data(), v.data(), shift, full, width, got565[0].data(),
                          pair ? y1.data() : nullptr, pair ? got565[1].data() : nullptr);
          HostYuvRowToXrgb(y0.data(), u.data(), v.data(), shift, full, width, gotXrgb[0].data(),
                           pair ? y1.data() : nullptr, pair ? gotXrgb[1].data() : nullptr);
          for (int row = 0; row < (pair ? 2 : 1); ++row) {
            const std::string at = what + (pair ? " pair row " : " row ") + std::to_string(row);
            ExpectRow(got565[row], want565[row], width, at + " 565");
            ExpectRow(gotXrgb[row], wantXrgb[row], width, at + " xrgb");
          }
          if (!pair) {
            ASSERT_EQ(got565[1][0], 0x5A5A) << what;  // no second row asked for
          }
        }
      }
    }
  }
}

TEST(DibRowsTest, PackedRowsGiveTheScalarPixels) {
  for (int width : kWidths) {
    const std::string what = "width " + std::to_string(width);
    const std::vector<uint8_t> packed24 = Noise(size_t(3 * width), 5), packed32 = Noise(size_t(4 * width), 6);
    for (bool rgbOrder : {false, true}) {
      std::vector<uint16_t> want565(static_cast<size_t>(width)), got565(size_t(width + kSlack), 0x5A5A);
      std::vector<uint32_t> wantXrgb(static_cast<size_t>(width)), gotXrgb(size_t(width + kSlack), 0x5A5A5A5A);
      for (int x = 0; x < width; ++x) {
        HostPacked24To565(&packed24[size_t(3 * x)], 1, rgbOrder, &want565[size_t(x)]);
        HostPacked24ToXrgb(&packed24[size_t(3 * x)], 1, rgbOrder, &wantXrgb[size_t(x)]);
      }
      HostPacked24To565(packed24.data(), width, rgbOrder, got565.data());
      HostPacked24ToXrgb(packed24.data(), width, rgbOrder, gotXrgb.data());
      const std::string order = rgbOrder ? " rgb" : " bgr";
      ExpectRow(got565, want565, width, what + order + " 24 to 565");
      ExpectRow(gotXrgb, wantXrgb, width, what + order + " 24 to xrgb");
    }
    std::vector<uint16_t> want565(static_cast<size_t>(width)), got565(size_t(width + kSlack), 0x5A5A);
    for (int x = 0; x < width; ++x) HostBgrx32To565(&packed32[size_t(4 * x)], 1, &want565[size_t(x)]);
    HostBgrx32To565(packed32.data(), width, got565.data());
    ExpectRow(got565, want565, width, what + " 32 to 565");
    // The scalar pixels themselves: the top bits of each channel.
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &packed32[size_t(4 * x)];
      ASSERT_EQ(want565[size_t(x)], uint16_t((p[2] >> 3) << 11 | (p[1] >> 2) << 5 | p[0] >> 3)) << what;
    }
  }
}

}  // namespace
