// Entry, pre-initialisation, subsystem start and stop, and the exit handlers.
#include <cstdio>
#include <cstring>

#include "engine/app/app.h"
#include "engine/app/app_state.h"
#include "engine/app/autoplay.h"
#include "engine/app/command_line.h"
#include "engine/app/console.h"
#include "engine/app/game_hooks.h"
#include "engine/app/main_window.h"
#include "engine/base/collector.h"
#include "engine/base/console_vars.h"
#include "engine/base/maths3d.h"
#include "engine/base/paths.h"
#include "engine/base/registry_settings.h"
#include "engine/base/strings.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/graphics/lock_info.h"
#include "engine/input/input.h"
#include "engine/media/audio_mixer.h"
#include "engine/media/avi_player.h"
#include "engine/media/cd_audio.h"
#include "engine/media/media_facade.h"
#include "engine/media/media_imports.h"
#include "engine/media/midi.h"
#include "engine/media/qzv_player.h"
#include "engine/media/sound_bank.h"
#include "engine/windowkit/gui.h"
#include "platform/crt.h"

AppStateRecord App;
GraphicsConfigBlock GraphicsConfig;
SoundConfigBlock SoundConfig;
InputConfigBlock InputConfig;
ReservedConfigBlock ReservedConfig;
AppInfoBlock AppInfo;

