// make_sample_data DATA PROGRAM [--cd FOLDER] [--sheet FILE.png] [--face FILE.ttf]
// Builds the sample data set (tools/sample_data/sample_data.h).
#include <cstdio>
#include <cstring>

#include "tools/sample_data/sample_data.h"

// Options and the two folders may come in any order. A third folder, an unknown option or an
// option without its value sets positional to -1, which ends in the usage text. The exit code is 2
// for bad arguments, 1 when the build fails and 0 on success.
int main(int argc, char** argv) {
  SampleDataPaths paths;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (!std::strcmp(argv[i], "--cd") && hasValue) {
      // The increment consumes the value, so it is not taken for a folder.
      paths.cdFolder = argv[++i];
    } else if (!std::strcmp(argv[i], "--sheet") && hasValue) {
      paths.contactSheet = argv[++i];
    } else if (!std::strcmp(argv[i], "--face") && hasValue) {
      paths.fontFile = argv[++i];
    } else if (argv[i][0] != '-' && positional == 0) {
      paths.dataFolder = argv[i], ++positional;
    } else if (argv[i][0] != '-' && positional == 1) {
      paths.programFolder = argv[i], ++positional;
    } else {
      positional = -1;
      break;
    }
  }
  if (positional != 2) {
    std::fprintf(stderr, "usage: make_sample_data DATA PROGRAM [--cd FOLDER] [--sheet FILE.png] [--face FILE.ttf]\n");
    return 2;
  }
  return BuildSampleData(paths) == 0 ? 0 : 1;
}
