// The launcher's settings-text reader on any bytes: the load either keeps a
// valid text or nothing, and queries of whatever it kept stay in bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/base/ini_file.h"
#include "launcher/base/memory_storage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrova::CMemoryStorage storage(data, size);
  kestrova::CIniFile ini;
  if (!ini.Load(&storage)) return 0;
  std::string section, value;
  for (int i = 0; ini.GetSectionName(i, &section) && i < 64; ++i) {
    (void)ini.GetString(section.c_str(), "Producto", &value, nullptr, 0);
    char buffer[8];
    size_t length = sizeof buffer;
    (void)ini.GetString(section.c_str(), "MostrarLogo", buffer, &length, "NO", 1);
  }
  return 0;
}
