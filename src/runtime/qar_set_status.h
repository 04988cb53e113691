// How the engine hands a status out: through an optional out pointer.
#pragma once

#include "corvane/qar_status.h"
#include "runtime/qar_status_values.h"

template <typename T>
inline void qar_set_status(T* out, int status) {
  if (out != nullptr) *out = static_cast<T>(status);
}

// Whether `status` is one of the codes that an operation may return (the reserved
// kErrBadErrorStatus is not): a status that comes from outside the process is checked with it.
constexpr bool qar_is_status(int status) {
  if (status == kErrBadErrorStatus) return false;
  for (const QarStatusValue& code : kQarStatusValues)
    if (code.value == status) return true;
  return false;
}
