#include "game/music.h"

#include "engine/app/app.h"
#include "engine/app/main_window.h"
#include "engine/base/drive_files.h"
#include "engine/base/frame_clock.h"
#include "engine/base/strings.h"
#include "engine/media/audio_mixer.h"
#include "engine/media/media_facade.h"
#include "game/data_path.h"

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
  if (fade && player->IsPlaying() && GetWaveVolume(&left, &right) == 0) {
    const int32_t mean = (left + right) / 2;
    GameClockStart();
    GameClockUpdate();
    for (;;) {
      const int32_t v = 100 - int32_t(GameClockGet() * 100 / kMusicFadeMs);
      if (v < 0) break;
      SetWaveVolume(v * mean / 100, v * mean / 100);
      PumpMessagesOrExit();
      GameClockUpdate();
    }
    player->Stop();
    SetWaveVolume(mean, mean);
    player->Close();
    return;
  }
  player->Stop();
  player->Close();
}

int OnQuitCommand(const char* text) {
  if (text != nullptr && CompareNoCase(text, "QUIT") == 0) PostMessageA(GetMainWindow(), WM_CLOSE, 0, 0);
  return 0;
}
