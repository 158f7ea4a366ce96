#include "tests/support/private_store.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

// A folder made by this process is removed when it ends; one inherited from
// the test program that started this one (named by inheritedVar) is the
// parent's to remove.
std::string MakePrivateFolder(const char* tag, const char* settingVar, const char* inheritedVar) {
  if (const char* inherited = std::getenv(inheritedVar); inherited != nullptr && *inherited != '\0') {
    setenv(settingVar, inherited, 1);
    return inherited;
  }
  // Removed by an exit handler of the process that made them, not by static
  // destructors: a forked child (a death test) runs those too and must not
  // remove its parent's folders. The list is never destroyed, so in such a
  // child the folders stay reachable rather than leaked.
  static const pid_t owner = getpid();
  static auto* made = new std::vector<TempFolder*>;
  made->push_back(new TempFolder(tag));
  const std::string& dir = made->back()->Host();
  setenv(settingVar, dir.c_str(), 1);
  setenv(inheritedVar, dir.c_str(), 1);
  if (made->size() == 1) {
    std::atexit([] {
      if (getpid() != owner) return;
      for (TempFolder* f : *made) delete f;
      made->clear();
    });
  }
  return dir;
}

}  // namespace

const std::string& UsePrivateRegistryStore() {
  static const std::string dir =
      MakePrivateFolder("registry", "HOST_REGISTRY_DIR", "RUKALDO_TEST_REGISTRY_DIR");
  return dir;
}

const std::string& UsePrivateRuntimeFolder() {
  static const std::string dir =
      MakePrivateFolder("runtime", "HOST_RUNTIME_DIR", "RUKALDO_TEST_RUNTIME_DIR");
  return dir;
}
