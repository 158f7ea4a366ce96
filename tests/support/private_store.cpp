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
  // Never destroyed: the folder must outlive every static object that may
  // still touch it, and a forked child must not remove its parent's folder.
  static pid_t owner = getpid();
  auto* folder = new TempFolder(tag);
  setenv(settingVar, folder->Host().c_str(), 1);
  setenv(inheritedVar, folder->Host().c_str(), 1);
  static std::vector<TempFolder*> made;
  made.push_back(folder);
  if (made.size() == 1) {
    std::atexit([] {
      if (getpid() != owner) return;
      for (TempFolder* f : made) delete f;
      made.clear();
    });
  }
  return folder->Host();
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
