// The library's counted lock table: 3 groups (library, application, token) x 6 resources (none,
// session list, request ids, message ids, session ids, transaction ids). The stock library
// compiles its own calls to nothing; these are the system's.
#pragma once

// Settle the library's empty macros of the same names first, then put the functions in their place.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/library/mt_support.h>
#undef snmp_res_init
#undef snmp_res_lock
#undef snmp_res_unlock
#undef snmp_res_destroy_mutex

inline constexpr int kSnmpResOutOfRange = 14;

extern "C" {
// Under QasLibraryLock: counts a start-up; the first initialises all 18 sections. Returns 0.
int snmp_res_init(void);
// Under QasLibraryLock: counts a shut-down; the last deletes all 18 sections. Returns 0.
int snmp_res_destroy(void);
// Resource 1 (the session list) locks nothing; ids outside the table (or no table) return 14.
int snmp_res_lock(int groupID, int resourceID);
int snmp_res_unlock(int groupID, int resourceID);
}
