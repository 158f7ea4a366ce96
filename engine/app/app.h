// The application framework: entry, configuration blocks, start-up and
// shut-down of the engine subsystems, fatal errors.
//
// Rules: the engine owns the entry point and the life cycle; the game is the
// set of hooks in game_hooks.h, called at fixed moments. Every start-up
// failure sets ExitCode and ErrorText and ends the process through the exit
// handlers, which shut the game and the engine down in order and then show
// the error box. Main thread only.
#pragma once

#include <cstdint>

#include "platform/win32.h"

struct GraphicsConfigBlock {
  int32_t Enabled;
  int32_t Windowed;
  int32_t Width;
  int32_t Height;
  int32_t BitsPerPixel;
  int32_t SystemMemoryBackBuffer;
  int32_t ScreenshotKey;
  int32_t UseOpenGL;
  int32_t StencilBuffer;
};

struct SoundConfigBlock {
  int32_t Effects;
  int32_t Mixer;
};

struct InputConfigBlock {
  int32_t Enabled;
  int32_t Keyboard;
  int32_t Mouse;
  int32_t Controllers;
  int32_t ConsoleEnabled;
  int32_t ConsoleOptionAllowed;
};

struct ReservedConfigBlock {
  int32_t Value;
};

struct AppInfoBlock {
  char Name[300];
  char Title[300];
  char IconName[100];
  int32_t PauseWhenInactive;
};

extern GraphicsConfigBlock GraphicsConfig;
extern SoundConfigBlock SoundConfig;
extern InputConfigBlock InputConfig;
extern ReservedConfigBlock ReservedConfig;
extern AppInfoBlock AppInfo;

// Start-up failure codes.
enum StartupErrorCode : int32_t {
  kErrorWindow = -10001,
  kErrorCom = -10500,
  kErrorGraphicsBase = -11000,
  kErrorSoundBase = -12000,
  kErrorInputBase = -13000,
  kErrorCollector = -14000,
  kErrorConsole = -15000,
};

void PreInitApplication(HINSTANCE instance);
// 1 started, 0 failed (ExitCode and ErrorText set, everything stopped).
[[nodiscard]] int StartSubsystems();
// Every step is safe when its module never started.
void StopSubsystems();
void ShutdownGameAndEngine();
// The two exit handlers.
void ShutdownOnExit();
void ShowExitError();

// Sets ExitCode and builds ErrorText: "Error %05ld" with the code's absolute
// value, then ": " and the message when it is not empty. Outside text must be
// an argument, never the format. Returns the code.
int32_t SetErrorMessage(int32_t code, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same, then ends the process with the code. Main thread only.
[[noreturn]] void FatalError(int32_t code, const char* format, ...) __attribute__((format(printf, 2, 3)));

[[nodiscard]] const char* GetModuleDirectory();
[[nodiscard]] char* GetAppCommandLine();  // editable: options are removed from it
[[nodiscard]] HINSTANCE GetAppInstance();
[[nodiscard]] HWND GetMainWindow();
[[nodiscard]] int32_t GetExitCode();
[[nodiscard]] const char* GetErrorText();
