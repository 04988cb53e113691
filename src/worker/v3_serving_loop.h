// The serving loop of the SNMPv3 worker program: one operation at a time from the channel, each
// run by v3LibrarySession with a library of this process, the reply written back. The program's
// log lines go to the host over the same channel, with their logger and level.
#pragma once

#include <cstdint>

// How long the worker keeps a key derived from a pass phrase that no operation has used since.
inline constexpr int64_t kV3KuKeepMs = 10 * 60 * 1000;

// Serves until the host closes the channel or sends nothing for `idle_ms`; the exit code of the
// program (0, or 2 when the channel carried something that is not a request).
int qas_run_v3_serving_loop(int channel, int slot, int idle_ms);
