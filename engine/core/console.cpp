// The console's state as seen from outside. The console itself (scroll-back,
// line editor, slide and drawing) is created at start-up once it is built;
// until then these answer as for a console that was never created.
#include "engine/core/console.h"

namespace {

struct ConsoleState {
  bool created = false;
};

ConsoleState console;

}  // namespace

int SetConsoleOpen(int, int) { return console.created ? 0 : -1; }
int IsConsoleOpen() { return 0; }
int IsConsoleVisible() { return 0; }
void ConsoleKey(uint16_t) {}

int TakeConsoleLine(char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = 0;
  return -1;
}

void UpdateAndDrawConsole() {}
