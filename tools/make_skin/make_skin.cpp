// make_skin LAYOUT.INF OUT: packs the layout with the sample skin's
// pictures and fonts into the general archive OUT.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/make_skin/skin_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_skin LAYOUT.INF OUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "make_skin: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string layout((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int32_t r = WriteSkinArchive(argv[2], layout);
  if (r != 0) {
    std::fprintf(stderr, "make_skin: cannot write %s (%d)\n", argv[2], r);
    return 1;
  }
  return 0;
}
