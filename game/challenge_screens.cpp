// The challenge's two screens on the common screen rules: the introduction
// (the challenge's own picture, which the caller owns and frees, with its
// spoken text) and the quiz (four answer places hit by rectangle alone, the
// continue button only while an answer is chosen, and a leave request that
// lets the voice go on under the pop-up).
#include "engine/app/app.h"
#include "engine/app/main_window.h"
#include "engine/base/frame_clock.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/input/input.h"
#include "game/challenge.h"
#include "game/game_hooks.h"
#include "game/music.h"
#include "game/quit_popup.h"
#include "game/screen_loop.h"

namespace {

constexpr int kScreenRate = 60;
constexpr DWORD kLeaveWaitMs = 200;
constexpr char kSuffix[] = "_portugues";
constexpr int kAnswerWidth = 212, kAnswerHeight = 150;

// Answer place k (1 to 4) is hovered as code k.
constexpr struct { int x, y; } kAnswerPlaces[kChallengeAnswers] = {{86, 141}, {314, 141}, {86, 305}, {314, 305}};

enum ButtonIndex { kSeguir, kSalir, kButtonCount };

struct ChallengeScreen {
  ImageHandle background = -1;
  bool ownsBackground = false;
  ScreenButton buttons[kButtonCount] = {};
  const ChallengeInfo* quiz = nullptr;  // null on the introduction
  CVideoAudioFile* voicePlayer = nullptr;
  const char* voiceFile = nullptr;
  bool stopVoiceOnLeaveRequest = true;
  int32_t restoreError = 0;
  // The loop's state.
  int chosen = 0;  // the chosen answer place, 0 none
  int hovered = 0;
  int pressed = 0;
  int running = 0;
  int result = 0;
  ScreenSounds sounds;
};

int FreshlyPressed(KeyCode key) { return IsKeyDown(key) && IsKeyChanged(key); }

bool SeguirShown(const ChallengeScreen& s) { return s.quiz == nullptr || s.chosen != 0; }

int Hovered(const ChallengeScreen& s, int x, int y) {
  return FindChallengeHover(s.buttons, s.quiz != nullptr, s.chosen, x, y);
}

void AskToLeave(ChallengeScreen& s) {
  PopupPending = 1;
  if (!NoSoundFlag && s.stopVoiceOnLeaveRequest && s.voicePlayer != nullptr) StopMusic(s.voicePlayer, 0);
}

// Continue: on the quiz only with a chosen answer, judged by its place.
void Continue(ChallengeScreen& s) {
  if (s.quiz != nullptr) {
    if (s.chosen == 0) return;
    s.result = s.chosen - 1 == s.quiz->rightAnswer ? 1 : 0;
  } else {
    s.result = kScreenContinue;
  }
  s.running = 0;
}

void Release(ChallengeScreen& s, int code) {
  if (code >= 1 && code <= kChallengeAnswers)
    s.chosen = code;
  else if (code == kButtonContinue)
    Continue(s);
  else if (code == kButtonExit)
    AskToLeave(s);
}

void LogicStep(ChallengeScreen& s) {
  UpdateEngineFrame();
  s.hovered = Hovered(s, GetMouseX(), GetMouseY());
  if (IsMouseButtonChanged(1)) {
    if (IsMouseButtonDown(1)) {
      s.pressed = s.hovered;
      PlayScreenSound(s.sounds.click);
    } else {
      const int code = s.pressed;
      s.pressed = 0;
      if (code != 0 && code == s.hovered) Release(s, code);
    }
  }
  if (s.running && !PopupPending && FreshlyPressed(kKeyEnterCode)) {
    PlayScreenSound(s.sounds.key);
    Continue(s);
  }
  if (s.running && !PopupPending && FreshlyPressed(kKeyEscapeCode)) {
    PlayScreenSound(s.sounds.key);
    AskToLeave(s);
  }
}

void DrawStep(const ChallengeScreen& s) {
  RestoreScreenOrFail(s.restoreError);
  FrameTimerStart();
  GraphicsDriverTable.DrawImage(s.background, 0, 0, 0, nullptr, 1.0f);
  if (s.quiz != nullptr) {
    for (int k = 0; k < kChallengeAnswers; ++k) {
      const ChallengeAnswer& answer = s.quiz->answers[k];
      const bool lit = s.chosen == k + 1 || s.hovered == k + 1;
      GraphicsDriverTable.DrawImage(lit ? answer.over : answer.normal, kAnswerPlaces[k].x, kAnswerPlaces[k].y, 0,
                                    nullptr, 1.0f);
    }
  }
  for (int i = 0; i < kButtonCount; ++i) {
    if (i == kSeguir && !SeguirShown(s)) continue;
    const ScreenButton& b = s.buttons[i];
    GraphicsDriverTable.DrawImage(ButtonImage(b, s.hovered, s.pressed), b.x, b.y, 0, nullptr, 1.0f);
  }
  if (!PopupPending) DrawPointer();
  DrawConsoleFrame();
  if (!PopupPending) GraphicsDriverTable.FlipScreen();
  FrameTimerStop();
}

void LoadButtons(ChallengeScreen& s, int32_t imageError) {
  s.buttons[kSeguir] = ScreenButton{kButtonContinue, 540, 423, 86, 37, -1, -1, -1, 1, kButtonCustom, 0};
  LoadButtonImages(&s.buttons[kSeguir], "seguir", kSuffix, imageError);
  s.buttons[kSalir] = ScreenButton{kButtonExit, 599, 2, 30, 28, -1, -1, -1, 1, kButtonCustom, 0};
  LoadButtonImages(&s.buttons[kSalir], "salir", "", imageError);
}

// The screen loop; on leaving the screen's own images and sounds are freed
// (the answers' pictures and the caller's background are not its own).
int Run(ChallengeScreen& s, int32_t soundError) {
  LoadScreenSounds(&s.sounds, soundError);
  if (!NoSoundFlag && s.voicePlayer != nullptr && s.voiceFile != nullptr && s.voiceFile[0] != '\0')
    PlayMusic(s.voicePlayer, s.voiceFile, 0);
  FrameClockInit(kScreenRate);
  s.running = 1;
  PopupPending = 0;
  while (s.running) {
    if (FrameClockStep() == 0) {
      LogicStep(s);
      // A leave request draws its frame in this same pass.
      if (!PopupPending) {
        PumpMessagesOrExit();
        continue;
      }
    }
    if (IsDisplayActive()) DrawStep(s);
    if (PopupPending) {
      PopupPending = 0;
      if (ShowQuitPopup(kPopupBackToMenu) == 1) {
        s.result = kScreenLeave;
        s.running = 0;
      }
    }
    PumpMessagesOrExit();
  }
  WaitMilliseconds(kLeaveWaitMs, 1);
  if (!NoSoundFlag && s.voicePlayer != nullptr) StopMusic(s.voicePlayer, 0);
  if (s.ownsBackground && s.background > 0) GraphicsDriverTable.FreeImage(&s.background);
  for (ScreenButton& button : s.buttons) FreeButtonImages(&button);
  FreeScreenSounds(&s.sounds);
  return s.result;
}

}  // namespace

