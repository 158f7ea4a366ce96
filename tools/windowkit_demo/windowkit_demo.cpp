// windowkit_demo [opengl] [windows] [controls] [text] [--shots DIR FRAME...]:
// the engine with hooks of its own, showing the window toolkit on the sample
// skin (SKIN.DAT beside the program) in a 640 x 480 window on the DirectDraw
// driver, or the OpenGL one.
//
// The core scene: two windows drawn from skin elements (the back one at half
// opacity), a hidden third one, nested swatches inside the first window (one
// disabled, one that changes its look under the mouse) and a caret; beside
// it the pages the command line names (windows and text by default): menus
// and a modal child, the buttons and scrollbars, the text boxes and a grid.
// Each logic step runs ProcessGUIInput and each frame DrawGUI. With --shots
// the frames numbered FRAME... (counted from 1) are saved as
// DIR\FRAMEnnnn.BMP and "shot <frame> tick <ms> elapsed <ms>" goes to
// standard error (the tick count, and the time since the clock started that
// input scripts count). The program ends only through the engine's exit
// (closing the window), which stops the toolkit.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "engine/app/app.h"
#include "engine/app/command_line.h"
#include "engine/app/game_hooks.h"
#include "engine/app/main_window.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "engine/windowkit/gui.h"
#include "engine/windowkit/gui_draw.h"
#include "engine/windowkit/gui_events.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/widget_tree.h"
#include "platform/hostctl.h"
#include "tools/windowkit_demo/demo_scene.h"

namespace {

struct DemoState {
  std::string shotFolder;  // Windows form, ending in '\'
  std::set<unsigned> shotFrames;
  unsigned frame = 0;
};

DemoState demo;

// The words after "--shots" on the command line: a folder, then frames.
void ReadShotOptions() {
  const char* line = GetCommandLineA();
  const char* at = line ? std::strstr(line, "--shots") : nullptr;
  if (!at) return;
  char folder[1024] = "";
  int used = 0;
  if (std::sscanf(at + 7, " %1023s%n", folder, &used) != 1) return;
  demo.shotFolder = folder;
  if (!demo.shotFolder.empty() && demo.shotFolder.back() != '\\') demo.shotFolder += '\\';
  const char* p = at + 7 + used;
  unsigned frame = 0;
  int n = 0;
  while (std::sscanf(p, " %u%n", &frame, &n) == 1) {
    demo.shotFrames.insert(frame);
    p += n;
  }
}

std::string ProgramFolder() {
  char path[1024] = "";
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder(path, length);
  const size_t slash = folder.find_last_of('\\');
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

// The pages the command line names ("windows", "controls", "text"); without
// one, the windows and text pages (the two share no place).
uint32_t DemoPages() {
  uint32_t pages = 0;
  if (FindCommandLineOption("windows") >= 0) pages |= kDemoPageWindows;
  if (FindCommandLineOption("controls") >= 0) pages |= kDemoPageControls;
  if (FindCommandLineOption("text") >= 0) pages |= kDemoPageText;
  return pages != 0 ? pages : uint32_t(kDemoPageWindows | kDemoPageText);
}

}  // namespace

void GameSetupGraphics(GraphicsConfigBlock* config) {
  config->Enabled = 1;
  // A window on the desktop: the mouse follows the system pointer, so
  // scripted points land exactly.
  config->Windowed = 1;
  config->Width = 640;
  config->Height = 480;
  config->BitsPerPixel = 16;
  config->ScreenshotKey = 0;
  config->UseOpenGL = FindCommandLineOption("opengl") >= 0 ? 1 : 0;
  if (config->UseOpenGL) config->BitsPerPixel = 32;
}

void GameSetupSound(SoundConfigBlock* config) {
  config->Effects = 0;
  config->Mixer = 0;
}

void GameSetupInput(InputConfigBlock* config) {
  config->Enabled = 1;
  config->Keyboard = 1;
  config->Mouse = 1;
  config->Controllers = 0;
  config->ConsoleEnabled = 0;
  config->ConsoleOptionAllowed = 0;
}

void GameSetupReserved(ReservedConfigBlock* config) { config->Value = 0; }

void GameSetupApplication(AppInfoBlock* config) {
  std::snprintf(config->Name, sizeof config->Name, "%s", "windowkit_demo");
  std::snprintf(config->Title, sizeof config->Title, "%s", "windowkit_demo");
  config->IconName[0] = 0;
  config->PauseWhenInactive = 0;
}

void GamePreInit() { ReadShotOptions(); }

void GameShutdown() {}

int GameMain() {
  const int started = InitGUI(0);
  if (started != 0) return std::fprintf(stderr, "windowkit_demo: InitGUI gave %d\n", started), 1;
  const std::string skinPath = ProgramFolder() + "SKIN.DAT";
  const int skin = LoadSkin(skinPath.c_str(), 0);
  if (skin < 0) return std::fprintf(stderr, "windowkit_demo: LoadSkin(%s) gave %d\n", skinPath.c_str(), skin), 1;
  if (!BuildDemoScene(skin, DemoPages())) return std::fprintf(stderr, "windowkit_demo: the scene failed (%d)\n", GetGUIError()), 1;
  for (;;) {
    UpdateEngineFrame();
    (void)ProcessGUIInput(0);
    (void)GraphicsDriverTable.ClearScreen(kDemoBackground);
    (void)DrawGUI();
    (void)GraphicsDriverTable.FlipScreen();
    ++demo.frame;
    if (demo.shotFrames.count(demo.frame)) {
      char name[32];
      std::snprintf(name, sizeof name, "FRAME%04u.BMP", demo.frame);
      const std::string path = demo.shotFolder + name;
      const int saved = GraphicsDriverTable.SaveScreenshot(path.c_str());
      std::fprintf(stderr, "shot %u tick %lu elapsed %lu%s\n", demo.frame,
                   static_cast<unsigned long>(GetTickCount()), static_cast<unsigned long>(HostClockElapsed()),
                   saved == 0 ? "" : " failed");
    }
    PumpMessagesOrExit();
    Sleep(5);  // a person's run need not spin
  }
}
