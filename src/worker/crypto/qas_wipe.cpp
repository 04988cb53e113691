#include "worker/crypto/qas_wipe.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifndef _WIN32
#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>
#endif

namespace {

constexpr size_t kChunk = 4096;
const unsigned char kZeroChunk[kChunk] = {};

#ifndef _WIN32
// The pages of the area below the deepest chunk any wipe found written, handed back to the system
// once they were all zero: until something touches one of them again it is not resident, which
// mincore tells without reading 100s of KB of zeros after every operation. Per thread: each wipes
// its own stack.
struct DroppedPages {
  uintptr_t low = 0;
  uintptr_t high = 0;
};
thread_local DroppedPages t_dropped;

constexpr size_t kMostPages = 256;

// Whether no page of [low, high) has been read or written since it was handed back. A page written
// and then swapped out is not resident either, so where the machine has swap this cannot be told
// and the answer is no.
bool untouched(uintptr_t low, uintptr_t high, size_t page) {
  const size_t pages = (high - low) / page;
  unsigned char resident[kMostPages];
  struct sysinfo machine {};
  if (pages == 0 || pages > kMostPages || sysinfo(&machine) != 0 || machine.totalswap != 0 ||
      mincore(reinterpret_cast<void*>(low), high - low, resident) != 0)
    return false;
  for (size_t i = 0; i < pages; ++i) {
    if ((resident[i] & 1) != 0) return false;
  }
  return true;
}

bool is_zero(const unsigned char* bytes, size_t length) {
  for (size_t at = 0; at < length; at += kChunk) {
    if (std::memcmp(bytes + at, kZeroChunk, std::min(kChunk, length - at)) != 0) return false;
  }
  return true;
}
#endif

}  // namespace

// Not inlined: the area must lie below the caller's frame, where its callees ran.
__attribute__((noinline)) void qas_wipe_stack(size_t bytes) {
  auto* area = static_cast<unsigned char*>(__builtin_alloca(bytes));
  // The compiler must not take the area for fresh memory whose reads it may drop.
  __asm__ __volatile__("" : "+r"(area) : : "memory");
  // The stack grows down from the caller: below the deepest chunk that holds a byte other than
  // zero, nothing was touched since the last wipe, so only the chunks from there up are written.
  size_t from = 0;
#ifndef _WIN32
  const auto start = reinterpret_cast<uintptr_t>(area);
  const DroppedPages dropped = t_dropped;
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Pages handed back and untouched since are zero, and so is what lies under them when the search
  // finds it so: it starts above them.
  const bool skipped = dropped.low >= start && dropped.high <= start + bytes &&
                       dropped.low < dropped.high && untouched(dropped.low, dropped.high, page) &&
                       is_zero(area, dropped.low - start);
  if (skipped) from = dropped.high - start;
#endif
  while (bytes - from >= kChunk && std::memcmp(area + from, kZeroChunk, kChunk) == 0)
    from += kChunk;
  qar_wipe(area + from, bytes - from);
#ifndef _WIN32
  // Still untouched, the pages handed back stay so; those above them, which operations reach, stay
  // resident, or each operation would fault them in again.
  if (skipped) return;
  // Else the whole pages below `from`, all zero, are handed back.
  const uintptr_t low = (start + page - 1) / page * page;
  const uintptr_t high = (start + from) / page * page;
  t_dropped = {};
  if (high > low && (high - low) / page <= kMostPages &&
      madvise(reinterpret_cast<void*>(low), high - low, MADV_DONTNEED) == 0)
    t_dropped = {low, high};
#endif
}
