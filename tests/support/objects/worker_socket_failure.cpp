// Linked into a test build of the worker program: a second argument "--winsock-fail=ENTRY:ERROR"
// makes every call of that socket entry point fail with that error in the worker, as the
// stand-in's test control does in the tests' own process. glibc hands the program's arguments to
// the functions of .init_array, which run before main.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/net/winsock_control.h"

namespace {

void plan_socket_failure(int argc, char** argv, char**) {
  constexpr char kWinsockFail[] = "--winsock-fail=";
  if (argc < 3 || std::strncmp(argv[2], kWinsockFail, sizeof kWinsockFail - 1) != 0) return;
  const std::string plan = argv[2] + sizeof kWinsockFail - 1;
  const size_t colon = plan.find(':');
  if (colon == std::string::npos) std::_Exit(2);
  qarplat_winsock_fail(plan.substr(0, colon).c_str(), std::atoi(plan.c_str() + colon + 1), -1);
}

using InitFunction = void (*)(int, char**, char**);
[[gnu::used, gnu::section(".init_array")]] const InitFunction g_plan = plan_socket_failure;

}  // namespace
