// Writes the launcher's art as a C++ source of resources:
//   make_launcher_resources OUTPUT.cpp
// The source defines RegisterLauncherResources(), which registers every
// picture with the platform's resource table.
#include <cstdio>

#include "resources/launcher/launcher_art.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_launcher_resources OUTPUT.cpp\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<LauncherArtItem> art = DrawLauncherArt();
  std::fprintf(out, "// Written by make_launcher_resources; do not edit.\n");
  std::fprintf(out, "#include \"platform/resources.h\"\n\nnamespace {\n");
  for (size_t i = 0; i < art.size(); ++i) {
    std::fprintf(out, "const uint8_t kArt%zu[] = {", i);
    for (size_t b = 0; b < art[i].bytes.size(); ++b) std::fprintf(out, "%s%u,", b % 24 ? "" : "\n", art[i].bytes[b]);
    std::fprintf(out, "\n};\n");
  }
  std::fprintf(out, "const HostResource kTable[] = {\n");
  for (size_t i = 0; i < art.size(); ++i)
    std::fprintf(out, "    {%d, \"%s\", kArt%zu, %zu},\n", art[i].type, art[i].name.c_str(), i, art[i].bytes.size());
  std::fprintf(out, "};\n}  // namespace\n\n");
  std::fprintf(out, "void RegisterLauncherResources() {\n");
  std::fprintf(out, "  static bool done = false;\n  if (done) return;\n  done = true;\n");
  std::fprintf(out, "  HostRegisterResources(kTable, int(sizeof kTable / sizeof kTable[0]));\n}\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
