#include "tests/support/private_store.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

const std::string& UsePrivateRegistryStore() {
  static const std::string dir = [] {
    if (const char* inherited = std::getenv("RUKALDO_TEST_REGISTRY_DIR")) return std::string(inherited);
    char pattern[] = "/tmp/rukaldo-registry-XXXXXX";
    std::string made = mkdtemp(pattern);
    static pid_t owner = getpid();
    static std::string removeAtExit = made;
    setenv("HOST_REGISTRY_DIR", made.c_str(), 1);
    setenv("RUKALDO_TEST_REGISTRY_DIR", made.c_str(), 1);
    std::atexit([] {
      if (getpid() == owner) std::filesystem::remove_all(removeAtExit);
    });
    return made;
  }();
  return dir;
}
