// The baseline of the process benchmark: a minimal C++ program that opens,
// writes and closes one small file, built with the program's compiler and
// flags. Its one argument is the file's name.
#include <fstream>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ofstream out(argv[1], std::ios::binary);
  out << "A line of text as small as a picture of it.\n";
  out.close();
  return out ? 0 : 1;
}
