// HOST_INPUT_SCRIPT: timed input fed through the real event path.
//
// One event a line, "<ms> <verb> <arguments>", times in milliseconds since
// the clock started (or since HostLoadInputScript), lines in time order; '#'
// starts a comment.
//   key <name> down|up|press     SDL key names: A, Escape, Left Ctrl, F12, `
//   text <characters>            typed text (UTF-8)
//   mouse <x> <y>                pointer position
//   button <1-3> down|up|click   mouse buttons
//   close | focus in|out | minimise | restore
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "host_internal.h"
#include "platform/hostctl.h"

namespace {

struct ScriptEvent {
  uint32_t at;
  std::vector<std::string> words;
  int line;
};

struct ScriptState {
  bool loaded = false;
  std::vector<ScriptEvent> events;
  size_t next = 0;
  uint32_t base = 0;  // clock reading that script times count from
};

ScriptState script;

void Load(const char* path) {
  script.loaded = true;
  script.events.clear();
  script.next = 0;
  if (!path || !*path) return;
  FILE* f = std::fopen(path, "r");
  if (!f) {
    std::fprintf(stderr, "platform: cannot read the input script %s\n", path);
    return;
  }
  char buffer[1024];
  int lineNumber = 0;
  while (std::fgets(buffer, sizeof buffer, f)) {
    ++lineNumber;
    std::string line = buffer;
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    std::string first;
    if (!(in >> first)) continue;
    ScriptEvent e{uint32_t(std::strtoul(first.c_str(), nullptr, 10)), {}, lineNumber};
    std::string word;
    while (in >> word) e.words.push_back(word);
    if (!e.words.empty()) script.events.push_back(e);
  }
  std::fclose(f);
}

void Run(const ScriptEvent& e) {
  const std::vector<std::string>& w = e.words;
  const std::string& verb = w[0];
  auto bad = [&] { std::fprintf(stderr, "platform: input script line %d not understood\n", e.line); };
  if (verb == "key" && w.size() >= 3) {
    std::string name = w[1];
    for (size_t i = 2; i + 1 < w.size(); ++i) name += " " + w[i];
    const std::string& action = w.back();
    bool ok = true;
    if (action == "down" || action == "press") ok = HostInjectKey(name.c_str(), true);
    if (ok && (action == "up" || action == "press")) ok = HostInjectKey(name.c_str(), false);
    if (!ok || (action != "down" && action != "up" && action != "press")) bad();
  } else if (verb == "text" && w.size() >= 2) {
    std::string text = w[1];
    for (size_t i = 2; i < w.size(); ++i) text += " " + w[i];
    HostInjectText(text.c_str());
  } else if (verb == "mouse" && w.size() == 3) {
    HostInjectMouseMove(std::atoi(w[1].c_str()), std::atoi(w[2].c_str()));
  } else if (verb == "button" && w.size() == 3) {
    int b = std::atoi(w[1].c_str());
    if (w[2] == "down" || w[2] == "click") HostInjectMouseButton(b, true);
    if (w[2] == "up" || w[2] == "click") HostInjectMouseButton(b, false);
  } else if (verb == "close") {
    HostInjectClose();
  } else if (verb == "focus" && w.size() == 2) {
    HostInjectFocus(w[1] == "in");
  } else if (verb == "minimise") {
    HostInjectMinimise(true);
  } else if (verb == "restore") {
    HostInjectMinimise(false);
  } else {
    bad();
  }
}

}  // namespace

void HostFeedInputScript() {
  if (!script.loaded) Load(std::getenv("HOST_INPUT_SCRIPT"));
  if (script.next >= script.events.size()) return;
  uint32_t now = HostClockElapsed() - script.base;
  while (script.next < script.events.size() && script.events[script.next].at <= now) Run(script.events[script.next++]);
}

void HostLoadInputScript(const char* path) {
  Load(path);
  script.base = HostClockElapsed();
}
