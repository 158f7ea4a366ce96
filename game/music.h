// Music and voices on a media facade: started from a data file, stopped at
// once or with a three-second fade of the wave-out line.
//
// Rules: PlayMusic ends the program when a file it finds cannot be opened; a
// file that is in neither data folder is left out, so the game runs silent
// where its data set lacks a recording. The streamed-music loaders end it on
// any failed open. The fade is bounded by the game
// clock and leaves both wave-out channels at the mean they had. Main thread
// only.
#pragma once

#include <cstdint>

class CMP3File;
class COggVorbisFile;
class CStreamedMusicFile;
class CVideoAudioFile;

enum GameMusicError : int32_t {
  kMusicOpenFailed = -1701,   // "No puedo cargar sonidos."
  kStreamOpenFailed = -1702,  // "No puedo cargar sonidos."
};

inline constexpr uint32_t kMusicFadeMs = 3000;

// Opens the file (sound only) on the facade and plays it; 1 playing, 0 when
// the file is in neither data folder.
int PlayMusic(CVideoAudioFile* player, const char* fileName, int loop);
// Stops and closes; with fade, while the facade plays, the wave-out line
// falls to silence over kMusicFadeMs first.
void StopMusic(CVideoAudioFile* player, int fade);

// Streamed music: opens the data file on the music object, looped; any
// failed open ends the program with kStreamOpenFailed. Nothing in the game
// calls them yet.
void LoadMP3Stream(CMP3File* file, const char* fileName);
void LoadOggStream(COggVorbisFile* file, const char* fileName);
// Closes the music; with fade, while it plays, its own volume falls to
// silence over kMusicFadeMs first (the wave-out line is left alone).
void StopStreamWithFade(CStreamedMusicFile* file, int fade);

// The console's quit command: "QUIT" in any case closes the main window.
// Always 0.
int OnQuitCommand(const char* text);
