#include "game/video_player.h"

#include <algorithm>

#include "engine/app/app.h"
#include "engine/app/main_window.h"
#include "engine/base/frame_clock.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/input/input.h"
#include "engine/media/media_facade.h"
#include "game/box_catalogue.h"
#include "game/data_path.h"
#include "game/game_fonts.h"
#include "game/game_hooks.h"
#include "game/music.h"
#include "game/quit_popup.h"
#include "game/screen_loop.h"
#include "game/software_draw.h"

namespace {

constexpr int kScreenRate = 60;
constexpr DWORD kLeaveWaitMs = 200;
constexpr int kSliderSpan = 314;  // track pixels from position 0 to the length

enum TransportCode : int { kCodePrevious = 1, kCodeRewind = 2, kCodePlayPause = 3, kCodeForward = 4, kCodeNext = 5 };
constexpr int kCodeSlider = 91;
constexpr int kCodeFirstTitle = 11, kCodeLastTitle = 88;

constexpr int kTransportY = 371, kTransportHeight = 32;
constexpr int kTrackTop = 338, kTrackBottom = 354;  // both included
constexpr int kFrameY = 91;
constexpr int kTitleLeft = 423, kTitleWidth = 162, kTitleTop = 136, kTitleRow = 12, kTitleTextX = 504;
constexpr GFXColor kTitleHighlight = 0xE6;

// Where the two forms of the screen differ.
struct PlayerLayout {
  const char* background;
  int transportX[5];
  int transportWidth[5];
  int trackLeft, trackRight;  // both included
  int seekOrigin;             // the x that seeks to position 0
  int frameX;
  int32_t imageError, soundError, restoreError, videoError;
  bool list;  // titles, voice, Up and Down, previous and next across videos, the drag
};

constexpr PlayerLayout kListLayout = {
    "interfaces\\pant_reproductorvideo_portugues",
    {62, 131, 198, 264, 331},
    {68, 66, 65, 66, 67},
    64,
    393,
    73,
    69,
    kVideoPlayerImages,
    kVideoPlayerSounds,
    kVideoPlayerRestore,
    kVideoPlayerVideo,
    true,
};

constexpr PlayerLayout kInGameLayout = {
    "interfaces\\pant_reproductorvideo_enjuego_portugues",
    {153, 222, 289, 355, 422},
    {68, 66, 65, 66, 67},
    155,
    484,
    164,
    160,
    kInGamePlayerImages,
    kInGamePlayerSounds,
    kInGamePlayerRestore,
    kInGamePlayerVideo,
    false,
};

// The transport buttons in code order, "pause" beside "play".
enum TransportIndex { kPrev = 0, kRew = 1, kPlay = 2, kFf = 3, kNext = 4, kPause = 5, kTransportImages = 6 };

struct PlayerScreen {
  const PlayerLayout* layout = nullptr;
  CVideoAudioFile* player = nullptr;
  VideoNode* videos = nullptr;  // list form
  const char* singleFile = nullptr;  // in-game form
  int count = 0;
  int current = 0;  // 1-based
  ImageHandle background = -1;
  ScreenButton transport[kTransportImages] = {};
  ScreenButton exits[2] = {};  // continue, exit
  ImageHandle knob = -1, knobOver = -1;
  ScreenSounds sounds;
  int hovered = 0, pressed = 0, dragging = 0, savedStep = 0, running = 0, result = 0;
};

int FreshlyPressed(KeyCode key) { return IsKeyDown(key) && IsKeyChanged(key); }

int64_t Length(PlayerScreen* s) { return int64_t(s->player->GetLength()); }
int64_t Position(PlayerScreen* s) { return int64_t(s->player->GetPosition()); }

const VideoNode* VideoAt(const PlayerScreen& s, int k) {
  const VideoNode* v = s.videos;
  for (int i = 1; v != nullptr && i < k; ++i) v = v->next;
  return v;
}

// Opens the file for the screen and starts it at normal speed; a file that
// does not open, or has no frames to show, ends the program.
void OpenAndPlay(PlayerScreen* s, const char* file) {
  char path[kDataPathSize];
  MakeDataPath(path, "%s", file);
  s->player->Close();
  const bool opened = s->layout->list ? s->player->Open(path, 1, 0) != 0
                                      : s->player->Open(path, 1, 1) != 0 || s->player->Open(path, 1, 0) != 0;
  if (!opened || s->player->GetLength() == 0) FatalError(s->layout->videoError, "No puedo cargar video '%s'.", file);
  s->player->SetTarget(GFX_BACK_BUFFER);
  s->player->SetRewindOnEnd(0);  // the last frame stays when a video ends
  s->player->Play(0, 1);
}

void OpenVideo(PlayerScreen* s, int k) {
  const VideoNode* v = VideoAt(*s, k);
  if (v == nullptr) return;
  OpenAndPlay(s, v->file);
  s->current = k;
}

void StopAt(PlayerScreen* s, int64_t position) {
  s->player->Stop();
  s->player->Seek(int(position));
}

void Previous(PlayerScreen* s) {
  if (s->layout->list && s->current > 1 && Position(s) < 2)
    OpenVideo(s, s->current - 1);
  else
    StopAt(s, 0);
}

void Next(PlayerScreen* s) {
  if (s->layout->list && s->current < s->count && Position(s) > Length(s) - 2)
    OpenVideo(s, s->current + 1);
  else
    StopAt(s, Length(s) - 1);
}

void PlayPause(PlayerScreen* s) {
  if (s->player->IsPlaying()) {
    s->player->Stop();
    return;
  }
  if (Position(s) >= Length(s) - 1) s->player->Seek(0);
  s->player->Play(0, 1);
}

void PlayAtStep(PlayerScreen* s, int step) {
  s->player->Stop();
  s->player->Play(0, step);
}

void Continue(PlayerScreen* s) {
  s->result = kScreenContinue;
  s->running = 0;
}

// Esc and the exit button: the video waits, at the speed it had, for the
// pop-up's answer.
void Exit(PlayerScreen* s) {
  s->savedStep = s->player->IsPlaying() ? s->player->GetPlayStep() : 0;
  s->player->Stop();
  PopupPending = 1;
  if (!NoSoundFlag && s->layout->list) StopMusic(MenuMusicPlayer, 0);
}

void RunAction(PlayerScreen* s, int code) {
  switch (code) {
    case kCodePrevious: Previous(s); return;
    case kCodeRewind: PlayAtStep(s, -2); return;
    case kCodePlayPause: PlayPause(s); return;
    case kCodeForward: PlayAtStep(s, 2); return;
    case kCodeNext: Next(s); return;
    case kButtonContinue: Continue(s); return;
    case kButtonExit: Exit(s); return;
    default: break;
  }
  if (code >= kCodeFirstTitle && code <= kCodeLastTitle) OpenVideo(s, code - kCodeFirstTitle + 1);
}

bool OnTrack(const PlayerLayout& l, int x) { return x >= l.trackLeft && x <= l.trackRight; }

int HoveredCode(PlayerScreen* s, int x, int y) {
  const PlayerLayout& l = *s->layout;
  ScreenButton shown[5];
  for (int i = 0; i < 5; ++i) shown[i] = s->transport[i];
  if (s->player->IsPlaying()) shown[kPlay] = s->transport[kPause];
  int hovered = FindHoveredButton(shown, 5, x, y);
  if (OnTrack(l, x) && y >= kTrackTop && y <= kTrackBottom) hovered = kCodeSlider;
  if (l.list && x >= kTitleLeft && x < kTitleLeft + kTitleWidth && y >= kTitleTop) {
    const int k = (y - kTitleTop) / kTitleRow + 1;
    if (k <= s->count && k <= kCodeLastTitle - kCodeFirstTitle + 1) hovered = kCodeFirstTitle + k - 1;
  }
  if (const int code = FindHoveredButton(s->exits, 2, x, y); code != 0) hovered = code;
  return hovered;
}

void Seek(PlayerScreen* s, int x) {
  s->player->Seek(SliderSeekPosition(x, s->layout->seekOrigin, s->player->GetLength()));
}

void LogicStep(PlayerScreen* s) {
  UpdateEngineFrame();
  const int x = GetMouseX(), y = GetMouseY();
  s->hovered = HoveredCode(s, x, y);
  if (IsMouseButtonChanged(1)) {
    if (IsMouseButtonDown(1)) {
      s->pressed = s->hovered;
      s->dragging = s->hovered == kCodeSlider;
      PlayScreenSound(s->sounds.click);
    } else {
      const int code = s->pressed;
      s->pressed = s->dragging = 0;
      if (code != 0 && code != kCodeSlider && code == s->hovered) RunAction(s, code);
    }
  }
  // The list's knob follows the pointer along the track, at any height, from
  // a press on the track until the release; the in-game track seeks while
  // the button is held over it.
  if (IsMouseButtonDown(1) && OnTrack(*s->layout, x) &&
      (s->layout->list ? s->dragging != 0 : s->hovered == kCodeSlider))
    Seek(s, x);
  if (!s->running || PopupPending) return;
  if (FreshlyPressed(kKeyEnterCode)) {
    PlayScreenSound(s->sounds.key);
    Continue(s);
    return;
  }
  if (FreshlyPressed(kKeyEscapeCode)) {
    PlayScreenSound(s->sounds.key);
    Exit(s);
    return;
  }
  if (FreshlyPressed(' ')) {
    PlayScreenSound(s->sounds.key);
    PlayPause(s);
  }
  if (!s->layout->list) return;
  if (FreshlyPressed(kKeyUp)) {
    PlayScreenSound(s->sounds.key);
    Previous(s);
  }
  if (FreshlyPressed(kKeyDown)) {
    PlayScreenSound(s->sounds.key);
    Next(s);
  }
}

void DrawImage(ImageHandle image, int x, int y) { GraphicsDriverTable.DrawImage(image, x, y, 0, nullptr, 1.0f); }

void DrawTitles(const PlayerScreen& s) {
  SetDrawColor(kTitleHighlight);
  int k = 1;
  for (const VideoNode* v = s.videos; v != nullptr; v = v->next, ++k) {
    const int y = kTitleTop + kTitleRow * (k - 1);
    const bool current = k == s.current;
    if (current) DrawRect(kTitleLeft, y, kTitleWidth, kTitleRow, 1);
    const bool lit = current || (s.hovered == kCodeFirstTitle + k - 1 && s.pressed == 0);
    GraphicsDriverTable.PrintText(GameFonts[lit ? kFontSmallGreen : kFontSmallYellow], kTitleTextX, y, 1, "%s",
                                  v->title);
  }
}

void DrawStep(PlayerScreen* s) {
  const PlayerLayout& l = *s->layout;
  RestoreScreenOrFail(l.restoreError);
  FrameTimerStart();
  DrawImage(s->background, 0, 0);
  const bool playing = s->player->IsPlaying() != 0;
  for (int i = 0; i < 5; ++i) {
    const ScreenButton& b = i == kPlay && playing ? s->transport[kPause] : s->transport[i];
    DrawImage(ButtonImage(b, s->hovered, s->pressed), b.x, b.y);
  }
  for (const ScreenButton& b : s->exits) DrawImage(ButtonImage(b, s->hovered, s->pressed), b.x, b.y);
  s->player->Draw(l.frameX, kFrameY, 0, 0);
  const bool knobLit = s->hovered == kCodeSlider || s->dragging;
  DrawImage(knobLit ? s->knobOver : s->knob, SliderKnobX(l.trackLeft, s->player->GetPosition(), s->player->GetLength()),
            kTrackTop);
  if (l.list) DrawTitles(*s);
  if (!PopupPending) DrawPointer();
  DrawConsoleFrame();
  if (!PopupPending) GraphicsDriverTable.FlipScreen();
  FrameTimerStop();
}

void LoadImages(PlayerScreen* s, int buttonFlag) {
  const PlayerLayout& l = *s->layout;
  const int32_t e = l.imageError;
  s->background = LoadScreenImage(l.background, 0, e);
  static const char* const kNames[kTransportImages] = {"prev", "rew", "play", "ff", "next", "pause"};
  for (int i = 0; i < kTransportImages; ++i) {
    const int slot = i == kPause ? kPlay : i;
    s->transport[i] = ScreenButton{kCodePrevious + slot, l.transportX[slot], kTransportY, l.transportWidth[slot],
                                   kTransportHeight, -1, -1, -1, 1, kButtonCustom, 0};
    LoadButtonImages(&s->transport[i], kNames[i], "", e);
  }
  s->exits[0] = ScreenButton{kButtonContinue, 540, 423, 86, 37, -1, -1, -1, 1, kButtonCustom, 0};
  LoadButtonImages(&s->exits[0], buttonFlag == 0 ? "seguir" : "volver", "_portugues", e);
  s->exits[1] = ScreenButton{kButtonExit, 599, 2, 30, 28, -1, -1, -1, 1, kButtonCustom, 0};
  LoadButtonImages(&s->exits[1], "salir", "", e);
  s->knob = LoadScreenImage("interfaces\\botones\\boton_videodesliz_normal", 0, e);
  s->knobOver = LoadScreenImage("interfaces\\botones\\boton_videodesliz_over", 0, e);
}

void FreeImage(ImageHandle* image) {
  if (*image > 0) GraphicsDriverTable.FreeImage(image);
  *image = -1;
}

void FreeImages(PlayerScreen* s) {
  FreeImage(&s->background);
  for (ScreenButton& b : s->transport) FreeButtonImages(&b);
  for (ScreenButton& b : s->exits) FreeButtonImages(&b);
  FreeImage(&s->knob);
  FreeImage(&s->knobOver);
}

int RunPlayer(PlayerScreen* s, const char* voiceFile, int buttonFlag) {
  const PlayerLayout& l = *s->layout;
  LoadImages(s, buttonFlag);
  LoadScreenSounds(&s->sounds, l.soundError);
  if (!NoSoundFlag && l.list && voiceFile != nullptr && voiceFile[0] != 0) PlayMusic(MenuMusicPlayer, voiceFile, 0);
  if (l.list) {
    OpenVideo(s, 1);
  } else {
    OpenAndPlay(s, s->singleFile);
    s->current = 1;
  }
  FrameClockInit(kScreenRate);
  s->running = 1;
  s->hovered = s->pressed = s->dragging = s->result = 0;
  PopupPending = 0;
  while (s->running) {
    if (FrameClockStep() == 0) {
      LogicStep(s);
      if (!PopupPending) {
        PumpMessagesOrExit();
        continue;
      }
    }
    if (IsDisplayActive()) DrawStep(s);
    if (PopupPending) {
      PopupPending = 0;
      if (ShowQuitPopup(kPopupBackToMenu) == 1) {
        s->result = kScreenLeave;
        s->running = 0;
      } else if (s->savedStep != 0) {
        s->player->Play(0, s->savedStep);
      }
    }
    PumpMessagesOrExit();
  }
  WaitMilliseconds(kLeaveWaitMs, 1);
  if (!NoSoundFlag && l.list) StopMusic(MenuMusicPlayer, 0);
  s->player->Close();
  FreeImages(s);
  FreeScreenSounds(&s->sounds);
  return s->result;
}

}  // namespace

int SliderKnobX(int trackLeft, uint32_t position, uint32_t length) {
  if (length == 0) return trackLeft;
  return trackLeft + int(int64_t(position) * kSliderSpan / int64_t(length));
}

int SliderSeekPosition(int x, int origin, uint32_t length) {
  if (length == 0) return 0;
  const int64_t at = int64_t(x - origin) * int64_t(length) / kSliderSpan;
  return int(std::clamp<int64_t>(at, 0, int64_t(length) - 1));
}

int ShowVideoPlayer(VideoNode* videos, const char* voiceFile, int buttonFlag) {
  PlayerScreen s;
  s.layout = &kListLayout;
  s.player = ScreenMediaPlayer;
  s.videos = videos;
  for (const VideoNode* v = videos; v != nullptr; v = v->next) ++s.count;
  if (s.count == 0) FatalError(kVideoPlayerEmptyList, "No hay videos a reproducir.");
  return RunPlayer(&s, voiceFile, buttonFlag);
}

int ShowInGameVideoPlayer(const char* fileName) {
  PlayerScreen s;
  s.layout = &kInGameLayout;
  s.player = ScreenMediaPlayer;
  s.singleFile = fileName;
  s.count = 1;
  return RunPlayer(&s, nullptr, 0);
}
