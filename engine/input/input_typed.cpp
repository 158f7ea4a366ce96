// The typed-character queue, fed by the window procedure and advanced once
// per logic step, so a game loop sees at most one character a step.
#include <cstring>

#include "engine/input/input.h"

namespace {

struct TypedQueueState {
  uint16_t entries[128];
  int count = 1;  // entry 0 is the current character, 1.. wait
};

TypedQueueState typed;

}  // namespace

void PushTypedChar(uint16_t character) {
  if (typed.count < 128) typed.entries[typed.count++] = character;
}

void PopTypedChar() {
  if (typed.count < 2) {
    typed.entries[0] = 0;
    return;
  }
  std::memmove(typed.entries, typed.entries + 1, 127 * sizeof(uint16_t));
  typed.entries[127] = 0;
  --typed.count;
}

uint16_t GetLastKeyChar() { return typed.entries[0]; }
