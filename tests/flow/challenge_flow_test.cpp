// The box challenge in the real program on the sample data, headless under
// the virtual clock: box 1's challenge passed and failed (the virtual clock's
// fixed seed puts the right answer in a known place), the box's hidden
// actions opened or skipped and the box-completed picture of each result,
// and leaving through the quit pop-up from the introduction and the quiz.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/flow/game_run.h"
#include "tests/flow/game_steps.h"
#include "tests/support/frames.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

struct Point {
  int x, y;
};
constexpr Point kJugar{171, 269}, kSeguir{583, 441}, kSalir{614, 16}, kPopupYes{255, 297};
// The middle of each answer place, 1 to 4.
constexpr Point kAnswerPlaces[] = {{192, 216}, {420, 216}, {192, 380}, {420, 380}};
// The boot's rand draws are the same in every run under the virtual clock,
// so the shuffle always puts box 1's right answer (the boat) in place 3.
constexpr int kRightPlace = 3, kWrongPlace = 1;

// The frames a person checked once, by name.
const std::map<std::string, uint64_t> kGoldens = {
    {"menu, pointer on the play button", 0x186906d844d707ee},
    {"menu quit pop-up, pointer on the play button", 0x9a027cb3256eca2e},
    {"intro, pointer where the play button was", 0xe46ce43a98164d2e},
    {"intro quit pop-up", 0x7c63a226b4942bc4},  // the question of going back to the menu
    // The over picture under the pointer, and no continue button yet.
    {"quiz, pointer on answer 2, none chosen", 0x34fe13099b59c06c},
    {"quiz, answer 2 chosen, pointer on it", 0x96d9af4bf5ceada4},  // the continue button shows
    {"quiz, answer 2 chosen, pointer away", 0xacdf1b75a9fa6bba},   // the chosen answer stays lit
    {"quiz, answer 3 chosen, pointer on it", 0x0edcde6e11f2995b},
    {"quiz quit pop-up", 0x45a0300637696c8e},   // over the quiz with answer 3 chosen
    {"completed, passed", 0x74b9a5e374556dba},  // "pant_ganaste_b", pointer on answer place 3
    {"completed, failed", 0xa4f43b12de096cc1},  // "pant_ganaste_a", pointer on answer place 1
};

int FindFrom(const GameRun& run, const std::string& golden, int from) {
  for (size_t i = size_t(from < 0 ? 0 : from); i < run.frames.size(); ++i)
    if (run.frames[i].hash == kGoldens.at(golden)) return int(i);
  return -1;
}

// From the warning to box 1's challenge introduction: the menu's play
// button, the intro video skipped, box 1 (the first, selected) taken.
InputScript ToTheChallenge() {
  InputScript s;
  s.Key("Return");
  s.PointAt(kJugar.x, kJugar.y).Click();
  s.Key("space");
  s.Key("Return");
  return s;
}

// On through the introduction and the video list to the quiz, where Enter
// before an answer is chosen does nothing.
void ToTheQuiz(InputScript& s) {
  s.PointAt(kSeguir.x, kSeguir.y).Click();
  s.Key("Return");  // the video list continues on Enter
  s.Key("Return");
}

// After the quiz, box 1's actions: its race won (its start phase counts the
// challenge's bonus in for 5 s), its video skipped and, when the challenge
// opened them, its hidden race won and its hidden video skipped; then the
// box-completed screen ended by a press, and the program quit from the menu.
void ThroughTheBox(InputScript& s, bool passed) {
  WinRace(s, 5500);
  s.Key("space");
  if (passed) {
    WinRace(s);
    s.Key("space");
  }
  s.Wait(1000).Click();
  s.Key("Escape").Key("S");
}

// A frame of the hidden video "O carro virou barco!": the sea at both of
// its lower corners (the box's other video shows a wooden floor there, the
// box-completed screens grass).
bool ShowsTheSea(const RgbPicture& frame) {
  auto sea = [&](int x, int y) {
    const uint32_t p = frame.At(x, y);
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return b > r + 80 && b > g + 40;
  };
  return sea(20, 400) && sea(600, 450);
}

int CountSeaFrames(const GameRun& run, int from, int to) {
  int count = 0;
  for (int i = from; i < to; ++i) count += ShowsTheSea(run.Frame(size_t(i))) ? 1 : 0;
  return count;
}

