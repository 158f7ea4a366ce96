// The console's line editor: editing keys, history, Tab completion of
// variable names and the execution of entered lines.
#include <cstdio>
#include <cstring>

#include "engine/app/console.h"
#include "engine/app/console_state.h"
#include "engine/base/console_vars.h"
#include "engine/base/strings.h"
#include "engine/input/input.h"

namespace {

// Turns each key given to ConsoleEditKey into a change of the edit line in ConsoleState, then
// scrolls the shown part to follow the cursor. On Enter the line goes into the history, is copied
// and cleared, and only then acted on: a line starting with a slash shows, sets or runs an entry
// of the variable table, and other text is queued. The helpers count on a zero-terminated line, a
// cursor between 0 and its length, and an allocated history.
constexpr int kMaxLineLength = kConsoleLineSize - 1;
constexpr int kMaxCompletions = 128;

int LineLength() { return int(std::strlen(ConsoleState.editLine)); }

// Cuts longer text at kMaxLineLength characters. The cursor is left alone, so ConsoleEditKey sets
// it afterwards; text must not point into editLine.
void SetLine(const char* text) {
  ConsoleStateRecord& c = ConsoleState;
  std::snprintf(c.editLine, sizeof c.editLine, "%s", text);
}

bool ControlHeld() { return IsKeyDown(kKeyLeftControl) || IsKeyDown(kKeyRightControl); }

// A space is not in the character set and maps to kCellBlank like an unknown character, so it
// needs its own test.
bool Typeable(int ch) { return ch == ' ' || ConsoleGlyphIndex(static_cast<unsigned char>(ch)) != int(kCellBlank); }

const char* SkipBlanks(const char* p) {
  while (*p == ' ') ++p;
  return p;
}

// Keeps the cursor inside the shown part of the edit line.
void ScrollEditLine() {
  ConsoleStateRecord& c = ConsoleState;
  int columns = GetConsoleColumns();
  int length = LineLength();
  if (length + 1 <= columns) {
    c.firstShownChar = 0;
    return;
  }
  int first = c.firstShownChar;
  if (c.cursor < first) first = c.cursor;
  // With 80 columns, 100 characters and the cursor at the end, first becomes 100 - 80 + 1 = 21,
  // which puts the cursor in the last column.
  if (c.cursor >= first + columns) first = c.cursor - columns + 1;
  // After deletions the start moves back to fill the row: at 85 characters, 21 drops to 86 - 80 =
  // 6.
  if (first > length + 1 - columns) first = length + 1 - columns;
  c.firstShownChar = first > 0 ? first : 0;
}

// Entry 0 is the newest and -1 means that none is recalled. Going past the oldest used entry
// empties the line and returns to -1, so the next Up begins at the newest again.
void HistoryUp() {
  ConsoleStateRecord& c = ConsoleState;
  int index = c.historyIndex + 1;
  if (index >= kConsoleHistoryLines || !c.history[index][0]) {
    c.historyIndex = -1;
    c.editLine[0] = 0;
    return;
  }
  c.historyIndex = index;
  SetLine(c.history[index]);
}

void HistoryDown() {
  ConsoleStateRecord& c = ConsoleState;
  // From -1, Down wraps round to the oldest used entry; with no history the line stays as typed.
  if (c.historyIndex < 0) {
    int oldest = kConsoleHistoryLines - 1;
    while (oldest >= 0 && !c.history[oldest][0]) --oldest;
    if (oldest < 0) return;
    c.historyIndex = oldest;
    SetLine(c.history[oldest]);
    return;
  }
  --c.historyIndex;
  if (c.historyIndex < 0) {
    c.editLine[0] = 0;
  } else {
    SetLine(c.history[c.historyIndex]);
  }
}

void CompleteName() {
  ConsoleStateRecord& c = ConsoleState;
  // The whole line is taken as the prefix, so completion needs the cursor at its end.
  if (c.cursor != LineLength()) return;
  const char* prefix = c.editLine[0] == '/' ? c.editLine + 1 : c.editLine;
  if (!*prefix) return;
  const char* names[kMaxCompletions];
  int count = ListVariablesByPrefix(prefix, kMaxCompletions, names);
  if (count == 0) return;
  if (count > 1) {
    ConsolePrintf("/%s\n", prefix);
    for (int i = 0; i < count; ++i) ConsolePrintf("  /%s\n", names[i]);
    return;
  }
  // A name too long for the line is cut at its end.
  char line[kConsoleLineSize];
  std::snprintf(line, sizeof line, "/%s ", names[0]);
  StringToUpper(line);
  SetLine(line);
}

// The first word of a line without its slash, when it names a variable or
// command: a slash goes before it. False when there is no room for it.
bool AddImpliedSlash() {
  ConsoleStateRecord& c = ConsoleState;
  char* word = const_cast<char*>(SkipBlanks(c.editLine));
  if (*word == '/') return true;
  size_t wordLength = std::strcspn(word, " ");
  char name[kConsoleLineSize];
  std::memcpy(name, word, wordLength);
  name[wordLength] = 0;
  if (!GetVariableKind(name)) return true;
  // On false, EnterLine stops before touching the history, and the line stays as typed to be
  // shortened.
  if (LineLength() >= kMaxLineLength - 1) return false;
  std::memmove(word + 1, word, std::strlen(word) + 1);
  *word = '/';
  return true;
}

void RememberLine() {
  ConsoleStateRecord& c = ConsoleState;
  std::memmove(c.history[1], c.history[0], size_t(kConsoleHistoryLines - 1) * kConsoleLineSize);
  std::memcpy(c.history[0], c.editLine, kConsoleLineSize);
}

void RunSlashLine(const char* slash) {
  const char* nameStart = slash + 1;
  size_t nameLength = std::strcspn(nameStart, " ");
  char name[kConsoleLineSize];
  std::memcpy(name, nameStart, nameLength);
  name[nameLength] = 0;
  const char* rest = SkipBlanks(nameStart + nameLength);
  ConsoleVariable* node = FindVariable(name);
  // An unknown name ends here without a message.
  if (!node) return;
  if (node->Kind == kCommand) {
    RunCommand(name, rest);
    return;
  }
  bool readOnly = (node->Flags & VarReadOnly) != 0;
  // With no value, or for a read-only variable, nothing is set and the current value is printed
  // below.
  if (*rest && !readOnly) SetVariable(name, rest, 0);
  // The change callback may have removed it.
  if (!FindVariable(name)) return;
  const char* value = GetVariableString(name);
  ConsolePrintf("\"%s\" = \"%s\"%s\n", name, value ? value : "", readOnly ? " (S\xF3" "lo lectura)" : "");
}

void EnterLine() {
  ConsoleStateRecord& c = ConsoleState;
  if (!c.editLine[0]) return;
  if (!AddImpliedSlash()) return;
  // Comes after the slash was added, so a recalled line already has it.
  RememberLine();
  // Commands may print or reopen the console; work on a copy.
  char line[kConsoleLineSize];
  std::memcpy(line, c.editLine, sizeof line);
  ResetConsoleEditLine();
  const char* start = SkipBlanks(line);
  if (*start == '/') {
    RunSlashLine(start);
  } else {
    // Without memory for the queue the line is dropped, as a key lost.
    (void)QueueConsoleLine(line);
  }
}

void InsertCharacter(char ch) {
  ConsoleStateRecord& c = ConsoleState;
  int length = LineLength();
  // Overwriting keeps the length and so works on a full line too; at the end of the text it falls
  // through to insertion.
  if (c.overwrite && c.cursor < length) {
    c.editLine[c.cursor++] = ch;
    return;
  }
  if (length >= kMaxLineLength) return;
  std::memmove(c.editLine + c.cursor + 1, c.editLine + c.cursor, size_t(length - c.cursor + 1));
  c.editLine[c.cursor++] = ch;
}

}  // namespace

