// The game's hooks: the configuration they give the engine, "nosound", the
// game's console variables with the cheat refusal, and the shut-down that
// releases only what exists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/app.h"
#include "engine/app/command_line.h"
#include "engine/app/game_hooks.h"
#include "engine/base/console_vars.h"
#include "engine/base/fast_file.h"
#include "engine/base/gfx_file.h"
#include "engine/base/registry_settings.h"
#include "engine/graphics/driver_table.h"
#include "game/game_hooks.h"
#include "game/shutdown_list.h"
#include "platform/drives.h"
#include "platform/hostctl.h"
#include "tests/support/private_store.h"
#include "tests/support/recording_driver.h"

namespace {

// Initialised before main runs any test, so registry access in these tests goes to a private
// store. An empty result means the store could not be set up, and SetUp then fails every test
// here.
const bool storeReady = !UsePrivateRegistryStore().empty();

// Pre-initialises the application as the program's entry does, with these
// words after the program's name.
void PreInitWithArguments(std::vector<std::string> words) {
  // The program's name takes slot 0, as in a normal argv, so the given words start at slot 1. The
  // arguments must be set before PreInitApplication, which works from them.
  std::vector<char*> argv;
  static char program[] = "Rukaldo";
  argv.push_back(program);
  for (std::string& w : words) argv.push_back(w.data());
  HostSetProgramArguments(int(argv.size()), argv.data());
  PreInitApplication(GetModuleHandleA(nullptr));
}

class GameHooksTest : public ::testing::Test {
 protected:
  // NoSoundFlag is a global that outlives a test, so it is cleared both before and after each one.
  void SetUp() override {
    ASSERT_TRUE(storeReady);
    NoSoundFlag = 0;
  }
  void TearDown() override {
    // GamePreInit registers variables in a table shared by the process. Emptying it here lets the
    // next test start without values set by this one.
    UnregisterAllVariables();
    HostSetDriveMap(nullptr);
    HostSetProgramArguments(0, nullptr);
    NoSoundFlag = 0;
  }
};

TEST_F(GameHooksTest, SetupHooksGiveTheGamesConfiguration) {
  // With no words after the program's name, the sound settings below show the case without
  // "nosound".
  PreInitWithArguments({});
  struct {
    const char* field;
    int32_t value, expected;
  } cases[] = {
      {"Graphics.Enabled", GraphicsConfig.Enabled, 1},
      {"Graphics.Windowed", GraphicsConfig.Windowed, 0},
      {"Graphics.Width", GraphicsConfig.Width, 640},
      {"Graphics.Height", GraphicsConfig.Height, 480},
      {"Graphics.BitsPerPixel", GraphicsConfig.BitsPerPixel, 16},
      {"Graphics.SystemMemoryBackBuffer", GraphicsConfig.SystemMemoryBackBuffer, 0},
      {"Graphics.ScreenshotKey", GraphicsConfig.ScreenshotKey, 1},
      {"Graphics.UseOpenGL", GraphicsConfig.UseOpenGL, 0},
      {"Graphics.StencilBuffer", GraphicsConfig.StencilBuffer, 1},
      {"Sound.Effects", SoundConfig.Effects, 1},
      {"Sound.Mixer", SoundConfig.Mixer, 1},
      {"Input.Enabled", InputConfig.Enabled, 1},
      {"Input.Keyboard", InputConfig.Keyboard, 1},
      {"Input.Mouse", InputConfig.Mouse, 1},
      {"Input.Controllers", InputConfig.Controllers, 1},
      {"Input.ConsoleEnabled", InputConfig.ConsoleEnabled, 0},
      {"Input.ConsoleOptionAllowed", InputConfig.ConsoleOptionAllowed, 1},
      {"Reserved.Value", ReservedConfig.Value, 0},
      {"AppInfo.PauseWhenInactive", AppInfo.PauseWhenInactive, 1},
      {"NoSoundFlag", NoSoundFlag, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, c.expected) << c.field;
  EXPECT_STREQ(AppInfo.Name, "Tavimbo - Belmaris");
  EXPECT_STREQ(AppInfo.Title, "Tavimbo - Belmaris");
  EXPECT_STREQ(AppInfo.IconName, "MAIN_ICON");
  char key[kRegistryKeyNameSize];
  GetRegistryKeyName(key, sizeof key);
  EXPECT_STREQ(key, "Tavimbo - Belmaris");

  // The two graphics fields the game leaves keep whatever the engine gave.
  GraphicsConfigBlock graphics{};
  // 7 and 9 are marker values that differ from the 0 and 1 in the table above, so a write by
  // GameSetupGraphics to either field would show.
  graphics.SystemMemoryBackBuffer = 7;
  graphics.StencilBuffer = 9;
  GameSetupGraphics(&graphics);
  EXPECT_EQ(graphics.SystemMemoryBackBuffer, 7);
  EXPECT_EQ(graphics.StencilBuffer, 9);
}

TEST_F(GameHooksTest, NoSoundIsAWholeWordInAnyCase) {
  struct {
    std::vector<std::string> words;
    int off;
  } cases[] = {
      {{"nosound"}, 1},
      {{"NoSound"}, 1},
      {{"NOSOUND", "-console"}, 1},
      {{"-console", "nOsOuNd"}, 1},
      {{"+set", "numpista", "2", "nosound"}, 1},
      {{"nosoundx"}, 0},
      {{"xnosound"}, 0},
      {{"nosoun"}, 0},
      {{"no", "sound"}, 0},
      {{}, 0},
  };
  for (const auto& c : cases) {
    // Cleared for each row, so that a 1 left by an earlier match can't make a later row such as
    // "nosoundx" seem to match.
    NoSoundFlag = 0;
    PreInitWithArguments(c.words);
    const std::string line = GetAppCommandLine();
    EXPECT_EQ(NoSoundFlag, c.off) << line;
    // The switch turns off both sound settings: with off = 1 each must be 1 - 1 = 0, and with off
    // = 0 each stays 1.
    EXPECT_EQ(SoundConfig.Effects, 1 - c.off) << line;
    EXPECT_EQ(SoundConfig.Mixer, 1 - c.off) << line;
  }
}

TEST_F(GameHooksTest, PreInitRegistersTheGamesVariables) {
  // With no drives mapped, the disc search inside GamePreInit doesn't depend on the machine
  // running the test.
  HostSetDriveMap("");
  GamePreInit();
  struct {
    const char* name;
    const char* value;
    float number;
    bool cheatCallback;
  } cases[] = {
      {"cheats", "0", 0.0f, true},          {"godmode", "0", 0.0f, true},
      {"showfps", "1.000000", 1.0f, false},  // set to 1 after its default of 0
      {"numpista", "1", 1.0f, false},       {"numauto", "1", 1.0f, false},
  };
  // Text and number are checked separately because a variable holds both, and the two must agree
  // after registration and after a later set.
  for (const auto& c : cases) {
    ConsoleVariable* node = FindVariable(c.name);
    ASSERT_NE(node, nullptr) << c.name;
    EXPECT_STREQ(node->Value, c.value) << c.name;
    EXPECT_EQ(node->FloatValue, c.number) << c.name;
    EXPECT_EQ(node->Flags, 0u) << c.name;  // neither saved nor read-only
    EXPECT_EQ(node->Callback == OnCheatVariableChange, c.cheatCallback) << c.name;
  }
  // The game's globals must point at the very nodes that lookup by name returns, so a change made
  // through the console is seen by code reading the globals.
  EXPECT_EQ(FindVariable("cheats"), CheatsVariable);
  EXPECT_EQ(FindVariable("godmode"), GodModeVariable);
  EXPECT_EQ(FindVariable("showfps"), ShowFpsVariable);
  EXPECT_EQ(FindVariable("numpista"), TrackNumberVariable);
  EXPECT_EQ(FindVariable("numauto"), VehicleNumberVariable);
  char key[kRegistryKeyNameSize];
  GetRegistryKeyName(key, sizeof key);
  EXPECT_STREQ(key, GameTitle);
}

// Start-up applies "+set" options after GamePreInit, so they win over its
// values; godmode still needs cheats first.
TEST_F(GameHooksTest, SetOptionsComeAfterPreInit) {
  // godmode comes while cheats is still 0, so it is refused and stays "0". The refusal doesn't
  // stop the later option: numauto still becomes "4".
  PreInitWithArguments({"+set", "showfps", "0", "+set", "godmode", "1", "+set", "numauto", "4"});
  GamePreInit();
  ApplySetOptions();
  EXPECT_STREQ(GetVariableString("showfps"), "0");
  EXPECT_STREQ(GetVariableString("numauto"), "4");
  EXPECT_STREQ(GetVariableString("godmode"), "0");
  // The variables from the first half are still registered, so GamePreInit isn't called again.
  // Options apply from left to right: cheats becomes 1 first, and godmode is then accepted.
  PreInitWithArguments({"+set", "cheats", "1", "+set", "godmode", "1"});
  ApplySetOptions();
  EXPECT_STREQ(GetVariableString("godmode"), "1");
}

// The rows build on one another and can't be reordered. SetVariable gives 1 when the change is
// accepted and 0 when the callback refuses it. After cheats goes back to 0, godmode keeps its 1
// and can't even be set to 0, while numpista, which has no cheat callback, still changes.
TEST_F(GameHooksTest, GodModeIsRefusedWhileCheatsIsZero) {
  GamePreInit();
  struct {
    const char* name;
    const char* value;
    int result;
    const char* cheats;
    const char* godmode;
  } steps[] = {
      {"godmode", "1", 0, "0", "0"},  // refused: no cheats
      {"cheats", "1", 1, "1", "0"},   {"godmode", "1", 1, "1", "1"},
      {"cheats", "0", 1, "0", "1"},   // godmode stays as it was
      {"godmode", "0", 0, "0", "1"},  // refused again, either way
      {"numpista", "3", 1, "0", "1"},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(SetVariable(s.name, s.value, 0), s.result) << s.name << " " << s.value;
    EXPECT_STREQ(GetVariableString("cheats"), s.cheats) << s.name << " " << s.value;
    EXPECT_STREQ(GetVariableString("godmode"), s.godmode) << s.name << " " << s.value;
  }
}

int shutdownCallbackRuns = 0;
// The callback takes itself off the list while the list is being run, so the shut-down loop must
// cope with an entry vanishing under it. This also keeps a second GameShutdown from counting
// again.
void CountShutdown() {
  ++shutdownCallbackRuns;
  RemoveShutdownCallback(CountShutdown);
}

TEST_F(GameHooksTest, ShutdownReleasesOnlyWhatExists) {
  // The recording driver notes each graphics call, which lets the test see what is freed and in
  // what order without a real display.
  InstallRecordingDriver();
  ClearShutdownList();
  shutdownCallbackRuns = 0;
  ASSERT_EQ(AddShutdownCallback(CountShutdown), 0);
  // Nothing here deletes these two objects: GameShutdown takes them over and must leave both
  // pointers null.
  GraphicsArchive = new CGFXFile();
  SoundArchive = new CFastFile();
  // Any handle other than -1 stands for an existing image. 5 and 7 differ only to keep the two
  // apart, and both must read -1 afterwards.
  PointerImage = 5;
  ConsoleBackgroundImage = 7;
  GameShutdown();
  EXPECT_EQ(shutdownCallbackRuns, 1);
  EXPECT_EQ(GetShutdownListCount(), 0);
  EXPECT_EQ(GraphicsArchive, nullptr);
  EXPECT_EQ(SoundArchive, nullptr);
  EXPECT_EQ(PointerImage, -1);
  EXPECT_EQ(ConsoleBackgroundImage, -1);
  std::vector<const void*> freed;
  // The free call receives the address of the handle variable, not its value, so the addresses
  // tell which image was freed and in which order.
  for (const RecordedCall& call : GetRecordedCalls())
    if (call.slot == kGFXSlotFreeImage) freed.push_back(call.pointers.at(0));
  ASSERT_EQ(freed.size(), 2u);
  EXPECT_EQ(freed[0], &PointerImage);  // the pointer first, then the console background
  EXPECT_EQ(freed[1], &ConsoleBackgroundImage);

  // As after a fatal error before GameMain made anything.
  ClearRecordedCalls();
  // Both archives are now null and both handles -1, so this run must reach the driver with no call
  // at all, and the callback count stays at 1.
  GameShutdown();
  EXPECT_TRUE(GetRecordedCalls().empty());
  EXPECT_EQ(shutdownCallbackRuns, 1);
  // Puts the null driver in place of the recording one and empties the list, since both are shared
  // with later tests.
  FillNullDriverTable();
  ClearShutdownList();
}

}  // namespace