class ChallengeFlow : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    // Each run takes about a minute under the sanitizers, past the suite's
    // time limit when it runs in parallel; the normal build runs them.
    GTEST_SKIP() << "too slow under the sanitizers";
#endif
  }
};

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// A run through the challenge presents about 600 frames, each captured; the
// box's races and videos after it, every fifth. A run that goes astray
// stops being captured at frame 8000.
std::vector<std::string> CaptureList() {
  std::string list = "HOST_FRAME_CAPTURE_FRAMES=1-1000";
  for (int n = 1005; n <= 8000; n += 5) list += "," + std::to_string(n);
  return {list};
}
constexpr int kRunTimeoutMs = 60000;

void RunChallenge(GameRun& run, const InputScript& script) {
  RunGame(&run, RUKALDO_EXE, {}, script, CaptureList(), kRunTimeoutMs);
  EXPECT_EQ(run.status, 0) << run.stderrText;
  EXPECT_EQ(run.log.find("message-box"), std::string::npos) << run.log;
}

// The first frame from `from` on that equals the golden, or a failure.
int Expect(const GameRun& run, const std::string& golden, int from = 0, const std::string& name = TestName()) {
  const int at = FindFrom(run, golden, from);
  EXPECT_GE(at, 0) << "no frame equals the golden \"" << golden << "\" from frame " << from
                   << "; the distinct frames are in " << run.WritePngs(name);
  return at;
}

TEST_F(ChallengeFlow, PassedChallengeOpensTheHiddenActionsAndShowsPictureB) {
  InputScript s = ToTheChallenge();
  ToTheQuiz(s);
  // The choice may change: answer 2, then the right one, judged by the
  // continue button.
  s.PointAt(kAnswerPlaces[1].x, kAnswerPlaces[1].y).Click();
  s.PointAt(kAnswerPlaces[kRightPlace - 1].x, kAnswerPlaces[kRightPlace - 1].y).Click();
  s.PointAt(kSeguir.x, kSeguir.y).Click();
  s.PointAt(kAnswerPlaces[kRightPlace - 1].x, kAnswerPlaces[kRightPlace - 1].y);
  ThroughTheBox(s, true);
  GameRun run;
  RunChallenge(run, s);
  const int intro = Expect(run, "intro, pointer where the play button was");
  int quiz = Expect(run, "quiz, pointer on answer 2, none chosen", intro);
  quiz = Expect(run, "quiz, answer 2 chosen, pointer on it", quiz);
  quiz = Expect(run, "quiz, answer 2 chosen, pointer away", quiz);
  quiz = Expect(run, "quiz, answer 3 chosen, pointer on it", quiz);
  const int completed = Expect(run, "completed, passed", quiz);
  EXPECT_LT(FindFrom(run, "completed, failed", 0), 0);
  if (quiz < 0 || completed < 0) return;
  EXPECT_GT(CountSeaFrames(run, quiz + 1, completed), 0)
      << "the hidden video shows; the frames are in " << run.WritePngs(TestName());
}

TEST_F(ChallengeFlow, FailedChallengeSkipsTheHiddenActionsAndShowsPictureA) {
  InputScript s = ToTheChallenge();
  ToTheQuiz(s);
  // The right answer, then a wrong one, judged by Enter.
  s.PointAt(kAnswerPlaces[kRightPlace - 1].x, kAnswerPlaces[kRightPlace - 1].y).Click();
  s.PointAt(kAnswerPlaces[kWrongPlace - 1].x, kAnswerPlaces[kWrongPlace - 1].y).Click();
  s.Key("Return");
  ThroughTheBox(s, false);
  GameRun run;
  RunChallenge(run, s);
  const int quiz = Expect(run, "quiz, answer 3 chosen, pointer on it");
  const int completed = Expect(run, "completed, failed", quiz);
  EXPECT_LT(FindFrom(run, "completed, passed", 0), 0);
  if (quiz < 0 || completed < 0) return;
  EXPECT_EQ(CountSeaFrames(run, quiz + 1, completed), 0)
      << "the hidden video is skipped; the frames are in " << run.WritePngs(TestName());
}

