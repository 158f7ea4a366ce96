// The challenge as the box plays it: the music, the description, the
// shuffle, the introduction, the videos and the quiz, then the result.
#include "game/challenge.h"

#include "engine/base/strings.h"
#include "engine/graphics/image_table.h"
#include "engine/media/media_facade.h"
#include "game/box_catalogue.h"
#include "game/game_hooks.h"
#include "game/music.h"
#include "game/screen_loop.h"
#include "game/video_player.h"

namespace {

constexpr char kChallengeMusic[] = "SFX\\MusicaFondoMenues.QZV";
constexpr char kVideoVoice[] = "SFX\\VideoDesafio_portugues.QZV";
constexpr int kMusicVolume = 100;

// The screens in turn; the first 1000 ends them.
int RunScreens(const ChallengeInfo& info) {
  if (ShowChallengeIntro(info.introPicture, info.voiceFile) == kScreenLeave) return kChallengeLeft;
  if (ShowVideoPlayer(info.videos, kVideoVoice, 0) == kScreenLeave) return kChallengeLeft;
  return ShowChallengeQuiz(&info);
}

}  // namespace

int RunBoxChallenge(BoxRecord* box, int* result, int* bonusSeconds) {
  if (CompareNoCase(box->challenge, kNoChallenge) == 0) {
    *result = kChallengeNone;
    *bonusSeconds = kNoChallengeBonus;
    return 1;
  }
  // It plays through the whole challenge; PlayBox stops it afterwards.
  if (!NoSoundFlag && PlayMusic(RaceMusicPlayer, kChallengeMusic, 1)) (void)RaceMusicPlayer->SetVolume(kMusicVolume);

  ChallengeInfo info{};
  LoadChallengeInfo(box->challenge, info);
  ShuffleAnswers(info);
  const int answer = RunScreens(info);
  if (answer != kChallengeLeft) {
    const bool right = answer == 1;
    *result = right ? kChallengePassed : kChallengeFailed;
    *bonusSeconds = right ? info.bonusRight : info.bonusWrong;
  }
  FreeChallengeInfo(info);
  (void)FreeAllImages();
  return answer;
}
