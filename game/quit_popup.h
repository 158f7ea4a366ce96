// The quit pop-up over a dimmed still of the screen behind it, and the
// capture that makes the still.
//
// Rules: the caller has drawn its last frame into the back buffer without
// the pointer and without presenting it. The pop-up only answers; the
// caller decides what yes means. Every failure ends the program. The
// capture reads the game's 16-bit back buffer. Main thread only.
#pragma once

#include <cstdint>

#include "engine/graphics/driver_slots.h"

enum QuitPopupError : int32_t {
  kCaptureNoMemory = -300,   // "Insuficiente memoria."
  kCaptureLockFailed = -301,  // "No puedo generar im\xE1gen."
  kCaptureImageFailed = -302,
  kPopupImages = -2001,
  kPopupSounds = -2002,
  kPopupRestore = -2004,
};

inline constexpr int kCaptureWidth = 640;
inline constexpr int kCaptureHeight = 480;

// A 640 x 480 still of the back buffer at half brightness, 24 bits in the
// red, green, blue order; *pixels gets its buffer, which the caller frees
// (with std::free) after the image.
[[nodiscard]] ImageHandle CaptureScreen(uint8_t** pixels);

// QuitPopupVariant 1 (back to the menu, silent) or 2 (quit, spoken): 1 yes,
// 0 no.
[[nodiscard]] int ShowQuitPopup(int variant);
