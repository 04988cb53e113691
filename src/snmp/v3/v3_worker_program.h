// The SNMPv3 worker program the pool runs: corvane/corvane-v3-worker beside the module that holds
// the library, by the absolute path fixed while the library loads. Only that program receives the
// pass phrases: nothing of the build tree, the current directory or the search path is tried.
#pragma once

#include <string>

// The program's path; empty when the library's own file is unknown. The file may be missing or
// not executable: the pool finds that out when it starts a worker. Test programs, which link the
// library's objects and have no worker beside them, link their own in place of this one.
std::string qas_v3_worker_program();
