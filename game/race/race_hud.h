// The race screen's pictures and its head-up display: the speedometer bar,
// the speed in digit pictures with its unit, the time left, the pickups and
// the kill goal with their counts, the lives, the challenge's messages and
// the won or lost picture.
//
// Rules: LoadRaceImages loads every race picture into the race's image
// group (FreeAllImages frees them on leaving) or ends the program with
// -9021. DrawRaceHud draws after the race scene, in the fonts of the game,
// and blinks its messages on the tick count (on for 250 ms of every 500).
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/graphics/driver_slots.h"

enum RaceScreenError : int32_t {
  kRaceImagesFailed = -9021,    // the pictures
  kRaceSoundsFailed = -9022,    // the sounds
  kRaceRestoreFailed = -9025,   // the screen restore
  kBriefingImagesFailed = -9011,
  kBriefingSoundsFailed = -9012,
  kBriefingRestoreFailed = -9014,
  kBriefingVideoFailed = -9015,  // the briefing video
};

struct RaceImages {
  ImageHandle livesIcon = -1;
  ImageHandle phasePicture = -1;  // the challenge's pop-up, then the won or lost picture
  ImageHandle digits[10] = {};
  ImageHandle colon = -1;
  ImageHandle bars[10] = {};  // 1 to 9
  ImageHandle slash = -1;
  ImageHandle speedUnit = -1;
};

// What one frame's display shows.
struct RaceHudView {
  float speed = 0.0f;
  int boost = 0;
  int32_t timeLeft = 0;
  int phase = 1;
  int challengeResult = -1;
  int firstLevel = 0;
  int32_t bonusTicks = 0;
  int bonusSeconds = 0;
  uint32_t tickCount = 0;
  int lives = 3;
};

extern RaceImages RaceScreenImages;

// The shot, explosion, broken-glass and finish pictures go to Race; the rest
// to RaceScreenImages. The challenge's pop-up is the ok or the wrong one.
void LoadRaceImages(int challengeResult);
// Frees the phase picture and loads that entry in its place (fatal -9021).
void ReplacePhasePicture(const char* entry);
// Sky, road, sprites and the player's vehicle.
void DrawRaceScene();
void DrawRaceHud(const RaceHudView& view);
// A picture's width from the image table, 0 when unknown (the rules'
// sprite sizes).
[[nodiscard]] int32_t RaceImageWidth(ImageHandle image);
