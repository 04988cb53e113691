// Holds a critical section for the length of a scope.
#pragma once

#include "platform/windows.h"

class QarScopedLock {
 public:
  explicit QarScopedLock(CRITICAL_SECTION* section) : section_(section) { EnterCriticalSection(section_); }
  ~QarScopedLock() { LeaveCriticalSection(section_); }

  QarScopedLock(const QarScopedLock&) = delete;
  QarScopedLock& operator=(const QarScopedLock&) = delete;

 private:
  CRITICAL_SECTION* section_;
};

void qar_delete_critical_section(CRITICAL_SECTION* section);
void qar_enter_critical_section(CRITICAL_SECTION* section);
void qar_leave_critical_section(CRITICAL_SECTION* section);
