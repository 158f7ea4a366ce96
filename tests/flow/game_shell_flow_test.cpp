// The real program with the game's hooks: it opens its display under the
// game's title with whatever options the game knows, and ends cleanly; on a
// real X display (Xvfb) its window shows the menu it presented, and F12
// saves that same frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/game_hooks.h"
#include "tests/flow/game_run.h"
#include "tests/support/child_process.h"
#include "tests/support/frames.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

TEST(GameShellFlow, ProgramShowsTheGamesTitleAndEndsWithStatusZero) {
  struct {
    const char* what;
    std::vector<std::string> args;
    const char* script;
  } cases[] = {
      {"no options, close box", {}, "200 close\n"},
      {"nosound, Ctrl+Q", {"NoSound"}, "200 key Left Ctrl down\n210 key Q press\n220 key Left Ctrl up\n"},
      {"-console and a +set, close box", {"-console", "+set", "numpista", "2"}, "200 close\n"},
  };
  const std::string shown = std::string("window-shown 640x480 \"") + GameTitle + "\"";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder folder("game-flow");
    ASSERT_TRUE(folder.Made());
    const std::string& dir = folder.Host();
    const std::string log = dir + "/host.log", script = dir + "/input.txt";
    FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(c.script, f);
    std::fclose(f);
    const std::vector<std::string> env = {"HOST_RUNTIME_DIR=" + dir,     "HOST_REGISTRY_DIR=" + dir, "HOST_LOG=" + log,
                                          "HOST_INPUT_SCRIPT=" + script, "HOST_CLOCK=virtual",       "HOST_DRIVES=",
                                          "SDL_VIDEODRIVER=dummy",       "SDL_AUDIODRIVER=dummy"};
    ChildProcess p = StartChild(RUKALDO_EXE, c.args, env);
    EXPECT_EQ(WaitChild(p, 20000), 0) << c.what << "\n" << ChildStderr(p);
    const std::string text = ReadTextFile(log);
    EXPECT_NE(text.find(shown), std::string::npos) << c.what << "\n" << text;
    EXPECT_EQ(text.find("message-box"), std::string::npos) << c.what << "\n" << text;
  }
}

// A binary PPM (P6, 8-bit) as ImageMagick writes it; empty when it is not.
RgbPicture ReadPpm(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  int width = 0, height = 0, maximum = 0, consumed = 0;
  const std::string head(bytes.begin(), bytes.begin() + long(std::min<size_t>(bytes.size(), 64)));
  if (std::sscanf(head.c_str(), "P6 %d %d %d%n", &width, &height, &maximum, &consumed) != 3 || maximum != 255)
    return {};
  const size_t start = size_t(consumed) + 1;  // one white-space byte ends the header
  if (width <= 0 || height <= 0 || bytes.size() < start + size_t(width) * size_t(height) * 3) return {};
  RgbPicture picture(width, height, 0);
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    const uint8_t* p = &bytes[start + 3 * i];
    picture.pixels[i] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  return picture;
}

// Under Xvfb with SDL's X11 driver, full screen on a 640 x 480 screen: the
// screen read back from the X server while the menu shows, the frame the
// capture kept and the game's own F12 screenshot are the same picture, and
// it is the menu a person checked (as the headless flows see it).
TEST(GameShellFlow, UnderXvfbTheWindowShowsTheMenuAndF12SavesThePresentedFrame) {
  if (RunTool("command -v xvfb-run && command -v import") != 0) GTEST_SKIP() << "no xvfb-run or ImageMagick's import";
  constexpr uint64_t kMenu = 0x018629145db6e4db;  // the pointer in the middle
  const TempFolder folder("game-xvfb");
  ASSERT_TRUE(folder.Made());
  const fs::path dir = folder.Host();
  // A copy of the program folder: the screenshot lands beside the program.
  const fs::path program = dir / "program";
  fs::copy(std::string(RUKALDO_BINARY_DIR) + "/program", program, fs::copy_options::recursive);
  const fs::path frames = dir / "frames";
  fs::create_directory(frames);
  // The logos skipped, the warning left with Enter, then F12 on the menu.
  const InputScript script = InputScript().Key("Return").Wait(1000).Key("F12");
  WriteBytes(dir / "input.txt", std::vector<uint8_t>(script.Text().begin(), script.Text().end()));
  // Waits for the finished screenshot, reads the screen back, then ends the
  // program as a system shut-down would (a background job of sh ignores
  // Ctrl+C), and keeps its status.
  const std::string shell =
      "shot=\"$1/program/SCR00001.BMP\"\n"
      "\"$1/program/Rukaldo\" 2>\"$1/stderr.txt\" &\n"
      "pid=$!\n"
      "i=0\n"
      "while [ $i -lt 600 ] && ! { [ -f \"$shot\" ] && [ $(stat -c %s \"$shot\") -ge 921654 ]; }; do\n"
      "  sleep 0.05; i=$((i + 1))\n"
      "done\n"
      "sleep 0.5\n"
      "import -window root -depth 8 \"ppm:$1/screen.ppm\"\n"
      "kill -TERM $pid\n"
      "i=0\n"
      "while kill -0 $pid 2>/dev/null && [ $i -lt 200 ]; do sleep 0.1; i=$((i + 1)); done\n"
      "kill -KILL $pid 2>/dev/null\n"
      "wait $pid\n"
      "echo $? >\"$1/status.txt\"\n";
  WriteBytes(dir / "run.sh", std::vector<uint8_t>(shell.begin(), shell.end()));
  const std::string d = dir.string();
  std::string some;  // a few frames on the way and on the menu
  for (int frame = 100; frame <= 400; frame += 50) some += (some.empty() ? "" : ",") + std::to_string(frame);
  const std::string command = "timeout 120 xvfb-run -a -s '-screen 0 640x480x24' env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy"
                              " HOST_CLOCK=virtual HOST_DRIVES= HOST_RUNTIME_DIR='" + d + "' HOST_REGISTRY_DIR='" + d +
                              "' HOST_INPUT_SCRIPT='" + d + "/input.txt' HOST_FRAME_CAPTURE='" + frames.string() +
                              "' HOST_FRAME_CAPTURE_FRAMES=" + some + " sh '" + d + "/run.sh' '" + d + "'";
  ASSERT_EQ(RunTool(command), 0);
  EXPECT_EQ(ReadTextFile(d + "/status.txt"), "0\n") << ReadTextFile(d + "/stderr.txt");

  const RgbPicture screen = ReadPpm(d + "/screen.ppm");
  const RgbPicture shot = ReadBmpPicture((program / "SCR00001.BMP").string());
  ASSERT_FALSE(screen.Empty()) << "the screen was not read back";
  ASSERT_FALSE(shot.Empty()) << "F12 wrote no screenshot";
  std::vector<fs::path> captured;
  for (const auto& entry : fs::directory_iterator(frames)) captured.push_back(entry.path());
  ASSERT_FALSE(captured.empty());
  std::sort(captured.begin(), captured.end());
  const RgbPicture presented = ReadBmpPicture(captured.back().string());
  EXPECT_EQ(HashText(HashPicture(presented)), HashText(kMenu)) << "the last captured frame is not the menu";
  EXPECT_TRUE(PictureMatches(screen, presented)) << "the window on the X screen";
  // The screenshot holds the display's 5-6-5 pixels widened with their low
  // bits 0, where the presenter repeats the top bits: the same pixels.
  EXPECT_TRUE(PictureMatches(shot, 640, 480, [&](int x, int y) -> std::optional<uint32_t> {
    return presented.At(x, y) & 0xF8FCF8;
  })) << "the F12 screenshot";
}

}  // namespace
