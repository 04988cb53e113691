// Linked into every program that links the library's objects rather than libcorvane.so: such a
// program has no worker beside it, so it runs the one the build tree made.
#include "snmp/v3/v3_worker_program.h"

namespace {

[[maybe_unused]] const bool g_named = (qas_v3_set_worker_program(BUILD_TREE_V3_WORKER), true);

}  // namespace
