/*
 * Runs one screen by interleaving clocked logic steps with drawn frames, calling the screen's
 * optional hooks at set points. LogicStep turns mouse and keys into a result or a leave request,
 * DrawStep paints the frame, and OpenPendingPopup settles the request by ending the loop or
 * letting it go on. They communicate through the ScreenLoop record and the global PopupPending.
 * Clearing running does not cut a step short by itself; the rest of LogicStep checks it before
 * looking at the keys.
 */
#include "game/screen_loop.h"

#include <cstdio>
#include <initializer_list>

#include "engine/app/app.h"
#include "engine/app/main_window.h"
#include "engine/base/frame_clock.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/input/input.h"
#include "game/game_hooks.h"
#include "game/music.h"
#include "game/quit_popup.h"

int PopupPending = 0;

namespace {

constexpr int kScreenRate = 60;
constexpr DWORD kLeaveWaitMs = 200;

void RunButton(ScreenLoop* loop, const ScreenButton& button) {
  switch (button.action) {
    case kButtonLeaveWith:
      loop->result = button.value;
      loop->running = 0;
      break;
    case kButtonLeaveRequest: RequestLeave(loop); break;
    case kButtonCustom:
      if (loop->custom != nullptr) loop->custom(loop, button.code);
      break;
  }
}

bool Shown(ScreenLoop* loop, int index) { return loop->buttonShown == nullptr || loop->buttonShown(loop, index); }

// The first shown button with the code acts, so a repeated code never reaches the later one. A
// code without a shown button goes to custom.
void Release(ScreenLoop* loop, int code) {
  for (int i = 0; i < loop->buttonCount; ++i)
    if (loop->buttons[i].code == code && Shown(loop, i)) {
      RunButton(loop, loop->buttons[i]);
      return;
    }
  if (loop->custom != nullptr) loop->custom(loop, code);
}

void LogicStep(ScreenLoop* loop) {
  UpdateEngineFrame();
  const int x = GetMouseX(), y = GetMouseY();
  loop->hovered = loop->hover != nullptr ? loop->hover(loop, x, y) : FindShownButton(loop, x, y);
  if (IsMouseButtonChanged(1)) {
    if (IsMouseButtonDown(1)) {
      loop->pressed = loop->hovered;
      if (loop->press != nullptr) loop->press(loop, loop->hovered);
      PlayScreenSound(loop->sounds.click);
    } else {
      // Cleared before the handler runs, so the handler sees no button held. Dragging off and
      // releasing elsewhere does nothing; dragging back before the release still counts.
      const int code = loop->pressed;
      loop->pressed = 0;
      if (code != 0 && code == loop->hovered) Release(loop, code);
    }
  }
  if (loop->step != nullptr) loop->step(loop);
  // A release or the step hook may already have ended the screen or asked to leave; stopping here
  // keeps Enter from overwriting that result.
  if (!loop->running || PopupPending) return;
  if (loop->acceptsEnter != kEnterIgnored && FreshlyPressed(kKeyEnterCode)) {
    PlayScreenSound(loop->sounds.key);
    if (loop->acceptsEnter == kEnterCustom) {
      if (loop->custom != nullptr) loop->custom(loop, kButtonContinue);
    } else {
      loop->result = kScreenContinue;
      loop->running = 0;
    }
    if (!loop->running) return;
  }
  if (FreshlyPressed(kKeyEscapeCode)) {
    PlayScreenSound(loop->sounds.key);
    RequestLeave(loop);
    return;
  }
  if (loop->keys != nullptr) loop->keys(loop);
}

void DrawStep(ScreenLoop* loop) {
  RestoreScreenOrFail(loop->restoreError);
  FrameTimerStart();
  if (loop->background > 0) DrawScreenImage(loop->background, 0, 0);
  if (loop->drawBelow != nullptr) loop->drawBelow(loop);
  for (int i = 0; i < loop->buttonCount; ++i) {
    if (!Shown(loop, i)) continue;
    const ScreenButton& b = loop->buttons[i];
    DrawScreenImage(ButtonImage(b, loop->hovered, loop->pressed), b.x, b.y);
  }
  if (loop->drawAbove != nullptr) loop->drawAbove(loop);
  if (!PopupPending) DrawPointer();
  DrawConsoleFrame();
  if (!PopupPending) GraphicsDriverTable.FlipScreen();
  FrameTimerStop();
}

// The flag is cleared first, so a new request raised by popupRefused survives into the next pass.
// Any answer other than 1 counts as a refusal.
void OpenPendingPopup(ScreenLoop* loop) {
  PopupPending = 0;
  if (ShowQuitPopup(loop->popupVariant) == 1) {
    loop->result = kScreenLeave;
    loop->running = 0;
  } else if (loop->popupRefused != nullptr) {
    loop->popupRefused(loop);
  }
}

}  // namespace

// Needs both down and changed, so holding a key does not repeat it.
int FreshlyPressed(KeyCode key) { return IsKeyDown(key) && IsKeyChanged(key); }

int FindShownButton(ScreenLoop* loop, int x, int y) {
  int hovered = 0;
  for (int i = 0; i < loop->buttonCount; ++i)
    if (Shown(loop, i))
      if (const int code = FindHoveredButton(&loop->buttons[i], 1, x, y); code != 0) hovered = code;
  return hovered;
}

int FindHoveredButton(const ScreenButton* buttons, int count, int x, int y) {
  int hovered = 0;
  // No early exit: DrawStep paints buttons in array order, so the last match is the one on top.
  for (int i = 0; i < count; ++i) {
    const ScreenButton& b = buttons[i];
    // Right and bottom edges are excluded: x 100 with width 50 covers 100 to 149.
    if (x < b.x || x >= b.x + b.width || y < b.y || y >= b.y + b.height) continue;
    if (b.useMask && TestImageMaskPixel(b.normal, x - b.x, y - b.y) != 1) continue;
    hovered = b.code;
  }
  return hovered;
}

