// The game's setup hooks, its pre-initialisation and its shut-down.
#include "game/game_hooks.h"

#include <cstdio>

#include "engine/app/app.h"
#include "engine/app/command_line.h"
#include "engine/app/game_hooks.h"
#include "engine/base/fast_file.h"
#include "engine/base/gfx_file.h"
#include "engine/base/registry_settings.h"
#include "engine/graphics/driver_table.h"
#include "engine/media/media_facade.h"
#include "game/box_catalogue.h"
#include "game/data_folder.h"
#include "game/shutdown_list.h"
#include "resources/console_background.h"

int NoSoundFlag = 0;
ConsoleVariable* CheatsVariable = nullptr;
ConsoleVariable* GodModeVariable = nullptr;
ConsoleVariable* ShowFpsVariable = nullptr;
ConsoleVariable* TrackNumberVariable = nullptr;
ConsoleVariable* VehicleNumberVariable = nullptr;
CGFXFile* GraphicsArchive = nullptr;
CFastFile* SoundArchive = nullptr;
CVideoAudioFile* MenuMusicPlayer = nullptr;
CVideoAudioFile* RaceMusicPlayer = nullptr;
CVideoAudioFile* ScreenMediaPlayer = nullptr;
CVideoAudioFile* PopupVoicePlayer = nullptr;
ImageHandle PointerImage = -1;
ImageHandle ConsoleBackgroundImage = -1;

namespace {

constexpr char kIconName[] = "MAIN_ICON";

// Ends the program on a null node, so GamePreInit can store the results unchecked.
ConsoleVariable* RegisterGameVariable(const char* name, const char* value, VariableChangeCallback callback) {
  ConsoleVariable* node = RegisterVariable(name, value, 0, callback, nullptr);
  if (node == nullptr) FatalError(kGameErrorNoMemory, "Insuficiente memoria.");
  return node;
}

// Takes the address of the global so that it is null afterwards. Deleting null does nothing, so
// objects that startup never reached can be passed too.
template <typename Object>
void DeleteObject(Object** object) {
  delete *object;
  *object = nullptr;
}

}  // namespace

// The screens place their buttons and pictures in fixed pixels of this 640 by 480 mode (the
// challenge's continue button ends at 626, 460), so changing the size means changing those as
// well.
void GameSetupGraphics(GraphicsConfigBlock* config) {
  config->Enabled = 1;
  config->Windowed = 0;
  config->Width = 640;
  config->Height = 480;
  config->BitsPerPixel = 16;
  config->ScreenshotKey = 1;
  config->UseOpenGL = 0;
}

void GameSetupSound(SoundConfigBlock* config) {
  // A result of 0 counts as found; only a negative one means that the option is absent.
  if (FindCommandLineOption(kNoSoundOption) >= 0) {
    config->Effects = 0;
    config->Mixer = 0;
    // The config block only reaches the engine; this flag is what makes the game's own code skip
    // its music calls.
    NoSoundFlag = 1;
  } else {
    config->Effects = 1;
    config->Mixer = 1;
  }
}

void GameSetupInput(InputConfigBlock* config) {
  config->Enabled = 1;
  config->Keyboard = 1;
  config->Mouse = 1;
  config->Controllers = 1;
  config->ConsoleEnabled = 0;
  config->ConsoleOptionAllowed = 1;
}

void GameSetupReserved(ReservedConfigBlock* config) { config->Value = 0; }

void GameSetupApplication(AppInfoBlock* config) {
  std::snprintf(config->Name, sizeof config->Name, "%s", GameTitle);
  std::snprintf(config->Title, sizeof config->Title, "%s", GameTitle);
  std::snprintf(config->IconName, sizeof config->IconName, "%s", kIconName);
  config->PauseWhenInactive = 1;
}

int OnCheatVariableChange(ConsoleVariable* node, void*) {
  // Until GamePreInit has stored GodModeVariable, no real node equals it, so a call made during
  // registration is not refused.
  if (node == GodModeVariable && CheatsVariable != nullptr && CheatsVariable->FloatValue == 0.0f) return -1;
  return 0;
}

void GamePreInit() {
  // The resources are registered before anything looks one up.
  RegisterConsoleBackground();
  SetRegistryKeyName(GameTitle);
  CheatsVariable = RegisterGameVariable("cheats", "0", OnCheatVariableChange);
  GodModeVariable = RegisterGameVariable("godmode", "0", OnCheatVariableChange);
  ShowFpsVariable = RegisterGameVariable("showfps", "0", nullptr);
  TrackNumberVariable = RegisterGameVariable("numpista", "1", nullptr);
  VehicleNumberVariable = RegisterGameVariable("numauto", "1", nullptr);
  // Registered as "0" just above, then raised to 1 here.
  SetVariableFloat("showfps", 1.0, 0);
  // Needed before GameMain builds its first data path; until then the root is empty and the
  // fallback is the bare name.
  FindSecondaryDataRoot();
}

void GameShutdown() {
  FreeBoxCatalogue();
  // Callbacks such as FreeGameFonts run here, while the archives and players still exist.
  RunShutdownCallbacks();
  // The handle is still -1 when the program ended before SetConsoleLook, and may be 0 or less
  // after a failed load, so only positive ones are freed.
  if (PointerImage > 0) GraphicsDriverTable.FreeImage(&PointerImage);
  if (ConsoleBackgroundImage > 0) GraphicsDriverTable.FreeImage(&ConsoleBackgroundImage);
  PointerImage = -1;
  ConsoleBackgroundImage = -1;
  DeleteObject(&MenuMusicPlayer);
  DeleteObject(&RaceMusicPlayer);
  DeleteObject(&ScreenMediaPlayer);
  DeleteObject(&PopupVoicePlayer);
  DeleteObject(&SoundArchive);
  DeleteObject(&GraphicsArchive);
}
