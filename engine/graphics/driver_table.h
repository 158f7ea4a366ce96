// The graphics driver table, the driver hooks and the graphics last error.
//
// Rules of this interface:
// - Every drawing operation goes through one slot of the global
//   GraphicsDriverTable (GraphicsDriverTable.FreeImage(&image)). The slots
//   and their types come from GFX_DRIVER_SLOTS (driver_slots.h); the type is
//   spelled `struct GraphicsDriverTable` where the object would hide it.
// - A driver fills every slot: it starts from FillStubDriverTable<code>,
//   which makes every slot fail with its own code (the null driver's
//   kGraphicsNotOpen, the DirectDraw driver's kGraphicsNotInDirectDraw for
//   the 3D slots) while the fixed answers below
//   stay, then assigns the operations it implements. A driver function that
//   fails leaves its GraphicsError (graphics_errors.h) as the graphics last
//   error; one that succeeds leaves 0.
// - Fixed answers, the same in every stub and never touching the last error:
//   GetImagePixelRGB, Is3DDriver, HasCompressedTextures 0; GetFrustumPlane,
//   GetViewMatrix, GetProjectionMatrix null; GetCameraPosition, the three
//   camera axes and GetCameraAngles zero the caller's record (when given one)
//   and return its address; GetFieldOfView 90.
// - The hooks beside the table belong to the open driver and are cleared
//   when graphics closes; FillStubDriverTable leaves them alone.
// - Main thread only.
#pragma once

#include <type_traits>

#include "engine/graphics/driver_slots.h"
#include "engine/graphics/graphics_errors.h"

struct GraphicsDriverTable {
#define GFX_SLOT_MEMBER(index, name, result, params) result(*name) params;
  GFX_DRIVER_SLOTS(GFX_SLOT_MEMBER)
#undef GFX_SLOT_MEMBER
};

extern struct GraphicsDriverTable GraphicsDriverTable;

// kGFXSlotClearScreen = 0 ... kGFXSlotRestoreRenderState = 214.
enum GraphicsDriverSlot : int {
#define GFX_SLOT_INDEX(index, name, result, params) kGFXSlot##name = index,
  GFX_DRIVER_SLOTS(GFX_SLOT_INDEX)
#undef GFX_SLOT_INDEX
};

#define GFX_SLOT_COUNT_ONE(index, name, result, params) +1
static_assert(0 GFX_DRIVER_SLOTS(GFX_SLOT_COUNT_ONE) == kGraphicsDriverSlotCount,
              "the driver table has 215 slots");
#undef GFX_SLOT_COUNT_ONE
static_assert(sizeof(struct GraphicsDriverTable) == kGraphicsDriverSlotCount * sizeof(void*));
// Each slot sits at its own index, so the list has no gap and no swap.
#define GFX_SLOT_PLACE(index, name, result, params) \
  static_assert(offsetof(struct GraphicsDriverTable, name) == (index) * sizeof(void*), #name);
GFX_DRIVER_SLOTS(GFX_SLOT_PLACE)
#undef GFX_SLOT_PLACE

struct GraphicsDriverHooks {
  void (*Close)();
  void (*SetGamma)(float gamma);   // 0.1 to 20.0
  void (*Activate)(int visible);   // 1 when active and not minimised
  void (*Moved)();
};

extern struct GraphicsDriverHooks GraphicsDriverHooks;

[[nodiscard]] int GetGraphicsLastError();
// Stores code as the last error and gives it back, for
// `return SetGraphicsLastError(kGraphicsBadArgument);`.
int SetGraphicsLastError(int code);

// The slot's name ("FreeImage"), or null outside 0..214.
[[nodiscard]] const char* GetGraphicsDriverSlotName(int slot);

// Every slot of the global table fails with kGraphicsNotOpen, except the
// fixed answers.
void FillNullDriverTable();

// ---- stub slots -------------------------------------------------------------

// A slot function that leaves code as the last error and returns it.
template <int Code, typename Fn>
struct GraphicsErrorSlot;

template <int Code, typename R, typename... A>
struct GraphicsErrorSlot<Code, R (*)(A...)> {
  static_assert(std::is_integral_v<R>, "only integer results can carry an error code");
  static R Call(A...) { return static_cast<R>(SetGraphicsLastError(Code)); }
};

template <int Code, typename R, typename... A>
struct GraphicsErrorSlot<Code, R (*)(A..., ...)> {
  static_assert(std::is_integral_v<R>, "only integer results can carry an error code");
  static R Call(A..., ...) { return static_cast<R>(SetGraphicsLastError(Code)); }
};

// GFX_ERROR_SLOT(SetDefaultPalette, kGraphicsNotInOpenGL): a function for
// that slot that fails with that code.
#define GFX_ERROR_SLOT(name, code) \
  (&GraphicsErrorSlot<(code), decltype(GraphicsDriverTable::name)>::Call)

namespace graphics_stub {

template <typename Record>
Record* ZeroRecord(Record* out) {
  if (out != nullptr) *out = Record{};
  return out;
}

template <int Slot, int Code, typename R, typename... A>
R Answer([[maybe_unused]] A... args) {
  if constexpr (Slot == kGFXSlotGetCameraPosition || Slot == kGFXSlotGetCameraAxisX ||
                Slot == kGFXSlotGetCameraAxisY || Slot == kGFXSlotGetCameraAxisZ ||
                Slot == kGFXSlotGetCameraAngles) {
    return ZeroRecord(args...);
  } else if constexpr (Slot == kGFXSlotGetImagePixelRGB || Slot == kGFXSlotIs3DDriver ||
                       Slot == kGFXSlotHasCompressedTextures || Slot == kGFXSlotGetFrustumPlane ||
                       Slot == kGFXSlotGetViewMatrix || Slot == kGFXSlotGetProjectionMatrix) {
    return R{};
  } else if constexpr (Slot == kGFXSlotGetFieldOfView) {
    return 90;
  } else {
    return GraphicsErrorSlot<Code, R (*)(A...)>::Call(args...);
  }
}

template <int Slot, int Code, typename Fn>
struct Stub;

template <int Slot, int Code, typename R, typename... A>
struct Stub<Slot, Code, R (*)(A...)> {
  static R Call(A... args) { return Answer<Slot, Code, R, A...>(args...); }
};

template <int Slot, int Code, typename R, typename... A>
struct Stub<Slot, Code, R (*)(A..., ...)> {
  static R Call(A... args, ...) { return Answer<Slot, Code, R, A...>(args...); }
};

}  // namespace graphics_stub

// Fills every slot of table with a stub that fails with Code, keeping the
// fixed answers.
template <int Code>
constexpr void FillStubDriverTable(struct GraphicsDriverTable* table) {
  static_assert(Code < 0, "stub slots fail with a negative code");
#define GFX_SLOT_STUB(index, name, result, params) \
  table->name = &graphics_stub::Stub<(index), Code, decltype(table->name)>::Call;
  GFX_DRIVER_SLOTS(GFX_SLOT_STUB)
#undef GFX_SLOT_STUB
}
