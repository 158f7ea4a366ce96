// The console's life cycle, colours, slide and line queue.
#include "engine/app/console.h"

#include <cstdlib>
#include <cstring>

#include "engine/app/console_draw.h"
#include "engine/app/console_state.h"
#include "engine/input/input.h"

// Holds the one shared console record and the operations that create, colour, slide and feed it. A
// non-null text buffer marks the console as created, and the calls that need one fail or do
// nothing without it. ConsoleKey moves the position by the signed speed between -height (hidden)
// and 0 (fully shown), then passes the key to scrolling or to the line editor. Queued lines join
// at the tail, and TakeConsoleLine removes them from the head.
ConsoleStateRecord ConsoleState;

namespace {

// One past the highest colour, so it cannot clash with a palette index. Callers ask for it with
// -1, since SetColor rejects anything above 255.
constexpr int32_t kNoBackground = 256;

int Fail(int code) {
  ConsoleState.lastError = code;
  return code;
}

bool Created() { return ConsoleState.text != nullptr; }

void FreeQueue() {
  ConsoleStateRecord& c = ConsoleState;
  while (ConsoleQueuedLine* line = c.queueHead) {
    c.queueHead = line->next;
    std::free(line->text);
    std::free(line);
  }
  c.queueTail = nullptr;
}

// The field is written only after both checks pass, so a rejected colour leaves the old one in
// place.
int SetColor(int32_t* field, int color, int low) {
  if (!Created()) return Fail(kConsoleNotCreated);
  if (color < low || color > 255) return Fail(kConsoleBadColor);
  *field = color;
  return 0;
}

}  // namespace

int CreateConsole() {
  ConsoleStateRecord& c = ConsoleState;
  if (Created()) return Fail(kConsoleAlreadyCreated);
  auto* history = static_cast<char(*)[kConsoleLineSize]>(std::calloc(kConsoleHistoryLines, kConsoleLineSize));
  auto* text = static_cast<ConsoleCell*>(std::calloc(kConsoleCellCount, sizeof(ConsoleCell)));
  // Both blocks are obtained before the record is reset, so a failed creation changes nothing in
  // it but lastError.
  if (!history || !text) {
    std::free(history);
    std::free(text);
    return Fail(kConsoleNoMemory);
  }
  c = ConsoleStateRecord{};
  c.text = text;
  c.history = history;
  c.textColor = 15;
  c.textBackground = kNoBackground;
  c.historyIndex = -1;
  c.speed = -kConsoleSlideSpeed;
  c.backgroundImage = -1;
  c.inputColor = 15;
  return 0;
}

void DestroyConsole() {
  ConsoleStateRecord& c = ConsoleState;
  // Must come before the text is freed and cleared: it ends a begun drawing only while the console
  // still counts as created.
  ReleaseConsoleDrawing();
  FreeQueue();
  std::free(c.history);
  std::free(c.text);
  // Carried over the reset so that GetConsoleError still answers after the console is gone.
  int lastError = c.lastError;
  c = ConsoleStateRecord{};
  c.backgroundImage = -1;
  c.lastError = lastError;
}

int GetConsoleError() { return ConsoleState.lastError; }

int SetConsoleTextColor(int color) { return SetColor(&ConsoleState.textColor, color, 0); }

int SetConsoleTextBackground(int color) {
  int r = SetColor(&ConsoleState.textBackground, color, -1);
  if (r == 0 && color < 0) ConsoleState.textBackground = kNoBackground;
  return r;
}

int SetConsoleInputColor(int color) { return SetColor(&ConsoleState.inputColor, color, 0); }

int SetConsoleBackgroundColor(int color) {
  int r = SetColor(&ConsoleState.backgroundColor, color, 0);
  // The image takes precedence over the colour when drawing, so the new colour would not show
  // while an image is set.
  if (r == 0) ConsoleState.backgroundImage = -1;
  return r;
}

int SetConsoleBackground(int image, int speedX, int speedY, int mode) {
  ConsoleStateRecord& c = ConsoleState;
  if (!Created()) return Fail(kConsoleNotCreated);
  c.backgroundImage = image;
  c.backgroundSpeedX = speedX;
  c.backgroundSpeedY = speedY;
  c.backgroundMode = mode;
  return 0;
}

int GetConsoleColumns() {
  int width = ConsoleState.width;
  if (width <= 0) return 80;
  int columns = width / 8;
  if (columns < 1) return 1;
  return columns > 1024 ? 1024 : columns;
}

