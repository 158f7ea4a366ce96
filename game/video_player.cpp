/*
 * Runs one player screen in two forms, a list of videos and a single file, with the differences
 * held in a constant PlayerLayout. The two public Show functions fill a PlayerScreen on their
 * stack, and RunPlayer hangs it on a ScreenLoop, whose callbacks get it back through loop->user.
 * The pointer's place becomes a code in HoveredCode, and RunAction turns a code into a transport
 * step or a newly opened video. Dragging is handled apart from that, by Press and FollowSlider.
 * The video itself is opened from the loop's start callback, so the images are loaded before it.
 */
#include "game/video_player.h"

#include <algorithm>

#include "engine/app/app.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/image_table.h"
#include "engine/input/input.h"
#include "engine/media/media_facade.h"
#include "game/box_catalogue.h"
#include "game/data_path.h"
#include "game/game_fonts.h"
#include "game/game_hooks.h"
#include "game/screen_loop.h"
#include "game/software_draw.h"

namespace {

// Both forms share this span. It is shorter than the track's 330 pixels, so the pixels at the far
// right seek beyond the length and rely on the clamp in SliderSeekPosition.
constexpr int kSliderSpan = 314;  // track pixels from position 0 to the length

// Each code is the button's slot plus 1, which LoadImages relies on when it computes kCodePrevious
// + slot.
enum TransportCode : int { kCodePrevious = 1, kCodeRewind = 2, kCodePlayPause = 3, kCodeForward = 4, kCodeNext = 5 };
constexpr int kCodeSlider = 91;
// Room for 78 titles. The range stops below kCodeSlider, so a title can never be taken for the
// track.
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
  // Lies 9 pixels right of trackLeft in both forms, so after a seek the knob is drawn with its
  // left edge about 9 pixels left of the pointer.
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

// Every x here is the list form's plus 91 and the widths are the same, so a change to one layout's
// geometry usually belongs in both.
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

// The screen's buttons: the transport in code order, "pause" beside
// "play" (one of the two shows), then continue and exit.
enum ButtonIndex {
  kPrev = 0,
  kRew = 1,
  kPlay = 2,
  kFf = 3,
  kNext = 4,
  kPause = 5,
  kTransportImages = 6,
  // Continue and exit must stay next to each other, because HoveredCode tests them as one run of
  // two buttons starting here.
  kContinueButton = 6,
  kExitButton = 7,
  kButtonCount = 8
};

// Lives for one showing of the screen. The player and the video list are borrowed, while the knob
// images are freed by RunPlayer.
struct PlayerScreen {
  const PlayerLayout* layout = nullptr;
  CVideoAudioFile* player = nullptr;
  VideoNode* videos = nullptr;       // list form
  const char* singleFile = nullptr;  // in-game form
  int count = 0;
  int current = 0;  // 1-based
  ScreenButton buttons[kButtonCount] = {};
  ImageHandle knob = -1, knobOver = -1;
  // A savedStep of 0 means the video was stopped when the pop-up came up, so Resume leaves it
  // stopped.
  int dragging = 0, savedStep = 0;
};

PlayerScreen& Of(ScreenLoop* loop) { return *static_cast<PlayerScreen*>(loop->user); }

// Signed 64-bit values let callers subtract 1 or 2 from a short length without wrapping: a length
// of 1 minus 2 is -1.
int64_t Length(PlayerScreen* s) { return int64_t(s->player->GetLength()); }
int64_t Position(PlayerScreen* s) { return int64_t(s->player->GetPosition()); }

// Counts from 1 and walks the list; a k past the end gives null, which OpenVideo ignores, leaving
// the current video as it is.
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
  // The list form asks for the picture alone. The single file is first tried with its sound and
  // then again without, so a file lacking a sound track still plays.
  const bool opened = s->layout->list ? s->player->Open(path, 1, 0) != 0
                                      : s->player->Open(path, 1, 1) != 0 || s->player->Open(path, 1, 0) != 0;
  // The length is checked here once, so the Length - 1 used for seeking later always names a real
  // frame.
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

// Frames 0 and 1 count as the start. At frame 40 of video 3 the first press stops at frame 0, and
// a second press opens video 2. The first video and the single file just go back to their start.
void Previous(PlayerScreen* s) {
  if (s->layout->list && s->current > 1 && Position(s) < 2)
    OpenVideo(s, s->current - 1);
  else
    StopAt(s, 0);
}

// Only the last frame counts as the end: with 100 frames, 99 > 98 moves on to the next video,
// while any earlier position first stops at 99. The last video and the single file stay on their
// last frame.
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
  // An ended video rests on its last frame because rewinding is turned off in OpenAndPlay, so
  // playing again has to start over from 0.
  if (Position(s) >= Length(s) - 1) s->player->Seek(0);
  s->player->Play(0, 1);
}

