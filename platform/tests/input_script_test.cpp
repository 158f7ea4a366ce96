// The input script: a script the loader cannot take whole is refused with its
// file, line and reason and none of it runs; a good one runs every line; a
// press or click is seen by a program that reads key state, not only by one
// that reads messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/directinput.h"
#include "platform/hostctl.h"
#include "platform/win32.h"
#include "tests/support/scoped_clock.h"
#include "tests/support/temp_folder.h"

namespace {

// A script in a temporary file, removed with the object.
class ScriptFile {
 public:
  // path_ is built from folder_, which works because folder_ is declared first and therefore
  // constructed first. The text is written byte for byte, so CR LF endings and bytes that are not
  // UTF-8 reach the loader unchanged.
  explicit ScriptFile(const std::string& text) : path_(folder_.HostPath("script.txt")) {
    EXPECT_TRUE(folder_.Made());
    folder_.Write("script.txt", std::vector<uint8_t>(text.begin(), text.end()));
  }
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;
  // The pointer is good only while this object lives.
  const char* path() const { return path_.c_str(); }

 private:
  TempFolder folder_{"script"};
  std::string path_;
};

// Drains the queue, which feeds the script on every look.
void Pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

// Goes through the library and its entry point as a program would. Returns null when the entry is
// missing or creation fails; otherwise the caller must Release the object.
IDirectInput8A* CreateInput() {
  HostSetDirectInputLibrary(2);
  DirectInput8CreateProc create = GetDirectInputEntry(LoadDirectInputLibrary("DINPUT8.DLL"), "DirectInput8Create");
  void* object = nullptr;
  if (!create || FAILED(create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &object, nullptr))) return nullptr;
  return static_cast<IDirectInput8A*>(object);
}

// The data format is set before Acquire, as DirectInput requires. Background, nonexclusive access
// lets the device be read with no window of its own. Null means creation failed; a failure in a
// later step is recorded but the device is still returned, and the caller releases it.
IDirectInputDevice8A* Acquired(IDirectInput8A* input, const GUID& guid, const DIDATAFORMAT& format) {
  IDirectInputDevice8A* d = nullptr;
  if (FAILED(input->CreateDevice(guid, &d, nullptr))) return nullptr;
  EXPECT_EQ(d->SetDataFormat(&format), DI_OK);
  EXPECT_EQ(d->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DI_OK);
  EXPECT_EQ(d->Acquire(), DI_OK);
  return d;
}

class InputScriptTest : public ::testing::Test {
 protected:
  // Runs even when an assertion ended the test early, so no script carries over into the next
  // test.
  void TearDown() override { HostLoadInputScript(nullptr); }

 private:
  // As a member it covers the whole test, TearDown included.
  ScopedVirtualClock clock_{2000000};
};

struct BadScript {
  const char* name;
  std::string text;  // after a first line that would press A
  int line;
  const char* reason;
};

TEST_F(InputScriptTest, AScriptItCannotTakeWholeIsRefusedAndNoneOfItRuns) {
  // Several cases sit at an edge. 4294967296 is 2 to the power 32 and would wrap to 0 in 32 bits.
  // The long line has 8 + 1100 = 1108 bytes, over the limit of 1023. The byte E9 opens a
  // multi-byte UTF-8 sequence, but a newline follows it.
  const BadScript cases[] = {
      {"negative time", "-5 key B press\n100 close\n", 2, "negative time"},
      {"too large time", "4294967296 close\n", 2, "time above 2147483647 ms"},
      {"time not a number", "1e3 close\n", 2, "not a whole number"},
      {"earlier than the line before", "50 close\n20 close\n", 3, "earlier than the line before"},
      {"over-long line", "10 text " + std::string(1100, 'x') + "\n20 close\n", 2, "longer than 1023 bytes"},
      {"unknown verb", "# a comment\n\n10 jump\n", 4, "unknown event"},
      {"bad key name", "10 key Hyperspace press\n", 2, "unknown key name"},
      {"key without an action", "10 key A\n", 2, "key needs a key name"},
      {"mouse without y", "10 mouse 10\n", 2, "mouse needs x and y"},
      {"button without an action", "10 button 1\n", 2, "button needs a number"},
      {"button out of range", "10 button 4 click\n", 2, "button number is not 1, 2 or 3"},
      {"close with an argument", "10 close now\n", 2, "unexpected argument"},
      {"text that is not UTF-8", "10 text caf\xE9\n", 2, "not UTF-8"},
  };
  IDirectInput8A* input = CreateInput();
  ASSERT_NE(input, nullptr);
  IDirectInputDevice8A* keyboard = Acquired(input, GUID_SysKeyboard, c_dfDIKeyboard);
  ASSERT_NE(keyboard, nullptr);
  for (const BadScript& c : cases) {
    SCOPED_TRACE(c.name);
    // The first line is valid and due at once, so a loader that queued lines while still parsing
    // would leave A held down.
    ScriptFile file("0 key A down\n" + c.text);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(HostLoadInputScript(file.path()));
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(file.path()), std::string::npos) << said;
    EXPECT_NE(said.find("line " + std::to_string(c.line) + ":"), std::string::npos) << said;
    EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    // Many looks at the queue, so that a line kept by mistake would have its chance to run.
    for (int i = 0; i < 50; ++i) Pump();
    uint8_t keys[256];
    ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    EXPECT_EQ(keys[0x1E], 0);  // the good first line did not run either
  }
  testing::internal::CaptureStderr();
  EXPECT_FALSE(HostLoadInputScript("/nonexistent/rukaldo-script"));
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("/nonexistent/rukaldo-script"), std::string::npos) << said;
  EXPECT_NE(said.find("No such file"), std::string::npos) << said;
  keyboard->Release();
  input->Release();
}

