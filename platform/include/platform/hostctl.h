// Settings and test controls of the platform layer.
//
// Settings are environment variables read once, at first use:
//   HOST_CLOCK=virtual     time moves only when the program waits, sleeps,
//                          pumps messages or presents; runs are repeatable
//                          (the SDL sound output mixes as it moves, and a
//                          move waits for the threads it woke)
//   HOST_CLOCK_START=TICK  the virtual clock's first tick (1000000)
//   HOST_INPUT_SCRIPT=FILE timed input fed through the real event path
//                          (platform/src/host/input_script.cpp); checked
//                          whole at the program's start, which it ends when
//                          the script is refused
//   HOST_RUNTIME_DIR=DIR   the per-user folder for atoms and the window
//                          directory (default: $XDG_RUNTIME_DIR, else /tmp)
//   HOST_LOG=FILE          appends a line for each notable platform event
//                          (windows shown, restore requests, message boxes)
//   HOST_DRIVES=...        the drive map (platform/drives.h)
//   HOST_WINDOWED=1        a full-screen display mode is shown in a window
//                          of its size instead of scaled to the screen
//   HOST_FRAME_CAPTURE=DIR each frame shown on the DirectDraw primary is
//                          written there as frame000001.bmp, ... (24 bits)
//   HOST_FRAME_CAPTURE_FRAMES=LIST only these frames ("1,5,10-20")
//   HOST_PRESENTER=software|accelerated  how windows are painted (default:
//                          accelerated only on a graphics processor)
// The controls below feed events as a device would; tests use them to drive
// the program through the same path as a user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Pushes an input event into the event source. Key names are SDL's
// ("A", "Left Ctrl", "Escape", "`"); a key press that gives a character also
// sends that character as typed text, as a keyboard does.
bool HostInjectKey(const char* keyName, bool down);
void HostInjectText(const char* utf8);
void HostInjectMouseMove(int x, int y);
void HostInjectMouseButton(int button, bool down);
// The window manager's requests: close box, focus change, minimise, restore.
void HostInjectClose();
void HostInjectFocus(bool gained);
void HostInjectMinimise(bool minimised);

// Appends one line to the HOST_LOG file, when set.
void HostLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

bool HostClockIsVirtual();
// Switches this process to the virtual clock, reading startTick now.
void HostUseVirtualClock(uint32_t startTick);
// Goes back to the clock that HOST_CLOCK and HOST_CLOCK_START choose, from
// their start, as at the process's start; for a test that switched. Nothing
// may run on the clock being left (sound output, timers, timed waits).
void HostUseClockSetting();
// Moves the virtual clock on; nothing on the real clock.
void HostAdvanceClock(uint32_t milliseconds);
// Milliseconds since the clock started (virtual or real).
uint32_t HostClockElapsed();

// Whether a real display exists (not a headless video driver).
bool HostHasDisplay();

// The process arguments, from which GetCommandLineA is built; the program's
// entry calls it, tests may call it again.
void HostSetProgramArguments(int argc, char** argv);

// ---- input devices ----------------------------------------------------------
// The next count reads of that kind of device fail with DIERR_INPUTLOST, as
// a lost device's do (the retry after re-acquiring counts as a read too).
enum HostInputDeviceKind { kHostKeyboardDevice = 0, kHostMouseDevice = 1, kHostControllerDevice = 2 };
void HostFailDeviceReads(int kind, int count);
// The input library: 2 present (the default), 1 present without its entry
// point, 0 missing.
void HostSetDirectInputLibrary(int availability);
// What SPI_GETMOUSE reports (ok false: the call fails). The defaults are the
// usual desktop's: thresholds 6 and 10, acceleration 1.
void HostSetMouseSettings(bool ok, int threshold1, int threshold2, int acceleration);
// Virtual game controllers, seen by the controller enumeration from the next
// one on. Returns an id, or -1. Axis values -32768..32767; hat values are
// bits 1 up, 2 right, 4 down, 8 left.
int HostAttachController(int axes, int buttons, int hats);
void HostDetachController(int id);
void HostSetControllerAxis(int id, int axis, int value);
void HostSetControllerButton(int id, int button, bool down);
void HostSetControllerHat(int id, int hat, int value);
// Replaces the input script with another file now (null: none); its times
// count from now. False when the file is refused: its file, line and reason
// go to standard error and none of it runs.
bool HostLoadInputScript(const char* path);
// Checks a script's text as the loader does; false with the line and reason
// of the first line it cannot take. For the fuzz target of the loader.
bool HostCheckInputScript(const std::string& text, int* line, std::string* reason);

