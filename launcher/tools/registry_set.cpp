// Writes text values into the registry store, as an installer would:
//   kestrova_registry_set KEY NAME=VALUE...
// KEY is below HKEY_LOCAL_MACHINE, with backslashes. The store is the one
// HOST_REGISTRY_DIR names. For the sample setup program of the tests.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/registry.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kestrova_registry_set KEY NAME=VALUE...\n");
    return 2;
  }
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, argv[1], 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    std::fprintf(stderr, "kestrova_registry_set: cannot open %s\n", argv[1]);
    return 1;
  }
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    const char* eq = std::strchr(argv[i], '=');
    if (!eq) {
      std::fprintf(stderr, "kestrova_registry_set: %s is not NAME=VALUE\n", argv[i]);
      status = 2;
      continue;
    }
    std::string name(argv[i], size_t(eq - argv[i]));
    const char* value = eq + 1;
    if (RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       DWORD(std::strlen(value) + 1)) != ERROR_SUCCESS) {
      std::fprintf(stderr, "kestrova_registry_set: cannot write %s\n", name.c_str());
      status = 1;
    }
  }
  RegCloseKey(key);
  return status;
}
