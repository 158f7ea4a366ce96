/*
 * Writes small box archives into a temporary folder, loads them, and compares the resulting linked
 * list of boxes, or the reported code, message and line, with what each text should give. A valid
 * text, kBox, is the base: Edit changes one piece of it, a writer packs it as an archive member,
 * and LoadBoxes reads it through SecondaryDataRoot. Loaded boxes hang on the global BoxList, to
 * which further loads append, so a fixture must free it after its test. The last tests load the
 * sample data set instead and check that what its boxes name exists.
 */
#include "game/box_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/app/app.h"
#include "engine/base/gfx_file.h"
#include "engine/base/strings.h"
#include "game/data_folder.h"
#include "platform/crt.h"
#include "platform/drives.h"
#include "platform/win32.h"
#include "tests/support/temp_folder.h"
#include "tools/archive_writer.h"

namespace {

// A box with every keyword, written the ways the format allows.
const char kBox[] =
    "// Caja de prueba\n"                               // 1
    "[General]\n"                                       // 2
    "Desafio=Desafio9\n"                                // 3
    "ImagenCheckPoint=cajas\\check\n"                   // 4
    "ImagenCaja=cajas\\caja\n"                          // 5
    "ImagenCajaOver=cajas\\caja_over\n"                 // 6
    "imagencajaclick=cajas\\caja_click\n"               // 7
    "ImagenIcono=cajas\\icono1\n"                       // 8
    "ImagenIcono=cajas\\icono2 // the blank stays\n"    // 9
    "[ Acciones ]\n"                                    // 10
    "JugarNivel=Nivel01\n"                              // 11
    "MostrarVideo=video\\a.QZV\n"                       // 12
    "JUGARNIVELOCULTO=Nivel11\n"                        // 13
    "MostrarVideoOculto=video\\b.QZV\n"                 // 14
    "/* a comment\n   over two lines */\n"              // 15, 16
    "[Construccion_Portugues]\n"                        // 17
    "Grupo=Carro\n"                                     // 18
    "Video=\"Rodas, parte 1\", video\\r1.QZV\n"         // 19
    "Video=\tChassi ,  video\\c.QZV  \n"                // 20
    "Grupo=Garagem\n"                                   // 21
    "Video=Paredes, video\\g.QZV\n"                     // 22
    "[Construccion]\n"                                  // 23
    "'sem aspas de fecho\n"                             // 24
    "Chave=\n"                                          // 25
    "Grupo=Vazio\n"                                     // 26
    "Grupo=Outro\n"                                     // 27
    "Video=sem virgula\n"                               // 28
    "Desafio=Desafio8\n";                               // 29

// The message helpers quote this name, so a test that expects their text must store its box under
// it, as WriteBox does.
constexpr char kMember[] = "Caja1.TXT";

// Copies the characters alone; no terminating zero goes into the archive member.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Replaces the one occurrence of from.
std::string Edit(std::string text, const std::string& from, const std::string& to) {
  // find is case-sensitive and stops at the first match, so from must be long enough to pick its
  // line: "ImagenCaja=" with its "=" does not match "ImagenCajaOver=". If from is missing, the
  // test is marked failed and the text comes back unchanged.
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The tokenizer's line after the last line of a text.
int32_t EndLine(const std::string& text) {
  // kBox holds 29 newlines, which gives 30; with the Desafio line cut out it holds 28, which gives
  // 29. An empty text gives 1.
  return static_cast<int32_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// The accented letter is a single byte, 0xE1, because messages are compared byte for byte and not
// as UTF-8.
std::string Invalid(const char* member = kMember) {
  return std::string("Archivo '") + member + "' inv\xE1lido en 'Cajas_Info.DAT'.";
}
// The key is expected in upper case however the text wrote it, and a fault inside
// [Construccion_Portugues] is reported under the shorter name "Construccion".
std::string NotAccepted(const char* key, const char* section) {
  return std::string("Token '") + key + "' no aceptado en la secci\xF3n '" + section + "' en el archivo '" + kMember +
         "' en 'Cajas_Info.DAT'.";
}
// The literal is split after \xED because a hexadecimal escape takes in every hex digit that
// follows, and the "c" of "conos" is one.
std::string Icons() {
  return std::string("No se aceptan m\xE1s de 10 \xED") + "conos en la secci\xF3n 'General' en el archivo '" + kMember +
         "' en 'Cajas_Info.DAT'.";
}
// The text names the member but not the group, so the line number is what tells a maintainer of
// the data which group is meant.
std::string EmptyGroup() {
  return std::string("Archivo '") + kMember + "' tiene un grupo de construcci\xF3n sin videos en 'Cajas_Info.DAT'.";
}
std::string NoGroup() {
  return std::string("Archivo '") + kMember + "' tiene un video de construcci\xF3n sin grupo en 'Cajas_Info.DAT'.";
}

// Flattens the list to "kind:text" in list order, so one vector comparison checks the kinds, the
// texts and their order together.
std::vector<std::string> Actions(const BoxRecord& box) {
  std::vector<std::string> out;
  for (const BoxAction* a = box.actions; a; a = a->next) out.push_back(std::to_string(a->kind) + ":" + a->text);
  return out;
}
// Writes one string per group, such as "Garagem: [Paredes|video\g.QZV]". A group without videos
// comes out as its name and a colon, for example "Vazio:".
std::vector<std::string> Groups(const BoxRecord& box) {
  std::vector<std::string> out;
  for (const ConstructionGroup* g = box.groups; g; g = g->next) {
    std::string line = std::string(g->name) + ":";
    for (const VideoNode* v = g->videos; v; v = v->next) line += std::string(" [") + v->title + "|" + v->file + "]";
    out.push_back(line);
  }
  return out;
}
// Visits all the slots and writes "-" for a null one, so the comparison also shows that unused
// slots were left null.
std::vector<std::string> IconNames(const BoxRecord& box) {
  std::vector<std::string> out;
  for (const char* icon : box.iconPictures) out.push_back(icon ? icon : "-");
  return out;
}

// The catalogue's archive in a temporary folder that stands for the CD's
// data folder.
class BoxCatalogueTest : public ::testing::Test {
 protected:
  // LoadBoxes takes no path, so the root must point at the temporary folder before a test loads
  // anything. The root ends in a backslash, and the archive sits below it in NIVELES.
  void SetUp() override {
    ASSERT_TRUE(folder_.Made());
    std::filesystem::create_directories(folder_.HostPath("NIVELES"));
    std::snprintf(SecondaryDataRoot, sizeof SecondaryDataRoot, "%s\\", folder_.Windows().c_str());
  }
  // BoxList and the root outlive the fixture. Boxes left behind would be counted by the next test,
  // since a load appends to the list.
  void TearDown() override {
    FreeBoxCatalogue();
    SecondaryDataRoot[0] = '\0';
  }

  // Overwrites the archive at its one fixed path, so a test can swap catalogues between loads. The
  // ASSERT leaves this helper only; the calling test goes on after a failed write.
  void WriteCatalogue(const std::vector<FastArchiveMember>& members) {
    ASSERT_EQ(WriteFastArchive(folder_.HostPath("NIVELES/Cajas_Info.DAT").c_str(), members, 0x5A3C0F11u), 0);
  }
  void WriteBox(const std::string& text) { WriteCatalogue({{kMember, Bytes(text)}}); }

  // Googletest builds a new fixture object for each test, so each starts with a folder of its own
  // and no archive in it.
  TempFolder folder_{"boxes"};
};

TEST_F(BoxCatalogueTest, CompleteBoxKeepsEveryKeyword) {
  WriteBox(kBox);
  BoxResult result;
  ASSERT_EQ(LoadBoxes(result), kBoxOk) << result.message;
  ASSERT_EQ(CountBoxes(), 1);
  const BoxRecord& box = *BoxList;
  // One archive member makes one box, so the list ends after it.
  EXPECT_EQ(box.next, nullptr);
  EXPECT_STREQ(box.challenge, "Desafio9");
  EXPECT_STREQ(box.checkPointPicture, "cajas\\check");
  EXPECT_STREQ(box.boxPicture, "cajas\\caja");
  EXPECT_STREQ(box.boxOverPicture, "cajas\\caja_over");
  // The text spells this key "imagencajaclick", and one action key is all capitals: keys are
  // matched without regard to case.
  EXPECT_STREQ(box.boxClickPicture, "cajas\\caja_click");
  // Values are not trimmed: the blank before the comment stays.
  const std::vector<std::string> icons = {"cajas\\icono1", "cajas\\icono2 ", "-", "-", "-", "-", "-", "-", "-", "-"};
  EXPECT_EQ(IconNames(box), icons);
  // The four action keys give the kinds 1 to 4, in the order play level, show video, play hidden
  // level, show hidden video. Both sorts share one list in file order.
  const std::vector<std::string> actions = {"1:Nivel01", "2:video\\a.QZV", "3:Nivel11", "4:video\\b.QZV"};
  EXPECT_EQ(Actions(box), actions);
  // Titles and files trimmed at both ends, quotes grouping a comma; the
  // lines of [Construccion] are never read.
  const std::vector<std::string> groups = {"Carro: [Rodas, parte 1|video\\r1.QZV] [Chassi|video\\c.QZV]",
                                           "Garagem: [Paredes|video\\g.QZV]"};
  EXPECT_EQ(Groups(box), groups);
  // The flag stays 0 because the section has groups and no NOHAY line.
  EXPECT_EQ(box.noConstruction, 0);
  // The load keeps picture names only; the image handles beside them remain 0.
  for (ImageHandle image : box.pictureImages) EXPECT_EQ(image, 0);
}

// One fault made from kBox by a single edit. The line is counted in the edited text, so lines
// added or removed before the fault move it.
struct BrokenCase {
  const char* label;
  const char* from;
  std::string to;
  int32_t code;
  std::string message;
  int32_t line;  // -1: the line after the text's last
};

TEST_F(BoxCatalogueTest, BrokenBoxTextsFailWithTheirCodeTextAndLine) {
  std::string elevenIcons;
  for (int n = 3; n <= 11; ++n) elevenIcons += "ImagenIcono=cajas\\icono" + std::to_string(n) + "\n";
  const BrokenCase cases[] = {
      {"key line before any section", "[General]\n", "ImagenCaja=x\n[General]\n", kBoxInvalidText, Invalid(), 2},
      {"unknown section", "[ Acciones ]", "[Acoes]", kBoxInvalidText, Invalid(), 10},
      {"section without its closing bracket", "[ Acciones ]", "[ Acciones", kBoxInvalidText, Invalid(), 10},
      {"section name not a name", "[ Acciones ]", "[ \"Acciones\" ]", kBoxInvalidText, Invalid(), 10},
      {"second Desafio", "Desafio=Desafio9\n", "Desafio=Desafio9\nDesafio=Desafio9\n", kBoxInvalidText, Invalid(), 4},
      {"second check-point picture", "ImagenCaja=", "ImagenCheckPoint=b\nImagenCaja=", kBoxInvalidText, Invalid(), 5},
      {"second box picture", "ImagenCajaOver=", "ImagenCaja=b\nImagenCajaOver=", kBoxInvalidText, Invalid(), 6},
      {"second over picture", "imagencajaclick=", "IMAGENCAJAOVER=b\nimagencajaclick=", kBoxInvalidText, Invalid(),
       7},
      {"second click picture", "ImagenIcono=cajas\\icono1", "ImagenCajaClick=b\nImagenIcono=cajas\\icono1",
       kBoxInvalidText, Invalid(), 8},
      {"empty value", "Desafio=Desafio9", "Desafio=", kBoxInvalidText, Invalid(), 3},
      {"value that is only a comment", "JugarNivel=Nivel01", "JugarNivel=// nada", kBoxInvalidText, Invalid(), 11},
      {"value longer than 2047 characters", "=Nivel01", "=" + std::string(2048, 'x'), kBoxInvalidText, Invalid(),
       11},
      {"key without '='", "JugarNivel=Nivel01", "JugarNivel Nivel01", kBoxInvalidText, Invalid(), 11},
      {"line that starts with no name", "JugarNivel=Nivel01", "\"JugarNivel\"=Nivel01", kBoxInvalidText, Invalid(),
       11},
      {"NOHAY in General", "Desafio=Desafio9\n", "Desafio=Desafio9\nNOHAY\n", kBoxInvalidText, Invalid(), 4},
      {"key not accepted in General", "Desafio=Desafio9", "Desafios=Desafio9", kBoxInvalidText,
       NotAccepted("DESAFIOS", "General"), 3},
      {"key not accepted in Acciones", "MostrarVideo=", "VerVideo=", kBoxInvalidText,
       NotAccepted("VERVIDEO", "Acciones"), 12},
      {"key not accepted in Construccion_Portugues", "Grupo=Garagem", "Grupos=Garagem", kBoxInvalidText,
       NotAccepted("GRUPOS", "Construccion"), 21},
      {"an eleventh icon", "[ Acciones ]\n", elevenIcons + "[ Acciones ]\n", kBoxTooManyIcons, Icons(), 18},
      {"a group after a group without video", "Grupo=Carro\n", "Grupo=Vazio\nGrupo=Carro\n", kBoxEmptyGroup,
       EmptyGroup(), 19},
      {"a video before any group", "Grupo=Carro\n", "", kBoxVideoWithoutGroup, NoGroup(), 18},
      {"a video without a comma has no file", "Paredes, video", "Paredes video", kBoxInvalidText, Invalid(), 22},
      {"a video with an empty title", "Paredes, video", " \"\" , video", kBoxInvalidText, Invalid(), 22},
      {"a video with an empty file", "Paredes, video\\g.QZV", "Paredes,  ", kBoxInvalidText, Invalid(), 22},
      {"a control character in a skipped line", "'sem aspas", "'sem\x01", kBoxInvalidText, Invalid(), 24},
      {"no Desafio", "Desafio=Desafio9\n", "", kBoxInvalidText, Invalid(), -1},
      {"no check-point picture", "ImagenCheckPoint=cajas\\check\n", "", kBoxInvalidText, Invalid(), -1},
      {"no box picture", "ImagenCaja=cajas\\caja\n", "", kBoxInvalidText, Invalid(), -1},
      {"no over picture", "ImagenCajaOver=cajas\\caja_over\n", "", kBoxInvalidText, Invalid(), -1},
      {"no click picture", "imagencajaclick=cajas\\caja_click\n", "", kBoxInvalidText, Invalid(), -1},
      {"no icon", "ImagenIcono=cajas\\icono1\nImagenIcono=cajas\\icono2 // the blank stays\n", "", kBoxInvalidText,
       Invalid(), -1},
  };
  // The list is not freed between cases, so a case that loads by mistake also makes the later null
  // checks fail; read the first failure first.
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string text = Edit(kBox, c.from, c.to);
    WriteBox(text);
    BoxResult result;
    EXPECT_EQ(LoadBoxes(result), c.code);
    // The code is delivered twice, as the return value and in result, and both must agree.
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(std::string(result.message), c.message);
    // EndLine gets the edited text, not kBox, because the edit may have changed the number of
    // lines.
    EXPECT_EQ(result.line, c.line < 0 ? EndLine(text) : c.line);
    // A box that fails part way, even after all its lines were read, must not be linked into the
    // list.
    EXPECT_EQ(BoxList, nullptr);
  }
}

TEST_F(BoxCatalogueTest, ValuesAreKeptRawAndCutToTheirFields) {
  // Icons 3 to 10 are eight lines, which with the two in kBox make ten: the largest number
  // accepted.
  std::string tenIcons;
  for (int n = 3; n <= 10; ++n) tenIcons += "ImagenIcono=cajas\\icono" + std::to_string(n) + "\n";
  const std::string longTitle(200, 't');
  std::string text = Edit(kBox, "Desafio=Desafio9", "Desafio= NOHAY");
  text = Edit(text, "[ Acciones ]\n", tenIcons + "[ Acciones ]\n");
  text = Edit(text, "Paredes,", longTitle + ",");
  // The second member checks the cut of the challenge name, 100 characters here, apart from the
  // first member's edits.
  WriteCatalogue({{"Caja1.TXT", Bytes(text)}, {"Caja2.TXT", Bytes(Edit(kBox, "Desafio9", std::string(100, 'd')))}});
  BoxResult result;
  ASSERT_EQ(LoadBoxes(result), kBoxOk) << result.message;
  ASSERT_EQ(CountBoxes(), 2);
  const BoxRecord& first = *BoxAt(1);
  // The blank after "=" stays: this names a challenge, it is not "NOHAY".
  EXPECT_STREQ(first.challenge, " NOHAY");
  // The tenth icon lands in the last slot, index 9.
  EXPECT_STREQ(first.iconPictures[9], "cajas\\icono10");
  // The long title replaced "Paredes", the first video of the second group, so that group must
  // exist before it is followed.
  ASSERT_NE(first.groups->next, nullptr);
  // Too long a title is no fault: of 200 characters the first 127 are kept.
  EXPECT_EQ(std::string(first.groups->next->videos->title), std::string(127, 't'));
  // The challenge name is cut in the same way, from 100 characters to 63.
  EXPECT_EQ(std::string(BoxAt(2)->challenge), std::string(63, 'd'));
}

TEST_F(BoxCatalogueTest, BoxesWithoutBuildingVideos) {
  // The lower-case word is followed by text that would be malformed for a normal key, which shows
  // that the rest of the line is ignored.
  const std::string nohay = Edit(kBox, "Grupo=Carro\n", "nohay lo que sigue no se lee = ,\nGrupo=Carro\n");
  // Here the section header stays and NOHAY is its only line.
  const std::string onlyNohay =
      Edit(kBox, "Grupo=Carro\nVideo=\"Rodas, parte 1\", video\\r1.QZV\nVideo=\tChassi ,  video\\c.QZV  \n"
                 "Grupo=Garagem\nVideo=Paredes, video\\g.QZV\n",
           "NOHAY\n");
  // This one removes the header as well, so the box has neither groups nor a NOHAY line.
  const std::string withoutSection =
      Edit(kBox, "[Construccion_Portugues]\nGrupo=Carro\nVideo=\"Rodas, parte 1\", video\\r1.QZV\nVideo=\tChassi ,  "
                 "video\\c.QZV  \nGrupo=Garagem\nVideo=Paredes, video\\g.QZV\n",
           "");
  // Puts an empty group last in [Construccion_Portugues]. The same group followed by another one
  // would fail with kBoxEmptyGroup.
  const std::string trailingEmptyGroup = Edit(kBox, "[Construccion]", "Grupo=Vazio\n[Construccion]");
  // All four variants go into one archive, so BoxAt(1) to BoxAt(4) below follow the order of this
  // list.
  WriteCatalogue({{"NoHay.TXT", Bytes(nohay)},
                  {"SoloNoHay.TXT", Bytes(onlyNohay)},
                  {"SinSeccion.TXT", Bytes(withoutSection)},
                  {"GrupoFinal.TXT", Bytes(trailingEmptyGroup)}});
  BoxResult result;
  ASSERT_EQ(LoadBoxes(result), kBoxOk) << result.message;
  ASSERT_EQ(CountBoxes(), 4);
  // "NOHAY" alone marks the box, whatever follows on its line; the groups
  // after it are still kept.
  EXPECT_EQ(BoxAt(1)->noConstruction, 1);
  EXPECT_EQ(Groups(*BoxAt(1)).size(), 2u);
  EXPECT_EQ(BoxAt(2)->noConstruction, 1);
  // With no group lines the flag is set and the list is null, unlike box 1, which has both the
  // flag and its two groups.
  EXPECT_EQ(BoxAt(2)->groups, nullptr);
  // A box that names no group at all has no building videos either.
  EXPECT_EQ(BoxAt(3)->noConstruction, 1);
  // A last group without video is accepted.
  EXPECT_EQ(BoxAt(4)->noConstruction, 0);
  EXPECT_EQ(Groups(*BoxAt(4)).back(), "Vazio:");
}

// The challenge name serves as a mark on each box. Z, A, NOHAY is not alphabetical, so a sorted
// list would fail here.
TEST_F(BoxCatalogueTest, MembersBecomeBoxesInDirectoryOrder) {
  const std::string box = kBox;
  // "*.*" needs a dot: a member without one is not a box, however broken.
  WriteCatalogue({{"Zeta.TXT", Bytes(Edit(box, "Desafio9", "Z"))},
                  {"LEEME", Bytes("no es una caja")},
                  {"cajas\\Alfa.txt", Bytes(Edit(box, "Desafio9", "A"))},
                  {"Beta.TXT", Bytes(Edit(box, "Desafio9", "NOHAY"))}});
  BoxResult result;
  ASSERT_EQ(LoadBoxes(result), kBoxOk) << result.message;
  ASSERT_EQ(CountBoxes(), 3);
  EXPECT_STREQ(BoxAt(1)->challenge, "Z");
  EXPECT_STREQ(BoxAt(2)->challenge, "A");
  EXPECT_STREQ(BoxAt(3)->challenge, kNoChallenge);
  // Positions count from 1; 0 and anything past the last box give null instead of a box.
  EXPECT_EQ(BoxAt(0), nullptr);
  EXPECT_EQ(BoxAt(4), nullptr);
  // A second load appends; a failing one leaves the list as it was.
  ASSERT_EQ(LoadBoxes(result), kBoxOk);
  // The three boxes are loaded again behind the first three, without a check for duplicates.
  EXPECT_EQ(CountBoxes(), 6);
  // Alfa is valid and is read before Beta fails. The count must still be 6 afterwards, so a load
  // adds either all its boxes or none.
  WriteCatalogue({{"Alfa.TXT", Bytes(box)}, {"Beta.TXT", Bytes(Edit(box, "Desafio=", "Reto="))}});
  EXPECT_EQ(LoadBoxes(result), kBoxInvalidText);
  // Written out in full because NotAccepted always names kMember, while the fault here is in
  // Beta.TXT.
  EXPECT_EQ(std::string(result.message), "Token 'RETO' no aceptado en la secci\xF3n 'General' en el archivo 'Beta.TXT' "
                                         "en 'Cajas_Info.DAT'.");
  EXPECT_EQ(CountBoxes(), 6);
  FreeBoxCatalogue();
  EXPECT_EQ(BoxList, nullptr);
  EXPECT_EQ(CountBoxes(), 0);
}

// The steps depend on their order: the first load needs the folder still without an archive, and
// each later one replaces the file before loading.
TEST_F(BoxCatalogueTest, ArchiveFaults) {
  BoxResult result;
  EXPECT_EQ(LoadBoxes(result), kBoxArchiveNotOpened);
  EXPECT_STREQ(result.message, "No puedo abrir archivo 'Cajas_Info.DAT'.");
  // An archive that is not one.
  ASSERT_FALSE(folder_.Write("NIVELES/Cajas_Info.DAT", Bytes("Fast Data File.")).empty());
  // A file that exists but is not an archive gives the same code as a missing one.
  EXPECT_EQ(LoadBoxes(result), kBoxArchiveNotOpened);
  // No member: an empty catalogue (the selection screens refuse it).
  WriteCatalogue({});
  EXPECT_EQ(LoadBoxes(result), kBoxOk);
  EXPECT_EQ(BoxList, nullptr);
  // An empty member is read as an empty text, which is no box.
  WriteCatalogue({{"Vacia.TXT", {}}});
  EXPECT_EQ(LoadBoxes(result), kBoxInvalidText);
  EXPECT_EQ(std::string(result.message), Invalid("Vacia.TXT"));
  EXPECT_EQ(result.line, 1);
}

TEST_F(BoxCatalogueTest, LoadBoxCatalogueEndsTheProgramWithTheFault) {
  WriteBox(Edit(kBox, "Grupo=Carro\n", ""));
  // EXPECT_EXIT runs the block in a child process, so the exit and the handler registered there do
  // not touch this one. ShowExitError is registered before the load because the message is matched
  // in what the child writes to stderr while exiting. The pattern allows one or two bytes for the
  // accented letter.
  EXPECT_EXIT(
      {
        PreInitApplication(GetModuleHandleA(nullptr));
        CrtAtExit(ShowExitError);
        LoadBoxCatalogue();
      },
      ::testing::ExitedWithCode(CrtShellStatus(kBoxVideoWithoutGroup)),
      "Error 09207: Archivo 'Caja1.TXT' tiene un video de construcci.{1,2}n sin grupo en 'Cajas_Info.DAT'\\.");
  // A member name is an argument of the message, never its format.
  WriteCatalogue({{"%s%n%s.TXT", Bytes("")}});
  // An empty member is enough to get its name into a message. The percent signs must come out
  // unchanged, and the pattern stops before the accented letter.
  EXPECT_EXIT(
      {
        PreInitApplication(GetModuleHandleA(nullptr));
        CrtAtExit(ShowExitError);
        LoadBoxCatalogue();
      },
      ::testing::ExitedWithCode(CrtShellStatus(kBoxInvalidText)), "Error 09205: Archivo '%s%n%s.TXT' inv");
}

// The head is passed by address because the first append has to set it; a null head is the empty
// list.
TEST(VideoList, AppendsAtTheEndAndCutsTheTitle) {
  VideoNode* list = nullptr;
  ASSERT_EQ(AddVideoToList(&list, "Uno", "video\\1.QZV"), 1);
  // The temporary string is gone after this statement, so the title checked further down must be
  // the node's own copy.
  ASSERT_EQ(AddVideoToList(&list, std::string(300, 'x').c_str(), "video\\2.QZV"), 1);
  // Empty texts are accepted at this level. Refusing an empty title or file is left to the parse
  // of the "Video=" lines.
  ASSERT_EQ(AddVideoToList(&list, "", ""), 1);
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->title, "Uno");
  EXPECT_STREQ(list->file, "video\\1.QZV");
  ASSERT_NE(list->next, nullptr);
  EXPECT_EQ(std::string(list->next->title), std::string(127, 'x'));
  EXPECT_STREQ(list->next->file, "video\\2.QZV");
  ASSERT_NE(list->next->next, nullptr);
  EXPECT_EQ(list->next->next->next, nullptr);
  FreeVideoList(&list);
  EXPECT_EQ(list, nullptr);
  // The first call set the head to null, and freeing an empty list must be harmless.
  FreeVideoList(&list);
}

// ---- the sample data set ---------------------------------------------------

const std::filesystem::path kProgram = std::filesystem::path(RUKALDO_BINARY_DIR) / "program";

// Both sides of the video comparison go through this, so the case of a path does not matter.
std::string Upper(std::string s) {
  for (char& c : s) c = CharToUpper(c);
  return s;
}

// The QZV files the sample data set promises, by upper-cased path.
std::set<std::string> PromisedVideos() {
  std::set<std::string> names;
  // A list that cannot be opened yields no lines and so an empty set, which the caller has to
  // refuse before relying on it.
  std::ifstream list(std::filesystem::path(RUKALDO_SOURCE_DIR) / "data" / "qzv.txt");
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    // The path ends at the first blank. On a line without one, find returns npos and substr keeps
    // the whole line.
    names.insert(Upper(line.substr(0, line.find(' '))));
  }
  return names;
}

