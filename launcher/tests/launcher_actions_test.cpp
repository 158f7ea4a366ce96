// The Kestrova program run for real against a sample CD: install, run and
// uninstall start their programs with the right folder and arguments
// (marker files written by those programs prove it), the catalogue opens
// with the desktop's opener only when its page exists, and a second
// launcher brings the first forward and ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "launcher/launcher_texts.h"
#include "launcher/tests/launcher_cd.h"
#include "platform/registry.h"
#include "platform/win32.h"
#include "tests/support/child_process.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

void WriteScript(const std::string& hostPath, const std::string& body) {
  std::string text = "#!/bin/sh\n" + body;
  WriteBytes(hostPath, std::vector<uint8_t>(text.begin(), text.end()));
  chmod(hostPath.c_str(), 0755);
}

// The Windows form of a host path on the default C: drive.
std::string OnDriveC(const std::string& host) {
  std::string w = "C:" + host;
  for (char& c : w)
    if (c == '/') c = '\\';
  return w;
}

// Waits for a file that another process writes until it ends with the
// ending; its text, or "" after the time is up.
std::string WaitForFile(const std::string& path, const std::string& ending = "\n", int timeoutMs = 10000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string text = ReadTextFile(path);
    if (text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0)
      return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

// A click at (x, y) of the launcher's window, then nothing.
std::string ClickScript(int x, int y) {
  return "300 mouse " + std::to_string(x) + " " + std::to_string(y) + "\n400 button 1 down\n450 button 1 up\n";
}

class LauncherActions : public testing::Test {
 protected:
  void SetUp() override {
    ForgetInstall();
    ASSERT_TRUE(cd_.Folder().Made() && work_.Made());
    fs::copy_file(KESTROVA_EXE, cd_.Folder().HostPath("Kestrova"));
    cd_.WriteSettings(SampleSettings());
    cd_.WritePicture();
    installHost_ = work_.HostPath("Mis Juegos");
    markers_ = work_.HostPath("markers");
    fs::create_directories(markers_);
    // The setup program installs the sample program folder and registers
    // it, as an installer does; the programs it installs leave markers.
    std::string regset = KESTROVA_REGISTRY_SET;
    std::string installWin = OnDriveC(installHost_);
    WriteScript(cd_.Folder().HostPath("SETUP.EXE"),
                "echo \"$PWD|$#\" > '" + markers_ + "/setup.txt'\n"
                "mkdir -p '" + installHost_ + "'\n"
                "printf '#!/bin/sh\\necho \"$PWD|$#|$*\" > \"" + markers_ + "/run.txt\"\\n' > '" + installHost_ +
                    "/Rukaldo'\n"
                "printf '#!/bin/sh\\necho \"$PWD|$#|$1|$2\" > \"" + markers_ + "/uninstall.txt\"\\n' > '" +
                    installHost_ + "/unins.sh'\n"
                "chmod +x '" + installHost_ + "/Rukaldo' '" + installHost_ + "/unins.sh'\n"
                "'" + regset + "' 'SOFTWARE\\Brelloc\\Rukaldo' 'InstallFolder=" + installWin + "'\n"
                "'" + regset + "' 'SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Rukaldo' "
                "'UninstallString=\"" + installWin + "\\unins.sh\" /x \"dos palabras\"'\n"
                "echo done >> '" + markers_ + "/setup.txt'\n");
  }
  void TearDown() override {
    ForgetInstall();
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Rukaldo", 0,
                      KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
      RegDeleteValueA(key, "UninstallString");
      RegCloseKey(key);
    }
  }

  // Runs the launcher from the CD with the input script; its status.
  int RunLauncher(const std::string& script, ChildProcess* out = nullptr, std::vector<std::string> env = {}) {
    std::string scriptPath = work_.HostPath("input.txt");
    WriteBytes(scriptPath, std::vector<uint8_t>(script.begin(), script.end()));
    env.push_back("HOST_DRIVES=D=cdrom:" + cd_.Folder().Host());
    env.push_back("HOST_CLOCK=virtual");
    env.push_back("HOST_INPUT_SCRIPT=" + scriptPath);
    env.push_back("LC_ALL=es_AR.UTF-8");
    ChildProcess child = StartChild(cd_.Folder().HostPath("Kestrova"), {}, env);
    int status = WaitChild(child, 30000);
    stderr_ = ChildStderr(child);
    if (out) *out = std::move(child);
    return status;
  }

  LauncherCd cd_;
  TempFolder work_{"kestrova-work"};
  std::string installHost_, markers_, stderr_;
};

