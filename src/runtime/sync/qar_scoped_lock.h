// Scope holders of a critical section and of a slim lock, and a critical section that lives as
// long as its holder.
#pragma once

#include "platform/windows.h"

// Holds a critical section for the length of a scope.
class QarScopedLock {
 public:
  explicit QarScopedLock(CRITICAL_SECTION* section) : section_(section) {
    EnterCriticalSection(section_);
  }
  ~QarScopedLock() { LeaveCriticalSection(section_); }

  QarScopedLock(const QarScopedLock&) = delete;
  QarScopedLock& operator=(const QarScopedLock&) = delete;

 private:
  CRITICAL_SECTION* section_;
};

// Holds a slim lock exclusively for the length of a scope.
class QarScopedSrwLock {
 public:
  explicit QarScopedSrwLock(SRWLOCK* lock) : lock_(lock) { AcquireSRWLockExclusive(lock_); }
  ~QarScopedSrwLock() { ReleaseSRWLockExclusive(lock_); }

  QarScopedSrwLock(const QarScopedSrwLock&) = delete;
  QarScopedSrwLock& operator=(const QarScopedSrwLock&) = delete;

 private:
  SRWLOCK* lock_;
};

// Made and deleted with its holder: the static locks of the process-wide objects.
struct QarCriticalSection {
  QarCriticalSection() { InitializeCriticalSection(&section); }
  ~QarCriticalSection() { DeleteCriticalSection(&section); }
  QarCriticalSection(const QarCriticalSection&) = delete;
  QarCriticalSection& operator=(const QarCriticalSection&) = delete;

  CRITICAL_SECTION section;
};

void qar_delete_critical_section(CRITICAL_SECTION* section);
void qar_enter_critical_section(CRITICAL_SECTION* section);
void qar_leave_critical_section(CRITICAL_SECTION* section);