TEST_F(ChallengeFlow, LeavingThroughThePopUpReturnsToTheMenu) {
  InputScript fromIntro = ToTheChallenge();
  fromIntro.Key("Escape").Key("N").Key("Escape").Key("S");
  fromIntro.Wait(400).Key("Escape").Key("S");
  InputScript fromQuiz = ToTheChallenge();
  ToTheQuiz(fromQuiz);
  fromQuiz.PointAt(kAnswerPlaces[kRightPlace - 1].x, kAnswerPlaces[kRightPlace - 1].y).Click();
  fromQuiz.PointAt(kSalir.x, kSalir.y).Click();
  fromQuiz.PointAt(kPopupYes.x, kPopupYes.y).Click();
  fromQuiz.Wait(400).PointAt(kJugar.x, kJugar.y);
  fromQuiz.Key("Escape").Key("S");
  const struct {
    const char* what;
    const InputScript& script;
    const char* popup;
  } cases[] = {{"intro", fromIntro, "intro quit pop-up"}, {"quiz", fromQuiz, "quiz quit pop-up"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameRun run;
    RunChallenge(run, c.script);
    const int popup = Expect(run, c.popup, 0, std::string("leaving-from-") + c.what);
    // The box ends there: the menu comes next, and no box-completed screen.
    const int menu = Expect(run, "menu, pointer on the play button", popup, std::string("leaving-from-") + c.what);
    Expect(run, "menu quit pop-up, pointer on the play button", menu, std::string("leaving-from-") + c.what);
    EXPECT_LT(FindFrom(run, "completed, passed", 0), 0);
    EXPECT_LT(FindFrom(run, "completed, failed", 0), 0);
  }
}

// A copy of the program folder whose box 1 challenge is broken, played
// until the challenge opens: the program ends with the fault's code and text.
TEST_F(ChallengeFlow, ABrokenChallengeEndsTheProgramWithItsCodeAndText) {
  const std::string source = std::string(RUKALDO_SOURCE_DIR) + "/data/NIVELES/Desafio1_Info/InfoDesafio.TXT";
  std::ifstream in(source, std::ios::binary);
  const std::string sample{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_NE(sample.find("BonusAcierto=45"), std::string::npos);
  const struct {
    const char* what;
    std::string from, to;  // one edit of the sample text; an empty from removes the archive
    int code;
    std::string text;
  } cases[] = {
      {"right-answer bonus of 1001", "BonusAcierto=45", "BonusAcierto=1001", -9306,
       "Error 09306: Valor del token 'BonusAcierto' no aceptado en la secci\xC3\xB3n 'General' en el archivo "
       "InfoDesafio.TXT de 'Desafio1_Info.DAT'."},
      {"answer picture not in the graphics archive", "desafios\\desafio1_barco\n", "desafios\\nada\n", -9306,
       "Error 09306: No puedo cargar im\xC3\xA1gen 'desafios\\nada'."},
      {"archive missing", "", "", -9301, "Error 09301: No puedo abrir archivo 'Desafio1_Info.DAT'."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder copy("challenge-data");
    ASSERT_TRUE(copy.Made());
    const fs::path program = fs::path(copy.Host()) / "program";
    fs::copy(std::string(RUKALDO_BINARY_DIR) + "/program", program, fs::copy_options::recursive);
    const fs::path archive = program / "NIVELES/Desafio1_Info.DAT";
    ASSERT_TRUE(fs::remove(archive));
    if (!c.from.empty()) {
      std::string text = sample;
      const size_t at = text.find(c.from);
      ASSERT_NE(at, std::string::npos);
      text.replace(at, c.from.size(), c.to);
      const fs::path member = fs::path(copy.Host()) / "InfoDesafio.TXT";
      std::ofstream(member, std::ios::binary) << text;
      const std::string command = std::string(RUKALDO_BINARY_DIR) + "/tools/make_archive fast '" + archive.string() +
                                  "' 'InfoDesafio.TXT=" + member.string() + "'";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    GameRun run;
    RunGame(&run, (program / "Rukaldo").string(), {"nosound"}, ToTheChallenge(), CaptureList(), kRunTimeoutMs);
    EXPECT_EQ(run.status, c.code & 0xFF);
    EXPECT_NE(run.stderrText.find(c.text), std::string::npos) << run.stderrText;
  }
}

}  // namespace
