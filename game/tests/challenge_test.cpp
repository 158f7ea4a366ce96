// The challenge's description: the parse of "InfoDesafio.TXT" as a table of
// texts (every keyword, each malformed text with its code, message and
// line), the read from its archive, the sample data's challenge with its
// pictures in the image group, and the shuffle of the answers under the
// run-time generator.
#include "game/challenge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/app/app_state.h"
#include "engine/base/gfx_file.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "game/box_catalogue.h"
#include "game/data_folder.h"
#include "game/game_hooks.h"
#include "game/screen_loop.h"
#include "platform/crt.h"
#include "platform/drives.h"
#include "platform/hostctl.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_window.h"
#include "tools/archive_writer.h"

namespace {

// The challenge's name without the "_Info.DAT" that the messages add to it.
constexpr char kName[] = "Desafio7";

// A challenge with every keyword, written the ways the format allows.
const char kChallenge[] =
    "// Desafio de prueba\n"                                      // 1
    "[ General ]\n"                                               // 2
    "PantallaIntroduccion=desafios\\intro\n"                      // 3
    "imagenfondo=desafios\\fondo\n"                               // 4
    "Audio_Portugues= \tSFX\\Voz.QZV  // trimmed\n"               // 5
    "Audio=SFX\\Voz_es.QZV\n"                                     // 6
    "Video_Portugues=\"A Lancha, no LAGO\", video\\lancha.QZV\n"  // 7
    "/* a comment\n   over two lines */\n"                        // 8, 9
    "VIDEO_PORTUGUES=\tO Carro ,  video\\carro.QZV  \n"           // 10
    "Video sem igual, nunca lido\n"                               // 11
    "ImagenRespuestaBien=desafios\\bien\n"                        // 12
    "ImagenRespuestaMal1=desafios\\mal1\n"                        // 13
    "ImagenRespuestaMal2=desafios\\mal2\n"                        // 14
    "ImagenRespuestaMal3=desafios\\mal3\n"                        // 15
    "ImagenRespuestaBienOver=desafios\\bien_over\n"               // 16
    "ImagenRespuestaMal1Over=desafios\\mal1_over\n"               // 17
    "ImagenRespuestaMal2Over=desafios\\mal2_over\n"               // 18
    "ImagenRespuestaMal3Over=desafios\\mal3_over\n"               // 19
    "BonusAcierto=45\n"                                           // 20
    "BonusError= 1000\n";                                         // 21

// Replaces the one occurrence of from.
std::string Edit(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

int32_t EndLine(const std::string& text) {
  return static_cast<int32_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// Texts are compared as bytes, with one byte for each accented letter.
std::string Invalid() { return std::string("Archivo 'InfoDesafio.TXT' inv\xE1lido en '") + kName + "_Info.DAT'."; }
std::string NotAccepted(const char* key) {
  // This message leaves the inner file name without quotes, whereas Invalid puts quotes around it;
  // the comparison is exact, so the difference matters.
  return std::string("Token '") + key + "' no aceptado en la secci\xF3n 'General' en el archivo InfoDesafio.TXT de '" +
         kName + "_Info.DAT'.";
}
// The key appears in the format's own spelling, "BonusAcierto", while an unaccepted key is shown
// in upper case.
std::string BadBonus(const char* key) {
  return std::string("Valor del token '") + key +
         "' no aceptado en la secci\xF3n 'General' en el archivo InfoDesafio.TXT de '" + kName + "_Info.DAT'.";
}
std::string NoImage(const char* entry) { return std::string("No puedo cargar im\xE1gen '") + entry + "'."; }

// Hands out handles 1, 2, ... and remembers which entry got which; the entry
// named `refused` fails.
struct FakeLoader {
  // The last handle given for each entry; NameOf searches it backwards, from handle to name.
  std::map<std::string, ImageHandle> loaded;
  // Also serves as the counter from which the next handle is taken.
  std::vector<std::string> order;
  std::string refused;
  // The parser takes a plain function and a context pointer, so this is static and gets its object
  // back from the context.
  static ImageHandle Load(const char* entry, void* context) {
    auto* self = static_cast<FakeLoader*>(context);
    // A handle of -1 tells the parser that the picture could not be loaded. The refused entry is
    // not recorded.
    if (self->refused == entry) return -1;
    // Appended before the size is read, so the first handle is 1 and never 0, the value of a field
    // that was not set.
    self->order.push_back(entry);
    const ImageHandle handle = ImageHandle(self->order.size());
    self->loaded[entry] = handle;
    return handle;
  }
  // Gives "-" for a handle that was not handed out, so a picture field left unset shows up as a
  // wrong name in the failure.
  std::string NameOf(ImageHandle handle) const {
    for (const auto& [name, h] : loaded)
      if (h == handle) return name;
    return "-";
  }
};

// Joins title and file as "title|file" in list order, so one comparison covers content and order.
std::vector<std::string> Videos(const ChallengeInfo& info) {
  std::vector<std::string> out;
  for (const VideoNode* v = info.videos; v; v = v->next) out.push_back(std::string(v->title) + "|" + v->file);
  return out;
}

// Parses texts straight from memory with the fake loader, so neither an archive nor a graphics
// driver is needed.
class ChallengeParse : public ::testing::Test {
 protected:
  void TearDown() override { FreeChallengeInfo(info_); }
  int32_t Parse(const std::string& text) {
    // The old video list must be freed before the structure is reset, because the reset would drop
    // the only pointer to it.
    FreeChallengeInfo(info_);
    info_ = ChallengeInfo{};
    // Both records are emptied so that handles start from 1 again. refused is kept on purpose: a
    // test sets it before it calls this.
    loader_.loaded.clear();
    loader_.order.clear();
    return ParseChallengeText(text.c_str(), kName, FakeLoader::Load, &loader_, info_, status_);
  }
  ChallengeInfo info_{};
  ChallengeStatus status_;
  FakeLoader loader_;
};

TEST_F(ChallengeParse, CompleteChallengeKeepsEveryKeyword) {
  ASSERT_EQ(Parse(kChallenge), kChallengeOk) << status_.message;
  EXPECT_EQ(status_.code, kChallengeOk);
  // Pictures load as their lines are read, the two screens' names suffixed.
  const std::vector<std::string> order = {"desafios\\intro_portugues",
                                          "desafios\\fondo_portugues",
                                          "desafios\\bien",
                                          "desafios\\mal1",
                                          "desafios\\mal2",
                                          "desafios\\mal3",
                                          "desafios\\bien_over",
                                          "desafios\\mal1_over",
                                          "desafios\\mal2_over",
                                          "desafios\\mal3_over"};
  // Compares the sequence of calls, not just the set: each picture is requested when its line is
  // read. Only the introduction and the background get the "_portugues" suffix.
  EXPECT_EQ(loader_.order, order);
  EXPECT_EQ(loader_.NameOf(info_.introPicture), "desafios\\intro_portugues");
  EXPECT_EQ(loader_.NameOf(info_.backgroundPicture), "desafios\\fondo_portugues");
  const char* names[] = {"bien", "mal1", "mal2", "mal3"};
  // Before any shuffle the places are fixed: 0 is the right answer and 1 to 3 are the wrong ones,
  // each with its normal and its "over" picture.
  for (int i = 0; i < kChallengeAnswers; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(loader_.NameOf(info_.answers[i].normal), std::string("desafios\\") + names[i]);
    EXPECT_EQ(loader_.NameOf(info_.answers[i].over), std::string("desafios\\") + names[i] + "_over");
  }
  // The index stays 0 after the parse; ShuffleAnswers is what moves it.
  EXPECT_EQ(info_.rightAnswer, 0);
  // The voice is trimmed at both ends: the blank and tab after "=" and the blanks before the
  // comment are gone.
  EXPECT_STREQ(info_.voiceFile, "SFX\\Voz.QZV");
  // File order, titles in lower case, a quoted comma kept; "Video" and
  // "Audio" lines are never read.
  const std::vector<std::string> videos = {"a lancha, no lago|video\\lancha.QZV", "o carro|video\\carro.QZV"};
  EXPECT_EQ(Videos(info_), videos);
  EXPECT_EQ(info_.bonusRight, 45);
  // 1000 is the largest bonus accepted, and the blank after "=" does no harm to a number.
  EXPECT_EQ(info_.bonusWrong, 1000);
}

TEST_F(ChallengeParse, BonusesDefaultToZeroAndMayBeZero) {
  // Removes both bonus lines: unlike the pictures, the voice and the videos, they may be missing.
  std::string text = Edit(Edit(kChallenge, "BonusAcierto=45\n", ""), "BonusError= 1000\n", "");
  ASSERT_EQ(Parse(text), kChallengeOk) << status_.message;
  EXPECT_EQ(info_.bonusRight, 0);
  EXPECT_EQ(info_.bonusWrong, 0);
  ASSERT_EQ(Parse(Edit(kChallenge, "BonusAcierto=45", "BonusAcierto=0")), kChallengeOk) << status_.message;
  EXPECT_EQ(info_.bonusRight, 0);
  // A bonus may be given again: the last one holds.
  ASSERT_EQ(Parse(Edit(kChallenge, "BonusAcierto=45", "BonusAcierto=45\nBonusAcierto=7")), kChallengeOk);
  // Bonus keys are the exception here: a second picture or voice line is a fault, but a later
  // bonus line replaces the earlier one.
  EXPECT_EQ(info_.bonusRight, 7);
}

// One fault made from kChallenge by one or two edits. The line is counted in the edited text.
struct BrokenCase {
  const char* label;
  const char* from;
  std::string to;
  int32_t code;
  std::string message;
  int32_t line;                 // -1: the line after the text's last
  // Needed where one edit cannot make the fault: to leave no video, both video lines must be
  // renamed to keys whose lines are skipped.
  const char* from2 = nullptr;  // a second edit
  const char* to2 = nullptr;
};

TEST_F(ChallengeParse, BrokenTextsFailWithTheirCodeTextAndLine) {
  // Bonuses fail in two ways. Anything that is not plain digits, such as "-5", "4.5" or "0x10", is
  // an invalid text; a plain number above 1000 is kChallengeBadBonus. Twenty nines exceed even 64
  // bits and must still count as too large instead of wrapping into the range. A key that is not
  // accepted has a code of its own here. A picture given twice is reported at its second line, and
  // a missing key at the end of the text.
  const BrokenCase cases[] = {
      {"key line before the section", "[ General ]\n", "ImagenFondo=x\n[General]\n", kChallengeInvalidText, Invalid(),
       2},
      {"another section", "[ General ]", "[Acciones]", kChallengeInvalidText, Invalid(), 2},
      {"section without its closing bracket", "[ General ]", "[ General", kChallengeInvalidText, Invalid(), 2},
      {"section name not a name", "[ General ]", "[ \"General\" ]", kChallengeInvalidText, Invalid(), 2},
      {"second introduction picture", "imagenfondo=", "PantallaIntroduccion=b\nimagenfondo=", kChallengeInvalidText,
       Invalid(), 4},
      {"second background picture", "Audio_Portugues=", "ImagenFondo=b\nAudio_Portugues=", kChallengeInvalidText,
       Invalid(), 5},
      {"second voice", "Audio=", "Audio_Portugues=SFX\\b.QZV\nAudio=", kChallengeInvalidText, Invalid(), 6},
      {"second right answer",
       "ImagenRespuestaMal1=", "ImagenRespuestaBien=b\nImagenRespuestaMal1=", kChallengeInvalidText, Invalid(), 13},
      {"second over picture of a wrong answer", "BonusAcierto", "ImagenRespuestaMal3Over=b\nBonusAcierto",
       kChallengeInvalidText, Invalid(), 20},
      {"empty value", "imagenfondo=desafios\\fondo", "imagenfondo=", kChallengeInvalidText, Invalid(), 4},
      {"value that is only a comment", "imagenfondo=desafios\\fondo", "imagenfondo=// nada", kChallengeInvalidText,
       Invalid(), 4},
      {"voice of blanks only", "= \tSFX\\Voz.QZV  // trimmed", "=   ", kChallengeInvalidText, Invalid(), 5},
      {"key without '='", "imagenfondo=desafios", "imagenfondo desafios", kChallengeInvalidText, Invalid(), 4},
      {"line that starts with no name", "imagenfondo=", "\"imagenfondo\"=", kChallengeInvalidText, Invalid(), 4},
      {"video without a comma", "O Carro ,  video", "O Carro   video", kChallengeInvalidText, Invalid(), 10},
      {"video with an empty title", "\tO Carro ,", "\"\",", kChallengeInvalidText, Invalid(), 10},
      {"video with an empty file", ",  video\\carro.QZV  ", ",   ", kChallengeInvalidText, Invalid(), 10},
      {"bonus with a minus sign", "BonusAcierto=45", "BonusAcierto=-5", kChallengeInvalidText, Invalid(), 20},
      {"bonus with a plus sign", "BonusAcierto=45", "BonusAcierto=+5", kChallengeInvalidText, Invalid(), 20},
      {"bonus not a number", "BonusError= 1000", "BonusError=mil", kChallengeInvalidText, Invalid(), 21},
      {"bonus with a decimal point", "BonusError= 1000", "BonusError=4.5", kChallengeInvalidText, Invalid(), 21},
      {"bonus in hexadecimal", "BonusError= 1000", "BonusError=0x10", kChallengeInvalidText, Invalid(), 21},
      {"bonus followed by more", "BonusAcierto=45", "BonusAcierto=45 50", kChallengeInvalidText, Invalid(), 20},
      {"right-answer bonus of 1001", "BonusAcierto=45", "BonusAcierto=1001", kChallengeBadBonus,
       BadBonus("BonusAcierto"), 20},
      {"wrong-answer bonus of 1001", "BonusError= 1000", "BonusError=1001", kChallengeBadBonus, BadBonus("BonusError"),
       21},
      {"bonus of many digits", "BonusAcierto=45", "BonusAcierto=99999999999999999999", kChallengeBadBonus,
       BadBonus("BonusAcierto"), 20},
      {"key not accepted", "Audio=SFX", "Audio_Espanol=SFX", kChallengeKeyNotAccepted, NotAccepted("AUDIO_ESPANOL"), 6},
      {"no introduction picture", "PantallaIntroduccion=desafios\\intro\n", "", kChallengeInvalidText, Invalid(), -1},
      {"no background picture", "imagenfondo=desafios\\fondo\n", "", kChallengeInvalidText, Invalid(), -1},
      {"no voice", "Audio_Portugues= \tSFX\\Voz.QZV  // trimmed\n", "", kChallengeInvalidText, Invalid(), -1},
      {"no video", "Video_Portugues=\"A Lancha", "Audio=\"A Lancha", kChallengeInvalidText, Invalid(), -1,
       "VIDEO_PORTUGUES=", "Video="},
      {"no right answer", "ImagenRespuestaBien=desafios\\bien\n", "", kChallengeInvalidText, Invalid(), -1},
      {"no over picture of the last wrong answer", "ImagenRespuestaMal3Over=desafios\\mal3_over\n", "",
       kChallengeInvalidText, Invalid(), -1},
      {"empty text", kChallenge, "", kChallengeInvalidText, Invalid(), 1},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::string text = Edit(kChallenge, c.from, c.to);
    // Works on the result of the first edit, so both changes are in the parsed text.
    if (c.from2 != nullptr) text = Edit(text, c.from2, c.to2);
    EXPECT_EQ(Parse(text), c.code);
    EXPECT_EQ(status_.code, c.code);
    EXPECT_EQ(std::string(status_.message), c.message);
    EXPECT_EQ(status_.line, c.line == -1 ? EndLine(text) : c.line);
  }
}

// The message has to carry the name that was actually requested, suffix included, because that is
// the entry missing from the graphics archive.
TEST_F(ChallengeParse, APictureThatDoesNotLoadIsNamedWithItsSuffix) {
  const struct {
    const char* refused;
    int32_t line;
  } cases[] = {{"desafios\\intro_portugues", 3}, {"desafios\\fondo_portugues", 4}, {"desafios\\mal2_over", 18}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused);
    // Set before Parse, which empties the loader's records but leaves this field alone.
    loader_.refused = c.refused;
    EXPECT_EQ(Parse(kChallenge), kChallengeImageNotLoaded);
    EXPECT_EQ(std::string(status_.message), NoImage(c.refused));
    EXPECT_EQ(status_.line, c.line);
  }
}

// The run-time rule, written out again: state = state * 214013 + 2531011,
// value = (state >> 16) & 0x7FFF.
struct ReferenceRand {
  // Unsigned arithmetic wraps at 32 bits, and the rule depends on that wrap.
  uint32_t state;
  // Gives 0 to 32767. With seed 1 the state becomes 214013 + 2531011 = 2745024, and shifted right
  // by 16 bits that is 41.
  int Next() {
    state = state * 214013u + 2531011u;
    return int((state >> 16) & 0x7FFF);
  }
};

// Answer i gets the handles 10 + i and 20 + i, so answer 2 has 12 and 22. After a shuffle the tens
// tell the sort of picture and the units the original answer.
ChallengeInfo NumberedAnswers() {
  ChallengeInfo info{};
  for (int i = 0; i < kChallengeAnswers; ++i) info.answers[i] = {ImageHandle(10 + i), ImageHandle(20 + i)};
  return info;
}

// Replays the shuffle with the reference generator and compares the result place by place, so the
// number of swaps, the order of the draws and the way the index follows are all fixed.
TEST(ChallengeShuffle, FixedSeedPutsTheRightAnswerInAKnownPlace) {
  for (uint32_t seed : {1u, 7u, 12345u, 0xDEADBEEFu}) {
    SCOPED_TRACE(seed);
    // Where the reference generator takes the right answer.
    ReferenceRand rand{seed};
    int right = 0;
    int places[kChallengeAnswers] = {0, 1, 2, 3};  // answer at each place
    // The first draw sets the number of swaps, 1 to 1000. With seed 1 it is 41 % 1000 + 1 = 42.
    for (int n = rand.Next() % 1000 + 1; n > 0; --n) {
      // i is drawn before j; declarators are evaluated from left to right, so the order of the
      // draws is certain. i and j may be equal, and that swap changes nothing.
      const int i = rand.Next() % 4, j = rand.Next() % 4;
      std::swap(places[i], places[j]);
      // The else matters: with two separate tests, an index just moved from i to j would match the
      // second one and go straight back.
      if (right == i)
        right = j;
      else if (right == j)
        right = i;
    }
    // Seeded right before the shuffle, so both generators start from the same state.
    CrtSrand(seed);
    ChallengeInfo info = NumberedAnswers();
    ShuffleAnswers(info);
    EXPECT_EQ(info.rightAnswer, right);
    for (int k = 0; k < kChallengeAnswers; ++k) {
      // Both pictures of an answer move together.
      EXPECT_EQ(info.answers[k].normal, 10 + places[k]);
      EXPECT_EQ(info.answers[k].over, 20 + places[k]);
    }
    // Handle 10 belongs to the original right answer, so the index must lead to it wherever it
    // went.
    EXPECT_EQ(info.answers[info.rightAnswer].normal, 10) << "the index follows the right answer";
    // Equal next numbers show that both generators are at the same point. For seed 1 that is after
    // 1 + 2 * 42 = 85 draws.
    EXPECT_EQ(CrtRand(), rand.Next()) << "the shuffle draws exactly 1 + 2n numbers";
  }
}

// Sixty-four seeds are enough for the right answer to land on each of the four places at least
// once, which a shuffle that favours or skips a place could fail.
TEST(ChallengeShuffle, SameSequenceSameOrderAndEveryPlaceReachable) {
  std::set<int> places;
  for (uint32_t seed = 1; seed <= 64; ++seed) {
    CrtSrand(seed);
    ChallengeInfo first = NumberedAnswers();
    ShuffleAnswers(first);
    // Without seeding again the second shuffle would carry on from where the first one stopped and
    // give another order.
    CrtSrand(seed);
    ChallengeInfo second = NumberedAnswers();
    ShuffleAnswers(second);
    EXPECT_EQ(first.rightAnswer, second.rightAnswer);
    for (int k = 0; k < kChallengeAnswers; ++k) EXPECT_EQ(first.answers[k].normal, second.answers[k].normal);
    places.insert(first.rightAnswer);
  }
  EXPECT_EQ(places, (std::set<int>{0, 1, 2, 3}));
}

// Buttons hit by their rectangles alone, so no picture is needed.
TEST(ChallengeScreens, HoverFindsAnswerPlacesByRectangleAndTheButtonsOnTop) {
  // Position and size of the two buttons: continue covers x 540 to 625 and y 423 to 459, exit
  // covers x 599 to 628 and y 2 to 29. Their images are -1.
  const ScreenButton buttons[2] = {{kButtonContinue, 540, 423, 86, 37, -1, -1, -1, 0, kButtonCustom, 0},
                                   {kButtonExit, 599, 2, 30, 28, -1, -1, -1, 0, kButtonCustom, 0}};
  // A place is 212 by 150 pixels with both edge pixels included: place 1 covers x 86 to 297 and y
  // 141 to 290, so 298 and 291 are just outside. The expected value is a place from 1 to 4, a
  // button's identifier, or 0 for nothing. During the quiz the continue button answers only after
  // a choice; on the introduction it answers at once and the places do not.
  const struct {
    const char* what;
    bool quiz;
    int chosen, x, y, hovered;
  } cases[] = {
      {"place 1, top-left corner", true, 0, 86, 141, 1},
      {"left of place 1", true, 0, 85, 141, 0},
      {"above place 1", true, 0, 86, 140, 0},
      {"place 1, bottom-right corner", true, 0, 297, 290, 1},
      {"right of place 1", true, 0, 298, 290, 0},
      {"below place 1", true, 0, 297, 291, 0},
      {"between places 1 and 2", true, 0, 305, 200, 0},
      {"place 2", true, 0, 314, 141, 2},
      {"place 3", true, 0, 86, 454, 3},
      {"place 4, bottom-right corner", true, 0, 525, 454, 4},
      {"right of place 4", true, 0, 526, 454, 0},
      {"continue button before a choice", true, 0, 583, 441, 0},
      {"continue button with a choice", true, 3, 583, 441, kButtonContinue},
      {"exit button", true, 0, 614, 16, kButtonExit},
      {"introduction: no answer places", false, 0, 192, 216, 0},
      {"introduction: continue button", false, 0, 583, 441, kButtonContinue},
      {"introduction: exit button", false, 0, 614, 16, kButtonExit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FindChallengeHover(buttons, c.quiz, c.chosen, c.x, c.y), c.hovered);
  }
}

// "NOHAY" in any case: no challenge, and nothing is opened or shown (the
// game's archives and players do not exist here).
TEST(ChallengeRun, NoChallengeGivesResultMinusOneAndSixtySecondsAtOnce) {
  // Both globals must be null for the test to mean something: the run has to return before it
  // needs the graphics archive or the music.
  ASSERT_EQ(GraphicsArchive, nullptr);
  ASSERT_EQ(RaceMusicPlayer, nullptr);
  for (const char* name : {"NOHAY", "nohay", "NoHay"}) {
    SCOPED_TRACE(name);
    BoxRecord box{};
    std::snprintf(box.challenge, sizeof box.challenge, "%s", name);
    // Preset to a value that is neither expected result, so an output that is not written is
    // noticed.
    int result = 7, bonus = 7;
    EXPECT_EQ(RunBoxChallenge(&box, &result, &bonus), 1);
    EXPECT_EQ(result, kChallengeNone);
    EXPECT_EQ(bonus, kNoChallengeBonus);
    // Pins the number itself, since the check before it would pass whatever the constant held.
    EXPECT_EQ(kNoChallengeBonus, 60);
  }
}

const std::string kProgram = std::string(RUKALDO_BINARY_DIR) + "/program";

// Counts the occupied records of the image table. Tests compare two counts, so images that were
// there before do not matter.
int ImagesInUse() {
  int count = 0;
  for (int i = 0; i < kImageTableSize; ++i) {
    const GFXImage* image = GetImageRecordAt(i);
    // A record can exist without being in use, so the flag decides and not the pointer alone.
    if (image != nullptr && (image->flags & kImageFlagInUse) != 0) ++count;
  }
  return count;
}

// The archive read on the DirectDraw-shaped driver with the sample data's
// graphics archive; archives of the test's own in a temporary folder.
class ChallengeArchive : public ::testing::Test {
 protected:
  // The order counts: the window must be open and the imports set before InitGraphics, which works
  // with them, and the driver must be running before pictures are loaded. The ASSERTs stop the
  // set-up at the first step that fails.
  void SetUp() override {
    ASSERT_TRUE(folder_.Made());
    HostResetDirectDraw();
    ASSERT_TRUE(OpenTestWindow());
    const GraphicsImports imports{GetTestWindow, nullptr, nullptr};
    SetGraphicsImports(&imports);
    ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, 0), 0);
    // This global is what challenge pictures are loaded from; the fixture owns it and deletes it
    // in TearDown.
    GraphicsArchive = new CGFXFile();
    ASSERT_EQ(GraphicsArchive->Open(WindowsPathFromHost((kProgram + "/GFX/GFX.DAT").c_str()).c_str()), 1);
  }
  // Undoes the set-up backwards: images go while the driver is still up, and the window closes
  // last.
  void TearDown() override {
    FreeChallengeInfo(info_);
    (void)FreeAllImages();
    delete GraphicsArchive;
    // Must not be left dangling: the ChallengeRun test expects null here.
    GraphicsArchive = nullptr;
    // Only the sample test sets this directory; emptying it keeps the others from reading the
    // sample data through it.
    App.ModuleDirectory[0] = 0;
    ShutdownGraphics();
    SetGraphicsImports(nullptr);
    CloseTestWindow();
  }
  // Each call overwrites the same file, so only the archive written last can be read. The path is
  // returned in its Windows form, as the reader expects it.
  std::string Archive(const std::vector<FastArchiveMember>& members) {
    const std::string path = folder_.HostPath("Desafio7_Info.DAT");
    EXPECT_EQ(WriteFastArchive(path.c_str(), members, 0), 0);
    return WindowsPathFromHost(path.c_str());
  }