int FindChallengeHover(const ScreenButton* buttons, bool quiz, int chosen, int x, int y) {
  int hovered = 0;
  if (quiz) {
    for (int k = 0; k < kChallengeAnswers; ++k) {
      const auto& place = kAnswerPlaces[k];
      if (x >= place.x && x < place.x + kAnswerWidth && y >= place.y && y < place.y + kAnswerHeight) hovered = k + 1;
    }
  }
  const bool seguirShown = !quiz || chosen != 0;
  const int seguir = seguirShown ? FindHoveredButton(&buttons[kSeguir], 1, x, y) : 0;
  const int salir = FindHoveredButton(&buttons[kSalir], 1, x, y);
  if (seguir != 0) hovered = seguir;
  if (salir != 0) hovered = salir;
  return hovered;
}

int ShowChallengeIntro(ImageHandle introPicture, const char* voiceFile) {
  ChallengeScreen s;
  s.background = introPicture;
  LoadButtons(s, kChallengeIntroImages);
  s.voicePlayer = MenuMusicPlayer;
  s.voiceFile = voiceFile;
  s.restoreError = kChallengeIntroRestore;
  return Run(s, kChallengeIntroSounds);
}

int ShowChallengeQuiz(const ChallengeInfo* info) {
  ChallengeScreen s;
  s.background = LoadScreenImage("interfaces\\pant_desafiogame_portugues", 0, kChallengeQuizImages);
  s.ownsBackground = true;
  LoadButtons(s, kChallengeQuizImages);
  s.quiz = info;
  s.voicePlayer = ScreenMediaPlayer;
  s.voiceFile = "SFX\\DesafioIntroduccion_portugues.QZV";
  s.stopVoiceOnLeaveRequest = false;
  s.restoreError = kChallengeQuizRestore;
  return Run(s, kChallengeQuizSounds);
}
