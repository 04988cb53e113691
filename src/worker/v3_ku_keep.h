// How long the serving loop keeps a key derived from a pass phrase that no operation has used
// since (kV3KuKeepMs). A test build of the worker shortens it before main, see
// tests/support/objects.
#pragma once

#include <cstdint>

extern int64_t qas_v3_ku_keep_ms;