  TempFolder folder_{"challenge"};
  ChallengeInfo info_{};
  ChallengeStatus status_;
};

TEST_F(ChallengeArchive, SampleChallengeLoadsItsPicturesIntoTheGroup) {
  // The module directory ends in a backslash. It must be set before LoadChallengeInfo, which gets
  // only a name and no path.
  std::snprintf(App.ModuleDirectory, sizeof App.ModuleDirectory, "%s\\", WindowsPathFromHost(kProgram.c_str()).c_str());
  const int before = ImagesInUse();
  LoadChallengeInfo("desafio1", info_);
  // Two screens plus a normal and an "over" picture for each of four answers: 2 + 4 * 2 = 10.
  EXPECT_EQ(ImagesInUse(), before + 10) << "two screens and eight answers";
  const std::vector<std::string> videos = {"a lancha no lago|video\\desafio1_lancha.QZV",
                                           "o carro na estrada|video\\desafio1_carro.QZV"};
  EXPECT_EQ(Videos(info_), videos);
  EXPECT_STREQ(info_.voiceFile, "SFX\\Desafio1_portugues.QZV");
  EXPECT_EQ(info_.bonusRight, 45);
  EXPECT_EQ(info_.bonusWrong, 10);
  // The loop covers the eight answer pictures; the two screens are not looked at here.
  for (const ChallengeAnswer& answer : info_.answers) {
    EXPECT_NE(GetImageRecord(answer.normal)->flags & kImageFlagGroup, 0u);
    EXPECT_NE(GetImageRecord(answer.over)->flags & kImageFlagGroup, 0u);
  }
  // The answer pictures are as big as their places.
  GFXImageInfo picture{};
  ASSERT_EQ(GetImageInfo(info_.answers[0].normal, &picture), 0);
  // 212 by 150 is the size of the answer places that FindChallengeHover tests, so a picture of
  // another size would not match the area that reacts to the mouse.
  EXPECT_EQ(picture.width, 212u);
  EXPECT_EQ(picture.height, 150u);
  EXPECT_EQ(FreeAllImages(), 0);
  // Freeing must bring the count back to its starting point, so no picture of the challenge stays
  // in the table.
  EXPECT_EQ(ImagesInUse(), before);
}

