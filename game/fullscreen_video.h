// A video over the whole screen: the logos, the introduction and the boxes'
// video actions.
//
// Rules: the video is drawn into the back buffer as fast as the player
// delivers its frames; a skippable one ends on a fresh Space, Enter, Esc,
// any other key that types a character, or a left press. A file in neither data folder is left out (nothing shows); one
// that is there but cannot be opened ends the program. Main thread only.
#pragma once

#include <cstdint>

class CVideoAudioFile;

enum FullScreenVideoError : int32_t {
  kVideoOpenFailed = -1801,  // "No puedo cargar videos."
};

// 1 skipped, 0 played to the end (or left out).
int PlayFullScreenVideo(CVideoAudioFile* player, const char* fileName, int skippable, int doubleSize);
