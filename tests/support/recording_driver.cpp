// GCC 12 at -O2 reports a false overflow inside std::vector's growth for the
// inlined recorders; the vectors here only ever grow through their own calls.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
#include "tests/support/recording_driver.h"

#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <type_traits>
#include <utility>

namespace {

// One recorder serves all slots: calls grows in the order the slots are called, and answers is
// indexed by slot number and stays 0 until SetRecordedAnswer changes it.
struct RecorderState {
  std::vector<RecordedCall> calls;
  int answers[kGraphicsDriverSlotCount] = {};
};

RecorderState state;

// Formats the last entry of call.texts, so the caller must push the format there first. At most
// 1023 characters are kept, and a formatting error leaves printed empty.
void Print(RecordedCall& call, va_list args) {
  // An empty format prints nothing and must not touch the argument list.
  if (call.texts.empty() || call.texts.back().empty()) return;
  // vsnprintf uses up the list it is given; working on a copy leaves the caller's own list
  // untouched.
  va_list copy;
  va_copy(copy, args);
  char buffer[1024];
  int length = std::vsnprintf(buffer, sizeof buffer, call.texts.back().c_str(), copy);
  va_end(copy);
  if (length > 0) call.printed = buffer;  // cut at the buffer's end, if it must be
}

// Sorts one argument by its compile-time type. The const char* test must come before the general
// pointer test, or texts would be kept as bare addresses.
template <typename T>
void Note(RecordedCall& call, T value) {
  if constexpr (std::is_same_v<T, const char*>) {
    call.texts.emplace_back(value != nullptr ? value : "");
  } else if constexpr (std::is_pointer_v<T>) {
    call.pointers.push_back(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    call.reals.push_back(value);
  } else if constexpr (std::is_integral_v<T>) {
    // Widening keeps unsigned values positive: a uint32_t 0xFFFFFFFF is stored as 4294967295, not
    // -1.
    call.integers.push_back(static_cast<int64_t>(value));
  } else if constexpr (std::is_same_v<T, GFXVector3>) {
    call.reals.insert(call.reals.end(), {value.x, value.y, value.z});
  } else if constexpr (std::is_same_v<T, GFXAngles>) {
    call.integers.insert(call.integers.end(), {value.x, value.y, value.z});
  } else if constexpr (std::is_same_v<T, GFXMatrix>) {
    call.reals.insert(call.reals.end(), std::begin(value.m), std::end(value.m));
  } else {
    // The condition depends on T, so it fails only when this branch is really instantiated for a
    // type.
    static_assert(!sizeof(T), "a slot argument the recorder does not know");
  }
}

// The fold over the comma operator notes the arguments left to right, which keeps each list in
// parameter order. A void R also works: the cast then discards the answer.
template <int Slot, typename R, typename... A>
R Record(A... args) {
  RecordedCall call;
  call.slot = Slot;
  (Note(call, args), ...);
  state.calls.push_back(std::move(call));
  SetGraphicsLastError(0);
  if constexpr (std::is_pointer_v<R>) {
    return nullptr;
  } else {
    return static_cast<R>(state.answers[Slot]);
  }
}

template <int Slot, typename Fn>
struct RecordingSlot;

// Slot is part of the type, so each slot gets its own static function even where two slots share a
// signature.
template <int Slot, typename R, typename... A>
struct RecordingSlot<Slot, R (*)(A...)> {
  static R Call(A... args) { return Record<Slot, R, A...>(args...); }
};

// The two text slots are replaced by RecordPrintText and RecordPrintTextV,
// which also print the text.
template <int Slot, typename R, typename... A>
struct RecordingSlot<Slot, R (*)(A..., ...)> {
  // Only the named parameters are recorded; the variable ones are never read.
  static R Call(A... args, ...) { return Record<Slot, R, A...>(args...); }
};

// Keeps the format unexpanded in texts and its expansion in printed. A null format becomes "", so
// it prints nothing.
int PrintAndRecord(int slot, FontHandle font, int x, int y, int align, const char* format,
                   va_list args) {
  RecordedCall call;
  call.slot = slot;
  call.integers = {font, x, y, align};
  call.texts.emplace_back(format != nullptr ? format : "");
  Print(call, args);
  state.calls.push_back(std::move(call));
  SetGraphicsLastError(0);
  return state.answers[slot];
}

int RecordPrintText(FontHandle font, int x, int y, int align, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = PrintAndRecord(kGFXSlotPrintText, font, x, y, align, format, args);
  va_end(args);
  return result;
}

int RecordPrintTextV(FontHandle font, int x, int y, int align, const char* format, va_list args) {
  return PrintAndRecord(kGFXSlotPrintTextV, font, x, y, align, format, args);
}

}  // namespace

// The macro fills the text slots too, so their two assignments must follow it or the plain
// recorder would replace them.
void InstallRecordingDriver() {
  state = RecorderState{};
#define GFX_SLOT_RECORD(index, name, result, params) \
  GraphicsDriverTable.name = &RecordingSlot<(index), decltype(GraphicsDriverTable.name)>::Call;
  GFX_DRIVER_SLOTS(GFX_SLOT_RECORD)
#undef GFX_SLOT_RECORD
  GraphicsDriverTable.PrintText = RecordPrintText;
  GraphicsDriverTable.PrintTextV = RecordPrintTextV;
}

void ClearRecordedCalls() { state.calls.clear(); }

// This is the live list: a later recorded call may move its elements, so a reference to one of
// them should not be held across driver calls.
const std::vector<RecordedCall>& GetRecordedCalls() { return state.calls; }

// A slot outside the table is ignored.
void SetRecordedAnswer(int slot, int value) {
  if (slot >= 0 && slot < kGraphicsDriverSlotCount) state.answers[slot] = value;
}
