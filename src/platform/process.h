// The C runtime's thread creation.
#pragma once

#include "platform/windows.h"

#ifdef _WIN32
#include <process.h>
inline void qarplat_suspend_point() {}
#else

#include <cstdint>

using _beginthreadex_proc_type = unsigned(WINAPI*)(void* argument);

// Returns the thread's handle (close it with CloseHandle), or 0 with errno set. With
// CREATE_SUSPENDED in `initflag` the procedure does not begin before ResumeThread. `security` and
// `stack_size` are accepted and ignored.
uintptr_t _beginthreadex(void* security, unsigned stack_size,
                         _beginthreadex_proc_type start_address, void* arglist, unsigned initflag,
                         unsigned* thrdaddr);

// Stand-in only. POSIX cannot stop a thread at an arbitrary point, so SuspendThread on a running
// thread is cooperative: it raises the suspend count, and the thread holds here, at its next call,
// until the count is back to 0. Threads poll it where they poll their cancel flag. A thread created
// suspended is held before its procedure begins, as on Windows.
void qarplat_suspend_point();

// --- Test control (test-only) ---
// While set, _beginthreadex fails with EAGAIN.
void qarplat_fail_thread_creation(bool fail);
// Whether the thread with this id sits at a suspend point (or has not begun because it was created
// suspended); false for a thread that has ended or was not made by _beginthreadex.
bool qarplat_thread_is_held(DWORD thread_id);

#endif  // _WIN32
