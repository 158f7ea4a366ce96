// HOST_INPUT_SCRIPT: timed input fed through the real event path.
//
// One event a line, "<ms> <verb> <arguments>", times in milliseconds since
// the clock started (or since HostLoadInputScript), from 0 to 2147483647,
// never earlier than the line before; '#' starts a comment.
//   key <name> down|up|press     SDL key names: A, Escape, Left Ctrl, F12, `
//   text <characters>            typed text (UTF-8)
//   mouse <x> <y>                pointer position
//   button <1-3> down|up|click   mouse buttons
//   close | focus in|out | minimise | restore
//
// The whole script is checked when it is loaded: a script with one line the
// loader cannot take is refused whole, with its file, line and reason, so a
// run never goes on with part of its input silently missing.
//
// A press or click reaches a program that reads key state (the DirectInput
// devices, GetAsyncKeyState) as well as one that reads messages: its key is
// held down until that state has been read once, and the script's next line
// waits until it has been read once more, so two presses of one key read as
// two. Where nothing reads that state, or it is not read for a while, the
// script goes on as it would for messages alone.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host_internal.h"
#include "input_host.h"
#include "platform/hostctl.h"

namespace {

constexpr size_t kMaxLineBytes = 1023;
constexpr uint32_t kMaxTime = 2147483647u;
constexpr size_t kMaxScriptBytes = size_t(16) << 20;
constexpr int kMaxCoordinate = 100000;
constexpr uint32_t kMaxHoldMs = 250;  // a press held longer than a person would, then let go
constexpr size_t kTextEventBytes = 31;  // what one typed-text event carries

enum class Verb { Key, Text, Mouse, Button, Close, Focus, Minimise, Restore };
enum class Action { Down, Up, Press };

struct ScriptEvent {
  uint32_t at = 0;
  Verb verb = Verb::Close;
  std::string name;  // the key name, or the text
  Action action = Action::Press;
  int x = 0, y = 0;  // pointer position; x is the button for Button
  bool in = false;   // focus
};

// A press or click that waits for the program to read key state.
enum class Wait { None, Release, NextLine };

struct ScriptState {
  bool loaded = false;
  std::vector<ScriptEvent> events;
  size_t next = 0;
  uint32_t base = 0;  // clock reading that script times count from
  Wait wait = Wait::None;
  const ScriptEvent* held = nullptr;
  int pollKind = kHostKeyboardPoll;
  uint64_t pollsAtStart = 0;
  uint32_t waitSince = 0;
};

ScriptState script;

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t p = 0;
  while (p < line.size()) {
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    size_t start = p;
    while (p < line.size() && line[p] != ' ' && line[p] != '\t') ++p;
    if (p > start) words.push_back(line.substr(start, p - start));
  }
  return words;
}

// A time in milliseconds; the reason when it is not one.
const char* ParseTime(const std::string& word, uint32_t* out) {
  if (word[0] == '-') return "negative time";
  uint64_t v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return "the time is not a whole number of milliseconds";
    v = v * 10 + uint64_t(c - '0');
    if (v > kMaxTime) return "time above 2147483647 ms";
  }
  *out = uint32_t(v);
  return nullptr;
}

bool ParseCoordinate(const std::string& word, int* out) {
  size_t i = word[0] == '-' ? 1 : 0;
  if (i == word.size()) return false;
  long v = 0;
  for (; i < word.size(); ++i) {
    if (word[i] < '0' || word[i] > '9') return false;
    v = v * 10 + (word[i] - '0');
    if (v > kMaxCoordinate) return false;
  }
  *out = int(word[0] == '-' ? -v : v);
  return true;
}

// Well-formed UTF-8, no overlong forms, surrogates or values above U+10FFFF.
bool IsUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = (unsigned char)s[i];
    size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
    if (extra > 3 || s.size() - i <= extra) return false;
    uint32_t cp = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char d = (unsigned char)s[i + k];
      if ((d >> 6) != 2) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    static const uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

bool ParseAction(const std::string& word, const char* press, Action* out) {
  if (word == "down") *out = Action::Down;
  else if (word == "up") *out = Action::Up;
  else if (word == press) *out = Action::Press;
  else return false;
  return true;
}