namespace {

// The devices' cooperative levels: keyboard and mouse shared and only while
// the game is in front; controllers exclusive, also only while in front.
constexpr int kInputKeyboardFlags = kInputKeyboard | kInputKeyboardForeground;
constexpr int kInputMouseFlags = kInputMouse | kInputMouseForeground;
constexpr int kInputControllerFlags = kInputControllers | kInputControllersExclusive | kInputControllersForeground;
// The mixer lines centred at start-up, in this order.
constexpr struct {
  int32_t (*get)(int32_t*, int32_t*);
  int32_t (*set)(int32_t, int32_t);
} kCentredLines[] = {{GetMasterVolume, SetMasterVolume},
                     {GetWaveVolume, SetWaveVolume},
                     {GetCDVolume, SetCDVolume},
                     {GetSynthVolume, SetSynthVolume}};
// ShutdownOnExit pumps until WM_QUIT; a backend that never delivers it must
// not hang the exit.
constexpr int kMaxExitPumps = 1000;
constexpr char kConsoleOption[] = "-console";

// Runs before the game's setup hooks, so a hook that leaves its block alone gets these values: a
// full-screen 640 by 480 DirectDraw display at 16 bits, sound with the mixer, and the keyboard as
// the only input device.
void FillDefaultConfiguration() {
  std::memset(&GraphicsConfig, 0, sizeof GraphicsConfig);
  GraphicsConfig.Enabled = 1;
  GraphicsConfig.Windowed = 0;
  GraphicsConfig.Width = 640;
  GraphicsConfig.Height = 480;
  GraphicsConfig.BitsPerPixel = 16;
  GraphicsConfig.SystemMemoryBackBuffer = 0;
  GraphicsConfig.ScreenshotKey = 0;
  GraphicsConfig.UseOpenGL = 0;
  GraphicsConfig.StencilBuffer = 1;

  std::memset(&SoundConfig, 0, sizeof SoundConfig);
  SoundConfig.Effects = 1;
  SoundConfig.Mixer = 1;

  std::memset(&InputConfig, 0, sizeof InputConfig);
  InputConfig.Enabled = 1;
  InputConfig.Keyboard = 1;
  InputConfig.Mouse = 0;
  InputConfig.Controllers = 0;
  InputConfig.ConsoleEnabled = 0;
  InputConfig.ConsoleOptionAllowed = 0;

  std::memset(&ReservedConfig, 0, sizeof ReservedConfig);
  ReservedConfig.Value = 0;

  std::memset(&AppInfo, 0, sizeof AppInfo);
  std::snprintf(AppInfo.Name, sizeof AppInfo.Name, "%s", "DirectX App");
  // The title is copied once, here. A hook that changes only Name leaves the title at "DirectX
  // App", and WinMain looks for an earlier instance by that title.
  std::snprintf(AppInfo.Title, sizeof AppInfo.Title, "%s", AppInfo.Name);
  AppInfo.PauseWhenInactive = 0;
}

// Everything after the program name: the first blank outside double quotes
// ends the name.
void KeepCommandLine() {
  const char* line = GetCommandLineA();
  bool quoted = false;
  const char* p = line;
  for (; *p; ++p) {
    // The quote is flipped before the blank is tested, so "C:\My Game\game.exe" -console is not
    // cut at the blank in My Game; the kept text is -console.
    if (*p == '"') quoted = !quoted;
    if (!quoted && (*p == ' ' || *p == '\t')) break;
  }
  // With no arguments p stands on the terminator, and stepping past it would read beyond the
  // string.
  const char* rest = *p ? p + 1 : p;
  TrimString(App.AppCommandLine, sizeof App.AppCommandLine, rest);
}

int IsDisplayWindowedSetting() { return GraphicsConfig.Enabled && GraphicsConfig.Windowed ? 1 : 0; }

// Graphics tells its screen changes here; input keeps its mouse on the
// screen. An open also sets the mouse rectangle to the whole screen, a close
// only takes the screen away.
void PassGraphicsScreenToInput(int width, int height, int windowed) {
  SetInputGraphicsScreen(width, height, windowed);
  if (GetDisplayKind() != 0) SetMouseClipRect(0, 0, width, height);
}

// The video players draw through these: media sits beside graphics and
// cannot call it.
int GetMediaImageInfo(int image, MediaImageInfo* out) {
  if (image != GFX_FRONT_BUFFER && image != GFX_BACK_BUFFER) {
    const GFXImage* record = GetImageRecord(image);
    if (!record || !(record->flags & kImageFlagInUse)) return -1;
  }
  GFXImageInfo info{};
  (void)GetImageInfo(image, &info);
  const GFXChannelLayout& l = info.layout;
  *out = {info.width, info.height, info.bits,
          uint32_t(l.red.bits), uint32_t(l.red.shift), uint32_t(l.green.bits), uint32_t(l.green.shift),
          uint32_t(l.blue.bits), uint32_t(l.blue.shift)};
  return 0;
}

int LockMediaImage(int image, MediaImageLock* out) {
  GFXLockInfo lock{};
  const int r = GraphicsDriverTable.LockImage(&lock, image, 1);
  if (r != 0) return r;
  *out = {lock.width, lock.height, lock.pixels, lock.pitch};
  return 0;
}

int UnlockMediaImage(int image) { return GraphicsDriverTable.UnlockImage(image); }

int SetMediaDisplayPalette(const uint32_t entries[256]) {
  const int r = GraphicsDriverTable.SetPaletteEntries(0, 256, entries);
  return r != 0 ? r : GraphicsDriverTable.ApplyPalette(0, 256);
}

// Graphics, input and media lie below this layer and never call it: they
// are handed what they need of it before anything can open them.
void HandImportsToEngineLibraries() {
  const GraphicsImports graphics{GetMainWindow, IsAppActive, PassGraphicsScreenToInput};
  SetGraphicsImports(&graphics);
  SetGraphicsErrorReporter(SetErrorMessage);
  const InputImports input{GetMainWindow, GetAppInstance, IsDisplayWindowedSetting};
  SetInputImports(&input);
  const MediaDrawImports draw{GetDisplayKind,  GetMediaImageInfo, LockMediaImage,   UnlockMediaImage,
                              SetMediaDisplayPalette, GetClientOriginX, GetClientOriginY};
  SetMediaDrawImports(&draw);
  RegisterQZVPlayer();
  const AVIPlayerImports avi{
      GetDisplayKind,
      [](int image) {
        GFXImageInfo info{};
        (void)GetImageInfo(image, &info);
        return info.width > 0 ? 0 : -1;  // an image not in the table has no size
      },
      GetClientOriginX,
      GetClientOriginY,
      [](HDC* dc, int image) { return GraphicsDriverTable.GetImageDC ? GraphicsDriverTable.GetImageDC(dc, image) : -1; },
      [](HDC dc, int image) {
        return GraphicsDriverTable.ReleaseImageDC ? GraphicsDriverTable.ReleaseImageDC(dc, image) : -1;
      },
      [](int first, int count, const uint32_t* entries) {
        return GraphicsDriverTable.SetPaletteEntries ? GraphicsDriverTable.SetPaletteEntries(first, count, entries) : -1;
      },
      [](int image) {
        GFXImageInfo info{};
        (void)GetImageInfo(image, &info);  // an image not in the table stays zeroed
        // 1 only for 16-bit pixels laid out 5-6-5: 0xF800 is the top five bits, 0x07E0 the middle
        // six, 0x001F the low five. A 5-5-5 image, with a first mask of 0x7C00, gives 0.
        return info.bits == 16 && info.channelMasks[0] == 0xF800 && info.channelMasks[1] == 0x07E0 &&
                       info.channelMasks[2] == 0x001F
                   ? 1
                   : 0;
      },
  };
  SetAVIPlayerImports(&avi);
  (void)SetVideoPlayerFactory(kMediaFileAVI, CreateAVIPlayer);
}

}  // namespace

