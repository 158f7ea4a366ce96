// The game's boot on the sample data with its logo videos played out, under
// the virtual clock with sound and without: the three logos in the order
// the random seed gives, then the warning; a skipped logo ends the sequence;
// a played-out boot repeats frame for frame.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "tests/flow/game_run.h"
#include "tests/support/frames.h"

namespace {

constexpr uint64_t kWarning = 0xbfdc5d4431cb71dc;  // the pointer in the middle

// Two starts of the virtual clock, so two random seeds: one draws the
// brelloc logo second, the other the halvorn logo.
constexpr const char* kBrellocSecond = "HOST_CLOCK_START=1000000";
constexpr const char* kHalvornSecond = "HOST_CLOCK_START=1000002";

// Every third present of the first 540: the logos and the warning's start.
// A logo's frame stays up for three presents at least, so none is missed.
std::string EveryThirdFrame() {
  std::string list;
  for (int frame = 3; frame <= 540; frame += 3) list += (list.empty() ? "" : ",") + std::to_string(frame);
  return "HOST_FRAME_CAPTURE_FRAMES=" + list;
}

// The boot played out, then the quit pop-up accepted from the warning.
InputScript PlayedOut() { return InputScript(false).Wait(9500).Key("Escape").Key("S"); }

// The three logos by their colours: the red block, the blue wipe, the green
// block on black.
enum class Logo { kNone, kTavimbo, kHalvorn, kBrelloc };

const char* LogoName(Logo logo) {
  switch (logo) {
    case Logo::kTavimbo:
      return "tavimbo";
    case Logo::kHalvorn:
      return "halvorn";
    case Logo::kBrelloc:
      return "brelloc";
    default:
      return "none";
  }
}

Logo Classify(const RgbPicture& picture) {
  int red = 0, green = 0, blue = 0;
  for (uint32_t p : picture.pixels) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    red += r > 150 && g < 90 && b < 90;
    green += g > 130 && r < 100 && b < 100;
    blue += b > 150 && r < 100 && g < 130;
  }
  constexpr int kEnough = 500;
  if (red >= kEnough && red > green && red > blue) return Logo::kTavimbo;
  if (green >= kEnough && green > red && green > blue) return Logo::kBrelloc;
  if (blue >= kEnough && blue > red && blue > green) return Logo::kHalvorn;
  return Logo::kNone;
}

// The logos shown before the warning, in order, each once.
std::vector<std::string> LogosShown(const GameRun& run) {
  std::vector<std::string> shown;
  const int warning = run.Find(kWarning);
  const size_t end = warning >= 0 ? size_t(warning) : run.frames.size();
  for (size_t i = 0; i < end; ++i) {
    const Logo logo = Classify(run.Frame(i));
    if (logo != Logo::kNone && (shown.empty() || shown.back() != LogoName(logo))) shown.push_back(LogoName(logo));
  }
  return shown;
}

using Names = std::vector<std::string>;

// Under the sanitizers a played-out boot takes tens of seconds: the tables
// run their first case there, the normal build runs them all.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kCasesRun = 1;
#else
constexpr size_t kCasesRun = 99;
#endif

TEST(BootFlow, PlayedOutLogosReachTheWarningInTheOrderTheSeedGives) {
  struct {
    const char* what;
    const char* start;
    std::vector<std::string> args;
    Names logos;
  } cases[] = {
      {"brelloc second", kBrellocSecond, {}, {"tavimbo", "brelloc", "halvorn"}},
      {"halvorn second", kHalvornSecond, {}, {"tavimbo", "halvorn", "brelloc"}},
      {"halvorn second, nosound", kHalvornSecond, {"nosound"}, {"tavimbo", "halvorn", "brelloc"}},
  };
  for (size_t i = 0; i < std::size(cases) && i < kCasesRun; ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    GameRun run;
    RunGame(&run, RUKALDO_EXE, c.args, PlayedOut(), {c.start, EveryThirdFrame()});
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_GE(run.Find(kWarning), 0) << "the distinct frames are in " << run.WritePngs(c.what);
    EXPECT_EQ(LogosShown(run), c.logos);
  }
}