void SetConsoleScreenSize(int screenWidth, int screenHeight) {
  ConsoleStateRecord& c = ConsoleState;
  if (!Created()) return;
  // Read before height and position change, because the answer depends on both.
  bool wasOpen = IsConsoleOpen() != 0;
  c.width = screenWidth > 0 ? screenWidth : 0;
  // Whole 16-pixel rows only: a screen height of 600 gives 300, rounded down to 288, which is 18
  // rows.
  c.height = screenHeight > 0 ? (screenHeight / 2) & ~15 : 0;
  c.position = wasOpen ? -c.height : 0;
  RecountConsoleRows();
}

int SetConsoleOpen(int open, int immediately) {
  ConsoleStateRecord& c = ConsoleState;
  if (!Created()) return Fail(kConsoleNotCreated);
  c.speed = open ? kConsoleSlideSpeed : -kConsoleSlideSpeed;
  // Without the jump only the direction changes here, and later ConsoleKey calls do the moving.
  if (immediately) c.position = open ? 0 : -c.height;
  if (open) ResetConsoleEditLine();
  return 0;
}

int IsConsoleOpen() {
  const ConsoleStateRecord& c = ConsoleState;
  if (!Created()) return 0;
  // The direction decides: with height 288, position -280 counts as open while sliding down, but
  // -8 already counts as closed while sliding up.
  if (c.speed >= 0) return c.position > -c.height ? 1 : 0;
  return c.position >= 0 ? 1 : 0;
}

int IsConsoleVisible() {
  const ConsoleStateRecord& c = ConsoleState;
  return Created() && c.position > -c.height ? 1 : 0;
}

int GetConsoleRect(RECT* rect) {
  const ConsoleStateRecord& c = ConsoleState;
  if (!rect) return 0;
  *rect = RECT{};
  if (!Created()) return Fail(kConsoleNotCreated);
  rect->right = c.width;
  rect->bottom = c.position + c.height;
  return 0;
}

void ConsoleKey(uint16_t key) {
  ConsoleStateRecord& c = ConsoleState;
  if (!Created()) return;
  // Every call moves the slide, typing included.
  c.position += c.speed;
  // Clamping keeps the slide at its end state however often this is called. A height of 288 takes
  // 36 steps of 8.
  if (c.position < -c.height) c.position = -c.height;
  if (c.position > 0) c.position = 0;
  if (key == 0) return;
  if (key == kKeyPageUp || key == kKeyPageDown) {
    if (IsConsoleOpen()) ScrollConsoleText(key == kKeyPageUp ? 1 : -1);
    return;
  }
  // Typing needs only a visible part, so it still reaches the editor while the console slides
  // shut; paging above does not.
  if (IsConsoleVisible()) ConsoleEditKey(key);
}

// The queue owns a copy of the line, so the caller keeps its own buffer. False means nothing was
// queued.
bool QueueConsoleLine(const char* line) {
  ConsoleStateRecord& c = ConsoleState;
  auto* node = static_cast<ConsoleQueuedLine*>(std::malloc(sizeof(ConsoleQueuedLine)));
  size_t length = std::strlen(line);
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (!node || !copy) {
    std::free(node);
    std::free(copy);
    return false;
  }
  std::memcpy(copy, line, length + 1);
  node->text = copy;
  node->next = nullptr;
  if (c.queueTail) {
    c.queueTail->next = node;
  } else {
    c.queueHead = node;
  }
  c.queueTail = node;
  return true;
}

int TakeConsoleLine(char* buffer, int size) {
  ConsoleStateRecord& c = ConsoleState;
  if (buffer && size > 0) buffer[0] = 0;
  if (!Created()) return Fail(kConsoleNotCreated);
  ConsoleQueuedLine* line = c.queueHead;
  if (!line) return 0;
  if (buffer && size > 0) {
    size_t length = std::strlen(line->text);
    // One byte is kept for the zero: size 4 turns "hello" into "hel". The rest is lost, as the
    // node is freed below.
    if (length > size_t(size - 1)) length = size_t(size - 1);
    std::memcpy(buffer, line->text, length);
    buffer[length] = 0;
  }
  c.queueHead = line->next;
  // A tail left pointing at the freed node would make the next QueueConsoleLine write into it.
  if (!c.queueHead) c.queueTail = nullptr;
  std::free(line->text);
  std::free(line);
  return 0;
}

void UpdateAndDrawConsole() {
  // The slide moves with the logic steps (ConsoleKey), not with the frames.
  DrawConsoleOverFrame();
}