// Prepares what needs no window or subsystem. Defaults are filled before the game's hooks edit
// them, and the registry name is taken last, once GameSetupApplication has had its chance to
// change Name.
void PreInitApplication(HINSTANCE instance) {
  App.AppInstance = instance;
  HandImportsToEngineLibraries();
  // SetErrorMode returns the previous mode, so the inner call with 0 reads it and the outer one
  // adds the two flags to what the process inherited.
  SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  CrtSrand(GetTickCount());
  App.MessageHookList = nullptr;
  App.ExitInProgress = 0;

  char program[1021];
  if (GetModuleFileNameA(nullptr, program, sizeof program) == 0) program[0] = 0;
  GetPathDirectory(App.ModuleDirectory, sizeof App.ModuleDirectory, program);

  KeepCommandLine();

  if (HDC screen = GetDC(nullptr)) {
    GetSystemPaletteEntries(screen, 0, 256, App.SavedSystemPalette);
    ReleaseDC(nullptr, screen);
  }

  std::snprintf(App.WindowClassName, sizeof App.WindowClassName, "%s", "Default_Class");
  App.AppActive = 1;
  App.AppMinimised = 0;
  App.ExitCode = 0;
  App.ErrorText[0] = 0;
  App.QuitReceived = 0;
  App.MainWindow = nullptr;

  FillDefaultConfiguration();
  GameSetupGraphics(&GraphicsConfig);
  GameSetupSound(&SoundConfig);
  GameSetupInput(&InputConfig);
  GameSetupReserved(&ReservedConfig);
  GameSetupApplication(&AppInfo);
  SetRegistryKeyName(AppInfo.Name);
}

// Opens the subsystems in a fixed order. A failure after COM calls StopSubsystems itself, because
// WinMain registers ShutdownOnExit only after this returns 1.
int StartSubsystems() {
  // No StopSubsystems here: its CoUninitialize may only pair with a CoInitialize that succeeded.
  if (FAILED(CoInitialize(nullptr))) {
    SetErrorMessage(kErrorCom, "No puedo inicializar interface COM.");
    return 0;
  }
  DisableAutoPlay();
  BuildSinCosTables();
  if (GraphicsConfig.Enabled) {
    uint32_t flags = 0;
    if (GraphicsConfig.Windowed) flags |= GFXWindowed;
    if (GraphicsConfig.SystemMemoryBackBuffer) flags |= GFXSystemBackBuffer;
    int kind = kGraphicsDirectDraw;
    if (GraphicsConfig.UseOpenGL) {
      kind = kGraphicsOpenGL;
      if (GraphicsConfig.StencilBuffer == 0) flags |= GFXNoStencil;
    }
    int r = InitGraphics(kind, GraphicsConfig.Width, GraphicsConfig.Height, GraphicsConfig.BitsPerPixel, flags);
    if (r < 0) {
      // Stopping comes first and the message second, so an error reported while stopping is
      // overwritten by the cause of the failed start: BuildErrorText keeps an earlier error only
      // once the exit is in progress.
      StopSubsystems();
      // The negative result is added to the base: -3 gives -11003, shown as Error 11003. The
      // string is split after \xE1 because the f that follows is a hex digit and would be read as
      // part of the escape.
      SetErrorMessage(kErrorGraphicsBase + r, "No puedo inicializar el subsistema de gr\xE1" "ficos.");
      return 0;
    }
  }
  const MediaImports media{GetMainWindow};
  SetMediaImports(&media);
  if (SoundConfig.Mixer) {
    (void)OpenMixer();  // a machine without a mixer still plays
    for (const auto& line : kCentredLines) {
      int32_t l = 0, r = 0;
      // Both channels get the average, so 40 and 61 become 50 each. A line that cannot be read is
      // left as it is.
      if (line.get(&l, &r) == 0) line.set((l + r) / 2, (l + r) / 2);
    }
  }
  if (SoundConfig.Effects) {
    int r = InitSound();
    if (r < 0) {
      StopSubsystems();
      SetErrorMessage(kErrorSoundBase + r, "No puedo inicializar subsistema de sonidos.");
      return 0;
    }
  }
  if (InputConfig.Enabled) {
    int flags = 0;
    if (InputConfig.Keyboard) flags |= kInputKeyboardFlags;
    if (InputConfig.Mouse) flags |= kInputMouseFlags;
    if (InputConfig.Controllers) flags |= kInputControllerFlags;
    if (flags == 0) {
      StopSubsystems();
      SetErrorMessage(kErrorInputBase, "Flags especificados para el subsistema de entrada inv\xE1lidos.");
      return 0;
    }
    int r = InitInput(flags);
    if (r < 0) {
      StopSubsystems();
      SetErrorMessage(kErrorInputBase + r, "No puedo inicializar el subsistema de entrada.");
      return 0;
    }
  }
  int console = FindCommandLineOption(kConsoleOption);
  // Without the game's permission the option stays in the command line. sizeof counts the
  // terminator, so 9 - 1 removes the 8 characters of -console; the blanks around it wait for
  // ApplySetOptions.
  if (InputConfig.ConsoleOptionAllowed && console >= 0) {
    RemoveCommandLineSpan(console, int(sizeof kConsoleOption - 1));
    InputConfig.ConsoleEnabled = 1;
  }
  if (!CreateObjectCollector()) {
    StopSubsystems();
    SetErrorMessage(kErrorCollector, "No puedo crear el recolector de objetos.");
    return 0;
  }
  if (CreateConsole() < 0) {
    StopSubsystems();
    SetErrorMessage(kErrorConsole, "No puedo crear consola de comandos.");
    return 0;
  }
  return 1;
}

