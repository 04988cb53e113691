// Test control of the SNMPv3 worker program (test-only: a test build of the program calls it
// before main, see tests/support/objects).
#pragma once

#include <cstdint>

// Keys derived from pass phrases are kept for `ms` after their last use instead of kV3KuKeepMs.
void qas_v3_worker_keep_keys_for(int64_t ms);
