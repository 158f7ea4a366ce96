// Path splitting, roots, full-path resolution and the drive tests.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>

#include "engine/base/drive_files.h"
#include "engine/base/paths.h"
#include "engine/base/registry_settings.h"
#include "platform/drives.h"
#include "platform/hostctl.h"
#include "platform/registry.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

// Adapts the path getters that share this signature to a returned string, so each fits in one
// EXPECT_EQ. The int result of f is dropped. The buffer starts uninitialised, so f has to leave a
// terminated string within its 256 bytes even when there is nothing to give.
std::string Out(int (*f)(char*, size_t, const char*), const char* path) {
  char buffer[256];
  f(buffer, sizeof buffer, path);
  return buffer;
}

// Only the last extension comes off the title, so FILE.TAR.GZ gives FILE.TAR. The dot in the
// folder A.B must not count: C:\A.B\FILE has the title FILE and an empty extension.
TEST(PathSplit, TitleExtensionAndTests) {
  EXPECT_EQ(Out(GetPathTitle, "C:\\A.B\\FILE.TAR.GZ"), "FILE.TAR");
  EXPECT_EQ(Out(GetPathTitle, "C:\\A.B\\FILE"), "FILE");
  EXPECT_EQ(Out(GetPathTitle, "D:NAME.TXT"), "NAME");
  EXPECT_EQ(Out(GetPathExtension, "C:\\A.B\\FILE"), "");
  EXPECT_EQ(Out(GetPathExtension, "C:\\A\\F.TXT"), ".TXT");

  // The four numbers are compared for equality, so the tests have to answer exactly 1 or 0. A bare
  // \\srv\share counts as a name without a folder, and .hidden as an extension without a name.
  struct {
    const char* path;
    int full, directory, fileName, extension;
  } cases[] = {
      {"C:\\GAME\\RUN.EXE", 1, 1, 1, 1},
      {"C:RUN", 0, 0, 1, 0},
      {"\\\\srv\\share", 0, 0, 1, 0},
      {"\\\\srv\\share\\name", 1, 0, 1, 0},
      {"\\\\srv\\share\\dir\\name", 1, 1, 1, 0},
      {"\\\\?\\C:\\X", 1, 1, 1, 0},
      {"\\ROOTED", 0, 1, 1, 0},
      {"dir\\.hidden", 0, 1, 0, 1},
      {"plain", 0, 0, 1, 0},
      {"C:", 0, 0, 1, 0},  // the whole text counts as the name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsFullPath(c.path), c.full) << c.path;
    EXPECT_EQ(PathHasDirectory(c.path), c.directory) << c.path;
    EXPECT_EQ(PathHasFileName(c.path), c.fileName) << c.path;
    EXPECT_EQ(PathHasExtension(c.path), c.extension) << c.path;
  }
}