// ---- registry store ---------------------------------------------------------
// HOST_REGISTRY_DIR=DIR   the folder of the per-user registry store (default:
//                         $XDG_CONFIG_HOME/rukaldo-host/registry, else
//                         ~/.config/rukaldo-host/registry), read at first use
// While set, every change of the store fails as on a full or read-only disk.
void HostFailRegistryWrites(bool fail);
// The process is killed, as by a crash, once the store's next change has put
// byteCount bytes into its temporary file; for child processes of tests.
void HostKillDuringRegistryWrite(long byteCount);
// The text a rewrite of the store writes after reading text; *keptLines
// (may be null) gets the number of lines kept because they were not
// understood. Touches no file; for the fuzz target of the store's reader.
std::string HostRewriteRegistryStore(const std::string& text, size_t* keptLines);
// The next use reads HOST_REGISTRY_DIR again and the store from its folder;
// for a test that points the setting at a store of its own, before and after.
void HostReadRegistrySettingAgain();
// How long a change waits for the store's lock held by another process
// before it fails with ERROR_LOCK_VIOLATION; negative: the default (3 s).
void HostSetRegistryLockWait(int milliseconds);

// ---- processor and system version -------------------------------------------
// Answers of a made-up processor (platform/cpu.h), in place of the real one.
// Leaves not listed read as zeros; the time-stamp counter runs at
// timeStampMHz ticks per microsecond of the performance counter.
struct HostCpuAnswers {
  bool hasIdInstruction;
  bool alignmentCheckToggles;
  uint32_t leaf0[4];          // EAX, EBX, ECX, EDX of leaf 0
  uint32_t leaf1[4];          // of leaf 1
  uint32_t extendedLeaf0[4];  // of leaf 0x80000000
  uint32_t extendedLeaf1[4];  // of leaf 0x80000001
  uint32_t timeStampMHz;
};
// Null goes back to the real processor.
void HostSetCpuAnswers(const HostCpuAnswers* answers);
// What GetVersionExA reports (ok false: the call fails); by default the
// host's kernel version with the platform id VER_PLATFORM_HOST.
void HostSetVersionAnswer(bool ok, uint32_t platformId, uint32_t major, uint32_t minor, uint32_t build);

// ---- DirectDraw -------------------------------------------------------------
// The library: 2 present (the default), 1 present without its entry point,
// 0 missing.
void HostSetDirectDrawLibrary(int availability);
// Every surface that exists now reports itself lost until it is restored.
void HostLoseDirectDrawSurfaces();
// The calls a test can make fail.
enum HostDirectDrawCall {
  kHostDDCreate = 0,  // DirectDrawCreateEx
  kHostDDSetCooperativeLevel,
  kHostDDSetDisplayMode,
  kHostDDCreateSurface,
  kHostDDCreateClipper,
  kHostDDCreatePalette,
  kHostDDClipperSetHWnd,
  kHostDDSetClipper,
  kHostDDGetSurfaceDesc,
  kHostDDGetAttachedSurface,
  kHostDDBlt,
  kHostDDBltFast,
  kHostDDFlip,
  kHostDDLock,
  kHostDDRestore,
  kHostDDSetColorKey,
  kHostDDSetPalette,
  kHostDDGetDC,
  kHostDDReleaseDC,
  kHostDDPaletteSetEntries,
  kHostDDCallCount
};
// The next count calls of that kind answer result (count 0 ends it). A
// failing call changes nothing.
void HostFailDirectDrawCalls(int call, int32_t result, int count);
// While set, surfaces asked for in video memory cannot be made
// (DDERR_OUTOFVIDEOMEMORY); system memory still works.
void HostSetVideoMemoryExhausted(bool exhausted);
// The last frame shown on the DirectDraw primary as 0x00RRGGBB pixels, top
// row first; false before the first. *count (may be null) is the number of
// frames shown so far.
bool HostGetPresentedFrame(const uint32_t** pixels, int* width, int* height, uint32_t* count);
// Clears every control above, forgets the presented frame and reads the
// settings again at the next frame.
void HostResetDirectDraw();
// The frames that HOST_FRAME_CAPTURE_FRAMES selects, read from list as the
// capture reads the setting (for tests and fuzzing): writes at most capacity
// ranges (first to last, both included) and returns how many the list holds,
// or kHostFrameListInvalid for a list that is not entries "N" or "N-M"
// (N <= M) separated by commas. An empty list selects every frame.
struct HostFrameRange {
  uint32_t first, last;
};
constexpr size_t kHostFrameListInvalid = ~size_t(0);
size_t HostParseFrameList(const char* list, HostFrameRange* ranges, size_t capacity);
// False, with the reason on standard error, when HOST_FRAME_CAPTURE_FRAMES
// is set to a list HostParseFrameList refuses (the program then ends at
// start with status 1 rather than capture every frame).
bool HostCheckFrameCaptureSetting();

