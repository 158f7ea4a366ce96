/*
 * Builds the game's plain full-screen pages. The warning, the credits and the main menu fill in a
 * ScreenLoop with a background, buttons, a voice and error codes, then return whatever
 * RunScreenLoop gives back. The credits also run nested inside the menu, through its custom
 * button. The box-completed and loading screens use no ScreenLoop: the first alternates input and
 * drawing on the frame clock until a press, the second draws one frame for each image it loads.
 */
#include "game/simple_screens.h"

#include <iterator>

#include "engine/app/app.h"
#include "engine/app/main_window.h"
#include "engine/base/frame_clock.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/input/input.h"
#include "game/game_hooks.h"
#include "game/music.h"
#include "game/screen_loop.h"

namespace {

constexpr char kSuffix[] = "_portugues";
constexpr int kButtonPlay = 1, kButtonBuild = 2, kButtonCredits = 11;

ScreenButton MakeButton(int code, int x, int y, int width, int height, ButtonAction action, int value) {
  return ScreenButton{code, x, y, width, height, -1, -1, -1, 1, action, value};
}

ScreenButton ExitButton(int32_t imageError) {
  ScreenButton b = MakeButton(kButtonExit, 599, 2, 30, 28, kButtonLeaveRequest, 0);
  LoadButtonImages(&b, "salir", "", imageError);
  return b;
}

// The warning and the credits: one continue button and the exit button.
int ShowContinueScreen(const char* background, const char* continueName, const char* voice, int32_t imageError,
                       int32_t soundError, int32_t restoreError) {
  // The loop refers to this array, so both are locals of the function that runs the loop and last
  // until it returns.
  ScreenButton buttons[2];
  ScreenLoop loop;
  loop.background = LoadScreenImage(background, 0, imageError);
  buttons[0] = MakeButton(kButtonContinue, 540, 423, 86, 37, kButtonLeaveWith, kScreenContinue);
  LoadButtonImages(&buttons[0], continueName, kSuffix, imageError);
  buttons[1] = ExitButton(imageError);
  loop.buttons = buttons;
  loop.buttonCount = int(std::size(buttons));
  loop.acceptsEnter = 1;
  loop.voicePlayer = ScreenMediaPlayer;
  loop.voiceFile = voice;
  loop.popupVariant = kPopupQuitProgram;
  loop.soundError = soundError;
  loop.restoreError = restoreError;
  return RunScreenLoop(&loop);
}

// Runs the credits on top of the menu, whose own loop waits meanwhile. The voice is stopped first
// so that it does not play on over them. A leave request there is copied into the menu's result
// and ends the menu too; the back button changes nothing and the menu carries on.
void OnMenuCredits(ScreenLoop* loop, int) {
  if (!NoSoundFlag) StopMusic(loop->voicePlayer, 0);
  if (ShowCredits() == kScreenLeave) {
    loop->result = kScreenLeave;
    loop->running = 0;
  }
}

}  // namespace

int ShowWarningScreen() {
  return ShowContinueScreen("interfaces\\pant_aviso_portugues", "seguir", "SFX\\PantallaAviso_portugues.QZV",
                            kWarningImages, kWarningSounds, kWarningRestore);
}

int ShowCredits() {
  return ShowContinueScreen("interfaces\\pant_creditos_portugues", "volver", nullptr, kCreditsImages, kCreditsSounds,
                            kCreditsRestore);
}

int ShowMainMenu() {
  ScreenButton buttons[4];
  ScreenLoop loop;
  loop.background = LoadScreenImage("interfaces\\pant_menuprincipal_portugues", 0, kMenuImages);
  buttons[0] = MakeButton(kButtonPlay, 14, 111, 315, 316, kButtonLeaveWith, kMenuPlay);
  LoadButtonImages(&buttons[0], "jugar", kSuffix, kMenuImages);
  buttons[1] = MakeButton(kButtonBuild, 371, 107, 245, 213, kButtonLeaveWith, kMenuBuild);
  LoadButtonImages(&buttons[1], "construir", kSuffix, kMenuImages);
  buttons[2] = MakeButton(kButtonCredits, 552, 437, 81, 38, kButtonCustom, 0);
  LoadButtonImages(&buttons[2], "creditos", "", kMenuImages);
  buttons[3] = ExitButton(kMenuImages);
  loop.buttons = buttons;
  loop.buttonCount = int(std::size(buttons));
  loop.acceptsEnter = 0;
  loop.voicePlayer = ScreenMediaPlayer;
  loop.voiceFile = "SFX\\InstruccionesMenuPrincipal_portugues.QZV";
  loop.popupVariant = kPopupQuitProgram;
  loop.soundError = kMenuSounds;
  loop.restoreError = kMenuRestore;
  loop.custom = OnMenuCredits;
  return RunScreenLoop(&loop);
}

