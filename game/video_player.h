// The video player screens: a list of videos (the building videos, the
// challenge's videos) with transport controls, a position slider and the
// list's titles; the same screen for one video during a game; and a timed
// still picture with an optional sound.
//
// Rules: the videos play on ScreenMediaPlayer into the back buffer, without
// sound; the list's voice speaks on MenuMusicPlayer. A video that cannot be
// opened, or that has no frames, ends the program with its file name (a
// length of 0 is never divided by); so does an empty list. Leaving through
// the quit pop-up and answering no resumes the video at the speed and
// direction it had. Main thread only.
#pragma once

#include <cstdint>

struct VideoNode;
class CGFXFile;
class CVideoAudioFile;

enum VideoScreenError : int32_t {
  kVideoPlayerImages = -9801,
  kVideoPlayerSounds = -9802,
  kVideoPlayerEmptyList = -9803,  // "No hay videos a reproducir."
  kVideoPlayerRestore = -9804,
  kVideoPlayerVideo = -9805,  // "No puedo cargar video '%s'."
  kInGamePlayerImages = -9001,
  kInGamePlayerSounds = -9002,
  kInGamePlayerRestore = -9004,
  kInGamePlayerVideo = -9005,  // "No puedo cargar video '%s'."
  kTimedImageImages = -1501,   // "No puedo cargar im\xE1genes."
  kTimedImageSound = -1502,    // "No puedo cargar sonidos."
};

// Plays the list from its first video; voiceFile (null or empty: none) is
// spoken on entry. buttonFlag 0 shows the "seguir" button, any other value
// the "volver" button (same place, same answer). 1 continue, 1000 leave.
int ShowVideoPlayer(VideoNode* videos, const char* voiceFile, int buttonFlag);
// The same screen for one video file, opened with its sound when it has
// one; no list, no voice, no Up and Down keys. 1 continue, 1000 leave.
int ShowInGameVideoPlayer(const char* fileName);
// The entry of archive centred on the screen, dissolved in and out, with the
// sound file played on player (either may be null), for `seconds` (1 counts
// as 2; 0 dissolves in and out at once). Skippable: a typed character after
// the first 2 seconds ends it early. The wave-out line ends at the mean of
// its two channels. True when skipped.
bool ShowTimedImage(CGFXFile* archive, const char* entry, CVideoAudioFile* player, const char* soundFile, int seconds,
                    int skippable);

// The slider's arithmetic, in 64 bits: the knob's x for a position on the
// track starting at trackLeft (trackLeft itself for a length of 0), and the
// position the pointer at x seeks to for a track whose position 0 is at
// origin, clamped to 0..length - 1 (0 for a length of 0).
[[nodiscard]] int SliderKnobX(int trackLeft, uint32_t position, uint32_t length);
[[nodiscard]] int SliderSeekPosition(int x, int origin, uint32_t length);
