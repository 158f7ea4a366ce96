/*
 * Owns the global driver table, its hooks, the last error code and the slot names. The table is
 * constant-initialised with stubs that fail with kGraphicsNotOpen, apart from the fixed answers,
 * so a call through it is valid before a driver has assigned anything. FillNullDriverTable puts
 * the same stubs back at run time.
 */
#include "engine/graphics/driver_table.h"

namespace {

constexpr struct GraphicsDriverTable MakeNullDriverTable() {
  struct GraphicsDriverTable table {};
  FillStubDriverTable<kGraphicsNotOpen>(&table);
  return table;
}

}  // namespace

// The null driver from the start, before any constructor runs: graphics is
// closed until a driver opens.
constinit struct GraphicsDriverTable GraphicsDriverTable = MakeNullDriverTable();

constinit struct GraphicsDriverHooks GraphicsDriverHooks {};

namespace {

struct DriverTableState {
  int lastError;
};

DriverTableState state{};

// Stringises the slot list in list order; the header's placement asserts tie that order to the
// slot index.
#define GFX_SLOT_NAME(index, name, result, params) #name,
const char* const kSlotNames[] = {GFX_DRIVER_SLOTS(GFX_SLOT_NAME)};
#undef GFX_SLOT_NAME
static_assert(sizeof(kSlotNames) / sizeof(kSlotNames[0]) == kGraphicsDriverSlotCount);

}  // namespace

int GetGraphicsLastError() { return state.lastError; }

int SetGraphicsLastError(int code) {
  state.lastError = code;
  return code;
}

const char* GetGraphicsDriverSlotName(int slot) {
  if (slot < 0 || slot >= kGraphicsDriverSlotCount) return nullptr;
  return kSlotNames[slot];
}

void FillNullDriverTable() { FillStubDriverTable<kGraphicsNotOpen>(&GraphicsDriverTable); }