void PlayAtStep(PlayerScreen* s, int step) {
  s->player->Stop();
  s->player->Play(0, step);
}

// The first video, or the in-game form's file, once the voice has started.
void OpenFirst(ScreenLoop* loop) {
  PlayerScreen* s = &Of(loop);
  if (s->layout->list) {
    OpenVideo(s, 1);
  } else {
    OpenAndPlay(s, s->singleFile);
    s->current = 1;
  }
}

// Esc and the exit button: the video waits, at the speed it had, for the
// pop-up's answer.
void SaveAndStop(ScreenLoop* loop) {
  PlayerScreen* s = &Of(loop);
  // The step must be read before Stop. A rewind is kept as -2 and goes on backwards if the pop-up
  // is refused.
  s->savedStep = s->player->IsPlaying() ? s->player->GetPlayStep() : 0;
  s->player->Stop();
}

void Resume(ScreenLoop* loop) {
  PlayerScreen* s = &Of(loop);
  if (s->savedStep != 0) s->player->Play(0, s->savedStep);
}

void RunAction(ScreenLoop* loop, int code) {
  PlayerScreen* s = &Of(loop);
  switch (code) {
    case kCodePrevious: Previous(s); return;
    case kCodeRewind: PlayAtStep(s, -2); return;
    case kCodePlayPause: PlayPause(s); return;
    case kCodeForward: PlayAtStep(s, 2); return;
    case kCodeNext: Next(s); return;
    default: break;
  }
  // Code 13 opens video 3. The slider's code 91 falls outside the range and does nothing here,
  // since FollowSlider does the seeking.
  if (code >= kCodeFirstTitle && code <= kCodeLastTitle) OpenVideo(s, code - kCodeFirstTitle + 1);
}

bool OnTrack(const PlayerLayout& l, int x) { return x >= l.trackLeft && x <= l.trackRight; }

// "play" while stopped, "pause" while playing.
int ButtonShown(ScreenLoop* loop, int index) {
  if (index != kPlay && index != kPause) return 1;
  // Both sides are reduced to bool: while playing, "pause" compares true with true and shows, and
  // "play" compares true with false and hides.
  return (Of(loop).player->IsPlaying() != 0) == (index == kPause);
}

// Later tests overwrite earlier ones, so continue and exit win wherever they overlap something. In
// a long list the rows from the 24th on reach the continue button's area, and there the button
// gets the pointer.
int HoveredCode(ScreenLoop* loop, int x, int y) {
  PlayerScreen* s = &Of(loop);
  const PlayerLayout& l = *s->layout;
  int hovered = 0;
  // Buttons are tested one at a time so that the hidden one of "play" and "pause" can be left out.
  for (int i = 0; i < kTransportImages; ++i)
    if (ButtonShown(loop, i))
      if (const int code = FindHoveredButton(&s->buttons[i], 1, x, y); code != 0) hovered = code;
  if (OnTrack(l, x) && y >= kTrackTop && y <= kTrackBottom) hovered = kCodeSlider;
  if (l.list && x >= kTitleLeft && x < kTitleLeft + kTitleWidth && y >= kTitleTop) {
    // At y 160 this gives (160 - 136) / 12 + 1 = 3, the third title. The test of y above keeps the
    // division from seeing a negative number.
    const int k = (y - kTitleTop) / kTitleRow + 1;
    if (k <= s->count && k <= kCodeLastTitle - kCodeFirstTitle + 1) hovered = kCodeFirstTitle + k - 1;
  }
  if (const int code = FindHoveredButton(&s->buttons[kContinueButton], 2, x, y); code != 0) hovered = code;
  return hovered;
}

