// Music and voices on a media facade: started from a data file, stopped at
// once or with a three-second fade of the wave-out line.
//
// Rules: PlayMusic ends the program when a file it finds cannot be opened; a
// file that is in neither data folder is left out, so the game runs silent
// where its data set lacks a recording. The fade is bounded by the game
// clock and leaves both wave-out channels at the mean they had. Main thread
// only.
#pragma once

#include <cstdint>

class CVideoAudioFile;

enum GameMusicError : int32_t {
  kMusicOpenFailed = -1701,  // "No puedo cargar sonidos."
};

inline constexpr uint32_t kMusicFadeMs = 3000;

// Opens the file (sound only) on the facade and plays it; 1 playing, 0 when
// the file is in neither data folder.
int PlayMusic(CVideoAudioFile* player, const char* fileName, int loop);
// Stops and closes; with fade, while the facade plays, the wave-out line
// falls to silence over kMusicFadeMs first.
void StopMusic(CVideoAudioFile* player, int fade);

// The console's quit command: "QUIT" in any case closes the main window.
// Always 0.
int OnQuitCommand(const char* text);
