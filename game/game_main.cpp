// The game's main function: the game-wide resources, the logos, the warning
// and the main menu's loop with its two activities.
#include "game/game_main.h"

#include <new>

#include "engine/app/app.h"
#include "engine/app/console.h"
#include "engine/app/game_hooks.h"
#include "engine/app/main_window.h"
#include "engine/base/collector.h"
#include "engine/base/fast_file.h"
#include "engine/base/gfx_file.h"
#include "engine/graphics/driver_table.h"
#include "engine/media/media_facade.h"
#include "game/box_catalogue.h"
#include "game/box_selection.h"
#include "game/data_path.h"
#include "game/fullscreen_video.h"
#include "game/game_fonts.h"
#include "game/game_hooks.h"
#include "game/music.h"
#include "game/play_box.h"
#include "game/screen_loop.h"
#include "game/simple_screens.h"
#include "game/software_draw.h"
#include "game/video_player.h"
#include "platform/crt.h"

namespace {

constexpr int32_t kSoundMembersOpen = 20;
constexpr int kConsoleColor = 14;
constexpr char kMenuMusic[] = "SFX\\MusicaFondoMenues.QZV";

// The engine's allocator supplies raw memory, so placement new runs the constructor on it. A
// failed allocation comes back as null, which the callers must check.
template <class T>
T* NewGameObject() {
  void* memory = NewCollectedObject(sizeof(T));
  return memory != nullptr ? new (memory) T() : nullptr;
}

void OpenArchives() {
  char path[kDataPathSize];
  MakeDataPath(path, "GFX\\GFX.DAT");
  GraphicsArchive = NewGameObject<CGFXFile>();
  // When the file is in neither folder, the path in the message is the fallback one, since
  // MakeDataPath tried that last.
  if (GraphicsArchive == nullptr || !GraphicsArchive->Open(path))
    FatalError(kGameErrorGraphicsArchive, "No puedo acceder al archivo de gr\xE1" "ficos. %s", path);
  MakeDataPath(path, "SFX\\SFX.DAT");
  SoundArchive = NewGameObject<CFastFile>();
  // This Open reports failure with a negative number, whereas the graphics archive's returns
  // false.
  if (SoundArchive == nullptr || SoundArchive->Open(path, kSoundMembersOpen) < 0)
    FatalError(kGameErrorSoundArchive, "No puedo acceder al archivo de sonidos.");
}

void MakeMediaPlayers() {
  MenuMusicPlayer = NewGameObject<CVideoAudioFile>();
  RaceMusicPlayer = NewGameObject<CVideoAudioFile>();
  ScreenMediaPlayer = NewGameObject<CVideoAudioFile>();
  PopupVoicePlayer = NewGameObject<CVideoAudioFile>();
  if (MenuMusicPlayer == nullptr || RaceMusicPlayer == nullptr || ScreenMediaPlayer == nullptr ||
      PopupVoicePlayer == nullptr)
    FatalError(kGameErrorMediaPlayers, "Insuficiente memoria para crear el manejador de video y audio.");
}

void SetConsoleLook() {
  ConsoleBackgroundImage = GraphicsDriverTable.LoadImageFromResource("CONSOLE", 1, 0, 0);
  if (ConsoleBackgroundImage > 0) {
    SetConsoleInputColor(kConsoleColor);
    SetConsoleTextColor(kConsoleColor);
    SetConsoleBackground(ConsoleBackgroundImage, 0, -2, 0);
  }
  PointerImage = GraphicsDriverTable.LoadImageFromGFXEntry(GraphicsArchive, "interfaces\\puntero_mouse", 0);
  // Both images are judged here, after the two loads, so either one missing ends startup.
  if (ConsoleBackgroundImage <= 0 || PointerImage <= 0)
    FatalError(kGameErrorConsoleLook, "No puedo setear fondo de la consola.");
}

void StartMenuMusic() {
  if (!NoSoundFlag) PlayMusic(MenuMusicPlayer, kMenuMusic, 1);
}

void StopMenuMusic() {
  if (!NoSoundFlag) StopMusic(MenuMusicPlayer, 0);
}

// kScreenContinue: back to the menu with its music playing; kScreenBuild:
// back to entry A (the music starts again).
int PlayChosenBox() {
  // The menu music stops for the introduction video and starts afresh for the box selection.
  StopMenuMusic();
  PlayFullScreenVideo(ScreenMediaPlayer, "video\\intro_portugues.QZV", 1, 1);
  StartMenuMusic();
  const int place = ShowPlayBoxSelection();
  if (place == kScreenLeave) return kScreenContinue;
  BoxRecord* box = BoxAt(place);
  // This test comes before the music is stopped, so returning to the menu here leaves it playing.
  if (box == nullptr) return kScreenContinue;
  StopMenuMusic();
  // PlayBox restarts the menu music only when the box is played to its end. After lost lives or
  // leaving it is silent, so kScreenBuild passes through RunMenu to GameMain, which starts it
  // again.
  return PlayBox(box) == kBoxPlayedToEnd ? kScreenContinue : kScreenBuild;
}

// Building videos until the player leaves the selection (kScreenContinue) or
// a video list (kScreenBuild: back to entry A).
int WatchBuildingVideos() {
  // Declared outside the loop, so the selection gets back its last box and group when it is shown
  // again after a video list.
  int box = -1;
  int group = -1;
  for (;;) {
    // Leaving the selection only returns to the menu, and its music was not stopped in this round.
    if (ShowBuildBoxSelection(&box, &group) == kScreenLeave) return kScreenContinue;
    ConstructionGroup* chosen = GroupAt(BoxAt(box), group);
    if (chosen == nullptr) return kScreenContinue;
    StopMenuMusic();
    // The music is stopped at this point, so leaving the list must go through entry A rather than
    // straight to the menu.
    if (ShowVideoPlayer(chosen->videos, "SFX\\SeleccionarVideo_portugues.QZV", 1) == kScreenLeave) return kScreenBuild;
    StartMenuMusic();
  }
}

// Entry B: the main menu until the game ends (1000) or the menu music must
// start again (kScreenBuild).
int RunMenu() {
  for (;;) {
    // Stays kScreenContinue for a menu result with no case of its own, so the menu is simply shown
    // again.
    int next = kScreenContinue;
    switch (ShowMainMenu()) {
      case kScreenLeave:
        return kScreenLeave;
      case kMenuPlay:
        next = PlayChosenBox();
        break;
      case kMenuBuild:
        next = WatchBuildingVideos();
        break;
      default:
        break;
    }
    if (next != kScreenContinue) return next;
  }
}

}  // namespace

