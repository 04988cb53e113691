// The SNMPv3 worker program the pool runs: corvane/corvane-v3-worker beside the module that holds
// the library, by the absolute path fixed while the library loads. Only that program receives the
// pass phrases: nothing of the build tree, the current directory or the search path is tried.
#pragma once

#include <string>

// The program's path; empty when the library's own file is unknown. The file may be missing or
// not executable: the pool finds that out when it starts a worker.
std::string qas_v3_worker_program();

// --- Test-only ---
// Programs linked with the library's objects have no worker beside them: they name the one the
// build tree made. An empty path goes back to the program beside the module.
void qas_v3_set_worker_program(const char* path);
