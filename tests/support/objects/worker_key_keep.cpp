// Linked into a test build of the worker program: a second argument "--keep-keys-ms=N" makes the
// worker forget a key derived from a pass phrase N ms after its last use, instead of minutes,
// so that a test can see it go. glibc hands the program's arguments to the functions of
// .init_array, which run before main.
#include <cstdlib>
#include <cstring>

#include "worker/v3_ku_keep.h"

namespace {

void plan_key_keep(int argc, char** argv, char**) {
  constexpr char kKeepKeys[] = "--keep-keys-ms=";
  if (argc < 3 || std::strncmp(argv[2], kKeepKeys, sizeof kKeepKeys - 1) != 0) return;
  qas_v3_ku_keep_ms = std::atoll(argv[2] + sizeof kKeepKeys - 1);
}

using InitFunction = void (*)(int, char**, char**);
[[gnu::used, gnu::section(".init_array")]] const InitFunction g_plan = plan_key_keep;

}  // namespace
