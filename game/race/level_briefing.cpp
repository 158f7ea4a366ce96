/*
 * Sets up the shared screen loop for the briefing and runs it until the player continues or
 * leaves. ShowLevelBriefing fills in the picture, buttons, voice and callbacks. The callbacks
 * open, draw, pause and resume the video and reach their common Briefing through loop->user. The
 * video stays open until the loop has returned.
 */
#include "game/race/level_briefing.h"

#include "engine/app/app.h"
#include "engine/base/drive_files.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/media/media_facade.h"
#include "game/data_path.h"
#include "game/game_hooks.h"
#include "game/race/race_data.h"
#include "game/race/race_hud.h"
#include "game/screen_loop.h"

namespace {

constexpr int kVideoX = 285, kVideoY = 58;

struct Briefing {
  const char* videoFile = nullptr;
  ScreenButton buttons[2];
  CVideoAudioFile* video = nullptr;  // open while the screen runs
  int videoStep = 0, voiceStep = 0;
  int videoPaused = 0, voicePaused = 0;
};

// loop->user must point to a Briefing for as long as callbacks can run; ShowLevelBriefing keeps
// both on its stack.
Briefing& Of(ScreenLoop* loop) { return *static_cast<Briefing*>(loop->user); }

// The video and the voice wait, at the speed they had, for the pop-up's
// answer.
void Pause(ScreenLoop* loop) {
  Briefing& b = Of(loop);
  if (b.video != nullptr) {
    // The speed is read before Stop so that Resume can hand it back to Play. The paused flags
    // record what was stopped here, so that a missing video or a muted voice is not started later.
    b.videoStep = b.video->GetPlayStep();
    (void)b.video->Stop();
    b.videoPaused = 1;
  }
  if (!NoSoundFlag) {
    b.voiceStep = MenuMusicPlayer->GetPlayStep();
    (void)MenuMusicPlayer->Stop();
    b.voicePaused = 1;
  }
}

void Resume(ScreenLoop* loop) {
  Briefing& b = Of(loop);
  if (b.videoPaused) (void)b.video->Play(0, b.videoStep);
  if (b.voicePaused) (void)MenuMusicPlayer->Play(0, b.voiceStep);
  b.videoPaused = b.voicePaused = 0;
}

void DrawVideo(ScreenLoop* loop) {
  Briefing& b = Of(loop);
  if (b.video != nullptr) (void)b.video->Draw(kVideoX, kVideoY, 0, 0);
}

// A video the data set lacks is left out, as every screen's media are; one
// that is there and does not open ends the program.
void OpenVideo(ScreenLoop* loop) {
  Briefing& b = Of(loop);
  if (b.videoFile == nullptr) return;
  char path[kDataPathSize];
  // The name goes in as an argument, not as the format, so a percent sign in it stays plain text.
  MakeDataPath(path, "%s", b.videoFile);
  if (!ScreenMediaPlayer->Open(path, 1, 0)) {
    // The file is looked for after the open has failed, which tells an absent video from a broken
    // one.
    if (!FileExists(path)) return;
    FatalError(kBriefingVideoFailed, "No puedo cargar video '%s'.", b.videoFile);
  }
  // Set after a successful open, so a non-null pointer means that the video must be drawn, paused
  // and finally closed.
  b.video = ScreenMediaPlayer;
  (void)b.video->SetTarget(GFX_BACK_BUFFER);
  (void)b.video->SetRewindOnEnd(0);
  (void)b.video->Play(1, 1);
}

}  // namespace

int ShowLevelBriefing() {
  // Without a track, the screen still runs with its two buttons but without picture, video or
  // voice.
  const TrackData* track = CurrentTrack;
  Briefing b;
  ScreenLoop loop;
  if (track != nullptr && track->briefingPicture != nullptr)
    loop.background = LoadScreenImage(track->briefingPicture, 0, kBriefingImagesFailed);
  b.buttons[0] = ScreenButton{kButtonContinue, 540, 423, 86, 37, -1, -1, -1, 1, kButtonLeaveWith, kScreenContinue};
  LoadButtonImages(&b.buttons[0], "seguir", "_portugues", kBriefingImagesFailed);
  // This button asks to leave instead of leaving: the request runs Pause and the pop-up, and a no
  // runs Resume.
  b.buttons[1] = ScreenButton{kButtonExit, 599, 2, 30, 28, -1, -1, -1, 1, kButtonLeaveRequest, 0};
  LoadButtonImages(&b.buttons[1], "salir", "", kBriefingImagesFailed);
  if (track != nullptr) b.videoFile = track->briefingVideo;
  loop.buttons = b.buttons;
  loop.buttonCount = 2;
  loop.acceptsEnter = kEnterContinues;
  loop.voicePlayer = MenuMusicPlayer;
  loop.voiceFile = track != nullptr ? track->briefingVoice : nullptr;
  loop.keepsVoiceOnLeaveRequest = 1;  // paused by Pause, to go on after a no
  loop.popupVariant = kPopupBackToMenu;
  loop.soundError = kBriefingSoundsFailed;
  loop.restoreError = kBriefingRestoreFailed;
  loop.user = &b;
  loop.start = OpenVideo;
  loop.leaveRequest = Pause;
  loop.popupRefused = Resume;
  loop.drawAbove = DrawVideo;
  const int result = RunScreenLoop(&loop);
  if (b.video != nullptr) {
    (void)b.video->Stop();
    (void)b.video->Close();
  }
  return result;
}
