// The timed still picture: centred, dissolved in and out, with an optional
// sound track, for a fixed time or until a key after the first 2 seconds.
#include <algorithm>
#include <cstdint>

#include "engine/app/app.h"
#include "engine/app/console.h"
#include "engine/app/main_window.h"
#include "engine/base/frame_clock.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/input/input.h"
#include "engine/media/audio_mixer.h"
#include "engine/media/media_facade.h"
#include "game/data_path.h"
#include "game/software_draw.h"
#include "game/video_player.h"

namespace {

constexpr int kStillRate = 60;
constexpr int kShortestSeconds = 2;
constexpr int64_t kSkipAfterMs = 2000;

}  // namespace

bool ShowTimedImage(CGFXFile* archive, const char* entry, CVideoAudioFile* player, const char* soundFile, int seconds,
                    int skippable) {
  int32_t left = 0, right = 0;
  // Channels of 80 and 40 are kept as 60. If the volume cannot be read, -1 marks that nothing is
  // to be set at the end.
  const int32_t savedVolume = GetWaveVolume(&left, &right) == 0 ? (left + right) / 2 : -1;

  ImageHandle picture =
      GraphicsDriverTable.LoadImageFromGFXEntry(archive, entry, kImageLoadGroup | kImageLoadSystemMemory);
  if (picture <= 0) FatalError(kTimedImageImages, "No puedo cargar im\xE1genes.");
  GFXImageInfo info{};
  GetImageInfo(picture, &info);
  const int screenWidth = GetScreenWidth(), screenHeight = GetScreenHeight();
  const int x = (screenWidth - int(info.width)) / 2, y = (screenHeight - int(info.height)) / 2;
  // Only a picture that fills both dimensions leaves no border, and then the clearing before each
  // draw can be dropped.
  const bool covers = int(info.width) >= screenWidth && int(info.height) >= screenHeight;

  const bool withSound = player != nullptr && soundFile != nullptr;
  if (withSound) {
    char path[kDataPathSize];
    MakeDataPath(path, "%s", soundFile);
    if (!player->Open(path, 0, 1)) FatalError(kTimedImageSound, "No puedo cargar sonidos.");
  }
  // A 0 is left alone so the loop ends as soon as any time has passed; 1 and negative values
  // become 2.
  if (seconds != 0 && seconds < kShortestSeconds) seconds = kShortestSeconds;
  FrameClockInit(kStillRate);
  if (withSound) player->Play(0, 1);

  GraphicsDriverTable.ClearScreen(0);
  GraphicsDriverTable.FlipScreen();
  // The first black screen has been flipped away, so the buffer drawn on next needs its own
  // clearing around the picture.
  if (!covers) GraphicsDriverTable.ClearScreen(0);
  GraphicsDriverTable.DrawImage(picture, x, y, 1, nullptr, 1.0f);
  DissolveIn();

  bool skipped = false;
  int64_t elapsed = 0;
  // Taken after DissolveIn, so the dissolve does not count towards the picture's time or the 2
  // seconds before a skip.
  DWORD last = GetTickCount();
  for (;;) {
    const DWORD now = GetTickCount();
    // The signed difference stays right when the tick counter wraps, and a step backwards counts
    // as 0.
    elapsed += std::max<int32_t>(int32_t(now - last), 0);
    last = now;
    if (FrameClockStep() == 0) {
      UpdateEngineFrame();
      if (skippable && elapsed >= kSkipAfterMs && GetLastKeyChar() != 0) {
        skipped = true;
        break;
      }
    } else if (IsDisplayActive()) {
      if (!covers) GraphicsDriverTable.ClearScreen(0);
      GraphicsDriverTable.DrawImage(picture, x, y, 1, nullptr, 1.0f);
      UpdateAndDrawConsole();
      GraphicsDriverTable.FlipScreen();
    }
    if (elapsed > int64_t(seconds) * 1000) break;
    PumpMessagesOrExit();
  }

  DissolveToBlack();
  // The sound is stopped after the dissolve, so it plays on while the picture fades.
  if (withSound) {
    player->Stop();
    player->Close();
  }
  if (savedVolume >= 0) SetWaveVolume(savedVolume, savedVolume);
  GraphicsDriverTable.FreeImage(&picture);
  return skipped;
}
