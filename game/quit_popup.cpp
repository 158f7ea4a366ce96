/*
 * Runs a modal yes/no question on top of a frozen, dimmed picture of the current screen and
 * returns the answer. ShowQuitPopup takes the picture through CaptureScreen, loads its images and
 * sounds, then stays in its own loop until a button or key sets the answer. A pass of the loop
 * either runs a clock step, which reads input, or draws a full frame while the display is active.
 * Everything loaded is released after the loop, so the drawing code can rely on it throughout.
 */
#include "game/quit_popup.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "engine/app/app.h"
#include "engine/app/main_window.h"
#include "engine/base/frame_clock.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/graphics/lock_info.h"
#include "engine/input/input.h"
#include "game/game_hooks.h"
#include "game/music.h"
#include "game/screen_loop.h"

namespace {

constexpr int kFormatRGB24 = 2;
constexpr int kAnswerYes = 1, kAnswerNo = 0, kNoAnswer = -1;

// The channel widened to 8 bits and halved.
uint8_t HalfChannel(uint16_t pixel, uint32_t mask, uint32_t bits, uint32_t shift) {
  // Shifting left by 8 - bits first lines the channel up as 8 bits, and the extra 1 in the right
  // shift halves it. In a 5-6-5 pixel, full red 0xF800 with 5 bits at shift 11 becomes 0x7C000 >>
  // 12 = 124, half of 248. A channel wider than 8 bits would make the first shift count wrap.
  return uint8_t(((pixel & mask) << (8 - bits)) >> (shift + 1));
}

}  // namespace

ImageHandle CaptureScreen(uint8_t** pixels) {
  constexpr size_t kBytes = size_t(kCaptureWidth) * kCaptureHeight * 3;
  *pixels = static_cast<uint8_t*>(std::malloc(kBytes));
  if (*pixels == nullptr) FatalError(kCaptureNoMemory, "Insuficiente memoria.");
  GFXLockInfo lock{};
  if (GraphicsDriverTable.LockImage(&lock, GFX_BACK_BUFFER, 0) < 0) {
    FatalError(kCaptureLockFailed, "No puedo generar im\xE1gen.");
  }
  // The back buffer is never smaller than the display's 640 x 480; a smaller
  // lock leaves the rest of the still black.
  std::memset(*pixels, 0, kBytes);
  // Taking the smaller size keeps reads inside the lock and writes inside the buffer. A larger
  // back buffer, say 800 x 600, gives its top-left 640 x 480.
  const uint32_t rows = lock.height < uint32_t(kCaptureHeight) ? lock.height : uint32_t(kCaptureHeight);
  const uint32_t columns = lock.width < uint32_t(kCaptureWidth) ? lock.width : uint32_t(kCaptureWidth);
  for (uint32_t y = 0; y < rows; ++y) {
    // Source rows advance by the pitch in bytes, which may be more than width * 2; the output rows
    // are packed without padding.
    const uint8_t* row = static_cast<const uint8_t*>(lock.pixels) + size_t(lock.pitch) * y;
    uint8_t* out = *pixels + size_t(y) * kCaptureWidth * 3;
    for (uint32_t x = 0; x < columns; ++x) {
      uint16_t p;
      std::memcpy(&p, row + x * 2, 2);
      out[x * 3 + 0] = HalfChannel(p, lock.redMask, lock.redBits, lock.redShift);
      out[x * 3 + 1] = HalfChannel(p, lock.greenMask, lock.greenBits, lock.greenShift);
      out[x * 3 + 2] = HalfChannel(p, lock.blueMask, lock.blueBits, lock.blueShift);
    }
  }
  GraphicsDriverTable.UnlockImage(GFX_BACK_BUFFER);
  const ImageHandle still = GraphicsDriverTable.CreateImageFromPixels(*pixels, kFormatRGB24, nullptr, kCaptureWidth,
                                                                      kCaptureHeight, 1, 0, 0);
  // A handle of 0 or below means failure; the buffer is released before the error is raised.
  if (still <= 0) {
    std::free(*pixels);
    *pixels = nullptr;
    FatalError(kCaptureImageFailed, "No puedo generar im\xE1gen.");
  }
  return still;
}

