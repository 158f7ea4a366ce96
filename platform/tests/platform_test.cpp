// The platform layer's own contracts: run-time generator, exit status,
// command line, drive map, text conversion and message-queue order.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "../src/host_internal.h"
#include "platform/crt.h"
#include "platform/drives.h"
#include "platform/hostctl.h"
#include "platform/win32.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

// Calls the platform layer directly and checks results that programs depend on to the exact value.
// The queue tests create a window, empty the queue, then post messages and check what comes out
// and in which order. Key state is checked beside them because it follows the messages taken, not
// those posted. The random seed, program arguments and window classes belong to the whole process,
// so the tests set up what they rely on first.
TEST(CrtRand, FollowsTheRunTimeSequence) {
  CrtSrand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int e : expected) EXPECT_EQ(CrtRand(), e);
  CrtSrand(12345);
  int first = CrtRand();
  CrtSrand(12345);
  EXPECT_EQ(CrtRand(), first);
}

TEST(CrtShellStatus, NoFailureLooksLikeSuccess) {
  // A shell sees only the low 8 bits: -101 becomes 256 - 101 = 155. -11008 is -43 * 256, whose low
  // byte is 0 and would read as success, so it becomes 1; -12032 and -256 are alike.
  struct {
    int32_t code;
    int status;
  } cases[] = {{0, 0}, {-101, 155}, {-11008, 1}, {-12032, 1}, {-256, 1}, {3, 3}};
  for (const auto& c : cases) EXPECT_EQ(CrtShellStatus(c.code), c.status) << c.code;
}

TEST(CommandLine, ArgumentsAreQuotedByTheWindowsRules) {
  // Only arguments with a space or no characters are quoted. A quote inside gets a backslash. A
  // backslash before a space stays single, but one at the end is doubled, or it would escape the
  // closing quote.
  struct {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{"/opt/Rukaldo"}, "/opt/Rukaldo"},
      {{"/opt/my games/Rukaldo", "+set", "numpista", "3"}, "\"/opt/my games/Rukaldo\" +set numpista 3"},
      {{"p", "a b", ""}, "p \"a b\" \"\""},
      {{"p", "say \"hi\""}, "p \"say \\\"hi\\\"\""},
      {{"p", "dir\\ x\\"}, "p \"dir\\ x\\\\\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<char*> argv;
    // The pointers reach into c.args, which outlives both calls below.
    for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    HostSetProgramArguments(int(argv.size()), argv.data());
    EXPECT_STREQ(GetCommandLineA(), c.line);
  }
}

TEST(DriveMap, WindowsPathsReachHostFilesWithoutRegardToCase) {
  TempFolder folder("drive");
  const std::string& dir = folder.Host();
  mkdir((dir + "/Gfx").c_str(), 0755);
  std::fclose(std::fopen((dir + "/Gfx/Gfx.Dat").c_str(), "w"));
  std::string win = WindowsPathFromHost(dir.c_str());
  ASSERT_EQ(win.substr(0, 3), "C:\\");
  EXPECT_EQ(HostPathFromWindows((win + "\\GFX\\GFX.DAT").c_str()), dir + "/Gfx/Gfx.Dat");
  // The folder that exists takes its spelling on the host, Gfx, while the file that does not exist
  // keeps the spelling asked for.
  EXPECT_EQ(HostPathFromWindows((win + "\\gfx\\NEW.BMP").c_str()), dir + "/Gfx/NEW.BMP");
  EXPECT_EQ(HostPathFromWindows("Q:\\anything"), "");  // unmapped drive
  EXPECT_EQ(HostDriveType('C'), unsigned(DRIVE_FIXED));
  EXPECT_EQ(HostDriveType('Q'), unsigned(DRIVE_NO_ROOT_DIR));
}

TEST(Text, Cp1252RoundTripsThroughUtf8) {
  // The literal is split because a hex escape takes in every hex digit after it, and the d of
  // "digo" is one.
  const char cp[] = "Error interno: C\xF3" "digo \x80 \xD1";
  std::string utf8 = HostUtf8FromCp1252(cp);
  EXPECT_EQ(utf8, "Error interno: C\xC3\xB3" "digo \xE2\x82\xAC \xC3\x91");
  EXPECT_EQ(HostCp1252FromUtf8(utf8.c_str()), cp);
  EXPECT_EQ(HostCp1252FromUtf8("a\xE4\xB8\x80" "b"), "ab");  // not in the code page: dropped
}