TEST_F(LauncherActions, InstallRunAndUninstallStartTheirPrograms) {
  // Not installed: button 1000 starts the CD's setup program in the CD's
  // root, without arguments.
  ASSERT_EQ(RunLauncher(ClickScript(40, 280)), 0) << stderr_;
  EXPECT_EQ(WaitForFile(markers_ + "/setup.txt", "done\n"), cd_.Folder().Host() + "|0\ndone\n");

  // Installed in a folder whose name has a blank: button 1000 runs the game
  // there, without arguments.
  ASSERT_EQ(RunLauncher(ClickScript(40, 280)), 0) << stderr_;
  EXPECT_EQ(WaitForFile(markers_ + "/run.txt"), installHost_ + "|0|\n");

  // Button 1003 runs the registered uninstaller with its own arguments, in
  // its own folder.
  ASSERT_EQ(RunLauncher(ClickScript(40, 320)), 0) << stderr_;
  EXPECT_EQ(WaitForFile(markers_ + "/uninstall.txt"), installHost_ + "|2|/x|dos palabras\n");
}

TEST_F(LauncherActions, CatalogueOpensOnlyAnExistingPage) {
  TempFolder bin("kestrova-bin");
  WriteScript(bin.HostPath("xdg-open"), "echo \"$#|$1\" > '" + markers_ + "/catalogue.txt'\n");
  const char* path = std::getenv("PATH");
  std::string pathSetting = "PATH=" + bin.Host() + ":" + (path ? path : "/usr/bin:/bin");
  std::string script = ClickScript(40, 360) + "800 key Escape press\n";

  // Without the page: the error text, and the launcher stays until Esc.
  ASSERT_EQ(RunLauncher(script, nullptr, {pathSetting}), 0) << stderr_;
  EXPECT_NE(stderr_.find("No puedo ejecutar el programa del cat\xC3\xA1logo."), std::string::npos) << stderr_;
  EXPECT_EQ(ReadTextFile(markers_ + "/catalogue.txt"), "");

  fs::create_directories(cd_.Folder().HostPath("Catalogo"));
  WriteBytes(cd_.Folder().HostPath("Catalogo/Index.HTM"), {'<', 'p', '>', '\n'});
  ASSERT_EQ(RunLauncher(script, nullptr, {pathSetting}), 0) << stderr_;
  EXPECT_EQ(WaitForFile(markers_ + "/catalogue.txt"), "1|" + cd_.Folder().HostPath("Catalogo/Index.HTM") + "\n");
  EXPECT_EQ(stderr_.find("Error"), std::string::npos) << stderr_;
}

TEST_F(LauncherActions, BrokenSettingsEndTheProgramWithTheirText) {
  cd_.WriteSettings("[General]\r\n");
  EXPECT_EQ(RunLauncher(""), 1);
  EXPECT_NE(stderr_.find("Error: Clave \"MostrarCat\xC3\xA1logo\" inv\xC3\xA1lida en la secci\xC3\xB3n \"General\" del "
                         "archivo kestrova.ini."),
            std::string::npos)
      << stderr_;
}

TEST_F(LauncherActions, SecondLauncherActivatesTheFirstAndEnds) {
  std::string log = work_.HostPath("first.log");
  std::vector<std::string> env = {"HOST_DRIVES=D=cdrom:" + cd_.Folder().Host(), "HOST_LOG=" + log,
                                  "LC_ALL=es_AR.UTF-8"};
  ChildProcess first = StartChild(cd_.Folder().HostPath("Kestrova"), {}, env);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!FindWindowA(nullptr, texts::kWindowTitle) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NE(FindWindowA(nullptr, texts::kWindowTitle), nullptr) << ChildStderr(first);

  ChildProcess second = StartChild(cd_.Folder().HostPath("Kestrova"), {}, {env[0], "LC_ALL=es_AR.UTF-8"});
  EXPECT_EQ(WaitChild(second, 20000), 0) << ChildStderr(second);
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ReadTextFile(log).find("remote-show") == std::string::npos && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(ReadTextFile(log).find("remote-show 9 \"Brelloc Co. - Kestrova\""), std::string::npos)
      << ReadTextFile(log);
  // A terminate request closes the first as its close box would.
  kill(first.pid, SIGTERM);
  EXPECT_EQ(WaitChild(first, 20000), 0) << ChildStderr(first);
}

}  // namespace
