// The console background: a 64 x 64 24-bit headerless DIB made here, a dark
// blue field with a faint diagonal weave that tiles without seams.
#include "resources/console_background.h"

#include <cstddef>
#include <cstdint>

#include "platform/resources.h"

namespace {

constexpr int kSize = 64;
constexpr uint32_t kHeaderSize = 40;
constexpr uint32_t kBytes = kHeaderSize + kSize * kSize * 3;

uint8_t Picture[kBytes];

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

void MakePicture() {
  Put32(Picture, kHeaderSize);
  Put32(Picture + 4, kSize);
  Put32(Picture + 8, kSize);  // positive: bottom row first
  Picture[12] = 1;            // planes
  Picture[14] = 24;           // bits per pixel; the rest of the header stays 0
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // Both diagonals repeat every 16 pixels, so the tile wraps cleanly.
      const int a = (x + y) & 15, b = (x - y) & 15;
      const int lift = (a < 2 ? 18 : 0) + (b < 2 ? 10 : 0);
      uint8_t* p = Picture + kHeaderSize + (size_t(kSize - 1 - y) * kSize + size_t(x)) * 3;
      p[0] = uint8_t(72 + lift + (y >> 2));  // blue
      p[1] = uint8_t(16 + lift / 2);         // green
      p[2] = uint8_t(8 + lift / 3);          // red
    }
}

}  // namespace

void RegisterConsoleBackground() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  MakePicture();
  static const HostResource table[] = {{HOST_RT_BITMAP, "CONSOLE", Picture, kBytes}};
  HostRegisterResources(table, 1);
}