// One line without its comment; the reason when it cannot be taken.
const char* ParseEvent(const std::vector<std::string>& w, ScriptEvent* e) {
  if (const char* bad = ParseTime(w[0], &e->at)) return bad;
  if (w.size() < 2) return "a time without an event";
  const std::string& verb = w[1];
  const size_t args = w.size() - 2;
  auto joined = [&](size_t from, size_t to) {
    std::string s = w[from];
    for (size_t i = from + 1; i < to; ++i) s += " " + w[i];
    return s;
  };
  if (verb == "key") {
    if (args < 2) return "key needs a key name and down, up or press";
    if (!ParseAction(w.back(), "press", &e->action)) return "key ends in neither down, up nor press";
    e->verb = Verb::Key;
    e->name = joined(2, w.size() - 1);
    if (SDL_GetScancodeFromName(e->name.c_str()) == SDL_SCANCODE_UNKNOWN) return "unknown key name";
    return nullptr;
  }
  if (verb == "text") {
    if (args < 1) return "text needs characters";
    e->verb = Verb::Text;
    e->name = joined(2, w.size());
    return IsUtf8(e->name) ? nullptr : "text is not UTF-8";
  }
  if (verb == "mouse") {
    if (args != 2) return "mouse needs x and y";
    e->verb = Verb::Mouse;
    if (!ParseCoordinate(w[2], &e->x) || !ParseCoordinate(w[3], &e->y))
      return "mouse position is not a whole number from -100000 to 100000";
    return nullptr;
  }
  if (verb == "button") {
    if (args != 2) return "button needs a number and down, up or click";
    e->verb = Verb::Button;
    if (w[2].size() != 1 || w[2][0] < '1' || w[2][0] > '3') return "button number is not 1, 2 or 3";
    e->x = w[2][0] - '0';
    return ParseAction(w[3], "click", &e->action) ? nullptr : "button ends in neither down, up nor click";
  }
  if (verb == "focus") {
    if (args != 1 || (w[2] != "in" && w[2] != "out")) return "focus needs in or out";
    e->verb = Verb::Focus;
    e->in = w[2] == "in";
    return nullptr;
  }
  const struct {
    const char* name;
    Verb verb;
  } bare[] = {{"close", Verb::Close}, {"minimise", Verb::Minimise}, {"restore", Verb::Restore}};
  for (const auto& b : bare) {
    if (verb != b.name) continue;
    if (args != 0) return "unexpected argument";
    e->verb = b.verb;
    return nullptr;
  }
  return "unknown event";
}

// The events of a whole script, or the first line that cannot be taken.
bool ParseScript(const std::string& text, std::vector<ScriptEvent>* events, int* errorLine, std::string* reason) {
  events->clear();
  size_t start = 0;
  int lineNumber = 0;
  uint32_t last = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    const char* bad = nullptr;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxLineBytes) bad = "line longer than 1023 bytes";
    else if (line.find('\0') != std::string::npos) bad = "line holds a zero byte";
    if (!bad) {
      if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
      std::vector<std::string> words = Words(line);
      if (words.empty()) continue;
      ScriptEvent e;
      bad = ParseEvent(words, &e);
      if (!bad && e.at < last) bad = "time earlier than the line before";
      if (!bad) {
        last = e.at;
        events->push_back(std::move(e));
      }
    }
    if (bad) {
      *errorLine = lineNumber;
      *reason = bad;
      events->clear();
      return false;
    }
  }
  return true;
}

bool ReadScript(const char* path, std::string* text, std::string* reason) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *reason = std::strerror(errno);
    return false;
  }
  text->clear();
  char buffer[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *reason = std::strerror(errno);
      ok = false;
    } else if (text->size() + size_t(n) > kMaxScriptBytes) {
      *reason = "larger than 16 MiB";
      ok = false;
    }
    if (!ok || n <= 0) break;
    text->append(buffer, size_t(n));
  }
  close(fd);
  return ok;
}

void Release(const ScriptEvent& e) {
  if (e.verb == Verb::Key) HostInjectKey(e.name.c_str(), false);
  else HostInjectMouseButton(e.x, false);
}