void ShowBoxCompleted(int challengeResult) {
  // Only 1 counts as passed: no challenge (-1) and a failed one (0) share the other picture and
  // sound.
  const bool passed = challengeResult == 1;
  ImageHandle picture = LoadScreenImage(
      passed ? "interfaces\\pant_ganaste_b_portugues" : "interfaces\\pant_ganaste_a_portugues", 0, kCompletedImages);
  ScreenSounds sounds;
  LoadScreenSounds(&sounds, kCompletedSounds);
  if (!NoSoundFlag)
    PlayMusic(MenuMusicPlayer,
              passed ? "SFX\\FinalConConstruccion_portugues.QZV" : "SFX\\FinalSinConstruccion_portugues.QZV", 0);
  FrameClockInit(60);
  for (bool running = true; running;) {
    // A pass either handles input, when the clock step returns 0, or draws. Messages are pumped on
    // both kinds of pass, so the window keeps responding while the display is inactive.
    if (FrameClockStep() == 0) {
      UpdateEngineFrame();
      // Changed and down together mean the moment of pressing, so neither a button still held from
      // before nor its release closes the screen. The keys below follow the same rule.
      if (IsMouseButtonChanged(1) && IsMouseButtonDown(1)) {
        PlayScreenSound(sounds.click);
        running = false;
      } else if ((IsKeyDown(kKeyEnterCode) && IsKeyChanged(kKeyEnterCode)) ||
                 (IsKeyDown(kKeyEscapeCode) && IsKeyChanged(kKeyEscapeCode))) {
        PlayScreenSound(sounds.key);
        running = false;
      }
    } else if (IsDisplayActive()) {
      RestoreScreenOrFail(kCompletedRestore);
      GraphicsDriverTable.DrawImage(picture, 0, 0, 0, nullptr, 1.0f);
      DrawPointer();
      DrawConsoleFrame();
      GraphicsDriverTable.FlipScreen();
    }
    PumpMessagesOrExit();
  }
  // The closing click or key sound has only just started; the wait gives it time to be heard
  // before the sounds are freed.
  WaitMilliseconds(200, 1);
  if (!NoSoundFlag) StopMusic(MenuMusicPlayer, 0);
  GraphicsDriverTable.FreeImage(&picture);
  FreeScreenSounds(&sounds);
}

void ShowLoadingScreen() {
  constexpr uint32_t kFlags = kImageLoadGroup | kImageLoadSystemMemory;
  ImageHandle background = LoadScreenImage("interfaces\\pant_cargando_portugues", kFlags, kLoadingImages);
  ImageHandle strip = LoadScreenImage("interfaces\\pant_cargando2", kFlags, kLoadingImages);
  GraphicsDriverTable.DrawImage(background, 0, 0, 1, nullptr, 1.0f);
  DrawConsoleFrame();
  GraphicsDriverTable.FlipScreen();
  const int n = CountDeferredImages(nullptr);
  if (n < 0) FatalError(kLoadingImages, "No puedo cargar im\xE1genes.");
  // One frame and one load per deferred image. With none to load the body never runs, which also
  // keeps the division by n below from seeing zero.
  for (int i = 0; i < n; ++i) {
    UpdateEngineFrame();
    if (IsDisplayActive()) {
      GraphicsDriverTable.DrawImage(background, 0, 0, 1, nullptr, 1.0f);
      const RECT cap{0, 0, 4, 20};
      GraphicsDriverTable.DrawImage(strip, 120, 221, 0, &cap, 1.0f);
      // The bar's place on screen is fixed and its source's left edge moves back, so it grows to
      // the right. With n = 4 the left edge goes 298, 200, 102, 4 and the width 102, 200, 298,
      // 396. The last one meets the 4-pixel cap and completes the 400-pixel strip.
      const RECT bar{396 - 392 * (i + 1) / n, 0, 400, 20};
      GraphicsDriverTable.DrawImage(strip, 124, 221, 0, &bar, 1.0f);
      DrawConsoleFrame();
      GraphicsDriverTable.FlipScreen();
    }
    // Loading goes on even when the display is inactive and the frame was skipped. The bar drawn
    // above already counts this image.
    if (LoadNextDeferredImage() < 0) FatalError(kLoadingImages, "No puedo cargar im\xE1genes.");
    PumpMessagesOrExit();
  }
  GraphicsDriverTable.FreeImage(&strip);
  GraphicsDriverTable.FreeImage(&background);
}
