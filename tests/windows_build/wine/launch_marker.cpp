// Started by setvane's LaunchSetupW in the wine tests: creates the file named by its argument,
// so that the test sees the command line ran.
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::FILE* file = std::fopen(argv[1], "w");
  if (file == nullptr) return 1;
  std::fputs("launched\n", file);
  return std::fclose(file) == 0 ? 0 : 1;
}
