#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/app/game_hooks.h"
#include "engine/base/console_vars.h"
#include "game/data_folder.h"
#include "platform/drives.h"
#include "tests/support/child_process.h"

namespace {

// Folders laid out as the product's disc, with or without the program,
// removed with the object.
class Discs {
 public:
  ~Discs() {
    for (const std::string& d : made_) std::filesystem::remove_all(d);
  }
  std::string Make(const char* tag, bool withProgram) {
    std::string dir = MakeTempDir((std::string("disc-") + tag).c_str());
    made_.push_back(dir);
    std::string path = dir;
    for (const char* part : {"/Program Files", "/Tavimbo", "/Quorvast", "/EXE_Portugues"}) {
      path += part;
      mkdir(path.c_str(), 0755);
    }
    if (withProgram) std::fclose(std::fopen((path + "/RUKALDO.EXE").c_str(), "w"));
    return dir;
  }

 private:
  std::vector<std::string> made_;
};

TEST(DataFolder, FirstCdRomHoldingTheProgramWins) {
  Discs discs;
  std::string empty = discs.Make("empty", false), first = discs.Make("first", true),
              second = discs.Make("second", true), disk = discs.Make("disk", true);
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
    HostSetDriveMap(c.map.c_str());
    FindSecondaryDataRoot();
    EXPECT_STREQ(SecondaryDataRoot, c.root) << c.map;
  }
  HostSetDriveMap(nullptr);
}

TEST(DataFolder, PreInitSearchesTheDiscs) {
  Discs discs;
  std::string disc = discs.Make("preinit", true);
  HostSetDriveMap(("H=cdrom:" + disc).c_str());
  GamePreInit();
  EXPECT_STREQ(SecondaryDataRoot, "H:\\program files\\Tavimbo\\Quorvast\\");
  HostSetDriveMap("");
  GamePreInit();  // a run without the disc finds nothing
  EXPECT_STREQ(SecondaryDataRoot, "");
  HostSetDriveMap(nullptr);
  UnregisterAllVariables();
}

}  // namespace
