/*
 * Keeps the callbacks packed at the front of one growable array, in the order they were added, and
 * calls them in that order. The index of a run lives in the shared state rather than in the loop,
 * so that a removal made by a callback can correct it.
 */
#include "game/shutdown_list.h"

#include <cstdlib>

namespace {

constexpr int kShutdownListGrowth = 20;

struct ShutdownListState {
  ShutdownCallback* entries = nullptr;
  int count = 0;
  int capacity = 0;
  int runIndex = kShutdownNotRunning;
};

ShutdownListState list;

int FindEntry(ShutdownCallback callback) {
  for (int i = 0; i < list.count; ++i)
    if (list.entries[i] == callback) return i;
  return -1;
}

}  // namespace

int AddShutdownCallback(ShutdownCallback callback) {
  if (callback == nullptr) return kShutdownNullCallback;
  if (FindEntry(callback) >= 0) return kShutdownAlreadyListed;
  if (list.count == list.capacity) {
    const int capacity = list.capacity + kShutdownListGrowth;
    // A failed realloc leaves the old block in place, so the result waits in its own pointer and
    // the list loses nothing.
    void* grown = std::realloc(list.entries, sizeof(ShutdownCallback) * size_t(capacity));
    if (grown == nullptr) return kShutdownNoMemory;
    list.entries = static_cast<ShutdownCallback*>(grown);
    list.capacity = capacity;
  }
  list.entries[list.count++] = callback;
  return 0;
}

int RemoveShutdownCallback(ShutdownCallback callback) {
  const int at = FindEntry(callback);
  if (at < 0) return -1;
  for (int i = at; i + 1 < list.count; ++i) list.entries[i] = list.entries[i + 1];
  --list.count;
  // Only a removal at or before the entry being run moves the entries still
  // to come; one after it must not make the current entry run again.
  if (list.runIndex != kShutdownNotRunning && at <= list.runIndex) --list.runIndex;
  return 0;
}

void RunShutdownCallbacks() {
  if (list.count == 0) return;
  // When entry 0 removes itself the index drops to -1 and the increment brings it back to 0, where
  // the next entry now sits. So -1 is a valid index during a run and cannot mark the idle state.
  for (list.runIndex = 0; list.runIndex < list.count; ++list.runIndex) list.entries[list.runIndex]();
  list.runIndex = kShutdownNotRunning;
}

void ClearShutdownList() {
  std::free(list.entries);
  list.entries = nullptr;
  list.count = 0;
  list.capacity = 0;
}

int GetShutdownListCount() { return list.count; }
int GetShutdownListCapacity() { return list.capacity; }
int GetShutdownRunIndex() { return list.runIndex; }