LRESULT Quiet(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

TEST(MessageQueue, PostedBeforeQuitBeforeInputAndFiltersApply) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Quiet;
  wc.lpszClassName = "QueueTest";
  ASSERT_NE(RegisterClassExA(&wc), 0);
  HWND w = CreateWindowExA(0, "QueueTest", "queue", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  MSG m;
  // Takes out whatever creating the window queued, so that only the messages below are counted.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  // Posted in an order that differs from the expected one: input first, quit second, posted
  // messages last.
  HostPostInput(w, WM_KEYDOWN, 'A', 0x1E0001);
  PostQuitMessage(3);
  PostMessageA(w, WM_USER + 1, 0, 0);
  PostMessageA(w, WM_SIZE, 0, 0);

  // The filter reaches past the WM_USER + 1 ahead of it, and PM_NOREMOVE leaves the message for
  // the loop below.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_SIZE, WM_SIZE, PM_NOREMOVE));
  EXPECT_EQ(m.message, UINT(WM_SIZE));
  UINT order[4];
  for (UINT& o : order) {
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    o = m.message;
  }
  EXPECT_EQ(order[0], UINT(WM_USER + 1));
  EXPECT_EQ(order[1], UINT(WM_SIZE));
  EXPECT_EQ(order[2], UINT(WM_QUIT));
  EXPECT_EQ(order[3], UINT(WM_KEYDOWN));
  EXPECT_TRUE(GetKeyState('A') & 0x8000);  // as of the message taken

  EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(&m), WM_USER, 0, 0));  // not a window
  EXPECT_EQ(RegisterWindowMessageA("QueryCancelAutoPlay"), RegisterWindowMessageA("querycancelautoplay"));
  // Registered messages start at 0xC000, above the range of WM_USER messages.
  EXPECT_GE(RegisterWindowMessageA("QueryCancelAutoPlay"), 0xC000u);
  DestroyWindow(w);
}

// A release still waiting when its window goes must release the key: held on,
// every later key of the program would read as typed with Ctrl.
TEST(MessageQueue, AKeyReleaseDroppedWithItsWindowStillReleasesTheKey) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Quiet;
  wc.lpszClassName = "QueueDropTest";
  ASSERT_NE(RegisterClassExA(&wc), 0);
  HWND w = CreateWindowExA(0, "QueueDropTest", "queue", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  HostPostInput(w, WM_KEYDOWN, VK_CONTROL, 0x1D0001);
  // Key state changes when the message is taken, so the press has to be removed before Ctrl reads
  // as held.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  ASSERT_TRUE(GetKeyState(VK_CONTROL) & 0x8000);
  // Left in the queue on purpose: DestroyWindow must drop the message and still apply its release.
  HostPostInput(w, WM_KEYUP, VK_CONTROL, LPARAM(0xC01D0001u));
  DestroyWindow(w);
  EXPECT_FALSE(GetKeyState(VK_CONTROL) & 0x8000);
  // The left Ctrl key has a state of its own, which must be released together with the general
  // one.
  EXPECT_FALSE(GetKeyState(VK_LCONTROL) & 0x8000);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  UnregisterClassA("QueueDropTest", nullptr);
}

TEST(Atoms, AreSharedThroughThePrivateFolder) {
  TempFolder runtime("atoms");
  // Points the atom store at an empty folder, so the first lookup finds nothing. Declared after
  // the folder, it is undone before the folder goes.
  ScopedEnv setting("HOST_RUNTIME_DIR", runtime.Host());
  EXPECT_EQ(GlobalFindAtomA("qzdxatomTest"), 0);
  ATOM a = GlobalAddAtomA("qzdxatomTest");
  ASSERT_NE(a, 0);
  EXPECT_EQ(GlobalFindAtomA("QZDXATOMtest"), a);  // names compare without case
  // A return of 0 means success; one add needs one delete before the name is gone.
  EXPECT_EQ(GlobalDeleteAtom(a), 0);
  EXPECT_EQ(GlobalFindAtomA("qzdxatomTest"), 0);
}

}  // namespace
