// The game's list of clean-up functions run once at exit.
//
// Rules: a module that holds something for the whole run adds its release
// function when it starts; the release function takes itself off the list
// when it runs. Entries keep the order they were added in and appear at most
// once. A callback may remove any entry while the list runs: every entry
// still in the list runs exactly once. Main thread only.
#pragma once

#include <cstdint>

typedef void (*ShutdownCallback)();

enum ShutdownListError : int32_t {
  kShutdownNullCallback = -1,
  kShutdownAlreadyListed = -2,
  kShutdownNoMemory = -3,  // the list stays as it was
};

// The run index while no run is under way.
inline constexpr int kShutdownNotRunning = -1000;

// 0, or a ShutdownListError.
int AddShutdownCallback(ShutdownCallback callback);
// 0, or -1 when the callback is not in the list.
int RemoveShutdownCallback(ShutdownCallback callback);
// Calls every entry, in order; an empty list is left alone.
void RunShutdownCallbacks();
// Forgets every entry without calling any.
void ClearShutdownList();

// For tests: the entries, their count, the capacity and the run index.
[[nodiscard]] int GetShutdownListCount();
[[nodiscard]] int GetShutdownListCapacity();
[[nodiscard]] int GetShutdownRunIndex();