TEST(BootFlow, ASkippedLogoEndsTheLogos) {
  struct {
    const char* what;
    const char* start;
    InputScript script;
    Names logos;
  } cases[] = {
      {"the first skipped", kBrellocSecond, InputScript(false).Wait(1000).Key("space").Wait(1000).Key("Escape").Key("S"),
       {"tavimbo"}},
      {"the second skipped (brelloc)", kBrellocSecond,
       InputScript(false).Wait(3800).Key("space").Wait(1000).Key("Escape").Key("S"), {"tavimbo", "brelloc"}},
      {"the second skipped (halvorn)", kHalvornSecond,
       InputScript(false).Wait(3800).Key("Return").Wait(1000).Key("Escape").Key("S"), {"tavimbo", "halvorn"}},
  };
  for (size_t i = 0; i < std::size(cases) && i < kCasesRun; ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    GameRun run;
    RunGame(&run, RUKALDO_EXE, {}, c.script, {c.start, EveryThirdFrame()});
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_GE(run.Find(kWarning), 0) << "the distinct frames are in " << run.WritePngs(c.what);
    EXPECT_EQ(LogosShown(run), c.logos);
  }
}

// Frames of one run as hash texts, every captured present counted.
std::vector<std::string> AllHashes(const GameRun& run) {
  std::vector<std::string> hashes;
  for (const Shown& s : run.frames) hashes.insert(hashes.end(), size_t(s.captures), HashText(s.hash));
  return hashes;
}

// Whether every element of part shows in whole, in the same order.
bool InOrderWithin(const std::vector<uint64_t>& part, const std::vector<uint64_t>& whole) {
  size_t at = 0;
  for (uint64_t h : part) {
    while (at < whole.size() && whole[at] != h) ++at;
    if (at == whole.size()) return false;
    ++at;
  }
  return true;
}

TEST(BootFlow, APlayedOutBootRepeatsFrameForFrameAndSilentShowsTheSameLogoFrames) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "three played-out boots take past the suite's time limit under the sanitizers";
#endif
  GameRun first, second, silent;
  RunGame(&first, RUKALDO_EXE, {}, PlayedOut(), {EveryThirdFrame()});
  RunGame(&second, RUKALDO_EXE, {}, PlayedOut(), {EveryThirdFrame()});
  RunGame(&silent, RUKALDO_EXE, {"nosound"}, PlayedOut(), {EveryThirdFrame()});
  for (const GameRun* run : {&first, &second, &silent}) EXPECT_EQ(run->status, 0) << run->stderrText;
  EXPECT_NE(first.log.find("sound-play"), std::string::npos);
  EXPECT_EQ(silent.log.find("sound-play"), std::string::npos) << silent.log;
  ASSERT_GT(first.frames.size(), 30u);
  EXPECT_EQ(AllHashes(first), AllHashes(second))
      << "the frames are in " << first.WritePngs("boot-first") << " and " << second.WritePngs("boot-second");

  // The sound's clock shows a frame once its sound position is passed and
  // the frame clock once its time has come, so the two can differ by a
  // frame at a time; every logo frame the sound run shows is one the silent
  // run shows too, in the same order, and from the warning on they agree.
  const int warning = first.Find(kWarning), silentWarning = silent.Find(kWarning);
  ASSERT_GE(warning, 0);
  ASSERT_GE(silentWarning, 0);
  std::vector<uint64_t> logos, silentLogos;
  for (int i = 0; i < warning; ++i) logos.push_back(first.frames[size_t(i)].hash);
  for (int i = 0; i < silentWarning; ++i) silentLogos.push_back(silent.frames[size_t(i)].hash);
  EXPECT_GT(logos.size(), 40u);
  EXPECT_TRUE(InOrderWithin(logos, silentLogos))
      << "the frames are in " << first.WritePngs("boot-sound") << " and " << silent.WritePngs("boot-nosound");
  std::vector<uint64_t> after, silentAfter;
  for (size_t i = size_t(warning); i < first.frames.size(); ++i) after.push_back(first.frames[i].hash);
  for (size_t i = size_t(silentWarning); i < silent.frames.size(); ++i) silentAfter.push_back(silent.frames[i].hash);
  EXPECT_EQ(after, silentAfter);
}

}  // namespace
