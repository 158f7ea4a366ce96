/*
 * Builds temporary folders shaped like the product's disc, maps drive letters onto them and checks
 * which folder the search stores in SecondaryDataRoot. One test calls FindSecondaryDataRoot
 * directly, the other reaches the search through GamePreInit. The drive map and SecondaryDataRoot
 * are shared by the whole process, so a map must be set before each search.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "engine/app/game_hooks.h"
#include "engine/base/console_vars.h"
#include "game/data_folder.h"
#include "platform/drives.h"
#include "tests/support/temp_folder.h"

namespace {

// A folder laid out as the product's disc, with or without the program.
TempFolder MakeDisc(const char* tag, bool withProgram) {
  TempFolder disc((std::string("disc-") + tag).c_str());
  std::string path = disc.Host();
  // Each part is added to the path so far and created before the next, because mkdir makes one
  // level only. The program lands in EXE_Portugues, one level below the folder expected as the
  // root.
  for (const char* part : {"/Program Files", "/Tavimbo", "/Quorvast", "/EXE_Portugues"}) {
    path += part;
    mkdir(path.c_str(), 0755);
  }
  if (withProgram) std::fclose(std::fopen((path + "/RUKALDO.EXE").c_str(), "w"));
  return disc;
}

// Each case sets its own drive map; the default map is put back after.
class DataFolder : public testing::Test {
 protected:
  void TearDown() override { HostSetDriveMap(nullptr); }
};

TEST_F(DataFolder, FirstCdRomHoldingTheProgramWins) {
  const TempFolder emptyDisc = MakeDisc("empty", false), firstDisc = MakeDisc("first", true),
                   secondDisc = MakeDisc("second", true), diskFolder = MakeDisc("disk", true);
  const std::string &empty = emptyDisc.Host(), &first = firstDisc.Host(), &second = secondDisc.Host(),
                    &disk = diskFolder.Host();
  struct {
    std::string map;
    const char* root;
  } cases[] = {
      {"D=fixed:" + disk + ";E=cdrom:" + empty + ";F=cdrom:" + first + ";G=cdrom:" + second,
       "F:\\program files\\Tavimbo\\Quorvast\\"},
      {"D=fixed:" + disk + ";E=cdrom:" + empty, ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("drive map \"" + c.map + "\"");
    HostSetDriveMap(c.map.c_str());
    FindSecondaryDataRoot();
    EXPECT_STREQ(SecondaryDataRoot, c.root);
  }
}

TEST_F(DataFolder, PreInitSearchesTheDiscs) {
  const TempFolder disc = MakeDisc("preinit", true);
  HostSetDriveMap(("H=cdrom:" + disc.Host()).c_str());
  GamePreInit();
  EXPECT_STREQ(SecondaryDataRoot, "H:\\program files\\Tavimbo\\Quorvast\\");
  // An empty map means no drives, unlike nullptr, which restores the default map. The root found
  // above must be cleared, not kept.
  HostSetDriveMap("");
  GamePreInit();  // a run without the disc finds nothing
  EXPECT_STREQ(SecondaryDataRoot, "");
  UnregisterAllVariables();
}

}  // namespace
