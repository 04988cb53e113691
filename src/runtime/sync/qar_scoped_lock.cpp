/*
 * Out-of-line wrappers that pass a critical section unchanged to the Windows call for the same
 * action.
 */
#include "runtime/sync/qar_scoped_lock.h"

void qar_delete_critical_section(CRITICAL_SECTION* section) { DeleteCriticalSection(section); }

void qar_enter_critical_section(CRITICAL_SECTION* section) { EnterCriticalSection(section); }

void qar_leave_critical_section(CRITICAL_SECTION* section) { LeaveCriticalSection(section); }
