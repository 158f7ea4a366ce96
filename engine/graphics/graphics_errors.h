// The graphics error codes: the result of every failing front-end, driver
// and image operation, kept as the graphics last error (driver_table.h).
// All are negative; 0 is success. Where one code covers two situations, the
// second name is an alias of the same value.
#pragma once

#include <cstdint>

enum GraphicsError : int32_t {
  kGraphicsNotOpen = -1,                    // every slot of the null driver
  kGraphicsAlreadyOpen = -2,
  kGraphicsNoDirectDraw = -3,               // the DirectDraw object was not created
  kGraphicsCooperativeLevelRefused = -4,
  kGraphicsNoClipper = -5,
  kGraphicsDisplayModeRefused = -7,
  kGraphicsNoScreenSurface = -8,            // the primary or the back buffer
  kGraphicsClipperNotAttached = -9,
  kGraphicsNoDeviceContext = -10,           // of an image, a buffer or the window
  kGraphicsNoPixelFormat = -11,             // OpenGL: none chosen
  kGraphicsPixelFormatNotSet = -12,         // OpenGL
  kGraphicsNoRenderingContext = -13,        // OpenGL
  kGraphicsContextNotCurrent = -14,         // OpenGL
  kGraphicsNotInOpenGL = -16,               // operation the OpenGL driver does not offer
  kGraphicsFileNotOpened = -18,             // file or archive member not found or not opened
  kGraphicsBadFileFormat = -19,             // not a palette or font file of the expected kind
  kGraphicsEntryHasNoPalette = -20,         // image-archive entry
  kGraphicsPaletteNotSet = -21,
  kGraphicsNoDisplayPalette = -22,
  kGraphicsBadPaletteFirst = -23,           // first index outside 0..255
  kGraphicsBadPaletteCount = -24,           // count outside 1..256 - first
  kGraphicsLockFailed = -26,
  kGraphicsScreenshotNotCreated = -27,
  kGraphicsReadFailed = -28,
  kGraphicsWriteFailed = -29,
  kGraphicsNoMemory = -30,
  kGraphicsBadArgument = -31,               // also an unknown driver kind
  kGraphicsNotDecoded = -32,
  kGraphicsBlitFailed = -33,                // three counted tries
  kGraphicsBadImageSize = -34,              // width or height outside 1..8192
  kGraphicsPixelsNotWritten = -35,
  kGraphicsPaletteSourceTooDeep = -35,      // a palette source above 8 bits per pixel
  kGraphicsNoFastFile = -36,                // no fast-archive object given
  kGraphicsNoStretchCache = -37,            // not made or not restored
  kGraphicsPixelOutside = -38,              // pixel read outside the surface
  kGraphicsNoGFXFile = -39,                 // no image-archive object given
  kGraphicsClearFailed = -40,
  kGraphicsNotInDirectDraw = -41,           // operation the DirectDraw driver does not offer
  kGraphicsFontTooLarge = -42,              // OpenGL: glyphs do not fit 256 x 256
  kGraphicsNoOpenGLLibrary = -43,
  kGraphicsBadFont = -46,                   // bad or unused font handle
  kGraphicsDisplayModeLost = -48,           // OpenGL: the mode not set again on activation
  kGraphicsNoFreeImage = -49,
  kGraphicsNoFreeFont = -50,
  kGraphicsNoDeferredImage = -51,
  kGraphicsBadImage = -52,                  // bad or unused image handle
  kGraphicsResourceNotFound = -53,
  kGraphicsResourceEmpty = -54,
  kGraphicsBadBitmapHeader = -54,           // header not of the expected size
  kGraphicsColorKeyFailed = -57,            // not set or not removed
  kGraphicsArchiveNotOpened = -58,
  kGraphicsNoCompressedTextures = -60,      // OpenGL: a compressed image without the extension
  kGraphicsDeviceContextNotReleased = -61,
  kGraphicsNoSurfaceDescription = -62,
  kGraphicsAlreadyLocked = -63,
  kGraphicsNotLocked = -64,
  kGraphicsNoDirectDrawLibrary = -65,
  kGraphicsNoDirectDrawCreate = -66,        // the entry point is missing
  kGraphicsBadPrimitive = -67,              // OpenGL: a primitive kind outside 1..6
  kGraphicsFontResourceShort = -69,         // font data ended early, by source
  kGraphicsFontMemberShort = -70,
  kGraphicsFontMemoryShort = -71,
};