// A press anywhere else clears the flag, so moving onto the track with the button already held
// starts no drag in the list form.
void Press(ScreenLoop* loop, int code) { Of(loop).dragging = code == kCodeSlider; }

// The list's knob follows the pointer along the track, at any height, from
// a press on the track until the release; the in-game track seeks while
// the button is held over it.
void FollowSlider(ScreenLoop* loop) {
  PlayerScreen* s = &Of(loop);
  if (!IsMouseButtonDown(1)) {
    s->dragging = 0;
    return;
  }
  const int x = GetMouseX();
  // Leaving the track sideways does not seek to an end; the video keeps the last position it was
  // given.
  if (OnTrack(*s->layout, x) && (s->layout->list ? s->dragging != 0 : loop->hovered == kCodeSlider))
    s->player->Seek(SliderSeekPosition(x, s->layout->seekOrigin, s->player->GetLength()));
}

void TransportKeys(ScreenLoop* loop) {
  PlayerScreen* s = &Of(loop);
  if (FreshlyPressed(' ')) {
    PlayScreenSound(loop->sounds.key);
    PlayPause(s);
  }
  if (!s->layout->list) return;
  if (FreshlyPressed(kKeyUp)) {
    PlayScreenSound(loop->sounds.key);
    Previous(s);
  }
  if (FreshlyPressed(kKeyDown)) {
    PlayScreenSound(loop->sounds.key);
    Next(s);
  }
}

void DrawTitles(ScreenLoop* loop) {
  const PlayerScreen& s = Of(loop);
  SetDrawColor(kTitleHighlight);
  int k = 1;
  for (const VideoNode* v = s.videos; v != nullptr; v = v->next, ++k) {
    const int y = kTitleTop + kTitleRow * (k - 1);
    const bool current = k == s.current;
    // The bar is filled before the text is printed, so the title stays on top of it.
    if (current) DrawRect(kTitleLeft, y, kTitleWidth, kTitleRow, 1);
    const bool lit = current || (loop->hovered == kCodeFirstTitle + k - 1 && loop->pressed == 0);
    // The title goes through "%s" so that a percent sign in it is printed as it is.
    GraphicsDriverTable.PrintText(GameFonts[lit ? kFontSmallGreen : kFontSmallYellow], kTitleTextX, y, 1, "%s",
                                  v->title);
  }
}

// Over the buttons: the frame, the knob and the titles.
void DrawVideo(ScreenLoop* loop) {
  PlayerScreen* s = &Of(loop);
  const PlayerLayout& l = *s->layout;
  s->player->Draw(l.frameX, kFrameY, 0, 0);
  // During a drag the pointer may be above or below the track, where hovered is no longer the
  // slider, so the flag keeps the knob lit.
  const bool knobLit = loop->hovered == kCodeSlider || s->dragging;
  DrawScreenImage(knobLit ? s->knobOver : s->knob,
                  SliderKnobX(l.trackLeft, s->player->GetPosition(), s->player->GetLength()), kTrackTop);
  if (l.list) DrawTitles(loop);
}

