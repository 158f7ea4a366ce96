// Start-up's "-console" step: honoured only when the game allows it, and
// taken out of the command line when it is.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/app/app.h"
#include "engine/app/app_state.h"
#include "engine/app/main_window.h"
#include "tests/support/private_store.h"

namespace {

const bool kPrivateStore = (UsePrivateRegistryStore(), true);

// Each case starts and stops the engine; a case that ends early is stopped
// here.
class StartupOptions : public ::testing::Test {
 protected:
  void TearDown() override {
    StopSubsystems();
    DestroyMainWindow();
    DrainPaintMessages();
    App.QuitReceived = 0;
  }
};

TEST_F(StartupOptions, ConsoleOptionEnablesTheConsoleOnlyWhenAllowed) {
  struct {
    int allowed;
    int enabled;
    const char* rest;
  } cases[] = {{1, 1, " nosound"}, {0, 0, "-console nosound"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "allowed " << c.allowed << ", enabled " << c.enabled);
    PreInitApplication(GetModuleHandleA(nullptr));
    GraphicsConfig.Enabled = 0;  // no display needed for this step
    InputConfig.ConsoleOptionAllowed = c.allowed;
    std::snprintf(App.AppCommandLine, sizeof App.AppCommandLine, "%s", "-console nosound");
    ASSERT_EQ(CreateMainWindow(), 1);
    ASSERT_EQ(StartSubsystems(), 1) << GetErrorText();
    EXPECT_EQ(InputConfig.ConsoleEnabled, c.enabled);
    EXPECT_STREQ(GetAppCommandLine(), c.rest);
    StopSubsystems();
    DestroyMainWindow();
    DrainPaintMessages();
    App.QuitReceived = 0;
  }
}

}  // namespace