TEST_F(ChallengeArchive, ArchiveFaultsHaveTheirCodeAndText) {
  // The member is found in any case, and an empty one is an invalid text.
  const std::vector<uint8_t> text(std::begin(kChallenge), std::end(kChallenge) - 1);
  // The text was copied without the literal's terminating zero, so the member holds the characters
  // alone.
  std::string path = Archive({{"INFODESAFIO.txt", text}});
  EXPECT_EQ(ReadChallengeInfo(path.c_str(), kName, info_, status_), kChallengeImageNotLoaded)
      << "the parse ran: the test's pictures are not in the sample data";
  EXPECT_EQ(std::string(status_.message), NoImage("desafios\\intro_portugues"));

  path = Archive({{"InfoDesafio.TXT", {}}});
  EXPECT_EQ(ReadChallengeInfo(path.c_str(), kName, info_, status_), kChallengeInvalidText);
  EXPECT_EQ(std::string(status_.message), Invalid());

  // The archive opens but has no member of the wanted name. That has its own code, apart from an
  // archive that cannot be opened.
  path = Archive({{"InfoPista.txt", text}});
  EXPECT_EQ(ReadChallengeInfo(path.c_str(), kName, info_, status_), kChallengeMemberNotOpened);
  EXPECT_EQ(std::string(status_.message),
            std::string("No puedo abrir archivo 'InfoDesafio.TXT' en '") + kName + "_Info.DAT'.");

  const std::string missing = WindowsPathFromHost(folder_.HostPath("Otro_Info.DAT").c_str());
  EXPECT_EQ(ReadChallengeInfo(missing.c_str(), kName, info_, status_), kChallengeArchiveNotOpened);
  // The message is made from the name argument and not from the path: the file asked for was
  // Otro_Info.DAT, yet the text says Desafio7_Info.DAT.
  EXPECT_EQ(std::string(status_.message), std::string("No puedo abrir archivo '") + kName + "_Info.DAT'.");
}

}  // namespace
