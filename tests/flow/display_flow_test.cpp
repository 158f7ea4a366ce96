// The real program where no display can open: it ends with the graphics
// start-up error instead of running unseen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

// Sets or removes environment variables of this test process (a child
// inherits them), and puts them back at the end.
TEST(DisplayFlow, NoUsableDisplayEndsWithTheGraphicsError) {
  struct Case {
    const char* name;
    const char* videoDriver;  // null: not set, SDL picks one itself
  };
  const Case cases[] = {
      {"a video driver that does not exist", "nosuchdriver"},
      {"no display and no driver named", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder("flow-display");
    ASSERT_TRUE(folder.Made());
    const std::string& dir = folder.Host();
    std::string script = dir + "/input.txt";
    // Were a window to open after all, this would close it, and a status of
    // 0 would show the fault.
    if (FILE* f = std::fopen(script.c_str(), "w")) {
      std::fputs("200 close\n", f);
      std::fclose(f);
    }
    std::filesystem::create_directory(dir + "/runtime");
    std::filesystem::permissions(dir + "/runtime", std::filesystem::perms::owner_all);
    ChildProcess p;
    {
      ScopedEnv display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr);
      ScopedEnv videoDriver("SDL_VIDEODRIVER", c.videoDriver);
      p = StartChild(RUKALDO_EXE, {},
                     {"HOST_RUNTIME_DIR=" + dir + "/runtime", "HOST_REGISTRY_DIR=" + dir, "HOST_CLOCK=virtual",
                      "HOST_INPUT_SCRIPT=" + script, "SDL_AUDIODRIVER=dummy"});
    }
    int status = WaitChild(p, 20000);
    std::string err = ChildStderr(p);
    EXPECT_NE(status, 0) << c.name << "\n" << err;
    EXPECT_NE(status, -1) << c.name << ": it did not end";
    EXPECT_NE(err.find("Error 11003: No puedo inicializar el subsistema de gr\xC3\xA1" "ficos."), std::string::npos)
        << c.name << "\n" << err;
  }
}

}  // namespace