// Only a skip returns nonzero; a video whose file is missing returns 0, and the sequence goes on
// to the next.
void PlayLogoVideos() {
  if (PlayFullScreenVideo(ScreenMediaPlayer, "video\\logos\\tavimbo.QZV", 1, 1)) return;
  // The remainder runs from 0 to 99: 0 to 49 takes the first order, 50 to 99 the second. The
  // doubleSize argument belongs to the file, so it must stay with its name in both branches.
  if (CrtRand() % 100 < 50) {
    if (PlayFullScreenVideo(ScreenMediaPlayer, "video\\logos\\halvorn.QZV", 1, 1)) return;
    PlayFullScreenVideo(ScreenMediaPlayer, "video\\logos\\brelloc.QZV", 1, 0);
  } else {
    if (PlayFullScreenVideo(ScreenMediaPlayer, "video\\logos\\brelloc.QZV", 1, 0)) return;
    PlayFullScreenVideo(ScreenMediaPlayer, "video\\logos\\halvorn.QZV", 1, 1);
  }
}

// The order matters: the pointer image comes out of the graphics archive, the logos need
// ScreenMediaPlayer, and the menu's activities look boxes up in the loaded catalogue.
int GameMain() {
  OpenArchives();
  MakeMediaPlayers();
  SetConsoleLook();
  if (InitColorTables() < 0) FatalError(kGameErrorVideoMode, "Modo de video inv\xE1lido.");
  LoadGameFonts();
  GraphicsDriverTable.ClearScreen(0);
  GraphicsDriverTable.FlipScreen();
  LoadBoxCatalogue();
  PlayLogoVideos();
  if (ShowWarningScreen() == kScreenLeave) return 0;
  for (;;) {
    StartMenuMusic();  // entry A
    if (RunMenu() == kScreenLeave) return 0;
  }
}
