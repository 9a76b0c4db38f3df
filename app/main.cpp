// Program entry. The command tail is built from the arguments as DOS would
// have handed it: the arguments joined by single blanks.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  std::printf("PAGIMA %s: command tail \"%s\"\n", PAGIMA_VERSION, tail.c_str());
  return 0;
}
