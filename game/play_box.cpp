// The box's actions run in file order; a lost race is raced again at once
// while a life is left, and the lives are shared by every level of the box.
#include "game/play_box.h"

#include "engine/media/media_facade.h"
#include "game/box_catalogue.h"
#include "game/challenge.h"
#include "game/fullscreen_video.h"
#include "game/game_hooks.h"
#include "game/music.h"
#include "game/race/race_screen.h"
#include "game/simple_screens.h"

int LivesLeft = 3;

namespace {

constexpr char kMenuMusic[] = "SFX\\MusicaFondoMenues.QZV";
constexpr int kFullLives = 3;

// 1 go on, 2 all lives lost, 1000 left.
int RaceLevel(const char* level, int& firstLevel, int bonusSeconds, int challengeResult) {
  for (;;) {
    const int raced = RunRace(level, firstLevel, bonusSeconds, challengeResult, LivesLeft == kFullLives ? 1 : 0);
    if (raced == kRaceLeft) return kBoxLeft;
    firstLevel = 0;
    if (raced != kRaceLost) return 1;
    if (--LivesLeft < 1) return kBoxAllLivesLost;
  }
}

}  // namespace

int PlayBox(BoxRecord* box) {
  int result = kChallengeNone;
  int bonusSeconds = 0;
  const int challenge = RunBoxChallenge(box, &result, &bonusSeconds);
  if (!NoSoundFlag) StopMusic(RaceMusicPlayer, 0);
  if (challenge == kChallengeLeft) return kBoxLeft;

  LivesLeft = kFullLives;
  int firstLevel = 1;
  for (BoxAction* action = box->actions; action != nullptr; action = action->next) {
    const bool opened = result == kChallengePassed;
    switch (action->kind) {
      case kBoxActionPlayHiddenLevel:
        if (!opened) break;
        [[fallthrough]];
      case kBoxActionPlayLevel: {
        const int raced = RaceLevel(action->text, firstLevel, bonusSeconds, result);
        if (raced != 1) return raced;
        break;
      }
      case kBoxActionShowHiddenVideo:
        if (!opened) break;
        [[fallthrough]];
      case kBoxActionShowVideo:
        PlayFullScreenVideo(ScreenMediaPlayer, action->text, 1, 1);
        break;
      default:
        break;
    }
  }
  ShowBoxCompleted(result);
  if (!NoSoundFlag) PlayMusic(MenuMusicPlayer, kMenuMusic, 1);
  return kBoxPlayedToEnd;
}
