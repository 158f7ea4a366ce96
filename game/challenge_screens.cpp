// The challenge's two screens on the common screen rules: the introduction
// (the challenge's own picture, which the caller owns and frees, with its
// spoken text) and the quiz (four answer places hit by rectangle alone, the
// continue button only while an answer is chosen, and a leave request that
// lets the voice go on under the pop-up).
#include "engine/graphics/driver_table.h"
#include "game/challenge.h"
#include "game/game_hooks.h"
#include "game/screen_loop.h"

namespace {

constexpr char kSuffix[] = "_portugues";
constexpr int kAnswerWidth = 212, kAnswerHeight = 150;

// Answer place k (1 to 4) is hovered as code k.
constexpr struct { int x, y; } kAnswerPlaces[kChallengeAnswers] = {{86, 141}, {314, 141}, {86, 305}, {314, 305}};

enum ButtonIndex { kSeguir, kSalir, kButtonCount };

struct ChallengeScreen {
  ScreenButton buttons[kButtonCount] = {};
  const ChallengeInfo* quiz = nullptr;  // null on the introduction
  int chosen = 0;                       // the chosen answer place, 0 none
};

ChallengeScreen& Of(ScreenLoop* loop) { return *static_cast<ChallengeScreen*>(loop->user); }

int ButtonShown(ScreenLoop* loop, int index) {
  const ChallengeScreen& s = Of(loop);
  return index != kSeguir || s.quiz == nullptr || s.chosen != 0;
}

int Hovered(ScreenLoop* loop, int x, int y) {
  const ChallengeScreen& s = Of(loop);
  return FindChallengeHover(s.buttons, s.quiz != nullptr, s.chosen, x, y);
}

// An answer place taken; continue (also Enter): on the quiz only with a
// chosen answer, judged by its place.
void Release(ScreenLoop* loop, int code) {
  ChallengeScreen& s = Of(loop);
  if (code >= 1 && code <= kChallengeAnswers) {
    s.chosen = code;
    return;
  }
  if (code != kButtonContinue) return;
  if (s.quiz != nullptr) {
    if (s.chosen == 0) return;
    loop->result = s.chosen - 1 == s.quiz->rightAnswer ? 1 : 0;
  } else {
    loop->result = kScreenContinue;
  }
  loop->running = 0;
}

// Under the buttons: the quiz's four answers, lit while chosen or hovered.
void DrawAnswers(ScreenLoop* loop) {
  const ChallengeScreen& s = Of(loop);
  if (s.quiz == nullptr) return;
  for (int k = 0; k < kChallengeAnswers; ++k) {
    const ChallengeAnswer& answer = s.quiz->answers[k];
    const bool lit = s.chosen == k + 1 || loop->hovered == k + 1;
    GraphicsDriverTable.DrawImage(lit ? answer.over : answer.normal, kAnswerPlaces[k].x, kAnswerPlaces[k].y, 0,
                                  nullptr, 1.0f);
  }
}

void LoadButtons(ChallengeScreen& s, int32_t imageError) {
  s.buttons[kSeguir] = ScreenButton{kButtonContinue, 540, 423, 86, 37, -1, -1, -1, 1, kButtonCustom, 0};
  LoadButtonImages(&s.buttons[kSeguir], "seguir", kSuffix, imageError);
  s.buttons[kSalir] = ScreenButton{kButtonExit, 599, 2, 30, 28, -1, -1, -1, 1, kButtonLeaveRequest, 0};
  LoadButtonImages(&s.buttons[kSalir], "salir", "", imageError);
}

// The common loop with the challenge's places; on leaving it frees the
// screen's own images and sounds (the answers' pictures, and the caller's
// background of the introduction, are not its own).
void SetUp(ScreenLoop& loop, ChallengeScreen& s) {
  loop.buttons = s.buttons;
  loop.buttonCount = kButtonCount;
  loop.acceptsEnter = kEnterCustom;
  loop.popupVariant = kPopupBackToMenu;
  loop.custom = Release;
  loop.user = &s;
  loop.hover = Hovered;
  loop.buttonShown = ButtonShown;
  loop.drawBelow = DrawAnswers;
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
  LoadButtons(s, kChallengeIntroImages);
  ScreenLoop loop;
  SetUp(loop, s);
  loop.background = introPicture;
  loop.keepsBackground = 1;
  loop.voicePlayer = MenuMusicPlayer;
  loop.voiceFile = voiceFile;
  loop.soundError = kChallengeIntroSounds;
  loop.restoreError = kChallengeIntroRestore;
  return RunScreenLoop(&loop);
}

int ShowChallengeQuiz(const ChallengeInfo* info) {
  ChallengeScreen s;
  s.quiz = info;
  ScreenLoop loop;
  loop.background = LoadScreenImage("interfaces\\pant_desafiogame_portugues", 0, kChallengeQuizImages);
  LoadButtons(s, kChallengeQuizImages);
  SetUp(loop, s);
  loop.voicePlayer = ScreenMediaPlayer;
  loop.voiceFile = "SFX\\DesafioIntroduccion_portugues.QZV";
  loop.keepsVoiceOnLeaveRequest = 1;
  loop.soundError = kChallengeQuizSounds;
  loop.restoreError = kChallengeQuizRestore;
  return RunScreenLoop(&loop);
}