// Runs the whole list whatever was configured or started, which lets a half-finished start use it
// too. SaveAllVariables must come before UnregisterAllVariables, or there would be nothing left to
// save. COM closes after the subsystems opened under it.
void StopSubsystems() {
  DestroyObjectCollector();
  ShutdownGUI();
  DestroyConsole();
  ShutdownInput();
  CloseCDAudio(1);
  CloseMIDI();
  ShutdownSound();
  CloseMixer();
  ShutdownGraphics();
  SaveAllVariables();
  UnregisterAllVariables();
  CoUninitialize();
  RestoreAutoPlay();
}

void ShutdownGameAndEngine() {
  // The game goes first, while the subsystems it may still use are open.
  GameShutdown();
  StopSubsystems();
}

void ShutdownOnExit() {
  // Set before anything is stopped, so BuildErrorText keeps the first error against later ones
  // from the shut-down.
  App.ExitInProgress = 1;
  // The window can still be there when GameMain returned or FatalError was called without a quit;
  // it is then destroyed, and messages are pumped until PumpMessages reports the quit or the cap
  // is reached.
  if (App.MainWindow && !App.QuitReceived) {
    DestroyMainWindow();
    for (int i = 0; i < kMaxExitPumps && !PumpMessages(); ++i) {
    }
  }
  ShutdownGameAndEngine();
  DrainPaintMessages();
}

// Registered first and so run last: the box appears after the engine, and with it a full-screen
// display, is gone. It is also the only handler when the start fails.
void ShowExitError() {
  App.ExitInProgress = 1;
  DrainPaintMessages();
  if (App.ExitCode != 0) {
    MessageBeep(MB_ICONHAND);
    if (!App.ErrorText[0])
      std::snprintf(App.ErrorText, sizeof App.ErrorText, "Error interno: C\xF3" "digo %ld", long(App.ExitCode));
    MessageBoxA(nullptr, App.ErrorText, "Error", MB_ICONHAND | MB_TASKMODAL | MB_SETFOREGROUND);
  }
  // Global atoms outlive the process that added them, so this one is deleted by hand.
  if (App.InstanceAtom) {
    GlobalDeleteAtom(App.InstanceAtom);
    App.InstanceAtom = 0;
  }
  FreeMessageHookList();
}

int WinMain(HINSTANCE instance, HINSTANCE, char*, int) {
  App.StartingUp = 1;
  PreInitApplication(instance);

  char atomName[320];
  std::snprintf(atomName, sizeof atomName, "qzdxatom%s", AppInfo.Name);
  // The atom marks a running instance. If a window with the same title exists too, it is brought
  // up and this process leaves before any exit handler is registered, so the atom stays. An atom
  // without such a window does not stop the start; this run adopts it and deletes it at the end.
  if (ATOM found = GlobalFindAtomA(atomName)) {
    App.InstanceAtom = found;
    if (HWND first = FindWindowA(nullptr, AppInfo.Title)) {
      ShowWindowAsync(first, SW_RESTORE);
      ShowWindowAsync(first, SW_SHOW);
      return 0;
    }
  } else {
    App.InstanceAtom = GlobalAddAtomA(atomName);
  }

  CrtAtExit(ShowExitError);
  GamePreInit();
  if (!CreateMainWindow()) CrtExit(App.ExitCode);
  PumpMessagesOrExit();
  if (!StartSubsystems()) CrtExit(App.ExitCode);
  ApplySetOptions();
  InvalidateRect(App.MainWindow, nullptr, TRUE);
  UpdateWindow(App.MainWindow);
  // Registered only after a complete start, so a failed one, already stopped by StartSubsystems,
  // is not stopped twice and GameShutdown is not called for it. Being the later registration, it
  // runs before ShowExitError.
  CrtAtExit(ShutdownOnExit);
  App.StartingUp = 0;
  PumpMessagesOrExit();
  GameMain();
  return App.ExitCode;
}

const char* GetModuleDirectory() { return App.ModuleDirectory; }
// The buffer itself, not a copy: RemoveCommandLineSpan and ApplySetOptions edit it in place.
char* GetAppCommandLine() { return App.AppCommandLine; }
HINSTANCE GetAppInstance() { return App.AppInstance; }
HWND GetMainWindow() { return App.MainWindow; }
