// The serving loop of the SNMPv3 worker program: one operation at a time from the channel, each
// run by v3LibrarySession with a library of this process, the reply written back. The program's
// log lines go to the host over the same channel, with their logger and level.
#pragma once

#include <cstdint>

// The worker's place in the host's pool (0 to kV3MaxWorkers - 1). It selects the ranges of the
// library's request and message ids and of its salt counters, so that no two workers of one host
// hand out the same id or salt.
inline constexpr int kV3MaxWorkers = 16;
inline constexpr int kV3IdRangeBits = 27;

// Serves until the host closes the channel or sends nothing for `idle_ms`; the exit code of the
// program (0, or 2 when the channel carried something that is not a request).
int qas_run_v3_worker(int channel, int slot, int idle_ms);

// The first id of the slot's range and the range's size.
inline uint32_t qas_v3_id_range_base(int slot) {
  return static_cast<uint32_t>(slot) << kV3IdRangeBits;
}
inline constexpr uint32_t kV3IdRangeSize = 1u << kV3IdRangeBits;