// Global because the window procedure receives no pointer to the test; the test clears both
// records before it loads its script.
std::vector<UINT> seen;
std::string typed;

// Keeps only the message kinds the test compares, so activation, sizing and painting do not
// disturb the list. WM_CLOSE is answered here because DefWindowProcA would destroy the window,
// which the test does itself.
LRESULT RecordingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_MOUSEMOVE ||
      m == WM_CLOSE)
    seen.push_back(m);
  if (m == WM_CHAR) typed += char(wp);
  if (m == WM_CLOSE) return 0;
  return DefWindowProcA(w, m, wp, lp);
}

TEST_F(InputScriptTest, AGoodScriptRunsEveryLineIncludingClose) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "InputScriptTest";
  ASSERT_NE(RegisterClassExA(&wc), 0);
  HWND window = CreateWindowExA(0, "InputScriptTest", "script", WS_OVERLAPPEDWINDOW, 0, 0, 64, 48, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  ShowWindow(window, SW_SHOWNORMAL);
  SetForegroundWindow(window);
  // Messages from creating and showing the window are taken first and the records then cleared, so
  // what they hold afterwards comes from the script.
  Pump();
  seen.clear();
  typed.clear();
  const std::string longText = "una frase de mas de treinta y un caracteres";
  // Mixes CR LF with plain LF endings and repeats times: equal times are accepted, only an earlier
  // one is refused.
  ScriptFile file(
      "# every verb once, at times that the comments and blank lines do not change\r\n"
      "\n"
      "10 key A press\r\n"
      "10 text " + longText + "\n"
      "20 mouse 5 6\n"
      "20 button 1 click   # a trailing comment\n"
      "30 focus out\n"
      "30 focus in\n"
      "40 minimise\n"
      "40 restore\n"
      "50 close\n");
  ASSERT_TRUE(HostLoadInputScript(file.path()));
  // Stops at WM_CLOSE, the last event of the script. The bound turns a lost close into a failed
  // comparison instead of an endless loop.
  for (int i = 0; i < 2000 && (seen.empty() || seen.back() != WM_CLOSE); ++i) Pump();
  // One key pair only: the text line must arrive as characters without key messages. The focus and
  // minimise lines leave no entry, as RecordingProc does not record their messages.
  const std::vector<UINT> expected = {WM_KEYDOWN, WM_KEYUP, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_CLOSE};
  EXPECT_EQ(seen, expected);
  // The leading "a" belongs to the key press. Pump never calls TranslateMessage, so that character
  // has to come without it.
  EXPECT_EQ(typed, "a" + longText);  // the long text arrives whole
  DestroyWindow(window);
  UnregisterClassA("InputScriptTest", nullptr);
}

TEST_F(InputScriptTest, APressAndAClickAreSeenByPollsOfKeyState) {
  IDirectInput8A* input = CreateInput();
  ASSERT_NE(input, nullptr);
  IDirectInputDevice8A* keyboard = Acquired(input, GUID_SysKeyboard, c_dfDIKeyboard);
  IDirectInputDevice8A* mouse = Acquired(input, GUID_SysMouse, c_dfDIMouse);
  ASSERT_NE(keyboard, nullptr);
  ASSERT_NE(mouse, nullptr);
  // Two presses of one key read as two, then a click on each path.
  ScriptFile file("0 key A press\n0 key A press\n0 button 1 click\n0 button 2 click\n");
  ASSERT_TRUE(HostLoadInputScript(file.path()));
  std::string keyReads, buttonReads, asyncReads;
  // Notes changes only, and starts at the first down. Polls of u, D, D, u, D, u therefore give
  // "DuDu", however many polls each state lasts.
  auto record = [](std::string& reads, bool down) {
    char c = down ? 'D' : 'u';
    if (reads.empty() ? down : reads.back() != c) reads += c;
  };
  // There is one poll after each Pump, while every script line is due at time 0. Each down and
  // each up between presses must thus last through a poll, or a letter would be missing from the
  // strings below.
  for (int frame = 0; frame < 100; ++frame) {
    Pump();
    uint8_t keys[256];
    ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    record(keyReads, keys[0x1E] & 0x80);
    DIMOUSESTATE state;
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    record(buttonReads, state.rgbButtons[0] & 0x80);
    record(asyncReads, GetAsyncKeyState(VK_RBUTTON) & 0x8000);
  }
  EXPECT_EQ(keyReads, "DuDu");
  EXPECT_EQ(buttonReads, "Du");
  EXPECT_EQ(asyncReads, "Du");
  mouse->Release();
  keyboard->Release();
  input->Release();
}

}  // namespace
