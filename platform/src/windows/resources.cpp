// Resource lookup and icons made from resources.
#include "platform/resources.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include "host_internal.h"

namespace {

// Built on first use and not freed, so registering and lookup work whatever the order of static
// start-up and exit.
std::vector<HostResource>& Table() {
  static auto* table = new std::vector<HostResource>;
  return *table;
}

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Takes only an uncompressed-size 32-bit image behind a 40-byte header; anything else gives null.
// The caller owns the icon and frees it with DestroyIcon.
HostIcon* IconFromDib(const HostResource& r) {
  if (r.size < 40 || U32(r.data) != 40) return nullptr;
  int32_t width = int32_t(U32(r.data + 4));
  int32_t height = int32_t(U32(r.data + 8));
  uint16_t bpp = uint16_t(r.data[14] | r.data[15] << 8);
  if (bpp != 32 || width <= 0 || height <= 0 || width > 256 || height > 256) return nullptr;
  // The 256 limit above keeps this product from overflowing: at most 256 * 256 * 4 = 262144 bytes.
  if (r.size < 40 + uint32_t(width) * uint32_t(height) * 4) return nullptr;
  HostIcon* icon = new HostIcon;
  icon->width = width;
  icon->height = height;
  icon->pixels = new uint32_t[size_t(width) * size_t(height)];
  for (int y = 0; y < height; ++y) {
    // Rows are stored bottom up: with height 32, y = 0 reads stored row 31.
    const uint8_t* row = r.data + 40 + size_t(height - 1 - y) * size_t(width) * 4;
    for (int x = 0; x < width; ++x) icon->pixels[size_t(y) * size_t(width) + size_t(x)] = U32(row + x * 4);
  }
  return icon;
}

}  // namespace

void HostRegisterResources(const HostResource* table, int count) {
  for (int i = 0; i < count; ++i) Table().push_back(table[i]);
}

// Ignores case, and the first one registered wins. The result points into the vector, so a later
// HostRegisterResources may invalidate it.
const HostResource* HostFindResource(int type, const char* name) {
  if (!name) return nullptr;
  for (const HostResource& r : Table())
    if (r.type == type && strcasecmp(r.name, name) == 0) return &r;
  return nullptr;
}

HANDLE LoadImageA(HINSTANCE, const char* name, UINT type, int, int, UINT) {
  if (type != IMAGE_ICON) return nullptr;  // bitmaps come with the drawing code that needs them
  const HostResource* r = HostFindResource(HOST_RT_ICON, name);
  if (!r) {
    SetLastError(1813);  // resource type not found
    return nullptr;
  }
  return IconFromDib(*r);
}

BOOL DestroyIcon(HICON icon) {
  if (!icon) return FALSE;
  delete[] icon->pixels;
  delete icon;
  return TRUE;
}
