/*
 * Starts and stops sound on players that the caller owns, finding the files through MakeDataPath.
 * Both stop functions share one fade loop, which hands each a percentage to apply to its own kind
 * of volume. The fade blocks the caller until it is over.
 */
#include "game/music.h"

#include "engine/app/app.h"
#include "engine/app/main_window.h"
#include "engine/base/drive_files.h"
#include "engine/base/frame_clock.h"
#include "engine/base/strings.h"
#include "engine/media/audio_mixer.h"
#include "engine/media/media_facade.h"
#include "engine/media/streamed_music.h"
#include "game/data_path.h"

namespace {

// The three-second ramp on the game clock: volume(v) for v from 100 down to
// 0 as the time passes, pumping messages between steps. It ends on the
// first step past kMusicFadeMs, so it is bounded by the clock.
template <class SetVolume>
void FadeOut(SetVolume volume) {
  GameClockStart();
  GameClockUpdate();
  for (;;) {
    // At 1500 ms this gives 100 - 50 = 50. It reaches 0 at 3000 ms and -1, which ends the loop, at
    // 3030 ms.
    const int32_t v = 100 - int32_t(GameClockGet() * 100 / kMusicFadeMs);
    if (v < 0) break;
    volume(v);
    PumpMessagesOrExit();
    GameClockUpdate();
  }
}

}  // namespace

int PlayMusic(CVideoAudioFile* player, const char* fileName, int loop) {
  char path[kDataPathSize];
  MakeDataPath(path, "%s", fileName);
  if (!player->Open(path, 0, 1)) {
    if (!FileExists(path)) return 0;
    FatalError(kMusicOpenFailed, "No puedo cargar sonidos.");
  }
  player->Play(loop, 1);
  return 1;
}

void StopMusic(CVideoAudioFile* player, int fade) {
  int32_t left = 0, right = 0;
  // If the wave-out volume cannot be read, the music stops at once, because there would be no
  // level to restore.
  if (fade && player->IsPlaying() && GetWaveVolume(&left, &right) == 0) {
    // Left 80 and right 60 give a mean of 70, so halfway through the fade both channels are at 35.
    const int32_t mean = (left + right) / 2;
    FadeOut([mean](int32_t v) { SetWaveVolume(v * mean / 100, v * mean / 100); });
    player->Stop();
    // Restored only after Stop, so the music is not heard again at full level.
    SetWaveVolume(mean, mean);
    player->Close();
    return;
  }
  player->Stop();
  player->Close();
}

void LoadMP3Stream(CMP3File* file, const char* fileName) {
  char path[kDataPathSize];
  MakeDataPath(path, "%s", fileName);
  if (file->Open(path, 1) < 0) FatalError(kStreamOpenFailed, "No puedo cargar sonidos.");
}

void LoadOggStream(COggVorbisFile* file, const char* fileName) {
  char path[kDataPathSize];
  MakeDataPath(path, "%s", fileName);
  if (file->Open(path, 1) < 0) FatalError(kStreamOpenFailed, "No puedo cargar sonidos.");
}

void StopStreamWithFade(CStreamedMusicFile* file, int fade) {
  if (fade && file->IsPlaying()) {
    const int volume = file->GetVolume();
    FadeOut([file, volume](int32_t v) { file->SetVolume(v * volume / 100); });
  }
  (void)file->Close();
}

int OnQuitCommand(const char* text) {
  // The message is only queued here; the window closes when messages are next pumped.
  if (text != nullptr && CompareNoCase(text, "QUIT") == 0) PostMessageA(GetMainWindow(), WM_CLOSE, 0, 0);
  return 0;
}
