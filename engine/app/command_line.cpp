/*
 * Finds, removes and applies options in the editable command line that GetAppCommandLine returns.
 * Edits are made in place and only shorten the text. ApplySetOptions repeats one round for each
 * +set option: search, read a name and a value, store them as a variable, cut the span out. At the
 * end it tidies the blanks left behind.
 */
#include "engine/app/command_line.h"

#include <cstring>
#include <string>

#include "engine/app/app.h"
#include "engine/base/console_vars.h"
#include "engine/base/strings.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads one word of the command line from p: up to the first blank outside
// double quotes, quotes dropped. Returns where reading stopped.
size_t ReadWord(const char* line, size_t p, std::string* word) {
  bool quoted = false;
  word->clear();
  for (; line[p]; ++p) {
    char c = line[p];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && IsBlank(c)) {
      ++p;  // the blank is consumed
      break;
    }
    *word += c;
  }
  return p;
}

}  // namespace

int FindCommandLineOption(const char* option) {
  const char* line = GetAppCommandLine();
  if (!option || !*option || !*line) return -1;
  size_t lineLength = std::strlen(line), optionLength = std::strlen(option);
  if (optionLength > lineLength) return -1;
  int quotes = 0;
  for (size_t p = 0; p + optionLength <= lineLength; ++p) {
    // Counted before the tests below can skip a position. An odd count means p lies inside quotes,
    // so the option in "a -console b" is passed over.
    if (p > 0 && line[p - 1] == '"') ++quotes;
    if (CompareNoCaseN(line + p, option, optionLength) != 0) continue;
    if (p > 0 && !IsBlank(line[p - 1])) continue;
    if (line[p + optionLength] && !IsBlank(line[p + optionLength])) continue;
    if (quotes % 2) continue;
    return int(p);
  }
  return -1;
}

void RemoveCommandLineSpan(int position, int count) {
  char* line = GetAppCommandLine();
  int length = int(std::strlen(line));
  if (position < 0 || position >= length || count <= 0) return;
  if (count > length - position) count = length - position;
  std::memmove(line + position, line + position + count, size_t(length - position - count) + 1);
}

void ApplySetOptions() {
  char* line = GetAppCommandLine();
  for (int p; (p = FindCommandLineOption("+set")) >= 0;) {
    size_t at = size_t(p) + 4;
    while (IsBlank(line[at])) ++at;
    std::string name, value;
    at = ReadWord(line, at, &name);
    while (IsBlank(line[at])) ++at;
    at = ReadWord(line, at, &value);
    if (!name.empty() && !value.empty()) SetVariable(name.c_str(), value.c_str(), 0);
    // Removed even when the name or value was missing and nothing was set, or the loop would find
    // the same +set for ever.
    RemoveCommandLineSpan(p, int(at) - p);
  }
  // Collapse runs of blanks outside double quotes.
  std::string collapsed;
  bool quoted = false;
  for (const char* c = line; *c; ++c) {
    if (*c == '"') quoted = !quoted;
    if (!quoted && IsBlank(*c) && !collapsed.empty() && IsBlank(collapsed.back())) continue;
    collapsed += *c;
  }
  // The collapsed text is never longer than the line, so it fits with its terminator.
  std::memcpy(line, collapsed.c_str(), collapsed.size() + 1);
}
