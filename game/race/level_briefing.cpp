#include "game/race/level_briefing.h"

#include <iterator>

#include "engine/app/app.h"
#include "engine/app/main_window.h"
#include "engine/base/drive_files.h"
#include "engine/base/frame_clock.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/input/input.h"
#include "engine/media/media_facade.h"
#include "game/data_path.h"
#include "game/game_hooks.h"
#include "game/music.h"
#include "game/quit_popup.h"
#include "game/race/race_data.h"
#include "game/race/race_hud.h"
#include "game/screen_loop.h"

namespace {

constexpr int kRate = 60;
constexpr DWORD kLeaveWaitMs = 200;
constexpr int kVideoX = 285, kVideoY = 58;

struct Briefing {
  ImageHandle background = -1;
  ScreenButton buttons[2];
  ScreenSounds sounds;
  CVideoAudioFile* video = nullptr;  // open while the screen runs
  int videoStep = 0, voiceStep = 0;
  int videoPaused = 0, voicePaused = 0;
  int hovered = 0, pressed = 0;
  int running = 1, result = 0;
};

int FreshlyPressed(KeyCode key) { return IsKeyDown(key) && IsKeyChanged(key); }

void Pause(Briefing& b) {
  if (b.video != nullptr) {
    b.videoStep = b.video->GetPlayStep();
    (void)b.video->Stop();
    b.videoPaused = 1;
  }
  if (!NoSoundFlag) {
    b.voiceStep = MenuMusicPlayer->GetPlayStep();
    (void)MenuMusicPlayer->Stop();
    b.voicePaused = 1;
  }
  PopupPending = 1;
}

void Resume(Briefing& b) {
  if (b.videoPaused) (void)b.video->Play(0, b.videoStep);
  if (b.voicePaused) (void)MenuMusicPlayer->Play(0, b.voiceStep);
  b.videoPaused = b.voicePaused = 0;
}

void LogicStep(Briefing& b) {
  UpdateEngineFrame();
  b.hovered = FindHoveredButton(b.buttons, int(std::size(b.buttons)), GetMouseX(), GetMouseY());
  if (IsMouseButtonChanged(1)) {
    if (IsMouseButtonDown(1)) {
      b.pressed = b.hovered;
      PlayScreenSound(b.sounds.click);
    } else {
      const int code = b.pressed;
      b.pressed = 0;
      if (code == kButtonContinue && b.hovered == code) {
        b.result = kScreenContinue;
        b.running = 0;
      } else if (code == kButtonExit && b.hovered == code) {
        Pause(b);
      }
    }
  }
  if (b.running && !PopupPending && FreshlyPressed(kKeyEnterCode)) {
    PlayScreenSound(b.sounds.key);
    b.result = kScreenContinue;
    b.running = 0;
  }
  if (b.running && !PopupPending && FreshlyPressed(kKeyEscapeCode)) {
    PlayScreenSound(b.sounds.key);
    Pause(b);
  }
}

void DrawStep(Briefing& b) {
  RestoreScreenOrFail(kBriefingRestoreFailed);
  FrameTimerStart();
  if (b.background > 0) (void)GraphicsDriverTable.DrawImage(b.background, 0, 0, 0, nullptr, 1.0f);
  for (const ScreenButton& button : b.buttons)
    (void)GraphicsDriverTable.DrawImage(ButtonImage(button, b.hovered, b.pressed), button.x, button.y, 0, nullptr,
                                        1.0f);
  if (b.video != nullptr) (void)b.video->Draw(kVideoX, kVideoY, 0, 0);
  if (!PopupPending) DrawPointer();
  DrawConsoleFrame();
  if (!PopupPending) (void)GraphicsDriverTable.FlipScreen();
  FrameTimerStop();
}

// A video the data set lacks is left out, as every screen's media are; one
// that is there and does not open ends the program.
void OpenVideo(Briefing& b, const char* name) {
  char path[kDataPathSize];
  MakeDataPath(path, "%s", name);
  if (!ScreenMediaPlayer->Open(path, 1, 0)) {
    if (!FileExists(path)) return;
    FatalError(kBriefingVideoFailed, "No puedo cargar video '%s'.", name);
  }
  b.video = ScreenMediaPlayer;
  (void)b.video->SetTarget(GFX_BACK_BUFFER);
  (void)b.video->SetRewindOnEnd(0);
  (void)b.video->Play(1, 1);
}

}  // namespace

int ShowLevelBriefing() {
  const TrackData* track = CurrentTrack;
  Briefing b;
  if (track != nullptr && track->briefingPicture != nullptr)
    b.background = LoadScreenImage(track->briefingPicture, 0, kBriefingImagesFailed);
  b.buttons[0] = ScreenButton{kButtonContinue, 540, 423, 86, 37, -1, -1, -1, 1, kButtonLeaveWith, kScreenContinue};
  LoadButtonImages(&b.buttons[0], "seguir", "_portugues", kBriefingImagesFailed);
  b.buttons[1] = ScreenButton{kButtonExit, 599, 2, 30, 28, -1, -1, -1, 1, kButtonLeaveRequest, 0};
  LoadButtonImages(&b.buttons[1], "salir", "", kBriefingImagesFailed);
  LoadScreenSounds(&b.sounds, kBriefingSoundsFailed);
  if (!NoSoundFlag && track != nullptr && track->briefingVoice != nullptr)
    PlayMusic(MenuMusicPlayer, track->briefingVoice, 0);
  if (track != nullptr && track->briefingVideo != nullptr) OpenVideo(b, track->briefingVideo);

  FrameClockInit(kRate);
  PopupPending = 0;
  while (b.running) {
    if (FrameClockStep() == 0) {
      LogicStep(b);
      if (!PopupPending) {
        PumpMessagesOrExit();
        continue;
      }
    }
    if (IsDisplayActive()) DrawStep(b);
    if (PopupPending) {
      PopupPending = 0;
      if (ShowQuitPopup(kPopupBackToMenu) == 1) {
        b.result = kScreenLeave;
        b.running = 0;
      } else {
        Resume(b);
      }
    }
    PumpMessagesOrExit();
  }

  WaitMilliseconds(kLeaveWaitMs, 1);
  if (!NoSoundFlag) StopMusic(MenuMusicPlayer, 0);
  if (b.video != nullptr) {
    (void)b.video->Stop();
    (void)b.video->Close();
  }
  if (b.background > 0) (void)GraphicsDriverTable.FreeImage(&b.background);
  for (ScreenButton& button : b.buttons) FreeButtonImages(&button);
  FreeScreenSounds(&b.sounds);
  return b.result;
}
