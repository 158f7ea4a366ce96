/*
 * Runs the level loader on small levels written to a temporary folder, with an image archive held
 * in memory. One complete description serves as the base: the broken cases each change one spot in
 * it and compare the code, the message and the line number, while the others load it whole and
 * check the track that results. Picture loads go through replaceable imports that record names and
 * flags, or in one test through a recording driver. The loader works on globals, so the fixture
 * points them at its own data before each test and clears them afterwards.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/app/app.h"
#include "engine/base/gfx_file.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/image_table.h"
#include "game/data_folder.h"
#include "game/game_hooks.h"
#include "game/race/level_description.h"
#include "game/race/level_loader.h"
#include "game/race/race_data.h"
#include "platform/crt.h"
#include "platform/win32.h"
#include "tests/support/recording_driver.h"
#include "tests/support/temp_folder.h"
#include "tools/archive_writer.h"

namespace {

// The digits in the name matter: "01" is where the level number 1 in the complete level comes
// from.
constexpr char kLevel[] = "Test01";
constexpr char kArchive[] = "NIVELES\\Test01_Info.DAT";
// A fixed seed, set again before each test, keeps whatever the loader draws from the CRT generator
// the same from run to run and independent of the test order.
constexpr uint32_t kSeed = 4321;

// A complete level: every keyword, four element kinds, a road piece found
// under its "_n" names, an opponent kind, two groups listed three times.
const char kInfo[] =
    "[General]\n"                                  // 1
    "LimiteTiempo=120\n"                           // 2
    "PorcentajeCurvas=50\n"                        // 3
    "PorcentajeSubidasYBajadas=30\n"               // 4
    "PorcentajeAmplitudCurvas=80\n"                // 5
    "CantidadAutosMalos=3\n"                       // 6
    "CantidadEnemigosAMatar=2\n"                   // 7
    "ImagenFondo=cielos\\azul\n"                   // 8
    "AudioFondo=SFX\\musica.QZV\n"                 // 9
    "EfectoAceleracion=efectos\\turbo\n"           // 10
    "EfectoArrastreEnTierra=efectos\\tierra\n"     // 11
    "AutoJugador=autos\\rojo, 200, 50%, , AUTO\n"  // 12
    "PorcentajeAmplitudSubidasYBajadas=60\n"       // 13
    "[Presentacion]\n"                             // 14
    "ImagenFondo=interfaces\\brief\n"              // 15
    "Video_Portugues=video\\brief.QZV\n"           // 16
    "Audio_Portugues=SFX\\brief.QZV\n"             // 17
    "Video=video\\otro.QZV\n"                      // 18
    "[ElementosEnPista]\n"                         // 19
    "objetos\\cono, 20, choque\n"                  // 20
    "objetos\\moneda, 30, recoger, 10\n"           // 21
    "objetos\\charco07, 5, DisminuyeVelocidad\n"   // 22
    "objetos\\aceite, 5, movimientobrusco\n"       // 23
    "[Pistas]\n"                                   // 24
    "pistas\\asfalto\n"                            // 25
    "[AutosMalos]\n"                               // 26
    "autos\\azul, 150, 60%\n"                      // 27
    "[Grupos]\n"                                   // 28
    "bosque\n"                                     // 29
    "ciudad\n"                                     // 30
    "bosque\n";                                    // 31

// The spaces around '=' and the empty last field are deliberate: the first must be accepted, and
// the second must load as a spacing of 0. The name "roca01" ends in digits, which makes it the
// first of several frames.
const char kBosque[] =
    "longitud = 20\n"
    "imagen=arboles\\pino, XX-----XX, 3, 1\n"
    "imagen=arboles\\roca01, X........, 30%,\n";

// More spellings that must load: a blank line, a space before '%', a lower-case pattern, and the
// pino picture of the other group in capitals, which has to be merged with it and not loaded a
// second time.
const char kCiudad[] =
    "longitud=25\n"
    "\n"
    "imagen=casas\\casa, ---------, 10 %\n"
    "imagen=ARBOLES\\PINO, x-------x, 2\n";

// Lists the pictures that the complete level needs and no others, since the tests also use it as
// the exact list of expected loads: a name added here that the loader never asks for makes them
// fail. There are 50, of which the 13 under interfaces\enjuego are the fixed ones (3 + 3 + 3 + 4).
// The road's textures exist just under their "_n" names, so the loader has to try the plain names
// first and then fall back.
std::vector<std::string> ImageNames() {
  std::vector<std::string> names = {"objetos\\moneda", "objetos\\aceite", "arboles\\pino", "casas\\casa"};
  auto numbered = [&](const std::string& base, int count) {
    for (int n = 1; n <= count; ++n) names.push_back(base + std::to_string(n));
  };
  numbered("cielos\\azul\\fondo", 3);
  numbered("efectos\\turbo", 3);
  numbered("efectos\\tierra", 3);
  numbered("autos\\rojo", 5);
  numbered("autos\\azul", 5);
  numbered("objetos\\cono", 4);
  numbered("pistas\\asfalto_", 5);
  numbered("interfaces\\enjuego\\burbuja", 3);
  numbered("interfaces\\enjuego\\flotador_izq", 3);
  numbered("interfaces\\enjuego\\flotador_der", 3);
  numbered("interfaces\\enjuego\\rayito", 4);
  for (const char* frame :
       {"objetos\\charco01", "objetos\\charco02", "arboles\\roca01", "arboles\\roca02", "arboles\\roca03"}) {
    names.push_back(frame);
  }
  return names;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Replaces the one occurrence of from; an empty from appends.
std::string Edit(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text + to;
  const size_t at = text.find(from);
  // A search text that is no longer in the description fails here by name; otherwise the case
  // would run on an unchanged level and fail with a puzzling result.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The level's data in a temporary CD folder: the image archive in memory as
// the game's GraphicsArchive, the level's archive under NIVELES.
class LevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<GFXArchiveEntry> entries;
    GFXImageDescription description;
    description.width = 2;
    // The height of 4 is what the sky check relies on, and it must agree with the 4 answered by
    // the height import below. The picture data is 2 x 4 pixels of 3 bytes.
    description.height = 4;
    for (const std::string& name : ImageNames()) {
      GFXArchiveEntry entry;
      ASSERT_EQ(MakeGFXEntry(name, description, std::vector<uint8_t>(2 * 4 * 3, 0x40), nullptr, &entry), 0);
      entries.push_back(entry);
    }
    ASSERT_EQ(BuildGFXArchive(GFXArchiveLayout::kVersion3, entries, &gfxBytes_), 0);
    // The archive reads from gfxBytes_, which is declared before gfx_ and so is destroyed after
    // it; keep that order, and do not change the vector once the archive is open.
    ASSERT_EQ(gfx_.OpenMemory("GFX\\GFX.DAT", gfxBytes_.data(), static_cast<uint32_t>(gfxBytes_.size())), 1);
    GraphicsArchive = &gfx_;
    ASSERT_TRUE(folder_.Made());
    std::filesystem::create_directories(folder_.HostPath("NIVELES"));
    // The root ends in a backslash because names such as NIVELES\Test01_Info.DAT are joined
    // straight onto it.
    std::snprintf(SecondaryDataRoot, sizeof SecondaryDataRoot, "%s\\", folder_.Windows().c_str());
    // The imports are plain functions without captures, so they find the fixture through the
    // static Current pointer, which the constructor sets.
    SetLevelImageImports({LoadIfHeld, Holds, [](ImageHandle) { return int32_t{4}; },
                          [](ImageHandle image, int x, int y) {
                            Current->hotSpots_.push_back({image, x, y});
                          }});
    loads_.clear();
    CrtSrand(kSeed);
    ResetRaceState();
  }
  void TearDown() override {
    // The track goes first, while the imports and the image archive that it was loaded with are
    // still in place. Clearing GraphicsArchive matters because gfx_ is destroyed with the fixture.
    FreeTrack();
    ClearLevelImageImports();
    GraphicsArchive = nullptr;
    SecondaryDataRoot[0] = '\0';
  }

  // Loads that succeed only for entries the image archive holds, recorded
  // by name with their flags.
  static int Holds(const char* entry) { return Current->gfx_.SelectImage(entry) == 1; }
  // The handle is the number of names recorded so far, so the first is 1 and none is 0, the answer
  // for a failed load. Handles stay distinct as long as no name is loaded twice.
  static ImageHandle LoadIfHeld(const char* entry, uint32_t flags) {
    if (!Holds(entry)) return 0;
    Current->loads_[entry] = flags;
    return static_cast<ImageHandle>(Current->loads_.size());
  }

  // Writes the three text files into the level's archive. The member names are in mixed case on
  // purpose: the group "ciudad" is stored as CIUDAD.txt, so finding it must not depend on case.
  void WriteLevel(const std::string& info, const std::string& bosque = kBosque, const std::string& ciudad = kCiudad) {
    std::vector<FastArchiveMember> members = {
        {"InfoPista.txt", Bytes(info)}, {"bosque.TXT", Bytes(bosque)}, {"CIUDAD.txt", Bytes(ciudad)}};
    ASSERT_EQ(WriteFastArchive(folder_.HostPath("NIVELES/Test01_Info.DAT").c_str(), members, 0), 0);
  }

  int32_t Load(LevelResult& result) { return LoadLevel(kLevel, result); }

  static inline LevelTest* Current = nullptr;
  LevelTest() { Current = this; }

  TempFolder folder_{"level"};
  std::vector<uint8_t> gfxBytes_;
  CGFXFile gfx_;
  std::map<std::string, uint32_t> loads_;
  std::vector<std::vector<int>> hotSpots_;  // image, x, y
};

// Builds the expected text for a bad line. The accented letter is one byte, written as a hex
// escape; such an escape swallows any hex digits that follow, which works here because the next
// letter is an 'l'. An accent followed by a letter from a to f would need the literal split in
// two.
std::string Invalid(int line) {
  return "Archivo InfoPista.txt inv\xE1lido en 'NIVELES\\Test01_Info.DAT' cerca de la linea " + std::to_string(line) +
         ".";
}
std::string Refused(const char* key) {
  return std::string("Valor del token '") + key +
         "' no aceptado en la secci\xF3n 'General' en el archivo InfoPista.txt de 'NIVELES\\Test01_Info.DAT'.";
}
// The unknown key is expected in capitals, whatever its case in the file: "Velocidad" is reported
// as VELOCIDAD.
std::string Unknown(const char* key, const char* section) {
  return std::string("Token '") + key + "' no aceptado en la secci\xF3n '" + section +
         "' en el archivo InfoPista.txt de 'NIVELES\\Test01_Info.DAT'.";
}
std::string NoImage(const char* name) { return std::string("No puedo cargar im\xE1gen '") + name + "'."; }
std::string BadGroupLine(int line, const char* member) {
  return "L\xEDnea " + std::to_string(line) + " inv\xE1lida en el archivo '" + member +
         "' en 'NIVELES\\Test01_Info.DAT'.";
}

// One edit and its outcome. Since from is looked up in the text picked by group, it must occur
// there exactly once; an empty from adds to the end instead.
struct BrokenCase {
  const char* label;
  const char* from;  // in InfoPista.txt, or in bosque.TXT when group is set
  const char* to;
  bool group;
  int32_t code;
  std::string message;
};

TEST_F(LevelTest, BrokenDescriptionsEndWithTheirCodeTextAndLine) {
  // Limits are tested just outside their range, such as 101 for a percentage or 10001 for the
  // time. The value 99999999999 does not fit in 32 bits and must be refused, not wrapped into the
  // range. Where pictures are missing, the message carries the last name tried: the "_1" name for
  // roads and opponents, the plain "1" name for the player's vehicle, the sky and the effects.
  const BrokenCase cases[] = {
      {"time limit above 10000", "LimiteTiempo=120", "LimiteTiempo=10001", false, kLevelValueRefused,
       Refused("LimiteTiempo")},
      {"negative time limit: the sign is a token", "LimiteTiempo=120", "LimiteTiempo=-1", false, kLevelInvalidText,
       Invalid(2)},
      {"time limit not a number", "LimiteTiempo=120", "LimiteTiempo=uno", false, kLevelInvalidText, Invalid(2)},
      {"curves", "PorcentajeCurvas=50", "PorcentajeCurvas=101", false, kLevelValueRefused, Refused("PorcentajeCurvas")},
      {"slopes", "PorcentajeSubidasYBajadas=30", "PorcentajeSubidasYBajadas=101", false, kLevelValueRefused,
       Refused("PorcentajeSubidasYBajadas")},
      {"curve amplitude", "PorcentajeAmplitudCurvas=80", "PorcentajeAmplitudCurvas=101", false, kLevelValueRefused,
       Refused("PorcentajeAmplitudCurvas")},
      {"slope amplitude", "PorcentajeAmplitudSubidasYBajadas=60", "PorcentajeAmplitudSubidasYBajadas=99999999999",
       false, kLevelValueRefused, Refused("PorcentajeAmplitudSubidasYBajadas")},
      {"no opponents is out of range", "CantidadAutosMalos=3", "CantidadAutosMalos=0", false, kLevelValueRefused,
       Refused("CantidadAutosMalos")},
      {"kill goal", "CantidadEnemigosAMatar=2", "CantidadEnemigosAMatar=201", false, kLevelValueRefused,
       Refused("CantidadEnemigosAMatar")},
      {"unknown key in General", "CantidadEnemigosAMatar=2", "Velocidad=2", false, kLevelInvalidText,
       Unknown("VELOCIDAD", "General")},
      {"unknown key in Presentacion", "Video=video", "Musica=video", false, kLevelInvalidText,
       Unknown("MUSICA", "Presentacion")},
      {"second sky, same value", "AudioFondo=", "ImagenFondo=cielos\\azul\nAudioFondo=", false, kLevelInvalidText,
       Invalid(9)},
      {"empty music", "AudioFondo=SFX\\musica.QZV", "AudioFondo=  ", false, kLevelInvalidText, Invalid(9)},
      {"second briefing video", "Video=video", "Video_Portugues=video", false, kLevelInvalidText, Invalid(18)},
      {"vehicle speed 1 gives no top speed", "rojo, 200", "rojo, 1", false, kLevelInvalidText, Invalid(12)},
      {"vehicle speed 401", "rojo, 200", "rojo, 401", false, kLevelInvalidText, Invalid(12)},
      {"steering response 0", "200, 50%", "200, 0%", false, kLevelInvalidText, Invalid(12)},
      {"steering response with a letter", "200, 50%", "200, 50x", false, kLevelInvalidText, Invalid(12)},
      {"inertia above 100", "50%, ,", "50%, 101,", false, kLevelInvalidText, Invalid(12)},
      {"unknown vehicle kind", ", AUTO", ", TREN", false, kLevelInvalidText, Invalid(12)},
      {"vehicle pictures missing", "autos\\rojo,", "autos\\verde,", false, kLevelNoMemory, NoImage("autos\\verde1")},
      {"sky pictures missing", "cielos\\azul", "cielos\\gris", false, kLevelNoMemory, NoImage("cielos\\gris\\fondo1")},
      {"effect pictures missing", "efectos\\turbo", "efectos\\nitro", false, kLevelNoMemory,
       NoImage("efectos\\nitro1")},
      {"element quantity 0", "cono, 20", "cono, 0", false, kLevelInvalidText, Invalid(20)},
      {"unknown behaviour", "choque", "chocar", false, kLevelInvalidText, Invalid(20)},
      {"more pickups than items", "recoger, 10", "recoger, 31", false, kLevelInvalidText, Invalid(21)},
      {"element frame 01 missing", "charco07", "barro07", false, kLevelElementImageFailed, NoImage("objetos\\barro01")},
      {"road textures missing", "pistas\\asfalto", "pistas\\tierra", false, kLevelRoadImageFailed,
       NoImage("pistas\\tierra_1")},
      {"opponent share 0", "150, 60%", "150, 0%", false, kLevelInvalidText, Invalid(27)},
      {"opponent speed 401", "150, 60%", "401, 60%", false, kLevelInvalidText, Invalid(27)},
      {"opponent pictures missing", "autos\\azul", "autos\\gris", false, kLevelOpponentImageFailed,
       NoImage("autos\\gris_1")},
      {"unknown section", "[Pistas]", "[Carreteras]", false, kLevelInvalidText, Invalid(24)},
      {"section without its bracket", "[Pistas]", "[Pistas", false, kLevelInvalidText, Invalid(24)},
      {"line before any section", "[General]\n", "LimiteTiempo=1\n[General]\n", false, kLevelInvalidText, Invalid(1)},
      {"no group", "[Grupos]\nbosque\nciudad\nbosque\n", "[Grupos]\n", false, kLevelInvalidText, Invalid(29)},
      {"no music", "AudioFondo=SFX\\musica.QZV\n", "", false, kLevelInvalidText, Invalid(31)},
      {"no time limit", "LimiteTiempo=120\n", "", false, kLevelInvalidText, Invalid(31)},
      {"no briefing voice", "Audio_Portugues=SFX\\brief.QZV\n", "", false, kLevelInvalidText, Invalid(31)},
      {"no road", "pistas\\asfalto\n", "", false, kLevelInvalidText, Invalid(31)},
      {"group file missing", "ciudad\n", "desierto\n", false, kLevelGroupNotOpened,
       "No puedo abrir archivo 'desierto.TXT' en 'NIVELES\\Test01_Info.DAT'."},
      {"group without its length line", "longitud = 20\n", "", true, kLevelGroupInvalidLine,
       BadGroupLine(2, "bosque.TXT")},
      {"second length line", "imagen=arboles\\pino", "longitud=20\nimagen=arboles\\pino", true, kLevelGroupInvalidLine,
       BadGroupLine(2, "bosque.TXT")},
      {"length 0", "longitud = 20", "longitud = 0", true, kLevelGroupInvalidLine, BadGroupLine(1, "bosque.TXT")},
      {"length 3001", "longitud = 20", "longitud=3001", true, kLevelGroupInvalidLine, BadGroupLine(1, "bosque.TXT")},
      {"length without '='", "longitud = 20", "longitud 20", true, kLevelGroupInvalidLine,
       BadGroupLine(1, "bosque.TXT")},
      {"pattern of 8 characters", "XX-----XX", "XX----XX", true, kLevelGroupInvalidLine, BadGroupLine(2, "bosque.TXT")},
      {"pattern with another letter", "XX-----XX", "XX--o--XX", true, kLevelGroupInvalidLine,
       BadGroupLine(2, "bosque.TXT")},
      {"count 0", "XX, 3, 1", "XX, 0, 1", true, kLevelGroupInvalidLine, BadGroupLine(2, "bosque.TXT")},
      {"count of six characters", "XX, 3, 1", "XX, 000003, 1", true, kLevelGroupInvalidLine,
       BadGroupLine(2, "bosque.TXT")},
      {"share above 100", "30%", "101%", true, kLevelGroupInvalidLine, BadGroupLine(3, "bosque.TXT")},
      {"spacing with a letter", "XX, 3, 1", "XX, 3, 1a", true, kLevelGroupInvalidLine, BadGroupLine(2, "bosque.TXT")},
      {"spacing of six digits", "XX, 3, 1", "XX, 3, 123456", true, kLevelGroupInvalidLine,
       BadGroupLine(2, "bosque.TXT")},
      {"empty image name", "imagen=arboles\\pino,", "imagen= ,", true, kLevelGroupInvalidLine,
       BadGroupLine(2, "bosque.TXT")},
      {"unknown line", "", "color=verde\n", true, kLevelGroupInvalidLine, BadGroupLine(4, "bosque.TXT")},
      {"no images", "imagen=arboles\\pino, XX-----XX, 3, 1\nimagen=arboles\\roca01, X........, 30%,\n", "", true,
       kLevelGroupNoImages, "No hay im\xE1genes en el archivo 'bosque.TXT' en 'NIVELES\\Test01_Info.DAT'."},
      {"group picture missing", "arboles\\pino,", "arboles\\abeto,", true, kLevelGroupImageFailed,
       NoImage("arboles\\abeto")},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A group case changes bosque.TXT and leaves the description whole, so the loader gets past
    // InfoPista.txt before it meets the fault.
    if (c.group) {
      WriteLevel(kInfo, Edit(kBosque, c.from, c.to));
    } else {
      WriteLevel(Edit(kInfo, c.from, c.to));
    }
    LevelResult result;
    EXPECT_EQ(Load(result), c.code);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(std::string(result.message), c.message);
    // A failed load must leave no half-built track behind, however far it got; the next pass
    // starts from the same empty state.
    EXPECT_EQ(CurrentTrack, nullptr);
  }
}

TEST_F(LevelTest, ArchiveOrDescriptionMissing) {
  // The first load finds no archive at all, the second an archive that holds a group file but no
  // InfoPista.txt; the two have codes and messages of their own.
  LevelResult result;
  EXPECT_EQ(Load(result), kLevelArchiveNotOpened);
  EXPECT_STREQ(result.message, "No puedo abrir archivo 'NIVELES\\Test01_Info.DAT'.");
  ASSERT_EQ(WriteFastArchive(folder_.HostPath("NIVELES/Test01_Info.DAT").c_str(), {{"bosque.TXT", Bytes(kBosque)}}, 0),
            0);
  EXPECT_EQ(Load(result), kLevelInfoNotOpened);
  EXPECT_STREQ(result.message, "No puedo abrir archivo InfoPista.txt en 'NIVELES\\Test01_Info.DAT'.");
  EXPECT_EQ(CurrentTrack, nullptr);
}

TEST_F(LevelTest, CompleteLevelLoadsEveryKeyword) {
  WriteLevel(kInfo);
  LevelResult result;
  ASSERT_EQ(Load(result), kLevelOk) << result.message;
  ASSERT_NE(CurrentTrack, nullptr);
  const TrackData& t = *CurrentTrack;
  EXPECT_EQ(t.levelNumber, 1);
  EXPECT_EQ(t.timeLimitSeconds, 120);
  EXPECT_EQ(t.curvePercent, 50);
  EXPECT_EQ(t.slopePercent, 30);
  EXPECT_EQ(t.curveAmplitude, 80);
  EXPECT_EQ(t.slopeAmplitude, 60);
  EXPECT_EQ(t.opponentCount, 3);
  EXPECT_EQ(t.killGoal, 2);
  // The 200 in the vehicle line is not stored as it stands: it loads as 136. A written speed of 1
  // is refused among the broken cases because nothing would be left of it.
  EXPECT_EQ(t.maxSpeed, 136);
  EXPECT_EQ(t.minSpeed, 0);
  EXPECT_EQ(t.steerResponse, 50);
  // The inertia field is blank in this level, and a blank loads as 100.
  EXPECT_EQ(t.steerInertia, 100);
  EXPECT_EQ(t.vehicleKind, kVehicleAuto);
  EXPECT_STREQ(t.musicFile, "SFX\\musica.QZV");
  // The language ending is added to the picture's name, while the video and the voice have the
  // language in their keys. The plain Video line, though it comes later, does not replace
  // Video_Portugues.
  EXPECT_STREQ(t.briefingPicture, "interfaces\\brief_portugues");
  EXPECT_STREQ(t.briefingVideo, "video\\brief.QZV");
  EXPECT_STREQ(t.briefingVoice, "SFX\\brief.QZV");

  // Elements: "cono" counted from "cono1", "charco07" from "charco01".
  struct ElementExpect {
    int32_t behaviour, pickups, frames;
  };
  const ElementExpect elements[] = {{kElementChoque, 0, 4},
                                    {kElementRecoger, 10, 1},
                                    {kElementDisminuyeVelocidad, 0, 2},
                                    {kElementMovimientoBrusco, 0, 1}};
  const TrackElement* element = t.elements;
  // The list keeps the order of the file, and the null check after the loop shows that nothing
  // follows the fourth kind.
  for (const ElementExpect& e : elements) {
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->behaviourAndQuantity, e.behaviour);  // placed: the behaviour alone
    EXPECT_EQ(element->pickupsNeeded, e.pickups);
    EXPECT_EQ(element->frameCount, e.frames);
    element = element->next;
  }
  EXPECT_EQ(element, nullptr);
  ASSERT_NE(t.roadPieces, nullptr);
  EXPECT_EQ(t.currentRoadPiece, t.roadPieces);
  EXPECT_EQ(t.roadPieces->next, nullptr);
  ASSERT_NE(t.opponentTypes, nullptr);
  EXPECT_EQ(t.opponentTypes->speed, 150);
  EXPECT_EQ(t.opponentTypes->share, 60);

  // Pino is shared by both groups whatever its case; roca has 3 frames.
  int sets = 0;
  // Three sets come from four image lines: pino, roca and casa, in the order they are first met.
  // That order is why the second one is expected to have roca's 3 frames.
  for (const ImageSet* set = t.imageSets; set; set = set->next) ++sets;
  EXPECT_EQ(sets, 3);
  ASSERT_NE(t.imageSets, nullptr);
  ASSERT_NE(t.imageSets->next, nullptr);
  EXPECT_EQ(t.imageSets->next->count, 3);

  // The track: bosque, ciudad, bosque laid; wrap rows copied; opponents set.
  EXPECT_EQ(t.trackLength, 65);
  // The length of 65 is 20 + 25 + 20, with the repeated group counted again. The rows after the
  // loop must equal its first rows, so that looking ahead past the end of the loop sees the start
  // of the track.
  for (int row = 0; row < kTrackWrapRows; ++row) {
    for (int c = 0; c < kRoadsideColumns; ++c) {
      ASSERT_EQ(t.roadsideGrid[row][c].imageSet, t.roadsideGrid[row + kTrackLoopRows][c].imageSet) << row;
      ASSERT_EQ(t.roadsideGrid[row][c].offset, t.roadsideGrid[row + kTrackLoopRows][c].offset) << row;
    }
  }
  int elementItems = 0;
  // Counting stops at the loop's end, because the rows after it are copies and would be counted
  // twice. The 60 items are the quantities in the description.
  for (int row = 0; row < kTrackLoopRows; ++row) {
    for (const ElementCell& cell : t.elementGrid[row]) elementItems += cell.present;
  }
  EXPECT_EQ(elementItems, 20 + 30 + 5 + 5);
  // Three opponents were asked for, so the first three places have a type and the fourth stays
  // empty.
  for (int i = 0; i < 3; ++i) EXPECT_NE(t.opponents[i].type, nullptr) << i;
  EXPECT_EQ(t.opponents[3].type, nullptr);

  // The sky is drawn upward from its bottom-left corner (its height is 4).
  ASSERT_EQ(hotSpots_.size(), 3u);
  // With a height of 4 the bottom row is 3, hence the point (0, 3) for each sky picture.
  for (int n = 0; n < 3; ++n) EXPECT_EQ(hotSpots_[n], (std::vector<int>{t.skyImages[n], 0, 3})) << n;

  // Every picture recorded: deferred and in the race's group; only the sky
  // and the effects are not in system memory.
  EXPECT_EQ(loads_.size(), ImageNames().size());
  for (const auto& [name, flags] : loads_) {
    SCOPED_TRACE(name);
    // Calling rfind with position 0 can match at the start alone, so this tests for a prefix.
    const bool backdrop = name.rfind("cielos", 0) == 0 || name.rfind("efectos", 0) == 0;
    EXPECT_EQ(flags, backdrop ? kLevelBackdropFlags : kLevelImageFlags);
  }
}

TEST_F(LevelTest, EveryVehicleKindLoads) {
  struct KindCase {
    const char* word;
    int32_t kind, minSpeed;
  };
  const KindCase cases[] = {{"auto", kVehicleAuto, 0},
                            {"AutoF1", kVehicleAutoF1, 0},
                            {"BARCO", kVehicleBarco, 0},
                            {"avion", kVehicleAvion, 47},
                            {"Nave", kVehicleNave, 47}};
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.word);
    // Two edits in one: the vehicle word, written in varying case, and the blank inertia, which
    // becomes 60. The space before '%' has to be accepted as well.
    WriteLevel(Edit(Edit(kInfo, ", AUTO", std::string(", ") + c.word), "50%, ,", "50 %, 60,"));
    LevelResult result;
    ASSERT_EQ(Load(result), kLevelOk) << result.message;
    EXPECT_EQ(CurrentTrack->vehicleKind, c.kind);
    EXPECT_EQ(CurrentTrack->minSpeed, c.minSpeed);
    // The written 60 is expected to read back as 50, so this field does not hold the number from
    // the file.
    EXPECT_EQ(CurrentTrack->steerInertia, 50);
    // Pickups in bubbles on the flying levels only.
    int bubbles = 0;
    for (const auto& row : CurrentTrack->elementGrid) {
      for (const ElementCell& cell : row) bubbles += cell.inBubble;
    }
    // A minimum speed above 0 marks the two flying kinds, avion and nave, so it stands in for a
    // list of them. The sum also takes in the copied rows, which does not matter when it is just
    // compared with 0.
    EXPECT_EQ(bubbles > 0, c.minSpeed > 0);
  }
}

// Repeats are merged without regard to case but laid by exact name, so a
// repeat in another case finds no group and drops out of the layout.
TEST_F(LevelTest, GroupRepeatInAnotherCaseIsLoadedOnceAndNotLaid) {
  WriteLevel(Edit(kInfo, "bosque\nciudad\nbosque\n", "bosque\nBOSQUE\n"));
  LevelResult result;
  ASSERT_EQ(Load(result), kLevelOk) << result.message;
  // One bosque of 20 rows is laid; had the repeat in capitals been laid too, the length would be
  // 40.
  EXPECT_EQ(CurrentTrack->trackLength, 20);
  int sets = 0;
  for (const ImageSet* set = CurrentTrack->imageSets; set; set = set->next) ++sets;
  EXPECT_EQ(sets, 2);  // ciudad.TXT was never read
}

TEST_F(LevelTest, MissingFixedPictureEndsTheLoadAfterGeneration) {
  // Fails the last of the fixed pictures and passes the other names on. Since these come after the
  // track has been generated, this checks that a finished track is thrown away as well, with the
  // picture named in the message.
  SetLevelImageImports({[](const char* entry, uint32_t flags) {
                          return std::strcmp(entry, "interfaces\\enjuego\\rayito4") == 0 ? 0 : LoadIfHeld(entry, flags);
                        },
                        Holds, [](ImageHandle) { return int32_t{4}; }, [](ImageHandle, int, int) {}});
  WriteLevel(kInfo);
  LevelResult result;
  EXPECT_EQ(Load(result), kLevelNoMemory);
  EXPECT_EQ(std::string(result.message), NoImage("interfaces\\enjuego\\rayito4"));
  EXPECT_EQ(CurrentTrack, nullptr);
}

TEST(LevelNumber, DigitsOfTheName) {
  // Digits are gathered from the whole name, not just from its end: 1, then 1 x 10 + 2 = 12. A
  // name without digits gives 0, and a number too large stops at INT32_MAX instead of wrapping.
  EXPECT_EQ(LevelNumberOf("Ni1vel2x"), 12);
  EXPECT_EQ(LevelNumberOf("Nivel"), 0);
  EXPECT_EQ(LevelNumberOf("N99999999999"), INT32_MAX);
}

TEST_F(LevelTest, GroupImageFields) {
  CQZObjectContainer groups;
  ASSERT_EQ(groups.Init(-1, 0), 0);
  ElementGroup* group = AddElementGroup(groups, "bosque");
  ASSERT_NE(group, nullptr);
  LevelResult result;
  // The parser is called directly on the text; the archive's name is passed in just for the
  // messages, and no archive is opened.
  ASSERT_EQ(ParseGroupFile(kBosque, "bosque.TXT", kArchive, *group, result), kLevelOk) << result.message;
  EXPECT_EQ(group->length, 20);
  ASSERT_EQ(group->images->GetCount(), 2);
  const auto* pino = static_cast<const GroupImage*>(group->images->GetData(0));
  const auto* roca = static_cast<const GroupImage*>(group->images->GetData(1));
  // The length is given explicitly, so the comparison does not depend on a terminator after the
  // nine columns.
  EXPECT_EQ(std::string(pino->pattern, kPatternColumns), "XX-----XX");
  EXPECT_EQ(pino->count, 3);
  EXPECT_EQ(pino->spacing, 1);
  EXPECT_STREQ(pino->name, "arboles\\pino");
  EXPECT_EQ(pino->digitCount, 0);
  EXPECT_EQ(roca->count, -30);  // a 30 percent share
  EXPECT_EQ(roca->spacing, 0);
  EXPECT_STREQ(roca->name, "arboles\\roca");
  // "roca01" is split into the name and its 2 digits, which is enough to build roca02 and roca03
  // with the same width. A name without digits, such as pino, keeps 0.
  EXPECT_EQ(roca->digitCount, 2);
  FreeElementGroups(groups);
}

// The default imports record through the graphics driver table.
TEST_F(LevelTest, PicturesAreRecordedAsDeferredDriverLoads) {
  // Puts the default imports back in place of the fixture's, so loads reach the driver table,
  // where the recorder answers 7 to each; no load fails, and the handles are all alike.
  ResetLevelImageImports();
  InstallRecordingDriver();
  SetRecordedAnswer(kGFXSlotLoadImageFromGFXEntry, 7);
  WriteLevel(kInfo);
  LevelResult result;
  ASSERT_EQ(Load(result), kLevelOk) << result.message;
  std::set<std::string> names;
  for (const RecordedCall& call : GetRecordedCalls()) {
    if (call.slot != kGFXSlotLoadImageFromGFXEntry) continue;
    ASSERT_EQ(call.pointers.size(), 1u);
    EXPECT_EQ(call.pointers[0], &gfx_);
    ASSERT_EQ(call.texts.size(), 1u);
    ASSERT_EQ(call.integers.size(), 1u);
    EXPECT_NE(call.integers[0] & kImageLoadDeferred, 0) << call.texts[0];
    EXPECT_NE(call.integers[0] & kImageLoadGroup, 0) << call.texts[0];
    names.insert(call.texts[0]);
  }
  // Every load answers here, so the road's first names are taken.
  std::vector<std::string> expected = ImageNames();
  for (std::string& name : expected) {
    // Turns "asfalto_1" into "asfalto1", the name that is tried first.
    if (name.rfind("pistas\\asfalto_", 0) == 0) name.erase(name.find('_'), 1);
  }
  // Sets are compared, so neither the order of the loads nor a repeated one matters.
  EXPECT_EQ(names, std::set<std::string>(expected.begin(), expected.end()));
  // The record is emptied between loading and freeing, so the count below covers FreeTrack alone:
  // 50 pictures less 13 makes 37.
  ClearRecordedCalls();
  FreeTrack();
  EXPECT_EQ(CurrentTrack, nullptr);
  int frees = 0;
  for (const RecordedCall& call : GetRecordedCalls()) frees += call.slot == kGFXSlotFreeImage;
  // Everything but the 13 fixed pictures, which the race's group frees.
  EXPECT_EQ(frees, static_cast<int>(expected.size()) - 13);
  // Takes the recorder out of the driver table again, so that later tests do not run against it.
  FillNullDriverTable();
}

TEST_F(LevelTest, LoadTrackEndsTheProgramWithTheFault) {
  WriteLevel(Edit(kInfo, "LimiteTiempo=120", "LimiteTiempo=-5"));
  EXPECT_EXIT(
      {
        PreInitApplication(GetModuleHandleA(nullptr));
        CrtAtExit(ShowExitError);
        LoadTrack(kLevel);
      },
      ::testing::ExitedWithCode(CrtShellStatus(kLevelInvalidText)),
      "Error 09705: Archivo InfoPista.txt inv.{1,2}lido en 'NIVELES.Test01_Info.DAT' cerca de la linea 2\\.");
}

}  // namespace