// ---- sound --------------------------------------------------------------------
// HOST_AUDIO_OUTPUT=sdl|manual|fast  the sound mixer's output (default sdl):
//                         SDL audio; frames mixed only on HostRenderAudio;
//                         or a thread that mixes faster than real time
// HOST_AUDIO_SPEED=N      the fast output's speed, N times real time (8)
enum HostAudioOutput { kHostAudioSdl = 0, kHostAudioManual = 1, kHostAudioFast = 2 };
// The output for the next sound object made while none exists; -1 goes back
// to the setting.
void HostSetAudioOutput(int output);
// The manual output: mixes the next frames into out (stereo pairs, 16 bits)
// and moves every playing cursor on. Frames mixed; 0 while no manual output
// is open.
int HostRenderAudio(int16_t* out, int frames);
// Frames the open output has mixed so far.
uint64_t HostAudioFramesMixed();
// Every sound buffer that exists now is lost until it is restored.
void HostLoseSoundBuffers();
// The library: 2 present (the default), 1 present without its entry point,
// 0 missing.
void HostSetDirectSoundLibrary(int availability);
enum HostDirectSoundCall {
  kHostDSCreate = 0,  // DirectSoundCreate8
  kHostDSSetCooperativeLevel,
  kHostDSCreateBuffer,
  kHostDSDuplicate,
  kHostDSLock,
  kHostDSPlay,
  kHostDSRestore,
  kHostDSSetNotify,
  kHostDSSetVolume,
  kHostDSSetPan,
  kHostDSSetFrequency,
  kHostDSCallCount
};
// The next count calls of that kind answer result (count 0 ends it). A
// failing call changes nothing.
void HostFailDirectSoundCalls(int call, int32_t result, int count);
// Clears every sound control above (the output choice included).
void HostResetDirectSound();

// ---- mixer lines ----------------------------------------------------------------
// Lines by number: 0 master, 1 wave out, 2 compact disc, 3 synthesizer.
// Makes a line present or missing, with its channels (1 or 2), its volume
// control's bounds and its values now (as the desktop would have left them).
void HostConfigureMixerLine(int line, bool present, int channels, uint32_t minimum, uint32_t maximum,
                            uint32_t left, uint32_t right);
// The values the line's control holds now (right = left on one channel);
// false for a missing line.
bool HostGetMixerLineValues(int line, uint32_t* left, uint32_t* right);
// The number of mixer devices: 1 (the default) or 0.
void HostSetMixerDevices(int count);
enum HostMixerCall {
  kHostMixerOpen = 0,
  kHostMixerGetCaps,
  kHostMixerRead,   // control values read, of the line given
  kHostMixerWrite,  // control values written, of the line given
  kHostWaveOutOpen,
  kHostMixerCallCount
};
// The next count calls of that kind fail (line -1: of any line).
void HostFailMixerCalls(int call, int line, int count);
// Every line back to stereo 0..65535 at 65535, one device, no failures.
void HostResetMixer();