ImageHandle LoadImages(PlayerScreen* s, int buttonFlag) {
  const PlayerLayout& l = *s->layout;
  const int32_t e = l.imageError;
  const ImageHandle background = LoadScreenImage(l.background, 0, e);
  // The names must follow the order of ButtonIndex, since the loop index picks both the name and
  // the button.
  static const char* const kNames[kTransportImages] = {"prev", "rew", "play", "ff", "next", "pause"};
  for (int i = 0; i < kTransportImages; ++i) {
    // "pause" borrows the slot of "play", so both get code 3, the same x and the same width, and
    // one click handler serves the two.
    const int slot = i == kPause ? kPlay : i;
    s->buttons[i] = ScreenButton{kCodePrevious + slot,
                                 l.transportX[slot],
                                 kTransportY,
                                 l.transportWidth[slot],
                                 kTransportHeight,
                                 -1,
                                 -1,
                                 -1,
                                 1,
                                 kButtonCustom,
                                 0};
    LoadButtonImages(&s->buttons[i], kNames[i], "", e);
  }
  s->buttons[kContinueButton] =
      ScreenButton{kButtonContinue, 540, 423, 86, 37, -1, -1, -1, 1, kButtonLeaveWith, kScreenContinue};
  LoadButtonImages(&s->buttons[kContinueButton], buttonFlag == 0 ? "seguir" : "volver", "_portugues", e);
  s->buttons[kExitButton] = ScreenButton{kButtonExit, 599, 2, 30, 28, -1, -1, -1, 1, kButtonLeaveRequest, 0};
  LoadButtonImages(&s->buttons[kExitButton], "salir", "", e);
  s->knob = LoadScreenImage("interfaces\\botones\\boton_videodesliz_normal", 0, e);
  s->knobOver = LoadScreenImage("interfaces\\botones\\boton_videodesliz_over", 0, e);
  return background;
}

// The hooks and loop.user must all be set before RunScreenLoop, which calls back into this file
// until the screen is left. Only the knob's images are freed here, because the loop is given the
// background and the buttons but knows nothing of the knob.
int RunPlayer(PlayerScreen* s, const char* voiceFile, int buttonFlag) {
  const PlayerLayout& l = *s->layout;
  ScreenLoop loop;
  loop.background = LoadImages(s, buttonFlag);
  loop.buttons = s->buttons;
  loop.buttonCount = kButtonCount;
  loop.acceptsEnter = kEnterContinues;
  // The list's voice speaks on the menu music's player; the in-game form
  // has none.
  loop.voicePlayer = l.list ? MenuMusicPlayer : nullptr;
  loop.voiceFile = voiceFile;
  loop.popupVariant = kPopupBackToMenu;
  loop.soundError = l.soundError;
  loop.restoreError = l.restoreError;
  loop.custom = RunAction;
  loop.user = s;
  loop.hover = HoveredCode;
  loop.buttonShown = ButtonShown;
  loop.start = OpenFirst;
  loop.press = Press;
  loop.step = FollowSlider;
  loop.keys = TransportKeys;
  loop.leaveRequest = SaveAndStop;
  loop.popupRefused = Resume;
  loop.drawAbove = DrawVideo;
  const int result = RunScreenLoop(&loop);
  s->player->Close();
  FreeScreenImage(&s->knob);
  FreeScreenImage(&s->knobOver);
  return result;
}

}  // namespace

int SliderKnobX(int trackLeft, uint32_t position, uint32_t length) {
  if (length == 0) return trackLeft;
  // Position 50 of 200 gives 50 * 314 / 200 = 78, so a track starting at 64 puts the knob at 142.
  // The product is formed in 64 bits because a large position times 314 overflows 32.
  return trackLeft + int(int64_t(position) * kSliderSpan / int64_t(length));
}

int SliderSeekPosition(int x, int origin, uint32_t length) {
  if (length == 0) return 0;
  // With an origin of 73 and 250 frames, x 230 gives 157 * 250 / 314 = 125.
  const int64_t at = int64_t(x - origin) * int64_t(length) / kSliderSpan;
  // The early return for a length of 0 also keeps the upper bound from falling below the lower
  // one, which std::clamp does not allow.
  return int(std::clamp<int64_t>(at, 0, int64_t(length) - 1));
}

int ShowVideoPlayer(VideoNode* videos, const char* voiceFile, int buttonFlag) {
  PlayerScreen s;
  s.layout = &kListLayout;
  s.player = ScreenMediaPlayer;
  s.videos = videos;
  for (const VideoNode* v = videos; v != nullptr; v = v->next) ++s.count;
  // The list is counted first, so an empty one ends the program before any image is loaded or
  // video opened.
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
