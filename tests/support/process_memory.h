// Looks into another process's memory from outside, as a debugger of the same user would: where
// a secret it should have wiped could still be found.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// For each pattern, the places where it occurs in the writable mappings of the process (stack,
// heap, anonymous memory, the data of its libraries), read once through /proc/<pid>/mem; mappings
// above 1 GiB (a sanitizer's shadow) are left out. Empty with `why` set when the memory cannot be
// read.
std::vector<long> count_in_process_memory(pid_t pid, const std::vector<std::string>& patterns,
                                          std::string* why);

// Whether a thread without CAP_SYS_PTRACE in its effective set, but otherwise with this process's
// rights, may read the process's memory (process_vm_readv): false for a process that is not
// dumpable. -1 with `why` set when the question cannot be asked here.
int readable_without_ptrace_capability(pid_t pid, std::string* why);
