// Message hooks: functions that see each window message before the window
// procedure. A hook that clears *continueFlag stops the procedure, which then
// returns the hook's result.
#pragma once

#include "platform/win32.h"

typedef LRESULT (*MessageHook)(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int* continueFlag);

struct MessageHookListRecord {
  MessageHook* hooks;
  int count;
  int capacity;
};

// 0, or -1 when memory runs out (the list is then unchanged).
[[nodiscard]] int AddMessageHook(MessageHook hook);
// Removes the first entry equal to the hook; nothing when absent.
void RemoveMessageHook(MessageHook hook);
// Runs the fixed chain, then the added hooks; true when one handled the
// message, with its result in *result.
bool RunMessageHooks(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
void FreeMessageHookList();
