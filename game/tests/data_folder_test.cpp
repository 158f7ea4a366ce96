#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "game/data_folder.h"
#include "platform/drives.h"

namespace {

// A folder laid out as the product's disc, with or without the program.
std::string MakeDisc(const char* tag, bool withProgram) {
  std::string root = std::string("/tmp/rukaldo-disc-") + tag + "-XXXXXX";
  std::string dir = mkdtemp(root.data());
  std::string path = dir;
  for (const char* part : {"/Program Files", "/Tavimbo", "/Quorvast", "/EXE_Portugues"}) {
    path += part;
    mkdir(path.c_str(), 0755);
  }
  if (withProgram) std::fclose(std::fopen((path + "/RUKALDO.EXE").c_str(), "w"));
  return dir;
}

TEST(DataFolder, FirstCdRomHoldingTheProgramWins) {
  std::string empty = MakeDisc("empty", false), first = MakeDisc("first", true), second = MakeDisc("second", true),
              disk = MakeDisc("disk", true);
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

}  // namespace
