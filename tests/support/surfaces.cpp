/*
 * Creates DirectDraw surfaces and copies 16-bit pixels into them row by row under a lock. The
 * overload that takes pixels creates the surface first and fills it only if that worked. Failures
 * are reported without ending the test, so a caller still has to check for null.
 */
#include "tests/support/surfaces.h"

#include <cstring>

IDirectDrawSurface7* MakeOffscreenSurface(IDirectDraw7* dd, int width, int height, DWORD memory) {
  if (dd == nullptr) {
    ADD_FAILURE() << "no DirectDraw object to make a surface of";
    return nullptr;
  }
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = DWORD(width);
  desc.dwHeight = DWORD(height);
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | memory;
  IDirectDrawSurface7* surface = nullptr;
  EXPECT_EQ(dd->CreateSurface(&desc, &surface, nullptr), DD_OK) << width << " x " << height << " surface";
  return surface;
}

// A failed write is reported, but the surface is still returned and remains the caller's to
// release.
IDirectDrawSurface7* MakeOffscreenSurface(IDirectDraw7* dd, int width, int height,
                                          const std::vector<uint16_t>& pixels, DWORD memory) {
  IDirectDrawSurface7* surface = MakeOffscreenSurface(dd, width, height, memory);
  if (surface != nullptr) {
    EXPECT_TRUE(WriteSurface16(surface, width, pixels));
  }
  return surface;
}

testing::AssertionResult WriteSurface16(IDirectDrawSurface7* surface, int width, const std::vector<uint16_t>& pixels) {
  // The row count comes from the pixel count: at width 4, 12 pixels are 3 rows and 13 are refused.
  // Testing width first keeps the modulo from dividing by zero.
  if (width <= 0 || pixels.size() % size_t(width) != 0)
    return testing::AssertionFailure() << pixels.size() << " pixels are not whole rows of " << width;
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  if (HRESULT r = surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr); r != DD_OK)
    return testing::AssertionFailure() << "Lock answered " << std::hex << r;
  const size_t rows = pixels.size() / size_t(width);
  // Size and depth are read from the description Lock filled in, so this exit must unlock first. A
  // larger surface is accepted and keeps its other pixels.
  if (desc.ddpfPixelFormat.dwRGBBitCount != 16 || desc.dwWidth < DWORD(width) || desc.dwHeight < DWORD(rows)) {
    surface->Unlock(nullptr);
    return testing::AssertionFailure() << "a " << desc.dwWidth << " x " << desc.dwHeight << " x "
                                       << desc.ddpfPixelFormat.dwRGBBitCount << " surface cannot take " << width
                                       << " x " << rows << " 16-bit pixels";
  }
  // The pitch counts bytes and may exceed the row: at width 3 and pitch 8, row 1 goes to byte 8
  // but comes from pixel 3, and 6 bytes are copied.
  for (size_t y = 0; y < rows; ++y)
    std::memcpy(static_cast<uint8_t*>(desc.lpSurface) + y * size_t(desc.lPitch), pixels.data() + y * size_t(width),
                size_t(width) * 2);
  if (HRESULT r = surface->Unlock(nullptr); r != DD_OK)
    return testing::AssertionFailure() << "Unlock answered " << std::hex << r;
  return testing::AssertionSuccess();
}