TEST(PathSplit, Roots) {
  struct {
    const char* path;
    int length;
    const char* root;
  } cases[] = {{"c:\\x", 3, "c:\\"}, {"D:x", 2, "D:"}, {"1:\\x", -1, ""},     {"\\\\srv\\sh\\x\\y", 9, "\\\\srv\\sh\\"},
               {"\\\\srv\\sh", 8, "\\\\srv\\sh"}, {"\\\\srv", -1, ""}, {"rel\\x", 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Left uninitialised, so the empty root expected for 0 and -1 has to be written by GetPathRoot
    // itself.
    char root[64];
    EXPECT_EQ(GetPathRoot(root, sizeof root, c.path), c.length) << c.path;
    EXPECT_STREQ(root, c.root) << c.path;
  }
  char path[8] = "C:\\A";
  EXPECT_EQ(AddTrailingBackslash(path, sizeof path), 1);
  EXPECT_EQ(AddTrailingBackslash(path, sizeof path), 0);
  EXPECT_STREQ(path, "C:\\A\\");
  // Four characters and the terminator already fill the five bytes.
  char full[5] = "C:\\A";
  EXPECT_EQ(AddTrailingBackslash(full, sizeof full), 0);  // no room: never overrun
}

TEST(ResolveFullPath, FoldsDotsAndRootsAndRefusesBadComponents) {
  struct {
    const char* path;
    const char* base;
    int result;
    const char* out;
  } cases[] = {
      {"..\\X", "C:\\A\\B\\", 7, "C:\\A\\X\\"},
      {"..\\..\\..\\X", "C:\\A\\B\\", kPathAboveRoot, ""},
      {"..\\..", "C:\\A\\B\\", kPathAboveRoot, ""},
      {"D:\\Y", "C:\\A\\", 5, "D:\\Y\\"},
      {"\\TOP\\.\\SUB", "C:\\A\\", 11, "C:\\TOP\\SUB\\"},
      {"c:REL", "C:\\A\\", 9, "c:\\A\\REL\\"},
      {".git", "C:\\A\\", kPathBadComponent, ""},
      {"A\\\\B", "C:\\", kPathBadComponent, ""},
      {"A*B", "C:\\", kPathForbiddenCharacter, ""},
      {"X", "RELATIVE\\", kPathBadBase, ""},
      {"X", "\\\\srv\\share", kPathBadBase, ""},  // a UNC root without its final backslash
      {"X", "\\\\srv\\share\\", 14, "\\\\srv\\share\\X\\"},
      {"X", "C:\\A", 7, "C:\\A\\X\\"},  // a folder without its backslash is still a folder
      {"X", "C:", kPathBadBase, ""},
      {"1:\\X", "C:\\", kPathBadRoot, ""},
      {"\\\\?\\C:\\A\\B", "C:\\", 11, "\\\\?\\C:\\A\\B\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "path " << c.path << ", base " << c.base);
    char out[512];
    EXPECT_EQ(ResolveFullPath(out, sizeof out, c.path, c.base, 0, nullptr), c.result) << c.path;
    // On a refusal only the code is checked, not what is left in out.
    if (c.result > 0) {
      EXPECT_STREQ(out, c.out) << c.path;
    }
  }
  // The 2048 bytes of out would hold the whole path, so the refusal comes from the length of the
  // one component.
  std::string longName(512, 'n');
  char out[2048];
  EXPECT_EQ(ResolveFullPath(out, sizeof out, longName.c_str(), "C:\\", 0, nullptr), kPathComponentTooLong);
  char small[6];
  EXPECT_EQ(ResolveFullPath(small, sizeof small, "LONGER", "C:\\", 0, nullptr), kPathNoMemory);
}

TEST(ResolveFullPath, CheckFindsTheMissingFolder) {
  TempFolder folder("resolve");
  // Made as Here and asked for as HERE, so the check has to find folders without regard to case,
  // even on a host whose file system keeps case apart.
  mkdir(folder.HostPath("Here").c_str(), 0755);
  std::string base = folder.Windows() + "\\";
  char out[1024];
  const char* last = nullptr;
  EXPECT_GT(ResolveFullPath(out, sizeof out, "HERE", base.c_str(), 1, &last), 0);
  const char* path = "Here\\Missing\\Deeper";
  EXPECT_EQ(ResolveFullPath(out, sizeof out, path, base.c_str(), 1, &last), kPathMissingFolder);
  // The text reported starts at the first component that could not be found: Here exists, so it
  // begins at Missing.
  EXPECT_STREQ(last, "Missing\\Deeper");
  // Expects no drive Q: on the host. The last argument may be null even when the check fails.
  EXPECT_EQ(ResolveFullPath(out, sizeof out, "Q:\\X", base.c_str(), 1, nullptr), kPathMissingRoot);
}

TEST(DriveFiles, FilesFoldersAndFirstDriveWithAFile) {
  TempFolder folder("drivefiles");
  std::fclose(std::fopen(folder.HostPath("Run.exe").c_str(), "w"));
  const std::string& win = folder.Windows();
  EXPECT_EQ(FileExists((win + "\\RUN.EXE").c_str()), 1);
  EXPECT_EQ(FileExists((win + "\\NONE.EXE").c_str()), 0);
  EXPECT_EQ(FileExists(win.c_str()), 0);  // a folder is not a file
  EXPECT_EQ(DirectoryExists(win.c_str()), 1);
  EXPECT_EQ(DirectoryExists("C:\\"), 1);
  // Dropping the first two characters takes off the drive, leaving a rooted path to try on each
  // drive. The answer is the drive letter as a character, or 0 when no drive has the file, so the
  // temporary folder must lie on C:.
  EXPECT_EQ(FindDriveWithFile((win.substr(2) + "\\run.exe").c_str()), 'C');
  EXPECT_EQ(FindDriveWithFile("\\no\\such\\file"), 0);
  EXPECT_EQ(IsCdRomDrive('c'), 0);
  EXPECT_EQ(IsCdRomDrive('!'), 0);
}

}  // namespace

namespace {

// A home of the test's own and an empty settings store; the variables are
// put back after the test, and the store read from the program's own again
// (left on this one, later tests would write into a folder that is gone).
class SpecialFolders : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(store_.Made() && home_.Made());
    // The variable has to be in place before the setting is read again, or the store would stay
    // where it was.
    storeSetting_.emplace("HOST_REGISTRY_DIR", store_.Host());
    HostReadRegistrySettingAgain();
  }
  void TearDown() override {
    // Puts the variable back before the setting is read again. Left to the destructor, that would
    // happen after TearDown, and the store would still point at this test's folder.
    storeSetting_.reset();
    HostReadRegistrySettingAgain();
  }
  // Members are built in this order and destroyed in reverse, so home_ has to come before
  // homeSetting_, which takes its path.
  TempFolder store_{"folders"}, home_{"home"};
  std::optional<ScopedEnv> storeSetting_;
  ScopedEnv homeSetting_{"HOME", home_.Host()};
  ScopedEnv documentsSetting_{"XDG_DOCUMENTS_DIR", nullptr};
};

TEST_F(SpecialFolders, ShellThenRegistryWithTrailingBackslash) {
  const std::string& home = home_.Host();
  mkdir((home + "/Documents").c_str(), 0755);
  char out[512];
  int n = GetSpecialFolderPath(5, out, sizeof out);
  // Building the string from the returned length checks the length and the text together.
  EXPECT_EQ(std::string(out, size_t(n)), WindowsPathFromHost((home + "/Documents").c_str()) + "\\");

  EXPECT_EQ(GetSpecialFolderPath(39, out, sizeof out), 0);  // nothing anywhere
  EXPECT_STREQ(out, "");
  ASSERT_EQ(WriteRegistryString(HKEY_CURRENT_USER,
                                "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                                "My Pictures", "D:\\Fotos"),
            0);
  // The stored D:\Fotos has 8 characters, and the added backslash makes 9.
  EXPECT_EQ(GetSpecialFolderPath(39, out, sizeof out), 9);
  EXPECT_STREQ(out, "D:\\Fotos\\");
  char small[5];
  // Cut to fit, and the result is the cut length: 4 characters and the terminator in 5 bytes.
  EXPECT_EQ(GetSpecialFolderPath(39, small, sizeof small), 4);
  EXPECT_STREQ(small, "D:\\F");
  EXPECT_EQ(GetSpecialFolderPath(1000, out, sizeof out), 0);
}

}  // namespace
