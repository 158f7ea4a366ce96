// The real program on the sample data: the play selection scrolled across
// its six boxes by the arrows and by keys and a box played; the building
// selection's round trip through the video player and back with the same
// box and group; and the video player's transport controls on numbered
// flat-colour videos, whose frame numbers are read back from the picture.
//
// The screens are recognised by a few pixels of the sample data's pictures
// (the box faces, the arrows, the icons' rings): the tables below name them.
// Videos that play without sound are timed by the player's own thread, not
// by the virtual clock, so the checks look only at what a stopped video
// shows, and at the order in which the screens' states appear.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/flow/game_run.h"
#include "tests/flow/game_steps.h"
#include "tests/support/frames.h"
#include "tests/support/temp_folder.h"
#include "tools/qzv_writer.h"

namespace fs = std::filesystem;

namespace {

const std::string kProgramFolder = std::string(RUKALDO_BINARY_DIR) + "/program";

struct Point {
  int x, y;
};
constexpr Point kSeguir{583, 441}, kJugar{171, 270}, kConstruir{493, 213}, kLeftArrow{19, 148},
    kRightArrow{621, 148}, kSlot1{106, 150}, kGroupRow2{320, 308}, kNext{364, 387}, kPrevious{96, 387},
    kForward{297, 387}, kRewind{164, 387}, kNeutral{450, 400}, kPlayPauseProbe{230, 387};

// The face of each box's picture on the strip, normal and selected, as the
// screen shows them (catalogue order).
struct BoxFace {
  uint32_t normal, selected;
};
constexpr BoxFace kBoxFaces[6] = {{0xde2829, 0xce5531}, {0x2965de, 0x527dad}, {0xffd329, 0xdec731},
                                  {0x108e84, 0x4a9673}, {0xf78218, 0xde9231}, {0x8c3cbd, 0x946194}};
constexpr int kSlotFaceX[4] = {46, 188, 330, 474};
constexpr int kSlotFaceY = 162;
constexpr uint32_t kArrowWhite = 0xffffff, kIconRing = 0xfffbff;
// The play/pause button's middle while it shows "play" and "pause", and a
// pixel of the quit pop-up's question.
constexpr uint32_t kPlayShown = 0xffffff, kPauseShown = 0x31aa39, kPopupShown = 0xf79239;
constexpr Point kPopupProbe{320, 175};

// "1*234 >|2": the boxes in the four slots (the selected one starred), the
// arrows shown, and after the bar how many icons show; empty when the frame
// is not a selection screen at rest (a slot hovered, another screen).
std::string DescribeStrip(const RgbPicture& f) {
  std::string text = f.At(kLeftArrow.x, kLeftArrow.y) == kArrowWhite ? "<" : " ";
  for (int slot = 0; slot < 4; ++slot) {
    const uint32_t face = f.At(kSlotFaceX[slot], kSlotFaceY);
    int box = 0;
    bool selected = false;
    for (int b = 0; b < 6; ++b) {
      if (face == kBoxFaces[b].normal) box = b + 1;
      if (face == kBoxFaces[b].selected) box = b + 1, selected = true;
    }
    if (box == 0) return "";
    text += std::to_string(box) + (selected ? "*" : "");
  }
  text += f.At(kRightArrow.x, kRightArrow.y) == kArrowWhite ? ">" : " ";
  int icons = 0;
  while (icons < 10 && f.At(600 - 47 * icons, 230) == kIconRing) ++icons;
  return text + "|" + std::to_string(icons);
}

// The building selection adds its group rows: "|row 2" names the row with
// the selection's fill.
std::string DescribeBuildSelection(const RgbPicture& f) {
  std::string strip = DescribeStrip(f);
  if (strip.empty()) return "";
  strip = strip.substr(0, strip.find('|'));
  const uint32_t fill = Shown565(uint16_t((33 >> 3) << 11 | (150 >> 2) << 5 | (231 >> 3)));
  for (int row = 1; row <= 3; ++row)
    if (f.At(222, 280 + 20 * (row - 1)) == fill) return "build " + strip + " row " + std::to_string(row);
  return "build " + strip + " no row";
}

// The numbered videos: frame n of video v is one flat 5-6-5 colour, red v x
// 8, green n, blue kVideoMark.
constexpr int kVideoMark = 21;
constexpr int kNumberedFrames = 60;

uint16_t NumberedColour(int video, int frame) { return uint16_t((video * 8) << 11 | frame << 5 | kVideoMark); }

std::vector<uint8_t> NumberedVideo(int video) {
  QZVVideoInput input;
  input.width = 320;
  input.height = 240;
  input.bitsPerPixel = 16;
  input.framesPerSecond = 15;
  for (int n = 0; n < kNumberedFrames; ++n) {
    const uint16_t c = NumberedColour(video, n);
    std::vector<uint8_t> frame(size_t(320) * 240 * 2);
    for (size_t i = 0; i < frame.size(); i += 2) {
      frame[i] = uint8_t(c & 0xFF);
      frame[i + 1] = uint8_t(c >> 8);
    }
    input.frames.push_back(std::move(frame));
  }
  std::vector<uint8_t> out;
  EXPECT_EQ(BuildQZV(&input, nullptr, &out), 0);
  return out;
}

// "video 2 frame 30 stopped": the numbered frame in the player's picture,
// and whether the play/pause button shows "play" (stopped) or "pause".
std::string DescribePlayer(const RgbPicture& f, uint32_t playShown, uint32_t pauseShown) {
  const uint32_t p = f.At(69 + 160, 91 + 120);
  const int r = int(p >> 19) & 0x1F, g = int(p >> 10) & 0x3F, b = int(p >> 3) & 0x1F;
  if (b != kVideoMark || r % 8 != 0 || r == 0) return "";
  if (Shown565(NumberedColour(r / 8, g)) != p) return "";
  const uint32_t button = f.At(kPlayPauseProbe.x, kPlayPauseProbe.y);
  const char* state = button == playShown ? " stopped" : button == pauseShown ? " playing" : " hovered";
  return "video " + std::to_string(r / 8) + " frame " + std::to_string(g) + state;
}

// The descriptions of a run's frames in order, consecutive equal ones once.
template <class Describe>
std::vector<std::string> States(const GameRun& run, Describe describe) {
  std::vector<std::string> states;
  for (size_t i = 0; i < run.frames.size(); ++i) {
    const std::string s = describe(run.Frame(i));
    if (s.empty() || (!states.empty() && states.back() == s)) continue;
    states.push_back(s);
  }
  return states;
}

// Whether `expected` appears in `states` in order, other states between.
testing::AssertionResult ShowsInOrder(const std::vector<std::string>& states, const std::vector<std::string>& expected) {
  size_t next = 0;
  for (const std::string& s : states)
    if (next < expected.size() && s == expected[next]) ++next;
  if (next == expected.size()) return testing::AssertionSuccess();
  std::string seen;
  for (const std::string& s : states) seen += "\n  " + s;
  return testing::AssertionFailure() << "\"" << expected[next] << "\" (expected state " << next + 1
                                     << ") does not follow; the states shown:" << seen;
}

// Two whole runs with a few hundred captured frames each take near the
// suite's time limit under the sanitizers; the normal build runs them.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "too slow under the sanitizers"
#else
#define SKIP_UNDER_SANITIZERS() (void)0
#endif

// Every sixth present: enough for each 400 ms step of the scripts, a sixth
// of the disk.
std::string SparseCapture(int lastFrame) {
  std::string list = "HOST_FRAME_CAPTURE_FRAMES=1";
  for (int n = 7; n <= lastFrame; n += 6) list += "," + std::to_string(n);
  return list;
}

// The frame's first present, from its capture's name.
int PresentOf(const Shown& shown) {
  const size_t digits = shown.file.find_last_of('e') + 1;  // "...frame000123.bmp"
  return std::atoi(shown.file.c_str() + digits);
}

// The sample data's build-scene videos (the introduction, the first box's
// video): wallpaper above, floor boards below.
bool IsBuildScene(const RgbPicture& f) { return f.At(150, 250) == 0xf7dfb5 && f.At(10, 470) == 0x945d29; }
// The box-completed screen: its white panel in the sky.
bool IsBoxCompleted(const RgbPicture& f) { return f.At(150, 250) == 0xf7f7f7 && f.At(100, 200) == 0x84bef7; }

TEST(BoxScreensFlow, PlaySelectionScrolledByArrowsAndKeysThenABoxPlayed) {
  SKIP_UNDER_SANITIZERS();
  InputScript s;
  s.PointAt(kSeguir.x, kSeguir.y).Click();
  s.PointAt(kJugar.x, kJugar.y).Click();
  s.Key("A");  // a typed letter skips the introduction
  s.PointAt(kRightArrow.x, kRightArrow.y).Click().Click();
  s.PointAt(kLeftArrow.x, kLeftArrow.y).Click();
  s.PointAt(kNeutral.x, kNeutral.y);
  for (int i = 0; i < 6; ++i) s.Key("Right");
  for (int i = 0; i < 5; ++i) s.Key("Left");
  s.Key("Return");  // box 1: its challenge, its race, its video, the box-completed screen
  // The challenge answered wrong: on from its introduction and video list,
  // the first answer place taken and confirmed; the hidden actions are
  // skipped.
  s.PointAt(kSeguir.x, kSeguir.y).Click();
  s.Key("Return");
  s.PointAt(190, 215).Click();
  s.Key("Return");
  WinRace(s, 5500);
  // Space skips the box's video; should it come before the video, the video
  // plays out within the wait. Enter ends the box-completed screen.
  s.Wait(2000).Key("space");
  s.Wait(8000).Key("Return");
  s.Wait(1000).Key("Escape").Key("S");
  GameRun run;
  RunGame(&run, RUKALDO_EXE, {"nosound"}, s, {SparseCapture(s.At() / 10)});
  EXPECT_EQ(run.status, 0) << run.stderrText;
  const std::vector<std::string> strip = States(run, DescribeStrip);
  EXPECT_TRUE(ShowsInOrder(strip, {
                                      " 1*234>|2",    // the first box, its two icons
                                      "<2345>|2",     // the right arrow twice: the strip moves, not the selection
                                      "<3456 |2",     // the last window: no right arrow
                                      "<2345>|2",     // the left arrow
                                      "<2*345>|2",    // the right key selects in the window
                                      "<23*45>|1",
                                      "<234*5>|10",   // the box with ten icons
                                      "<2345*>|1",
                                      "<3456* |2",    // past the last slot: the strip follows
                                      "<345*6 |1",    // the left key; the sixth right key did nothing
                                      "<34*56 |10",
                                      "<3*456 |1",
                                      "<2*345>|2",    // left of the window: the strip follows
                                      " 1*234>|2",
                                  }))
      << run.WritePngs("play-selection");

  int introStart = -1, introEnd = -1, firstStrip = -1, lastStrip = -1, boxVideo = -1, completed = -1;
  for (size_t i = 0; i < run.frames.size(); ++i) {
    const RgbPicture f = run.Frame(i);
    const int present = PresentOf(run.frames[i]);
    if (!DescribeStrip(f).empty()) {
      if (firstStrip < 0) firstStrip = present;
      lastStrip = int(i);
    } else if (IsBuildScene(f)) {
      if (firstStrip < 0) {
        if (introStart < 0) introStart = present;
        introEnd = present + 6 * (run.frames[i].captures - 1);
      } else if (boxVideo < 0 && lastStrip >= 0) {
        boxVideo = int(i);
      }
    } else if (IsBoxCompleted(f) && completed < 0) {
      completed = int(i);
    }
  }
  // The four-second introduction, skipped by a typed letter, ends within a
  // few presents (played out, it shows for about a hundred).
  ASSERT_GE(introStart, 0) << "the introduction shows";
  EXPECT_LT(introEnd - introStart, 30);
  EXPECT_GT(boxVideo, lastStrip) << "the box's video follows the selection";
  EXPECT_GT(completed, boxVideo) << "the box-completed screen follows its video";
}

// The building selection: a box past a box without building videos, its
// second group; through the video player and back to the same choice; then
// the first box's first group, whose two videos are numbered, through every
// transport control, the slider and the quit pop-up refused.
TEST(BoxScreensFlow, BuildSelectionRoundTripAndTransportOnNumberedVideos) {
  SKIP_UNDER_SANITIZERS();
  // A copy of the program folder where the first box's first group plays
  // videos 1 and 2 and the last box's second group video 3.
  const TempFolder copy("box-screens");
  ASSERT_TRUE(copy.Made());
  const fs::path program = fs::path(copy.Host()) / "program";
  fs::copy(kProgramFolder, program, fs::copy_options::recursive);
  const struct {
    const char* file;
    int video;
  } numbered[] = {{"caixa1_rodas1.QZV", 1}, {"caixa1_rodas2.QZV", 2}, {"caixa6_cupula.QZV", 3}};
  for (const auto& n : numbered) {
    const std::vector<uint8_t> bytes = NumberedVideo(n.video);
    ASSERT_FALSE(bytes.empty());
    FILE* f = std::fopen((program / "video" / n.file).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }

  InputScript s;
  s.PointAt(kSeguir.x, kSeguir.y).Click();
  s.PointAt(kConstruir.x, kConstruir.y).Click();
  s.PointAt(kNeutral.x, kNeutral.y);
  s.Key("Right").Key("Right").Key("Right");  // the fourth listed box: the sixth of the catalogue
  s.PointAt(kGroupRow2.x, kGroupRow2.y).Click();
  s.PointAt(kNeutral.x, kNeutral.y).Key("Return");  // its second group's video
  s.PointAt(kSeguir.x, kSeguir.y).Click();          // "volver": back to the selection
  s.PointAt(kSlot1.x, kSlot1.y).Click();             // the first box, its first group
  s.PointAt(kNeutral.x, kNeutral.y).Key("Return");
  s.PointAt(kNext.x, kNext.y).Click();  // video 1 stops on its last frame
  s.Click();                            // then video 2 opens and plays
  s.Key("space");                       // pause
  s.PointAt(233, 346).Line("button 1 down");  // a press on the track seeks
  s.PointAt(180, 346).Line("mouse 639 479").Line("button 1 up");  // dragged, then off the track
  s.PointAt(kForward.x, kForward.y).Click().Key("space");
  s.PointAt(kRewind.x, kRewind.y).Click().Key("space");
  s.PointAt(233, 346).Click();
  s.PointAt(kNeutral.x, kNeutral.y).Key("Up");  // mid-video: stops on frame 0
  s.Key("Up");                                   // at frame 0: the previous video plays
  s.Key("Down");                                 // stops on its last frame
  s.Key("Escape").Key("N");                      // stays stopped
  s.Key("space");                                // at the end: from frame 0
  s.Key("Escape").Key("N");                      // plays on
  s.PointAt(kSeguir.x, kSeguir.y).Click();       // back to the selection
  s.Key("Escape").Key("S").Key("Escape").Key("S");
  GameRun run;
  RunGame(&run, (program / "Rukaldo").string(), {"nosound"}, s, {SparseCapture(s.At() / 10)});
  EXPECT_EQ(run.status, 0) << run.stderrText;

  const std::vector<std::string> states = States(run, [](const RgbPicture& f) {
    std::string player = DescribePlayer(f, kPlayShown, kPauseShown);
    if (!player.empty()) return player;
    if (f.At(kPopupProbe.x, kPopupProbe.y) == kPopupShown) return std::string("pop-up");
    return DescribeBuildSelection(f);
  });
  const std::vector<std::string> expected = {
      "build  1*356  row 1",  // the first listed box and its first group
      "build  1356*  row 1",  // the right key three times: the group follows the box
      "build  1356*  row 2",
      "video 3",  // the sixth box's second group
      "build  1356*  row 2",  // back: the same box and group
      "build  1*356  row 1",
      "video 1 frame 59 stopped",  // next: its last frame
      "video 2 frame 30 stopped",  // next at the end: the next video; paused; the track pressed
      "video 2 frame 20 stopped",  // dragged
      "video 2 frame 30 stopped",  // after fast forward and rewind, the track clicked
      "video 2 frame 0 stopped",   // previous mid-video
      "video 1 frame 59 stopped",  // previous at the start: the previous video; then next
      "pop-up",
      "video 1 frame 59 stopped",  // refused: still stopped
      "video 1 playing from the start",  // play at the end
      "pop-up",
      "video 1 playing from the start",  // refused: plays on
      "build  1*356  row 1",
  };
  // Any frame of video 3 stands for it; video 1 playing within its first
  // half stands for a play from the start (the thread's ticks are few in
  // these steps).
  std::vector<std::string> shown;
  for (const std::string& st : states) {
    int video = 0, frame = 0;
    char state[16] = {};
    if (std::sscanf(st.c_str(), "video %d frame %d %15s", &video, &frame, state) == 3 && video == 3)
      shown.push_back("video 3");
    else if (video == 1 && std::string(state) == "playing" && frame < kNumberedFrames / 2)
      shown.push_back("video 1 playing from the start");
    else
      shown.push_back(st);
  }
  EXPECT_TRUE(ShowsInOrder(shown, expected)) << run.WritePngs("build-selection");

  // Fast forward and rewind from frame 20 move two frames a tick: every
  // frame shown until the next seek is even (how many ticks pass depends on
  // the player thread's real time).
  size_t from = 0;
  while (from < states.size() && states[from] != "video 2 frame 20 stopped") ++from;
  for (size_t i = from + 1; i < states.size() && states[i] != "video 2 frame 30 stopped"; ++i) {
    int video = 0, frame = 0;
    if (std::sscanf(states[i].c_str(), "video %d frame %d", &video, &frame) != 2) continue;
    EXPECT_EQ(video, 2) << states[i];
    EXPECT_EQ(frame % 2, 0) << states[i];
  }
}

// A building video with no frames (a sound-only file where a video should
// be) is refused with its name, never played or divided by.
TEST(BoxScreensFlow, AVideoWithoutFramesEndsTheProgramWithItsName) {
  const TempFolder copy("box-screens");
  ASSERT_TRUE(copy.Made());
  const fs::path program = fs::path(copy.Host()) / "program";
  fs::copy(kProgramFolder, program, fs::copy_options::recursive);
  QZVSoundInput sound;
  sound.pcm.assign(22050 * 2, 0);  // a second of silence
  std::vector<uint8_t> bytes;
  ASSERT_EQ(BuildQZV(nullptr, &sound, &bytes), 0);
  FILE* f = std::fopen((program / "video" / "caixa1_rodas1.QZV").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);

  InputScript s;
  s.PointAt(kSeguir.x, kSeguir.y).Click();
  s.PointAt(kConstruir.x, kConstruir.y).Click();
  s.Key("Return");  // the first box's first group
  GameRun run;
  RunGame(&run, (program / "Rukaldo").string(), {"nosound"}, s, {"HOST_FRAME_CAPTURE_FRAMES=1"});
  EXPECT_EQ(run.status, -9805 & 0xFF);
  EXPECT_NE(run.stderrText.find("Error 09805: No puedo cargar video 'video\\caixa1_rodas1.QZV'."), std::string::npos)
      << run.stderrText;
}

}  // namespace
