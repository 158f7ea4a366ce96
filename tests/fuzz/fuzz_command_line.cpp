// Applies the "+set" options of an arbitrary command line to a few
// registered variables and a command, then checks what is left of the line:
// never longer, no "+set" outside double quotes, no run of blanks outside
// them, and a variable whose callback refuses a change keeps a value it took.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/app/app.h"
#include "engine/app/app_state.h"
#include "engine/app/command_line.h"
#include "engine/app/game_hooks.h"
#include "engine/base/console_vars.h"

namespace {

int RefuseNegative(ConsoleVariable* node, void*) { return node->Value[0] == '-' ? -1 : 0; }
int IgnoreCommand(ConsoleVariable*, const char*, void*) { return 0; }

void RegisterOnce() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  RegisterVariable("numpista", "1", 0, nullptr, nullptr);
  RegisterVariable("nombre", "Ana", 0, nullptr, nullptr);
  RegisterVariable("volumen", "10", 0, RefuseNegative, nullptr);
  RegisterVariable("fijo", "0", VarReadOnly, nullptr, nullptr);
  RegisterCommand("salir", IgnoreCommand, nullptr);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// The framework calls the game; this program has none.
void GameSetupGraphics(GraphicsConfigBlock*) {}
void GameSetupSound(SoundConfigBlock*) {}
void GameSetupInput(InputConfigBlock*) {}
void GameSetupReserved(ReservedConfigBlock*) {}
void GameSetupApplication(AppInfoBlock*) {}
void GamePreInit() {}
int GameMain() { return 0; }
void GameShutdown() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char* line = GetAppCommandLine();
  if (size >= sizeof App.AppCommandLine) return 0;
  RegisterOnce();
  std::memcpy(line, data, size);
  line[size] = 0;
  const size_t before = std::strlen(line);

  ApplySetOptions();

  if (std::strlen(line) > before) std::abort();
  if (FindCommandLineOption("+set") >= 0) std::abort();
  bool quoted = false;
  for (const char* c = line; *c; ++c) {
    if (*c == '"') quoted = !quoted;
    if (!quoted && c > line && IsBlank(c[-1]) && IsBlank(*c)) std::abort();
  }
  if (GetVariableString("volumen")[0] == '-') std::abort();
  if (GetVariableKind("salir") != kCommand) std::abort();
  return 0;
}
