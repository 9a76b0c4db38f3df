// Writes the desktop icon (tools/desktop_icon.h) to the file named by its one
// argument; the build runs it, and the icon is installed with the program.
#include <cstdio>
#include <fstream>

#include "tools/desktop_icon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icon ICON.svg\n");
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << pagima::EmblemSvg(pagima::ReadEmblemFromTitle());
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
