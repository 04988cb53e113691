// Linked into every program that links the library's objects rather than libcorvane.so, in place
// of the library's own lookup: such a program has no worker beside it, so it runs the one the
// build tree made.
#include "snmp/v3/v3_worker_program.h"

std::string qas_v3_worker_program() { return BUILD_TREE_V3_WORKER; }
