// The window procedure, the pump and activation, driven through the real
// event path (headless SDL) wherever a user's action starts it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "engine/app/app.h"
#include "engine/app/app_state.h"
#include "engine/app/main_window.h"
#include "engine/input/input.h"
#include "platform/hostctl.h"
#include "tests/support/engine_window.h"

namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenEngineWindow());
    DrainTyped();
  }
  void TearDown() override {
    App.ExitInProgress = 0;
    AppInfo.PauseWhenInactive = 0;
    CloseEngineWindow();
  }
  static void DrainTyped() {
    for (int i = 0; i < 130; ++i) PopTypedChar();
  }
  // Every character typed since the last call, one per logic step.
  static std::u16string Typed() {
    std::u16string out;
    PumpMessages();
    for (int i = 0; i < 130; ++i) {
      PopTypedChar();
      if (uint16_t c = GetLastKeyChar()) out += char16_t(c);
    }
    return out;
  }
};

TEST_F(MainWindowTest, ClassNameIsDxappAndRandomDigits) {
  std::string name = App.WindowClassName;
  ASSERT_EQ(name.size(), 63u);
  EXPECT_EQ(name.substr(0, 5), "DXAPP");
  EXPECT_EQ(name.find_first_not_of("0123456789", 5), std::string::npos);
}

TEST_F(MainWindowTest, KeysReachTheTypedQueue) {
  struct {
    const char* key;
    std::u16string typed;
  } cases[] = {
      {"A", u"a"},                  // the character the key types
      {"Left", u"\x0108"},          // navigation keys as their KeyCode
      {"Delete", u"\x0102"},
      {"Backspace", u"\x0008"},     // control characters from the key itself
      {"Return", u"\x000D"},
      {"Escape", u"\x001B"},
      {"`", u""},                   // the console key never types
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(HostInjectKey(c.key, true));
    ASSERT_TRUE(HostInjectKey(c.key, false));
    EXPECT_EQ(Typed(), c.typed) << c.key;
  }
}

TEST_F(MainWindowTest, FiveCharactersArriveOneAStepInOrder) {
  HostInjectText("hola!");
  PumpMessages();
  std::string got;
  for (int step = 0; step < 6; ++step) {
    PopTypedChar();
    got += char(GetLastKeyChar() ? GetLastKeyChar() : '.');
  }
  EXPECT_EQ(got, "hola!.");
}

TEST_F(MainWindowTest, ControlQClosesAndThePumpReportsQuit) {
  HostInjectKey("Left Ctrl", true);
  HostInjectKey("Q", true);
  HostInjectKey("Q", false);
  HostInjectKey("Left Ctrl", false);
  // WM_CLOSE is posted while the key is handled and taken by the same pump.
  EXPECT_EQ(PumpMessages(), 1);
  EXPECT_EQ(App.QuitReceived, 1);
  EXPECT_TRUE(IsWindow(App.MainWindow));  // closing asks to quit; it destroys nothing
  EXPECT_EQ(PumpMessages(), 1);  // latched
}

TEST_F(MainWindowTest, CloseBoxEndsThePump) {
  HostInjectClose();
  int quit = 0;
  for (int i = 0; i < 3 && !quit; ++i) quit = PumpMessages();
  EXPECT_EQ(quit, 1);
}

int countedUserMessages = 0;
LRESULT CountingHook(HWND, UINT message, WPARAM, LPARAM, int* go) {
  if (message == WM_USER) {
    ++countedUserMessages;
    *go = 0;
  }
  return 0;
}

TEST_F(MainWindowTest, PumpHandlesAtMostHundredUnlessActivationWaits) {
  ASSERT_EQ(AddMessageHook(CountingHook), 0);
  countedUserMessages = 0;
  for (int i = 0; i < 150; ++i) PostMessageA(App.MainWindow, WM_USER, 0, 0);
  PumpMessages();
  EXPECT_EQ(countedUserMessages, 100);
  PumpMessages();
  EXPECT_EQ(countedUserMessages, 150);

  countedUserMessages = 0;
  for (int i = 0; i < 150; ++i) PostMessageA(App.MainWindow, WM_USER, 0, 0);
  PostMessageA(App.MainWindow, WM_ACTIVATE, WA_ACTIVE, 0);
  PumpMessages();
  EXPECT_EQ(countedUserMessages, 150);
}

TEST_F(MainWindowTest, HookListGrowsAndRemoves) {
  auto a = [](HWND, UINT, WPARAM, LPARAM, int*) -> LRESULT { return 0; };
  MessageHook first = a;
  for (int i = 0; i < 40; ++i) ASSERT_EQ(AddMessageHook(i == 0 ? first : CountingHook), 0);
  EXPECT_EQ(App.MessageHookList->count, 40);
  EXPECT_EQ(App.MessageHookList->capacity, 48);
  RemoveMessageHook(first);
  EXPECT_EQ(App.MessageHookList->count, 39);
  EXPECT_EQ(App.MessageHookList->hooks[0], CountingHook);
  RemoveMessageHook(first);  // absent: nothing
  EXPECT_EQ(App.MessageHookList->count, 39);
}

TEST_F(MainWindowTest, ProcedureAnswers) {
  struct {
    UINT message;
    WPARAM wParam;
    LRESULT result;
  } cases[] = {
      {WM_POWERBROADCAST, 0, BROADCAST_QUERY_DENY},
      // The system-message filter refuses these before the procedure sees them.
      {WM_SYSCOMMAND, SC_SCREENSAVE, 1},
      {WM_SYSCOMMAND, SC_MONITORPOWER | 2, 1},
      {WM_SYSCOMMAND, SC_TASKLIST, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SendMessageA(App.MainWindow, c.message, c.wParam, 2), c.result) << c.message << " " << c.wParam;
  EXPECT_TRUE(IsWindow(App.MainWindow));  // none of them closed it
}

TEST_F(MainWindowTest, ActivationFollowsSizeAndActivateMessages) {
  SendMessageA(App.MainWindow, WM_SIZE, SIZE_MINIMIZED, 0);
  EXPECT_EQ(IsAppActive(), 0);
  SendMessageA(App.MainWindow, WM_SIZE, SIZE_RESTORED, 0);
  EXPECT_EQ(IsAppActive(), 1);
  SendMessageA(App.MainWindow, WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_EQ(IsAppActive(), 0);
  SendMessageA(App.MainWindow, WM_ACTIVATE, WA_CLICKACTIVE, 0);
  EXPECT_EQ(IsAppActive(), 1);
}

TEST_F(MainWindowTest, PauseWhenInactiveBlocksUntilActiveAgain) {
  AppInfo.PauseWhenInactive = 1;
  HostInjectFocus(true);
  PumpMessages();
  ASSERT_EQ(IsAppActive(), 1);

  std::atomic<bool> reactivated{false};
  HostInjectFocus(false);
  std::thread user([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    reactivated = true;
    HostInjectFocus(true);
  });
  EXPECT_EQ(PumpMessages(), 0);
  EXPECT_TRUE(reactivated.load());  // it could only return once active again
  user.join();

  // During exit the pump never blocks, active or not.
  HostInjectFocus(false);
  App.ExitInProgress = 1;
  EXPECT_EQ(PumpMessages(), 0);
  EXPECT_EQ(IsAppActive(), 0);
}

TEST_F(MainWindowTest, DestroyPostsQuit) {
  DestroyMainWindow();
  EXPECT_EQ(GetMainWindow(), nullptr);
  EXPECT_EQ(PumpMessages(), 1);
}

}  // namespace