// Replaces the script with the file's (none for no path); false, with the
// reason on standard error, when it is refused and nothing is to run.
bool Load(const char* path) {
  if (script.wait == Wait::Release) Release(*script.held);  // nothing stays held by a script that is gone
  script = ScriptState{};
  script.loaded = true;
  if (!path || !*path) return true;
  std::string text, reason;
  if (!ReadScript(path, &text, &reason)) {
    std::fprintf(stderr, "platform: the input script %s cannot be read: %s\n", path, reason.c_str());
    return false;
  }
  int line = 0;
  if (!ParseScript(text, &script.events, &line, &reason)) {
    std::fprintf(stderr, "platform: the input script %s is refused: line %d: %s\n", path, line, reason.c_str());
    return false;
  }
  return true;
}

void StartWait(Wait wait, int pollKind, uint32_t now) {
  // A program that has never read that state and has no device for it
  // reads messages only: nothing to wait for.
  if (!HostInputStateReader(pollKind)) return;
  script.wait = wait;
  script.pollKind = pollKind;
  script.pollsAtStart = HostInputPolls(pollKind);
  script.waitSince = now;
}

bool WaitOver(uint32_t now) {
  return HostInputPolls(script.pollKind) != script.pollsAtStart || now - script.waitSince >= kMaxHoldMs;
}

void InjectText(const std::string& text) {
  // One event carries a few bytes: longer text goes in pieces, cut between
  // characters.
  size_t p = 0;
  while (p < text.size()) {
    size_t n = text.size() - p < kTextEventBytes ? text.size() - p : kTextEventBytes;
    size_t whole = n;
    while (p + n < text.size() && n > 0 && (static_cast<unsigned char>(text[p + n]) & 0xC0) == 0x80) --n;
    if (n == 0) n = whole;
    HostInjectText(text.substr(p, n).c_str());
    p += n;
  }
}

void Run(const ScriptEvent& e, uint32_t now) {
  switch (e.verb) {
    case Verb::Key:
    case Verb::Button: {
      bool down = e.action != Action::Up;
      if (e.verb == Verb::Key) HostInjectKey(e.name.c_str(), down);
      else HostInjectMouseButton(e.x, down);
      if (e.action != Action::Press) break;
      script.held = &e;
      StartWait(Wait::Release, e.verb == Verb::Key ? kHostKeyboardPoll : kHostMousePoll, now);
      if (script.wait == Wait::None) Release(e);
      break;
    }
    case Verb::Text: InjectText(e.name); break;
    case Verb::Mouse: HostInjectMouseMove(e.x, e.y); break;
    case Verb::Close: HostInjectClose(); break;
    case Verb::Focus: HostInjectFocus(e.in); break;
    case Verb::Minimise: HostInjectMinimise(true); break;
    case Verb::Restore: HostInjectMinimise(false); break;
  }
}

}  // namespace

bool HostLoadInputScriptSetting() {
  if (script.loaded) return true;
  return Load(std::getenv("HOST_INPUT_SCRIPT"));
}

void HostFeedInputScript() {
  if (!script.loaded) HostLoadInputScriptSetting();
  uint32_t now = HostClockElapsed() - script.base;
  if (script.wait != Wait::None) {
    if (!WaitOver(now)) return;
    Wait was = script.wait;
    script.wait = Wait::None;
    if (was == Wait::Release) {
      Release(*script.held);
      StartWait(Wait::NextLine, script.pollKind, now);
      if (script.wait != Wait::None) return;
    }
  }
  while (script.next < script.events.size() && script.events[script.next].at <= now) {
    Run(script.events[script.next++], now);
    if (script.wait != Wait::None) return;  // the lines after wait for the state to be read
  }
}

bool HostLoadInputScript(const char* path) {
  bool ok = Load(path);
  script.base = HostClockElapsed();
  return ok;
}

bool HostCheckInputScript(const std::string& text, int* line, std::string* reason) {
  std::vector<ScriptEvent> events;
  int badLine = 0;
  std::string why;
  bool ok = ParseScript(text, &events, &badLine, &why);
  if (line) *line = badLine;
  if (reason) *reason = why;
  return ok;
}