// ---- MCI devices: CD audio and the MIDI sequencer -------------------------------
// HOST_SOUNDFONT=FILE     the sequencer's General MIDI soundfont (default:
//                         /usr/share/sounds/sf2/TimGM6mb.sf2, else
//                         /usr/share/sounds/sf2/default-GM.sf2); without one
//                         the sequencer does not open (MCIERR_DEVICE_NOT_INSTALLED)
// Scripted answers, laid over the real devices for faults they cannot show:
// the next count commands with that message (0: any but MCI_OPEN and
// MCI_CLOSE) answer error and change nothing; count 0 ends it.
void HostFailMciCommands(uint32_t message, uint32_t error, int count);
// While not 0, every device answers this mode to MCI_STATUS_MODE.
void HostSetMciModeAnswer(uint32_t mode);
// The synthesizer library's file name (null: the default,
// "libfluidsynth.so.3"); a name that does not load stands for a machine
// without it (the sequencer's open answers MCIERR_CANNOT_LOAD_DRIVER).
void HostSetSynthLibrary(const char* name);
// Clears the scripted answers and the library name; open devices stay open.
void HostResetMci();
// ---- dialogs (platform/dialogs.h) ---------------------------------------------
// Makes the bitmap resource of that name missing for LoadBitmapImage, as a
// program built without it would be (null: every resource is there again).
void HostHideBitmapResource(const char* name);
// The picture the dialog of that window showed last (0x00RRGGBB, top row
// first); false when the window is no dialog or has not painted yet.
bool HostGetDialogPicture(struct HostWindow* window, const uint32_t** pixels, int* width, int* height);
// ---- modules and display modes ------------------------------------------------
// A frame shown by an OpenGL swap counts as shown like the DirectDraw
// primary's: HostGetPresentedFrame and HOST_FRAME_CAPTURE give it too.
// A module that LoadLibraryA finds by that file name (case ignored) before
// the layer's own: GetProcAddress asks resolve, whose null answer means the
// export is missing. name and data must outlive the module.
typedef void* (*HostModuleResolver)(const char* symbol, void* data);
void HostAddFakeModule(const char* name, HostModuleResolver resolve, void* data);
// Forgets every module added above.
void HostRemoveFakeModules();
// Modules loaded and not freed yet.
int HostCountLoadedModules();
// The next count display-mode changes that name a mode fail with
// DISP_CHANGE_FAILED.
void HostRefuseDisplayModes(int count);
// The mode the last successful change named, 0 x 0 for the desktop's.
void HostGetDisplayMode(int* width, int* height, int* bits);
// ---- video files (platform/vfw.h) ---------------------------------------------
// Opens the first stream of fccType of an AVI file held in memory (the bytes
// are copied), as AVIStreamOpenFromFileA opens a file's; for fuzzing the reader.
struct HostAVIStream;
int32_t HostOpenAviStreamFromMemory(HostAVIStream** stream, const uint8_t* bytes, size_t size, uint32_t fccType);
// ---- streamed music: the mixer held still ----------------------------------------
// Paused, the mixer's output plays silence and no cursor, block or
// notification moves on (a device that stopped taking sound); false goes on.
// HostResetDirectSound clears it.
void HostPauseAudioMixer(bool paused);
// ---- SDL's video driver ---------------------------------------------------------
// Ends SDL's video, and the events it started, so that the next window or
// event poll starts them again with SDL_VIDEODRIVER as it stands then; for
// a test that asks for another driver than an earlier test of the same
// program started SDL with. False, changing nothing, while a window shows.
bool HostRestartSdlVideo();
// ---- the private runtime folder -------------------------------------------------
// The next use reads HOST_RUNTIME_DIR again, for a test that looks for
// another run's atoms and windows in that run's folder, and then in its own
// again. False, changing nothing, while this process lists windows of its own
// in the folder it has.
bool HostReadRuntimeSettingAgain();