// While the mouse button is held, only the pressed button reacts, and only under the mouse;
// hovering over another one shows its normal image.
ImageHandle ButtonImage(const ScreenButton& button, int hovered, int pressed) {
  if (hovered == button.code && pressed == button.code) return button.click;
  if (hovered == button.code && pressed == 0) return button.over;
  return button.normal;
}

void LoadScreenSounds(ScreenSounds* sounds, int32_t errorCode) {
  // With sound off the handles stay -1, which FreeScreenSounds and PlayScreenSound both ignore.
  sounds->click = sounds->key = -1;
  if (NoSoundFlag) return;
  sounds->click = LoadSampleFromArchive(SoundArchive, "boton_click.wav", 2, kSampleLoadGroup);
  sounds->key = LoadSampleFromArchive(SoundArchive, "tecla.wav", 2, kSampleLoadGroup);
  if (sounds->click <= 0 || sounds->key <= 0) FatalError(errorCode, "No puedo cargar sonidos.");
}

void FreeScreenSounds(ScreenSounds* sounds) {
  if (sounds->key > 0) FreeSample(&sounds->key);
  if (sounds->click > 0) FreeSample(&sounds->click);
  sounds->click = sounds->key = -1;
}

void PlayScreenSound(SampleHandle sample) {
  if (!NoSoundFlag && sample > 0) PlaySample(sample, 0, nullptr, 0, 1.0f);
}

ImageHandle LoadScreenImage(const char* entry, uint32_t flags, int32_t errorCode) {
  const ImageHandle image = GraphicsDriverTable.LoadImageFromGFXEntry(GraphicsArchive, entry, flags);
  if (image <= 0) FatalError(errorCode, "No puedo cargar im\xE1genes.");
  return image;
}

void LoadButtonImages(ScreenButton* button, const char* name, const char* suffix, int32_t errorCode) {
  char entry[256];
  std::snprintf(entry, sizeof entry, "interfaces\\botones\\%s_normal%s", name, suffix);
  button->normal = LoadScreenImage(entry, 0, errorCode);
  std::snprintf(entry, sizeof entry, "interfaces\\botones\\%s_over%s", name, suffix);
  button->over = LoadScreenImage(entry, 0, errorCode);
  std::snprintf(entry, sizeof entry, "interfaces\\botones\\%s_click%s", name, suffix);
  button->click = LoadScreenImage(entry, 0, errorCode);
}

void FreeScreenImage(ImageHandle* image) {
  if (*image > 0) GraphicsDriverTable.FreeImage(image);
  *image = -1;
}

void DrawScreenImage(ImageHandle image, int x, int y) { GraphicsDriverTable.DrawImage(image, x, y, 0, nullptr, 1.0f); }

void FreeButtonImages(ScreenButton* button) {
  for (ImageHandle* image : {&button->normal, &button->over, &button->click}) FreeScreenImage(image);
}

// Leaves running alone, so the loop carries on if the pop-up is refused. A voice stopped here is
// not started again by the loop; a screen that wants it back must do so in popupRefused.
void RequestLeave(ScreenLoop* loop) {
  PopupPending = 1;
  if (loop->leaveRequest != nullptr) loop->leaveRequest(loop);
  if (!NoSoundFlag && loop->voicePlayer != nullptr && !loop->keepsVoiceOnLeaveRequest) StopMusic(loop->voicePlayer, 0);
}

void RestoreScreenOrFail(int32_t code) {
  if (GraphicsDriverTable.RestoreScreen() < 0) FatalError(code, "No puedo restaurar la pantalla.");
}

void DrawPointer() { DrawScreenImage(PointerImage, GetMouseX(), GetMouseY()); }

int RunScreenLoop(ScreenLoop* loop) {
  LoadScreenSounds(&loop->sounds, loop->soundError);
  if (!NoSoundFlag && loop->voicePlayer != nullptr && loop->voiceFile != nullptr && loop->voiceFile[0] != '\0')
    PlayMusic(loop->voicePlayer, loop->voiceFile, 0);
  if (loop->start != nullptr) loop->start(loop);
  FrameClockInit(kScreenRate);
  // The state is reset after the start hook, so a result or leave request set in that hook is
  // discarded.
  loop->running = 1;
  loop->pressed = 0;
  loop->hovered = 0;
  loop->result = 0;
  PopupPending = 0;
  while (loop->running) {
    // A return of 0 means a logic step is due. Several can run back to back before a frame is
    // drawn, and a step that ends the screen normally is followed by no further frame.
    if (FrameClockStep() == 0) {
      LogicStep(loop);
      // A leave request draws its frame in this same pass.
      if (!PopupPending) {
        PumpMessagesOrExit();
        continue;
      }
    }
    // An inactive display skips the drawing, but a pending pop-up still opens.
    if (IsDisplayActive()) DrawStep(loop);
    if (PopupPending) OpenPendingPopup(loop);
    PumpMessagesOrExit();
  }
  // The sound effects are freed only after this wait, so a click or key sound just started has
  // time to play.
  WaitMilliseconds(kLeaveWaitMs, 1);
  if (!NoSoundFlag && loop->voicePlayer != nullptr) StopMusic(loop->voicePlayer, 0);
  if (!loop->keepsBackground) FreeScreenImage(&loop->background);
  // Also forgets a kept background, so the caller needs its own copy of the handle to free it.
  loop->background = -1;
  for (int i = 0; i < loop->buttonCount; ++i) FreeButtonImages(&loop->buttons[i]);
  FreeScreenSounds(&loop->sounds);
  return loop->result;
}
