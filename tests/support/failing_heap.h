// Allocation failures on demand. Test programs link this heap in place of the library's: it
// fails a chosen allocation of the runtime on the calling thread.
#pragma once

// The next `successes` allocations on this thread succeed, the one after them fails once. Until
// qar_memory_reset the thread's block cache is set aside, so that every allocation counts.
void qar_memory_fail_after(unsigned successes);
// Cancels a pending failure and gives the thread its block cache back.
void qar_memory_reset();