int ShowQuitPopup(int variant) {
  uint8_t* stillPixels = nullptr;
  ImageHandle still = CaptureScreen(&stillPixels);
  ImageHandle question = LoadScreenImage(
      variant == kPopupBackToMenu ? "interfaces\\popup_salir_menu_portugues" : "interfaces\\popup_salir_portugues", 0,
      kPopupImages);
  // The loop reads number 1 as yes and another non-zero number as no, while 0 means no button.
  ScreenButton buttons[2] = {
      {1, 215, 280, 82, 35, -1, -1, -1, 0, kButtonLeaveWith, kAnswerYes},
      {2, 341, 281, 82, 35, -1, -1, -1, 0, kButtonLeaveWith, kAnswerNo},
  };
  LoadButtonImages(&buttons[0], "popup_si", "_portugues", kPopupImages);
  LoadButtonImages(&buttons[1], "popup_no", "_portugues", kPopupImages);
  ScreenSounds sounds;
  LoadScreenSounds(&sounds, kPopupSounds);
  const bool spoken = variant == kPopupQuitProgram && !NoSoundFlag;
  if (spoken) PlayMusic(PopupVoicePlayer, "SFX\\PreguntaSalir_portugues.QZV", 0);

  int answer = kNoAnswer, hovered = 0, pressed = 0;
  FrameClockInit(60);
  while (answer == kNoAnswer) {
    if (FrameClockStep() == 0) {
      UpdateEngineFrame();
      hovered = FindHoveredButton(buttons, int(std::size(buttons)), GetMouseX(), GetMouseY());
      if (IsMouseButtonChanged(1)) {
        if (IsMouseButtonDown(1)) {
          pressed = hovered;
          PlayScreenSound(sounds.click);
        } else {
          // A click counts when press and release are on the same button. Pressing yes and letting
          // go over no leaves pressed 1 and hovered 2, so nothing is answered.
          if (pressed != 0 && pressed == hovered) answer = pressed == 1 ? kAnswerYes : kAnswerNo;
          pressed = 0;
        }
      }
      // Keys are looked at when the mouse has not answered in this step, so a click wins over a
      // key and the key sound does not join the click.
      if (answer == kNoAnswer) {
        if (FreshlyPressed('S')) {
          answer = kAnswerYes;
        } else if (FreshlyPressed('N') || FreshlyPressed(kKeyEscapeCode)) {
          answer = kAnswerNo;
        }
        if (answer != kNoAnswer) PlayScreenSound(sounds.key);
      }
    } else if (IsDisplayActive()) {
      RestoreScreenOrFail(kPopupRestore);
      FrameTimerStart();
      // The still covers the whole screen and so replaces the previous frame; the question,
      // buttons, pointer and console follow from back to front.
      GraphicsDriverTable.DrawImage(still, 0, 0, 0, nullptr, 1.0f);
      GraphicsDriverTable.DrawImage(question, 188, 154, 0, nullptr, 1.0f);
      for (const ScreenButton& b : buttons)
        GraphicsDriverTable.DrawImage(ButtonImage(b, hovered, pressed), b.x, b.y, 0, nullptr, 1.0f);
      DrawPointer();
      DrawConsoleFrame();
      GraphicsDriverTable.FlipScreen();
      FrameTimerStop();
    }
    // Messages are pumped on every pass, also while the display is inactive and nothing is drawn.
    PumpMessagesOrExit();
  }
  // The click or key sound gets 200 ms to play before its sounds are freed below.
  WaitMilliseconds(200, 1);
  if (!NoSoundFlag) StopMusic(PopupVoicePlayer, 0);
  GraphicsDriverTable.FreeImage(&still);
  std::free(stillPixels);
  GraphicsDriverTable.FreeImage(&question);
  for (ScreenButton& b : buttons) FreeButtonImages(&b);
  FreeScreenSounds(&sounds);
  return answer;
}
