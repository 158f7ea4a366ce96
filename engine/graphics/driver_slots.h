// The slots of the graphics driver table, in slot order: one list from which
// the table itself, the slot indexes and names, the null driver and every
// other driver's filling are generated.
//
// GFX_DRIVER_SLOTS(X) expands X(index, name, result, (parameters)) once per
// slot. The parameter names are documentation only: generated code works
// from the slot's function type, never from the names.
//
// Conventions of every slot:
// - Image and font handles are plain ints and are trusted (FreeImage checks
//   its own). Colours are GFXColor words.
// - Integer results are a status (0, or a negative code that is also left as
//   the graphics last error) or the value the slot names.
// - Colour setters come in eight forms: 3f, 3fv, 3ub, 3ubv, 4f, 4fv, 4ub,
//   4ubv (bytes count as value / 255; the three-value forms mean alpha 1).
//   Vector setters come in four: 3f, 3fv, V (a GFXVector3 by value) and Vp
//   (a GFXVector3 by pointer). Matrices come as V (by value), fv (16 floats)
//   and Vp (by pointer).
// - The camera getters copy into the caller's record and return its address.
// - SaveRenderState is told the size of the buffer it writes; a null buffer
//   asks for the size a save needs.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "engine/base/maths3d.h"
#include "engine/graphics/pixel_formats.h"
#include "platform/win32.h"

// Slots 9 and 18 take an archive object the caller already holds, while slots 8 and 17 take the
// archive's name as a string. The table only passes the pointer along, so this declaration is
// enough to build function types from the list; a driver that looks inside the object has to
// include the full definition.
class CFastFile;
// Taken by slots 11 and 20, whose counterparts 10 and 19 name the archive by a string. Loading an
// image from this kind of archive, by slot 19 or 20, takes flags but no hot spot, unlike the loads
// in slots 15 to 18, which also take hotX and hotY. Code that treats the image loaders alike has
// to allow for the shorter parameter list.
class CGFXFile;
// Passed to LockImage in slot 33. UnlockImage in slot 34 receives only the integer that was locked
// and not this record, so a driver has to find the lock again from that integer. The device
// context pair in slots 35 and 36 differs: ReleaseImageDC is given both the context and the
// integer.
struct GFXLockInfo;

using ImageHandle = int;
using FontHandle = int;

// Passed by value in slots 75, 80, 155, 179, 187 and 200, so its size and members are part of
// those function types. A change here means rebuilding every driver and every caller together, or
// the two sides will disagree on how the arguments are passed. The Vp slots and the camera getters
// use a pointer instead. A getter returns the address it was given, so its result lives only as
// long as the caller's own record.
struct GFXVector3 {
  // This order matches the three floats read by the 3fv forms, so the V, Vp, 3f and 3fv forms of a
  // setter can all lead to one implementation. Reordering the members would still compile, but
  // would swap axes wherever a vector is filled from a braced list.
  float x, y, z;
};

// Camera angles in tenths of a degree.
struct GFXAngles {
  // A right angle is 900 and a full turn 3600. Slot 206 takes the same three values as separate
  // ints, slot 207 takes this record by value, and slot 208 copies it out. The type sets no limit
  // of one turn, so 3600 and 0 are different values here although they mean the same direction.
  // The field of view in slot 209 and the spot cutoff in slot 82 also count in tenths: 45 degrees
  // is 450.
  int32_t x, y, z;
};

// 16 floats as OpenGL takes them.
struct GFXMatrix {
  // OpenGL order is column by column: the element in row r and column c is m[c * 4 + r], so a
  // translation sits in m[12], m[13] and m[14]. Wrapping the array in a struct lets slots 171 and
  // 174 take all 64 bytes by value, where a bare array parameter would turn into a pointer. The fv
  // forms in slots 172 and 175 can be given m directly. Slots 211 and 212 return a pointer to
  // floats rather than filling a record of this type, so a caller who wants to keep the values has
  // to copy them.
  float m[16];
};

// Indexes run from 0 to 214 without gaps. The number is written by hand, so it changes together
// with the list: a new slot at the end takes index 215 and makes this 216. Inserting one earlier
// would renumber every slot behind it. Parameters stay in parentheses, even when empty, so that
// their commas do not split the macro's arguments. A line comment inside the list would swallow
// the slots after it, because lines are joined before comments are removed. PrintText is variadic
// and cannot pass its arguments on directly; PrintTextV takes them as a va_list.
constexpr int kGraphicsDriverSlotCount = 215;

