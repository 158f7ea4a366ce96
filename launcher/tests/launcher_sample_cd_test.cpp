// The launcher on the sample CD the build makes (build/cd): its settings
// load, its install button runs the CD's setup program, which installs the
// game and its data into a folder with a blank in its name and registers
// it; the launcher then sees the product installed, and its uninstall
// button runs the registered uninstaller, which takes it all away again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "platform/win32.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

const char kProductKey[] = "SOFTWARE\\Tavimbo\\Quorvast";
const char kUninstallKey[] = "SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvast";

std::string CdFolder() { return RUKALDO_BINARY_DIR "/cd"; }

std::string RegistryText(const char* path, const char* name) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
  char value[4096] = {};
  DWORD size = sizeof value - 1, type = 0;
  const LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? std::string(value) : "";
}

void ClearRegistryText(const char* path, const char* name) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, name);
  RegCloseKey(key);
}

// Waits up to 30 s for the condition, which another process brings about.
template <class Condition>
bool Eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::vector<char> Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

class LauncherSampleCd : public testing::Test {
 protected:
  void SetUp() override {
    ClearValues();
    ASSERT_TRUE(work_.Made());
    ASSERT_TRUE(fs::exists(CdFolder() + "/Kestrova")) << "the build places the launcher on the sample CD";
    install_ = work_.HostPath("Meus Jogos/Quorvast");
    windowsInstall_ = "C:" + install_;
    for (char& c : windowsInstall_)
      if (c == '/') c = '\\';
  }
  void TearDown() override { ClearValues(); }
  static void ClearValues() {
    ClearRegistryText(kProductKey, "InstallFolder");
    ClearRegistryText(kUninstallKey, "UninstallString");
  }

  // Runs the CD's launcher with a click at (x, y) of its window; its status.
  int ClickOnLauncher(int x, int y) {
    const std::string script =
        "300 mouse " + std::to_string(x) + " " + std::to_string(y) + "\n400 button 1 down\n450 button 1 up\n";
    const std::string scriptPath = work_.HostPath("input.txt");
    WriteBytes(scriptPath, std::vector<uint8_t>(script.begin(), script.end()));
    ChildProcess child = StartChild(CdFolder() + "/Kestrova", {},
                                    {"HOST_DRIVES=D=cdrom:" + CdFolder(), "HOST_CLOCK=virtual",
                                     "HOST_INPUT_SCRIPT=" + scriptPath, "LC_ALL=pt_BR.UTF-8",
                                     "RUKALDO_INSTALL_DIR=" + install_});
    const int status = WaitChild(child, 30000);
    stderr_ = ChildStderr(child);
    return status;
  }

  TempFolder work_{"kestrova-sample-cd"};
  std::string install_, windowsInstall_, stderr_;
};

TEST_F(LauncherSampleCd, SetupInstallsTheSampleProgramAndTheUninstallerRemovesIt) {
  // Not installed: the first button runs D:\SETUP.EXE.
  ASSERT_EQ(ClickOnLauncher(40, 280), 0) << stderr_;
  ASSERT_TRUE(Eventually([&] { return !RegistryText(kUninstallKey, "UninstallString").empty(); })) << stderr_;
  EXPECT_EQ(RegistryText(kProductKey, "InstallFolder"), windowsInstall_);
  EXPECT_EQ(RegistryText(kUninstallKey, "UninstallString"), "\"" + windowsInstall_ + "\\UNINST.EXE\" /S");
  // The game and every data file, byte for byte as the build made them.
  const fs::path program = RUKALDO_BINARY_DIR "/program";
  EXPECT_TRUE(fs::status(install_ + "/Rukaldo").permissions() != fs::perms::none);
  EXPECT_EQ(Bytes(install_ + "/Rukaldo"), Bytes(program / "Rukaldo"));
  size_t files = 0;
  for (const char* folder : {"GFX", "SFX", "NIVELES", "video"})
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(program / folder)) {
      if (!e.is_regular_file()) continue;
      const std::string relative = fs::relative(e.path(), program).string();
      SCOPED_TRACE(relative);
      EXPECT_EQ(Bytes(install_ + "/" + relative), Bytes(e.path()));
      ++files;
    }
  EXPECT_GT(files, 50u);

  // Installed: the uninstall button runs the registered uninstaller, which
  // clears the values and removes the folder.
  ASSERT_EQ(ClickOnLauncher(40, 320), 0) << stderr_;
  EXPECT_TRUE(Eventually([&] { return !fs::exists(install_); })) << stderr_;
  EXPECT_TRUE(Eventually([&] { return RegistryText(kProductKey, "InstallFolder").empty(); }));
  EXPECT_EQ(RegistryText(kUninstallKey, "UninstallString"), "");
  // The folder above it was the user's: it stays.
  EXPECT_TRUE(fs::exists(work_.HostPath("Meus Jogos")));
}

}  // namespace
