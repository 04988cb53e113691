// What the host's pool and its worker programs both know of a worker: its place in the pool and
// how long it may stay idle.
#pragma once

#include <cstdint>

// The worker's place in the host's pool (0 to kV3MaxWorkers - 1). It selects the ranges of the
// library's request and message ids and of its salt counters, so that no two workers of one host
// hand out the same id or salt.
inline constexpr int kV3MaxWorkers = 16;
inline constexpr int kV3IdRangeBits = 27;

// The first id of the slot's range and the range's size.
inline uint32_t qas_v3_id_range_base(int slot) {
  return static_cast<uint32_t>(slot) << kV3IdRangeBits;
}
inline constexpr uint32_t kV3IdRangeSize = 1u << kV3IdRangeBits;

inline constexpr int kV3IdleMs = 30000;
// A host that polls its devices every few minutes keeps one worker: a new one costs a process
// start and derives the keys of its users' pass phrases again, several times the operation itself.
inline constexpr int kV3KeepLastMs = 10 * 60 * 1000;
