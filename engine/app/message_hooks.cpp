// The message-hook chain: the modules' fixed hooks first, in their order,
// then the hooks added at run time.
#include <array>
#include <cstdlib>

#include "engine/app/app_state.h"
#include "engine/app/autoplay.h"
#include "engine/app/message_hooks.h"
#include "engine/graphics/graphics.h"
#include "engine/input/input.h"
#include "engine/media/audio_mixer.h"

namespace {

// The system-message filter, the mixer, input and graphics hooks, in that
// order.
constexpr std::array<MessageHook, 4> kFixedHooks{FilterSystemMessages, MixerMessageHook, InputMessageHook,
                                                 GraphicsWindowHook};

constexpr int kHookGrowth = 16;

}  // namespace

// Makes the list at the first call. Hooks run in the order they were added, and one added twice
// runs twice.
int AddMessageHook(MessageHook hook) {
  MessageHookListRecord* list = App.MessageHookList;
  if (!list) {
    list = static_cast<MessageHookListRecord*>(std::calloc(1, sizeof(MessageHookListRecord)));
    if (!list) return -1;
    list->hooks = static_cast<MessageHook*>(std::calloc(kHookGrowth, sizeof(MessageHook)));
    if (!list->hooks) {
      std::free(list);
      return -1;
    }
    list->capacity = kHookGrowth;
    // Stored only once both allocations have worked, so a half-made list is never seen.
    App.MessageHookList = list;
  }
  if (list->count == list->capacity) {
    // Kept apart from list->hooks, because a failed realloc leaves the old array valid and still
    // in use.
    void* grown = std::realloc(list->hooks, size_t(list->capacity + kHookGrowth) * sizeof(MessageHook));
    if (!grown) return -1;
    list->hooks = static_cast<MessageHook*>(grown);
    list->capacity += kHookGrowth;
  }
  list->hooks[list->count++] = hook;
  return 0;
}

void RemoveMessageHook(MessageHook hook) {
  MessageHookListRecord* list = App.MessageHookList;
  if (!list) return;
  for (int i = 0; i < list->count; ++i) {
    if (list->hooks[i] != hook) continue;
    // Closes the gap so that the order stays; the capacity is kept for later hooks.
    for (int j = i + 1; j < list->count; ++j) list->hooks[j - 1] = list->hooks[j];
    --list->count;
    return;
  }
}

bool RunMessageHooks(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  int go = 1;
  for (MessageHook hook : kFixedHooks) {
    LRESULT r = hook(window, message, wParam, lParam, &go);
    if (!go) {
      *result = r;
      return true;
    }
  }
  // Read after the fixed hooks have run, so a list that one of them creates is already used for
  // this message.
  MessageHookListRecord* list = App.MessageHookList;
  if (!list) return false;
  go = 1;
  // A hook may remove itself while it runs; the count is read afresh.
  for (int i = 0; i < list->count; ++i) {
    // The array is fetched anew on each turn, as a hook that calls AddMessageHook may move it. A
    // hook added this way still sees the current message.
    LRESULT r = list->hooks[i](window, message, wParam, lParam, &go);
    if (!go) {
      *result = r;
      return true;
    }
  }
  return false;
}

// Must not be called from an added hook, since RunMessageHooks goes on using the list. Clearing
// the pointer makes a second call harmless and lets AddMessageHook start afresh.
void FreeMessageHookList() {
  if (!App.MessageHookList) return;
  std::free(App.MessageHookList->hooks);
  std::free(App.MessageHookList);
  App.MessageHookList = nullptr;
}
