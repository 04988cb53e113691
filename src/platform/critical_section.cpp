/*
 * Implements the critical-section calls over a std::recursive_mutex built in place in the
 * section's opaque storage, whose size and alignment the static_asserts check.
 * InitializeCriticalSection must come before every other call and DeleteCriticalSection after the
 * last. The owning thread may enter again, as a recursive mutex allows.
 */
#include "platform/windows.h"

#include <mutex>
#include <new>

namespace {

static_assert(sizeof(std::recursive_mutex) <= sizeof(CRITICAL_SECTION::Opaque));
static_assert(alignof(std::recursive_mutex) <= alignof(CRITICAL_SECTION));

std::recursive_mutex* mutex_of(LPCRITICAL_SECTION section) {
  return std::launder(reinterpret_cast<std::recursive_mutex*>(section->Opaque));
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  new (section->Opaque) std::recursive_mutex();
}

void EnterCriticalSection(LPCRITICAL_SECTION section) { mutex_of(section)->lock(); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  return mutex_of(section)->try_lock() ? TRUE : FALSE;
}

// Touches nothing after the unlock: the next owner may delete the section at once.
void LeaveCriticalSection(LPCRITICAL_SECTION section) { mutex_of(section)->unlock(); }

void DeleteCriticalSection(LPCRITICAL_SECTION section) { mutex_of(section)->~recursive_mutex(); }
