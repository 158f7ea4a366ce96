// The DirectDraw driver's image side: slots 4 to 36 (palettes, image loads
// and creation, freeing and restoring, plain and stretched drawing, colour
// keys, pixel reads, text, locks and device contexts) and the surface
// helpers they share.
//
// Rules of this interface:
// - Each image's record (image_table.h) holds its off-screen surface in
//   `surface` and its stretched rendering in `stretchCache`, both
//   IDirectDrawSurface7 of the display's format; releasing the record
//   releases both.
// - Every record keeps the whole flags of its load in `loadFlags`, so a
//   reload after a lost surface keeps the group, share and mask bits.
// - Anything that writes an image's pixels (upload, fill, write lock,
//   restore) makes its stretch cache stale, so the next stretched draw
//   shows the new pixels.
// - Handles are trusted as the slots say; every failure leaves its code as
//   the graphics last error. Main thread only.
#pragma once

#include <cstdint>

#include "engine/graphics/driver_slots.h"
#include "engine/graphics/image_table.h"
#include "engine/graphics/lock_info.h"
#include "platform/directdraw.h"

// ---- surface helpers --------------------------------------------------------

// Load flags bits 0 and 1 together: null. Video memory first unless bit 0,
// then system memory unless bit 1.
IDirectDrawSurface7* CreateDDSurface(int width, int height, uint32_t loadFlags);
// Rows of width unpadded pixels of format converted into the surface; 1 or 0.
[[nodiscard]] int UploadPixelsToSurface(IDirectDrawSurface7* surface, const void* pixels, int format,
                          const uint32_t* palette, int width, int height);
[[nodiscard]] int FillSurface(IDirectDrawSurface7* surface, GFXColor color, int width, int height);
// A GFXColor (alpha 0), the palette index at 8 bits, or 0xFFFFFFFF on failure.
[[nodiscard]] GFXColor ReadSurfacePixelRGB(IDirectDrawSurface7* surface, int x, int y);
// The image's collision mask from its pixels' alpha or from its colour key.
void BuildCollisionMask(GFXImage* record, const void* pixels, int format);
// Releases the stretched rendering (the next stretched draw makes a new one).
void DropStretchCache(GFXImage* record);

// ---- palette slots (ddraw_palettes.cpp) -------------------------------------

void FillDefaultPaletteEntries(uint32_t (&entries)[256]);
int DDSetDefaultPalette();
int DDLoadPaletteFromResource(const char* bitmapName);
int DDLoadPaletteFromBMP(const char* path);
int DDLoadPaletteFromPALFile(const char* path);
int DDLoadPaletteFromFastFile(const char* archive, const char* member);
int DDLoadPaletteFromFastFileMember(CFastFile* archive, const char* member);
int DDLoadPaletteFromGFXFile(const char* archive, const char* entry);
int DDLoadPaletteFromGFXEntry(CGFXFile* archive, const char* entry);
int DDSetPaletteEntries(int first, int count, const uint32_t* entries);
int DDGetPaletteEntries(int first, int count, uint32_t* entries);
int DDApplyPalette(int first, int count);
