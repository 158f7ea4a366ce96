// The loop every screen of the game runs: a full-screen background with
// picture buttons, an optional voice, the mouse, Enter and Esc, and the quit
// pop-up, returning a ScreenResult.
//
// Rules: a screen owns its images, its two sound effects and its voice from
// entry to leaving. Logic and drawing follow the frame clock at rate 60; a
// button's action needs the press and the release over the same button. A
// leave request draws one frame without the pointer, leaves it unpresented
// and opens the quit pop-up over it. Every load failure ends the program
// with the screen's own code. Main thread only.
#pragma once

#include <cstdint>

#include "engine/graphics/driver_slots.h"
#include "engine/input/input.h"
#include "engine/media/sound_bank.h"

class CVideoAudioFile;

// 1000 leave; 1 continue; other small positive codes pick a choice.
enum ScreenResult : int {
  kScreenContinue = 1,
  kScreenBuild = 2,
  kScreenLeave = 1000,
};

enum QuitPopupVariant : int {
  kPopupBackToMenu = 1,
  kPopupQuitProgram = 2,
};

// The codes a screen's exit and continue buttons carry.
inline constexpr int kButtonContinue = 101;
inline constexpr int kButtonExit = 1001;

inline constexpr KeyCode kKeyEnterCode = 13;
inline constexpr KeyCode kKeyEscapeCode = 27;

// What a release over a button does.
enum ButtonAction : int {
  kButtonLeaveWith = 0,     // result := the action's value, leave
  kButtonLeaveRequest = 1,  // the quit pop-up
  kButtonCustom = 2,        // the screen's own handler
};

struct ScreenButton {
  int code;           // not 0
  int x, y;           // pictures and hit rectangle
  int width, height;  // hit rectangle
  ImageHandle normal, over, click;
  int useMask;  // 1: the normal image's mask decides inside the rectangle
  ButtonAction action;
  int value;  // kButtonLeaveWith: the result
};

// The code of the last button in order under (x, y), 0 when none: inside
// its rectangle (left and top inclusive) and, with useMask, on a solid pixel
// of its normal image.
[[nodiscard]] int FindHoveredButton(const ScreenButton* buttons, int count, int x, int y);
// The image a button shows for the hovered and pressed codes.
[[nodiscard]] ImageHandle ButtonImage(const ScreenButton& button, int hovered, int pressed);

// Set when the player asks to leave; the pass's frame then omits the pointer
// and is not presented.
extern int PopupPending;

// The two sound effects of every screen: "boton_click.wav" and "tecla.wav".
struct ScreenSounds {
  SampleHandle click = -1;
  SampleHandle key = -1;
};
// Unless NoSoundFlag: loads both (2 voices, group) or ends the program with
// errorCode.
void LoadScreenSounds(ScreenSounds* sounds, int32_t errorCode);
void FreeScreenSounds(ScreenSounds* sounds);
void PlayScreenSound(SampleHandle sample);

// The image of entry from GraphicsArchive (flags), or the end of the
// program with errorCode and "No puedo cargar im\xE1genes.".
[[nodiscard]] ImageHandle LoadScreenImage(const char* entry, uint32_t flags, int32_t errorCode);
// A button's three images: "interfaces\botones\<name>_<state><suffix>".
void LoadButtonImages(ScreenButton* button, const char* name, const char* suffix, int32_t errorCode);
void FreeButtonImages(ScreenButton* button);
// Frees an image the screen loaded (nothing for -1) and sets it to -1.
void FreeScreenImage(ImageHandle* image);
// An image at (x, y), unscaled and opaque.
void DrawScreenImage(ImageHandle image, int x, int y);

struct ScreenLoop;
typedef void (*ScreenCustomAction)(ScreenLoop* loop, int code);
typedef void (*ScreenHook)(ScreenLoop* loop);

// What Enter does.
enum ScreenEnterKey : int {
  kEnterIgnored = 0,
  kEnterContinues = 1,  // result 1, leave
  kEnterCustom = 2,     // custom (kButtonContinue), as the continue button's release
};

struct ScreenLoop {
  // Filled by the screen.
  ImageHandle background = -1;
  int keepsBackground = 0;  // 1: the background is the caller's, not freed on leaving
  ScreenButton* buttons = nullptr;
  int buttonCount = 0;
  int acceptsEnter = kEnterIgnored;        // a ScreenEnterKey
  CVideoAudioFile* voicePlayer = nullptr;  // stopped on leaving, also without a voice
  const char* voiceFile = nullptr;         // played when not null and not empty
  int keepsVoiceOnLeaveRequest = 0;        // 1: the voice goes on under the pop-up
  int popupVariant = kPopupQuitProgram;
  int32_t soundError = 0;
  int32_t restoreError = 0;
  // A release over a custom button, or over a hovered code that is no
  // button (the screen's own places).
  ScreenCustomAction custom = nullptr;
  // Optional hooks of screens with more than buttons; null: nothing.
  void* user = nullptr;                                       // the screen's own record
  int (*hover)(ScreenLoop* loop, int x, int y) = nullptr;     // the hovered code; null: FindShownButton
  int (*buttonShown)(ScreenLoop* loop, int index) = nullptr;  // null: every button shows
  ScreenHook start = nullptr;                                 // after the sounds and the voice, before the first pass
  ScreenCustomAction press = nullptr;                         // a press, with the hovered code
  ScreenHook step = nullptr;                                  // each logic step, after the mouse
  ScreenHook keys = nullptr;          // each logic step after Enter and Esc, while nothing ends it
  ScreenHook leaveRequest = nullptr;  // Esc or the exit button, before the pop-up
  ScreenHook popupRefused = nullptr;  // the pop-up answered no
  ScreenHook drawBelow = nullptr;     // after the background, before the buttons
  ScreenHook drawAbove = nullptr;     // after the buttons, before the pointer
  // The loop's state.
  int hovered = 0;
  int pressed = 0;
  int running = 0;
  int result = 0;
  ScreenSounds sounds;
};

// Runs the loop until a leave: loads the sounds, starts the voice, and on
// leaving waits 200 ms, stops the voice, frees the background (unless kept),
// the buttons' images and the sounds. Returns the result.
int RunScreenLoop(ScreenLoop* loop);
// The leave request of Esc and the exit button: the pop-up on this pass.
void RequestLeave(ScreenLoop* loop);
// The code of the last shown button under (x, y), 0 when none.
[[nodiscard]] int FindShownButton(ScreenLoop* loop, int x, int y);
// Whether a key was pressed since the last logic step.
[[nodiscard]] int FreshlyPressed(KeyCode key);
// Restores the screen or ends the program with code and "No puedo
// restaurar la pantalla.".
void RestoreScreenOrFail(int32_t code);
// The pointer image at the mouse position.
void DrawPointer();
