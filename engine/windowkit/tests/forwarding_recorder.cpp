/*
 * Copies the global driver table, then overwrites its slots with wrappers that append a
 * ForwardedCall to one shared list and run the copied driver function. A wrapper must be a plain
 * function pointer, so each template instance keeps its driver's pointer in a static of its own.
 * The text slots have hand-written wrappers, because C variable arguments cannot be passed on as a
 * pack. Installing must happen while the driver's own functions are in the table; removing copies
 * them back, and the list stays readable until the next install clears it.
 */
#include "engine/windowkit/tests/forwarding_recorder.h"

#include <cstdarg>
#include <cstdio>
#include <type_traits>

namespace {

struct RecorderState {
  struct GraphicsDriverTable saved;
  bool installed = false;
  std::vector<ForwardedCall> calls;
};

RecorderState recorder;

template <int Slot, typename T>
void Note(ForwardedCall& call, T value) {
  if constexpr (std::is_same_v<T, const RECT*>) {
    // A null rectangle adds no numbers, so the arguments after it move four places down.
    if (value) call.numbers.insert(call.numbers.end(), {double(value->left), double(value->top),
                                                         double(value->right), double(value->bottom)});
  } else if constexpr (Slot == kGFXSlotLoadMatrixfv && std::is_same_v<T, const float*>) {
    if (value) call.numbers.push_back(value[14]);
  } else if constexpr (std::is_arithmetic_v<T>) {
    call.numbers.push_back(static_cast<double>(value));
  }
}

template <int Slot, typename Fn>
struct Forward;

template <int Slot, typename R, typename... A>
struct Forward<Slot, R (*)(A...)> {
  static inline R (*target)(A...) = nullptr;
  static R Call(A... args) {
    // The comma fold below runs from left to right, which keeps the numbers in argument order.
    ForwardedCall call{Slot, {}, {}};
    (Note<Slot>(call, args), ...);
    recorder.calls.push_back(std::move(call));
    return target(args...);
  }
};

// The two text slots are replaced by their own forms below.
template <int Slot, typename R, typename... A>
struct Forward<Slot, R (*)(A..., ...)> {
  static inline R (*target)(A..., ...) = nullptr;
  static R Call(A... args, ...) { return target(args...); }
};

int ForwardText(int slot, FontHandle font, int x, int y, int align, const char* format, va_list args) {
  char text[1024] = "";
  if (format) std::vsnprintf(text, sizeof text, format, args);
  recorder.calls.push_back({slot, {double(font), double(x), double(y), double(align)}, text});
  // Goes out through "%s", so a percent sign in the finished text is not formatted again. Both
  // text slots end in the driver's PrintText.
  return recorder.saved.PrintText(font, x, y, align, "%s", text);
}

int ForwardPrintTextV(FontHandle font, int x, int y, int align, const char* format, va_list args) {
  return ForwardText(kGFXSlotPrintTextV, font, x, y, align, format, args);
}

int ForwardPrintText(FontHandle font, int x, int y, int align, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int r = ForwardText(kGFXSlotPrintText, font, x, y, align, format, args);
  va_end(args);
  return r;
}

}  // namespace

void InstallForwardingRecorder() {
  recorder.saved = GraphicsDriverTable;
  recorder.calls.clear();
// The target is read from the table before the slot is overwritten; the other order would make the
// wrapper call itself.
#define FORWARD_SLOT(index, name, result, params)                                  \
  Forward<(index), decltype(GraphicsDriverTable.name)>::target = GraphicsDriverTable.name; \
  GraphicsDriverTable.name = &Forward<(index), decltype(GraphicsDriverTable.name)>::Call;
  GFX_DRIVER_SLOTS(FORWARD_SLOT)
#undef FORWARD_SLOT
  GraphicsDriverTable.PrintText = ForwardPrintText;
  GraphicsDriverTable.PrintTextV = ForwardPrintTextV;
  recorder.installed = true;
}

void RemoveForwardingRecorder() {
  // Lets a teardown call this even when nothing was installed, where the saved table would hold no
  // driver.
  if (!recorder.installed) return;
  GraphicsDriverTable = recorder.saved;
  recorder.installed = false;
}

std::vector<ForwardedCall>& ForwardedCalls() { return recorder.calls; }

std::vector<ForwardedCall> CallsOf(int slot) {
  std::vector<ForwardedCall> out;
  for (const ForwardedCall& c : recorder.calls)
    if (c.slot == slot) out.push_back(c);
  return out;
}
