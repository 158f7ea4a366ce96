// What the game's hooks (engine/app/game_hooks.h) set up for the rest of the
// game: its title, the "nosound" switch, its console variables and the
// game-wide objects that GameShutdown releases.
//
// Rules: the setup hooks and GamePreInit run once, before the main window
// exists; GameShutdown runs once from the exit path, whatever ended the
// program, so it releases only what was made. Main thread only.
#pragma once

#include <cstdint>

#include "engine/base/console_vars.h"
#include "engine/graphics/driver_slots.h"

class CFastFile;
class CGFXFile;
class CVideoAudioFile;

// The application name, the window title and the registry key name.
inline constexpr char GameTitle[] = "Tavimbo - Belmaris";
inline constexpr char kNoSoundOption[] = "nosound";

enum GameStartupError : int32_t {
  kGameErrorNoMemory = -101,  // "Insuficiente memoria."
};

// 1 when the command line holds "nosound": no screen loads or plays any
// sound, music or voice.
extern int NoSoundFlag;

// The game's console variables, registered by GamePreInit.
extern ConsoleVariable* CheatsVariable;
extern ConsoleVariable* GodModeVariable;
extern ConsoleVariable* ShowFpsVariable;
extern ConsoleVariable* TrackNumberVariable;    // "numpista"
extern ConsoleVariable* VehicleNumberVariable;  // "numauto"

// The change callback of "cheats" and "godmode": -1 refuses a change of
// godmode while cheats is 0, else 0.
int OnCheatVariableChange(ConsoleVariable* node, void* user);

// Made by GameMain for the whole run, null (or -1) until then.
extern CGFXFile* GraphicsArchive;
extern CFastFile* SoundArchive;
// Menu music and the challenge's intro voice; music of the challenge and
// races; logo, intro, box and level videos and the screens' voices; the quit
// pop-up's question. Each plays one file at a time.
extern CVideoAudioFile* MenuMusicPlayer;
extern CVideoAudioFile* RaceMusicPlayer;
extern CVideoAudioFile* ScreenMediaPlayer;
extern CVideoAudioFile* PopupVoicePlayer;
extern ImageHandle PointerImage;
extern ImageHandle ConsoleBackgroundImage;
