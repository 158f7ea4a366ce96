// Data paths: the program folder first, then the CD folder, and names from
// data never read as formats.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/app/app_state.h"
#include "game/data_folder.h"
#include "game/data_path.h"
#include "tests/support/temp_folder.h"

namespace {

class DataPath : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(program_.Made());
    ASSERT_TRUE(cd_.Made());
    ASSERT_FALSE(program_.Windows().empty());
    std::snprintf(App.ModuleDirectory, sizeof App.ModuleDirectory, "%s\\", program_.Windows().c_str());
    std::snprintf(SecondaryDataRoot, sizeof SecondaryDataRoot, "%s\\", cd_.Windows().c_str());
    program_.Write("both.dat", {1});
    cd_.Write("both.dat", {2});
    cd_.Write("cd-only.dat", {3});
    program_.Write("100%s.dat", {4});
  }
  void TearDown() override {
    App.ModuleDirectory[0] = 0;
    SecondaryDataRoot[0] = 0;
  }
  TempFolder program_{"data-program"}, cd_{"data-cd"};
};

TEST_F(DataPath, ProgramFolderFirstThenTheCdFolder) {
  const std::string programRoot = program_.Windows() + "\\", cdRoot = cd_.Windows() + "\\";
  struct {
    const char* name;
    bool cdRootEmpty;
    std::string expected;
  } cases[] = {
      {"both.dat", false, programRoot + "both.dat"},
      {"BOTH.DAT", false, programRoot + "BOTH.DAT"},  // names match without regard to case
      {"cd-only.dat", false, cdRoot + "cd-only.dat"},
      {"nowhere.dat", false, cdRoot + "nowhere.dat"},  // the CD's path whether or not it is there
      {"nowhere.dat", true, "nowhere.dat"},            // no CD: the bare name
      {"100%s.dat", false, programRoot + "100%s.dat"},  // a '%' in a name stays a character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.cdRootEmpty ? ", no CD" : ""));
    if (c.cdRootEmpty) SecondaryDataRoot[0] = 0;
    char out[kDataPathSize];
    EXPECT_EQ(MakeDataPath(out, "%s", c.name), out);
    EXPECT_EQ(std::string(out), c.expected);
  }
}

TEST_F(DataPath, FormatsItsArgumentsAndCutsALongPath) {
  char out[kDataPathSize];
  MakeDataPath(out, "%s%c%d.dat", "cd-only", '-', 7);
  EXPECT_EQ(std::string(out), cd_.Windows() + "\\cd-only-7.dat");
  const std::string longName(3000, 'x');
  std::memset(out, 'z', sizeof out);
  MakeDataPath(out, "%s", longName.c_str());
  EXPECT_EQ(std::strlen(out), kDataPathSize - 1);
  EXPECT_EQ(std::string(out).substr(0, cd_.Windows().size()), cd_.Windows());
}

}  // namespace