class SampleCatalogue : public ::testing::Test {
 protected:
  // These tests name the archive by its path and leave the data root alone, so only the list needs
  // freeing.
  void TearDown() override { FreeBoxCatalogue(); }
};

TEST_F(SampleCatalogue, LoadsTheSixBoxesTheSetPromises) {
  BoxResult result;
  const std::string path = WindowsPathFromHost((kProgram / "NIVELES" / "Cajas_Info.DAT").c_str());
  ASSERT_EQ(LoadBoxesFrom(path.c_str(), result), kBoxOk) << result.message << " line " << result.line;
  ASSERT_EQ(CountBoxes(), 6);
  // The comparison adds 1 or 0 for each action, which counts the hidden levels and hidden videos
  // together.
  auto hidden = [](const BoxRecord& box) {
    int count = 0;
    for (const BoxAction* a = box.actions; a; a = a->next) {
      count += a->kind == kBoxActionPlayHiddenLevel || a->kind == kBoxActionShowHiddenVideo;
    }
    return count;
  };
  // Counts filled slots up to the first null one. The bound is tested first, so a box with all ten
  // slots in use does not read past the array.
  auto icons = [](const BoxRecord& box) {
    int count = 0;
    while (count < kBoxIconSlots && box.iconPictures[count]) ++count;
    return count;
  };
  EXPECT_STRNE(BoxAt(1)->challenge, kNoChallenge);
  EXPECT_EQ(hidden(*BoxAt(1)), 2);
  EXPECT_EQ(BoxAt(1)->noConstruction, 0);
  EXPECT_STREQ(BoxAt(2)->challenge, kNoChallenge);
  EXPECT_EQ(hidden(*BoxAt(2)), 0);
  EXPECT_EQ(BoxAt(2)->noConstruction, 1);
  EXPECT_EQ(icons(*BoxAt(4)), 10);
  // Boxes without building videos lie between listed ones.
  const int expectedNoConstruction[] = {0, 1, 0, 1, 0, 0};
  // Boxes count from 1 and the array from 0: box 4 is checked against entry 3, which is 1.
  for (int32_t b = 1; b <= 6; ++b) EXPECT_EQ(BoxAt(b)->noConstruction, expectedNoConstruction[b - 1]) << b;
}