void ResetConsoleEditLine() {
  ConsoleStateRecord& c = ConsoleState;
  c.editLine[0] = 0;
  c.cursor = 0;
  c.firstShownChar = 0;
  c.overwrite = 0;
  c.historyIndex = -1;
}

void ConsoleEditKey(uint16_t key) {
  ConsoleStateRecord& c = ConsoleState;
  char* line = c.editLine;
  int length = LineLength();
  switch (key) {
    case kKeyHome:
      c.cursor = 0;
      break;
    case kKeyEnd:
      c.cursor = length;
      break;
    case 8:
      if (length > 0 && c.cursor > 0) {
        // The count includes the terminator: in "ABCD" with the cursor at 1, four bytes move from
        // index 1 to 0.
        std::memmove(line + c.cursor - 1, line + c.cursor, size_t(length - c.cursor + 1));
        --c.cursor;
      }
      break;
    case kKeyDelete:
      if (length > 0 && c.cursor < length) std::memmove(line + c.cursor, line + c.cursor + 1, size_t(length - c.cursor));
      break;
    case kKeyInsert:
      c.overwrite = !c.overwrite;
      break;
    case kKeyLeft:
      // Ctrl+Left crosses the blanks before the cursor, then the word, and stops on its first
      // character. Ctrl+Right crosses blanks, then a word, and stops just after it.
      if (ControlHeld()) {
        while (c.cursor > 0 && line[c.cursor - 1] == ' ') --c.cursor;
        while (c.cursor > 0 && line[c.cursor - 1] != ' ') --c.cursor;
      } else if (c.cursor > 0) {
        --c.cursor;
      }
      break;
    case kKeyRight:
      if (ControlHeld()) {
        while (c.cursor < length && line[c.cursor] == ' ') ++c.cursor;
        while (c.cursor < length && line[c.cursor] != ' ') ++c.cursor;
      } else if (c.cursor < length) {
        ++c.cursor;
      }
      break;
    case kKeyUp:
      HistoryUp();
      c.cursor = LineLength();
      break;
    case kKeyDown:
      HistoryDown();
      c.cursor = LineLength();
      break;
    case 9:
      CompleteName();
      c.cursor = LineLength();
      break;
    case 13:
      EnterLine();
      break;
    default:
      if (key >= 32 && key <= 255 && Typeable(key)) InsertCharacter(char(key));
      break;
  }
  ScrollEditLine();
}
