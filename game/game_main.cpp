// The game's main function: the game-wide resources, the logos, the warning
// and the main menu's loop with its two activities.
//
// The box catalogue and the screens that choose and play boxes join when
// they are built; until then the play and build choices come back to the
// menu (play shows the introduction first, as it will).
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
#include "game/data_path.h"
#include "game/fullscreen_video.h"
#include "game/game_fonts.h"
#include "game/game_hooks.h"
#include "game/music.h"
#include "game/screen_loop.h"
#include "game/simple_screens.h"
#include "game/software_draw.h"
#include "platform/crt.h"

namespace {

constexpr int32_t kSoundMembersOpen = 20;
constexpr int kConsoleColor = 14;
constexpr char kMenuMusic[] = "SFX\\MusicaFondoMenues.QZV";

template <class T>
T* NewGameObject() {
  void* memory = NewCollectedObject(sizeof(T));
  return memory != nullptr ? new (memory) T() : nullptr;
}

void OpenArchives() {
  char path[kDataPathSize];
  MakeDataPath(path, "GFX\\GFX.DAT");
  GraphicsArchive = NewGameObject<CGFXFile>();
  if (GraphicsArchive == nullptr || !GraphicsArchive->Open(path))
    FatalError(kGameErrorGraphicsArchive, "No puedo acceder al archivo de gr\xE1" "ficos. %s", path);
  MakeDataPath(path, "SFX\\SFX.DAT");
  SoundArchive = NewGameObject<CFastFile>();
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
  if (ConsoleBackgroundImage <= 0 || PointerImage <= 0)
    FatalError(kGameErrorConsoleLook, "No puedo setear fondo de la consola.");
}

void StartMenuMusic() {
  if (!NoSoundFlag) PlayMusic(MenuMusicPlayer, kMenuMusic, 1);
}

void StopMenuMusic() {
  if (!NoSoundFlag) StopMusic(MenuMusicPlayer, 0);
}

}  // namespace

void PlayLogoVideos() {
  if (PlayFullScreenVideo(ScreenMediaPlayer, "video\\logos\\tavimbo.QZV", 1, 1)) return;
  if (CrtRand() % 100 < 50) {
    if (PlayFullScreenVideo(ScreenMediaPlayer, "video\\logos\\halvorn.QZV", 1, 1)) return;
    PlayFullScreenVideo(ScreenMediaPlayer, "video\\logos\\brelloc.QZV", 1, 0);
  } else {
    if (PlayFullScreenVideo(ScreenMediaPlayer, "video\\logos\\brelloc.QZV", 1, 0)) return;
    PlayFullScreenVideo(ScreenMediaPlayer, "video\\logos\\halvorn.QZV", 1, 1);
  }
}

int GameMain() {
  OpenArchives();
  MakeMediaPlayers();
  SetConsoleLook();
  if (InitColorTables() < 0) FatalError(kGameErrorVideoMode, "Modo de video inv\xE1lido.");
  LoadGameFonts();
  GraphicsDriverTable.ClearScreen(0);
  GraphicsDriverTable.FlipScreen();
  PlayLogoVideos();
  if (ShowWarningScreen() == kScreenLeave) return 0;
  for (;;) {
    StartMenuMusic();  // entry A
    for (bool inMenu = true; inMenu;) {  // entry B
      switch (ShowMainMenu()) {
        case kScreenLeave:
          return 0;
        case kMenuPlay:
          StopMenuMusic();
          PlayFullScreenVideo(ScreenMediaPlayer, "video\\intro_portugues.QZV", 1, 1);
          StartMenuMusic();
          break;
        case kMenuBuild:
        default:
          break;
      }
    }
  }
}