// Loading checks only the form of the texts, so a mistyped name would pass. Here every name is
// looked up: pictures in the graphics archive, videos in the promised list, levels and challenges
// as archives on disk.
TEST_F(SampleCatalogue, EveryPictureVideoLevelAndChallengeItNamesExists) {
  BoxResult result;
  const std::string path = WindowsPathFromHost((kProgram / "NIVELES" / "Cajas_Info.DAT").c_str());
  ASSERT_EQ(LoadBoxesFrom(path.c_str(), result), kBoxOk) << result.message;
  CGFXFile gfx;
  ASSERT_EQ(gfx.Open(WindowsPathFromHost((kProgram / "GFX" / "GFX.DAT").c_str()).c_str()), 1);
  const std::set<std::string> videos = PromisedVideos();
  ASSERT_FALSE(videos.empty());
  // "Nivel01" is looked for as NIVELES/Nivel01_Info.DAT. The host's file system decides, so where
  // it tells case apart the spelling must match exactly.
  auto archiveExists = [](const std::string& name) {
    return std::filesystem::exists(kProgram / "NIVELES" / (name + "_Info.DAT"));
  };
  // Counted only for the trace, so that a failure tells which box it belongs to.
  int32_t position = 0;
  for (const BoxRecord* box = BoxList; box; box = box->next) {
    SCOPED_TRACE("box " + std::to_string(++position));
    std::vector<const char*> pictures = {box->checkPointPicture, box->boxPicture, box->boxOverPicture,
                                         box->boxClickPicture};
    // Unused icon slots are null and must not reach SelectImage.
    for (const char* icon : box->iconPictures) {
      if (icon) pictures.push_back(icon);
    }
    for (const char* picture : pictures) EXPECT_EQ(gfx.SelectImage(picture), 1) << picture;
    // The no-challenge word names no archive, so there is nothing to look for.
    if (std::strcmp(box->challenge, kNoChallenge) != 0) {
      EXPECT_TRUE(archiveExists(box->challenge)) << box->challenge;
    }
    for (const BoxAction* action = box->actions; action; action = action->next) {
      const bool video = action->kind == kBoxActionShowVideo || action->kind == kBoxActionShowHiddenVideo;
      // The two video kinds name a file; the other kinds name a level, which has an archive of its
      // own.
      if (video) {
        EXPECT_EQ(videos.count(Upper(action->text)), 1u) << action->text;
      } else {
        EXPECT_TRUE(archiveExists(action->text)) << action->text;
      }
    }
    for (const ConstructionGroup* group = box->groups; group; group = group->next) {
      // The loader accepts a last group without videos, so the sample data is held to the stricter
      // rule here.
      EXPECT_NE(group->videos, nullptr) << group->name;
      for (const VideoNode* v = group->videos; v; v = v->next) EXPECT_EQ(videos.count(Upper(v->file)), 1u) << v->file;
    }
  }
}

}  // namespace