// clang-format off
#define GFX_DRIVER_SLOTS(X) \
  X(0, ClearScreen, int, (GFXColor color)) \
  X(1, RestoreScreen, int, ()) \
  X(2, FlipScreen, int, ()) \
  X(3, SaveScreenshot, int, (const char* fileName)) \
  X(4, SetDefaultPalette, int, ()) \
  X(5, LoadPaletteFromResource, int, (const char* bitmapName)) \
  X(6, LoadPaletteFromBMP, int, (const char* path)) \
  X(7, LoadPaletteFromPALFile, int, (const char* path)) \
  X(8, LoadPaletteFromFastFile, int, (const char* archive, const char* member)) \
  X(9, LoadPaletteFromFastFileMember, int, (CFastFile* archive, const char* member)) \
  X(10, LoadPaletteFromGFXFile, int, (const char* archive, const char* entry)) \
  X(11, LoadPaletteFromGFXEntry, int, (CGFXFile* archive, const char* entry)) \
  X(12, SetPaletteEntries, int, (int first, int count, const uint32_t* entries)) \
  X(13, GetPaletteEntries, int, (int first, int count, uint32_t* entries)) \
  X(14, ApplyPalette, int, (int first, int count)) \
  X(15, LoadImageFromResource, ImageHandle, (const char* name, uint32_t flags, int hotX, int hotY)) \
  X(16, LoadImageFromFile, ImageHandle, (const char* path, uint32_t flags, int hotX, int hotY)) \
  X(17, LoadImageFromFastFile, ImageHandle, (const char* archive, const char* member, uint32_t flags, int hotX, int hotY)) \
  X(18, LoadImageFromFastFileMember, ImageHandle, (CFastFile* archive, const char* member, uint32_t flags, int hotX, int hotY)) \
  X(19, LoadImageFromGFXFile, ImageHandle, (const char* archive, const char* entry, uint32_t flags)) \
  X(20, LoadImageFromGFXEntry, ImageHandle, (CGFXFile* archive, const char* entry, uint32_t flags)) \
  X(21, CreateImage, ImageHandle, (GFXColor fill, int indexed, uint16_t width, uint16_t height, uint32_t flags, int hotX, int hotY)) \
  X(22, CreateImageFromPixels, ImageHandle, (void* pixels, int format, const uint32_t* palette, uint16_t width, uint16_t height, uint32_t flags, int hotX, int hotY)) \
  X(23, FreeImage, int, (ImageHandle* image)) \
  X(24, RestoreImage, int, (ImageHandle image)) \
  X(25, DrawImage, int, (ImageHandle image, int x, int y, uint32_t drawFlags, const RECT* source, float alpha)) \
  X(26, DrawImageStretched, int, (ImageHandle image, int x, int y, int width, int height, uint32_t drawFlags, const RECT* source, float alpha)) \
  X(27, SetImageHotSpot, int, (ImageHandle image, int x, int y)) \
  X(28, SetImageColorKeyFromPixel, int, (ImageHandle image, int x, int y)) \
  X(29, ClearImageColorKey, int, (ImageHandle image)) \
  X(30, GetImagePixelRGB, GFXColor, (ImageHandle image, int x, int y)) \
  X(31, PrintText, int, (FontHandle font, int x, int y, int align, const char* format, ...)) \
  X(32, PrintTextV, int, (FontHandle font, int x, int y, int align, const char* format, va_list args)) \
  X(33, LockImage, int, (GFXLockInfo* lock, int imageOrBuffer, int write)) \
  X(34, UnlockImage, int, (int imageOrBuffer)) \
  X(35, GetImageDC, int, (HDC* dc, int imageOrBuffer)) \
  X(36, ReleaseImageDC, int, (HDC dc, int imageOrBuffer)) \
  X(37, SetAmbientLight3f, int, (float red, float green, float blue)) \
  X(38, SetAmbientLight3fv, int, (const float* rgb)) \
  X(39, SetAmbientLight3ub, int, (uint8_t red, uint8_t green, uint8_t blue)) \
  X(40, SetAmbientLight3ubv, int, (const uint8_t* rgb)) \
  X(41, SetAmbientLight4f, int, (float red, float green, float blue, float alpha)) \
  X(42, SetAmbientLight4fv, int, (const float* rgba)) \
  X(43, SetAmbientLight4ub, int, (uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)) \
  X(44, SetAmbientLight4ubv, int, (const uint8_t* rgba)) \
  X(45, EnableLighting, int, (int on)) \
  X(46, SetLightColorControl, int, (int on)) \
  X(47, EnableLight, int, (int light, int on)) \
  X(48, SetLightType, int, (int light, int type)) \
  X(49, SetLightAmbient3f, int, (int light, float red, float green, float blue)) \
  X(50, SetLightAmbient3fv, int, (int light, const float* rgb)) \
  X(51, SetLightAmbient3ub, int, (int light, uint8_t red, uint8_t green, uint8_t blue)) \
  X(52, SetLightAmbient3ubv, int, (int light, const uint8_t* rgb)) \
  X(53, SetLightAmbient4f, int, (int light, float red, float green, float blue, float alpha)) \
  X(54, SetLightAmbient4fv, int, (int light, const float* rgba)) \
  X(55, SetLightAmbient4ub, int, (int light, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)) \
  X(56, SetLightAmbient4ubv, int, (int light, const uint8_t* rgba)) \
  X(57, SetLightDiffuse3f, int, (int light, float red, float green, float blue)) \
  X(58, SetLightDiffuse3fv, int, (int light, const float* rgb)) \
  X(59, SetLightDiffuse3ub, int, (int light, uint8_t red, uint8_t green, uint8_t blue)) \
  X(60, SetLightDiffuse3ubv, int, (int light, const uint8_t* rgb)) \
  X(61, SetLightDiffuse4f, int, (int light, float red, float green, float blue, float alpha)) \
  X(62, SetLightDiffuse4fv, int, (int light, const float* rgba)) \
  X(63, SetLightDiffuse4ub, int, (int light, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)) \
  X(64, SetLightDiffuse4ubv, int, (int light, const uint8_t* rgba)) \
  X(65, SetLightSpecular3f, int, (int light, float red, float green, float blue)) \
  X(66, SetLightSpecular3fv, int, (int light, const float* rgb)) \
  X(67, SetLightSpecular3ub, int, (int light, uint8_t red, uint8_t green, uint8_t blue)) \
  X(68, SetLightSpecular3ubv, int, (int light, const uint8_t* rgb)) \
  X(69, SetLightSpecular4f, int, (int light, float red, float green, float blue, float alpha)) \
  X(70, SetLightSpecular4fv, int, (int light, const float* rgba)) \
  X(71, SetLightSpecular4ub, int, (int light, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)) \
  X(72, SetLightSpecular4ubv, int, (int light, const uint8_t* rgba)) \
  X(73, SetLightPosition3f, int, (int light, float x, float y, float z)) \
  X(74, SetLightPosition3fv, int, (int light, const float* xyz)) \
  X(75, SetLightPositionV, int, (int light, GFXVector3 v)) \
  X(76, SetLightPositionVp, int, (int light, const GFXVector3* v)) \
  X(77, SetLightAttenuation, int, (int light, float constant, float linear, float quadratic)) \
  X(78, SetSpotDirection3f, int, (int light, float x, float y, float z)) \
  X(79, SetSpotDirection3fv, int, (int light, const float* xyz)) \
  X(80, SetSpotDirectionV, int, (int light, GFXVector3 v)) \
  X(81, SetSpotDirectionVp, int, (int light, const GFXVector3* v)) \
  X(82, SetSpotCutoff, int, (int light, int cutoffTenths)) \
  X(83, SetSpotExponent, int, (int light, float exponent)) \
  X(84, SetMaterialAmbient3f, int, (float red, float green, float blue)) \
  X(85, SetMaterialAmbient3fv, int, (const float* rgb)) \
  X(86, SetMaterialAmbient3ub, int, (uint8_t red, uint8_t green, uint8_t blue)) \
  X(87, SetMaterialAmbient3ubv, int, (const uint8_t* rgb)) \
  X(88, SetMaterialAmbient4f, int, (float red, float green, float blue, float alpha)) \
  X(89, SetMaterialAmbient4fv, int, (const float* rgba)) \
  X(90, SetMaterialAmbient4ub, int, (uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)) \
  X(91, SetMaterialAmbient4ubv, int, (const uint8_t* rgba)) \
  X(92, SetMaterialDiffuse3f, int, (float red, float green, float blue)) \
  X(93, SetMaterialDiffuse3fv, int, (const float* rgb)) \
  X(94, SetMaterialDiffuse3ub, int, (uint8_t red, uint8_t green, uint8_t blue)) \
  X(95, SetMaterialDiffuse3ubv, int, (const uint8_t* rgb)) \
  X(96, SetMaterialDiffuse4f, int, (float red, float green, float blue, float alpha)) \
  X(97, SetMaterialDiffuse4fv, int, (const float* rgba)) \
  X(98, SetMaterialDiffuse4ub, int, (uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)) \
  X(99, SetMaterialDiffuse4ubv, int, (const uint8_t* rgba)) \
  X(100, SetMaterialSpecular3f, int, (float red, float green, float blue)) \
  X(101, SetMaterialSpecular3fv, int, (const float* rgb)) \
  X(102, SetMaterialSpecular3ub, int, (uint8_t red, uint8_t green, uint8_t blue)) \
  X(103, SetMaterialSpecular3ubv, int, (const uint8_t* rgb)) \
  X(104, SetMaterialSpecular4f, int, (float red, float green, float blue, float alpha)) \
  X(105, SetMaterialSpecular4fv, int, (const float* rgba)) \
  X(106, SetMaterialSpecular4ub, int, (uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)) \
  X(107, SetMaterialSpecular4ubv, int, (const uint8_t* rgba)) \
  X(108, SetMaterialEmission3f, int, (float red, float green, float blue)) \
  X(109, SetMaterialEmission3fv, int, (const float* rgb)) \
  X(110, SetMaterialEmission3ub, int, (uint8_t red, uint8_t green, uint8_t blue)) \
  X(111, SetMaterialEmission3ubv, int, (const uint8_t* rgb)) \
  X(112, SetMaterialEmission4f, int, (float red, float green, float blue, float alpha)) \
  X(113, SetMaterialEmission4fv, int, (const float* rgba)) \
  X(114, SetMaterialEmission4ub, int, (uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)) \
  X(115, SetMaterialEmission4ubv, int, (const uint8_t* rgba)) \
  X(116, SetMaterialShininess, int, (float shininess)) \
  X(117, EnableDepthTest, int, (int on)) \
  X(118, EnableDepthWrite, int, (int on)) \
  X(119, SetDepthFunc, int, (int function)) \
  X(120, SetClearDepth, int, (float z)) \
  X(121, SetDepthRange, int, (float zNear, float zFar)) \
  X(122, EnablePolygonOffset, int, (float factor)) \
  X(123, ClearDepthBuffer, int, ()) \
  X(124, GetStencilBits, int, ()) \
  X(125, EnableStencilTest, int, (int on)) \
  X(126, SetStencilFunc, int, (int function)) \
  X(127, SetStencilRef, int, (uint32_t reference)) \
  X(128, SetStencilMask, int, (uint32_t mask)) \
  X(129, SetStencilWriteMask, int, (uint32_t mask)) \
  X(130, SetStencilOp, int, (int fail, int depthFail, int pass)) \
  X(131, SetClearStencil, int, (int value)) \
  X(132, ClearStencilBuffer, int, ()) \
  X(133, EnableFog, int, (int on)) \
  X(134, SetFogColor3f, int, (float red, float green, float blue)) \
  X(135, SetFogColor3fv, int, (const float* rgb)) \
  X(136, SetFogColor3ub, int, (uint8_t red, uint8_t green, uint8_t blue)) \
  X(137, SetFogColor3ubv, int, (const uint8_t* rgb)) \
  X(138, SetFogColor4f, int, (float red, float green, float blue, float alpha)) \
  X(139, SetFogColor4fv, int, (const float* rgba)) \
  X(140, SetFogColor4ub, int, (uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)) \
  X(141, SetFogColor4ubv, int, (const uint8_t* rgba)) \
  X(142, SetFogRange, int, (float start, float end)) \
  X(143, SetFogDensity, int, (float density)) \
  X(144, SetFogMode, int, (int mode)) \
  X(145, SetColor3f, int, (float red, float green, float blue)) \
  X(146, SetColor3fv, int, (const float* rgb)) \
  X(147, SetColor3ub, int, (uint8_t red, uint8_t green, uint8_t blue)) \
  X(148, SetColor3ubv, int, (const uint8_t* rgb)) \
  X(149, SetColor4f, int, (float red, float green, float blue, float alpha)) \
  X(150, SetColor4fv, int, (const float* rgba)) \
  X(151, SetColor4ub, int, (uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)) \
  X(152, SetColor4ubv, int, (const uint8_t* rgba)) \
  X(153, SetNormal3f, int, (float x, float y, float z)) \
  X(154, SetNormal3fv, int, (const float* xyz)) \
  X(155, SetNormalV, int, (GFXVector3 v)) \
  X(156, SetNormalVp, int, (const GFXVector3* v)) \
  X(157, SetTexCoord, int, (int unit, float u, float v)) \
  X(158, SetTexCoordfv, int, (int unit, const float* uv)) \
  X(159, SetTexture, int, (int unit, ImageHandle image)) \
  X(160, SetTextureMode, int, (int unit, int mode)) \
  X(161, SetPolygonMode, int, (int mode)) \
  X(162, SetShadeModel, int, (int model)) \
  X(163, EnableAlphaTest, int, (int on)) \
  X(164, SetAlphaFunc, int, (int function)) \
  X(165, SetAlphaRef, int, (float reference)) \
  X(166, EnableBlend, int, (int on)) \
  X(167, SetBlendFunc, int, (int source, int destination)) \
  X(168, EnableColorWrite, int, (int on)) \
  X(169, SetCullMode, int, (int mode)) \
  X(170, SetViewport, int, (int x, int y, int width, int height)) \
  X(171, LoadMatrixV, int, (GFXMatrix matrix)) \
  X(172, LoadMatrixfv, int, (const float* matrix)) \
  X(173, LoadMatrixVp, int, (const GFXMatrix* matrix)) \
  X(174, MultiplyMatrixV, int, (GFXMatrix matrix)) \
  X(175, MultiplyMatrixfv, int, (const float* matrix)) \
  X(176, MultiplyMatrixVp, int, (const GFXMatrix* matrix)) \
  X(177, Translate3f, int, (float x, float y, float z)) \
  X(178, Translate3fv, int, (const float* xyz)) \
  X(179, TranslateV, int, (GFXVector3 v)) \
  X(180, TranslateVp, int, (const GFXVector3* v)) \
  X(181, BeginPrimitive, int, (int kind)) \
  X(182, EndPrimitive, int, ()) \
  X(183, AddVertex2f, int, (float x, float y)) \
  X(184, AddVertex2fv, int, (const float* xy)) \
  X(185, AddVertex3f, int, (float x, float y, float z)) \
  X(186, AddVertex3fv, int, (const float* xyz)) \
  X(187, AddVertexV, int, (GFXVector3 v)) \
  X(188, AddVertexVp, int, (const GFXVector3* v)) \
  X(189, AddVertex4f, int, (float x, float y, float z, float w)) \
  X(190, AddVertex4fv, int, (const float* xyzw)) \
  X(191, SetImageFilter, int, (ImageHandle image, int mode)) \
  X(192, SetImageWrap, int, (ImageHandle image, int mode)) \
  X(193, UploadImageTexture, int, (ImageHandle image, int x, int y, int width, int height)) \
  X(194, Is3DDriver, int, ()) \
  X(195, HasCompressedTextures, int, ()) \
  X(196, Begin2D, int, ()) \
  X(197, End2D, int, ()) \
  X(198, ResetView, int, ()) \
  X(199, SetCameraPosition, int, (float x, float y, float z)) \
  X(200, SetCameraPositionV, int, (GFXVector3 position)) \
  X(201, GetCameraPosition, GFXVector3*, (GFXVector3* out)) \
  X(202, GetFrustumPlane, const Plane*, (int index)) \
  X(203, GetCameraAxisX, GFXVector3*, (GFXVector3* out)) \
  X(204, GetCameraAxisY, GFXVector3*, (GFXVector3* out)) \
  X(205, GetCameraAxisZ, GFXVector3*, (GFXVector3* out)) \
  X(206, SetCameraAngles, int, (int x, int y, int z)) \
  X(207, SetCameraAnglesV, int, (GFXAngles angles)) \
  X(208, GetCameraAngles, GFXAngles*, (GFXAngles* out)) \
  X(209, SetFieldOfView, int, (int horizontalTenths)) \
  X(210, GetFieldOfView, int, ()) \
  X(211, GetViewMatrix, const float*, ()) \
  X(212, GetProjectionMatrix, const float*, ()) \
  X(213, SaveRenderState, int, (void* buffer, size_t bufferSize, uint32_t mask)) \
  X(214, RestoreRenderState, int, (const void* block))
// clang-format on
