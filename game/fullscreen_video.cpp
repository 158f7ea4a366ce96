/*
 * Plays one video from start to end or skip, blocking the caller while it keeps the engine frame
 * and the window messages going. The caller lends the player, which is stopped and closed again on
 * either way out of the loop.
 */
#include "game/fullscreen_video.h"

#include "engine/app/app.h"
#include "engine/app/main_window.h"
#include "engine/base/drive_files.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/input/input.h"
#include "engine/media/media_facade.h"
#include "game/data_path.h"
#include "game/screen_loop.h"

namespace {

// Space, Enter, Esc, any other key that types a character this step, or a
// left press.
int SkipAsked() {
  return FreshlyPressed(' ') || FreshlyPressed(kKeyEnterCode) || FreshlyPressed(kKeyEscapeCode) || GetLastKeyChar() != 0 ||
         (IsMouseButtonChanged(1) && IsMouseButtonDown(1));
}

}  // namespace

int PlayFullScreenVideo(CVideoAudioFile* player, const char* fileName, int skippable, int doubleSize) {
  char path[1024];
  MakeDataPath(path, "%s", fileName);
  // Both opens must fail before FileExists decides between leaving the video out and ending the
  // program.
  if (!player->Open(path, 1, 1) && !player->Open(path, 1, 0)) {
    if (!FileExists(path)) return 0;
    FatalError(kVideoOpenFailed, "No puedo cargar videos.");
  }
  // Two rounds, so that neither the front nor the back buffer still holds the earlier screen.
  for (int i = 0; i < 2; ++i) {
    GraphicsDriverTable.ClearScreen(0);
    GraphicsDriverTable.FlipScreen();
  }
  player->SetTarget(GFX_BACK_BUFFER);
  player->Play(0, 1);
  UpdateEngineFrame();
  PumpMessagesOrExit();
  int result = 0;
  while (player->IsPlaying()) {
    UpdateEngineFrame();
    PumpMessagesOrExit();
    if (skippable && SkipAsked()) {
      result = 1;
      break;
    }
    // With the display inactive nothing is drawn, but messages and skip keys are still handled.
    if (IsDisplayActive()) {
      player->Draw(0, 0, 1, doubleSize);
      GraphicsDriverTable.FlipScreen();
    }
  }
  player->Stop();
  player->Close();
  return result;
}
