// How the engine hands a status out: through an optional out pointer.
#pragma once

#include "corvane/qar_status.h"
#include "runtime/qar_status_values.h"

template <typename T>
inline void qar_set_status(T* out, int status) {
  if (out != nullptr) *out = static_cast<T>(status);
}

// Whether `status` is one of the codes above that an operation may return (the reserved
// kErrBadErrorStatus is not): a status that comes from outside the process is checked with it.
inline bool qar_is_status(int status) {
  switch (status) {
    case kOk:
    case kErrFailed:
    case kErrBadArgument:
    case kErrNoMemory:
    case kErrNoInterface:
    case kErrNotSupported:
    case kErrNotFound:
    case kErrBadAddress:
    case kErrNoTableSource:
    case kErrLibraryMissing:
    case kErrSnmpLibrary:
    case kErrSocketCreate:
    case kErrSocketBind:
    case kErrTimeout:
    case kErrNoResponse:
    case kErrSend:
    case kErrResponseTooBig:
    case kErrRequestTooBig:
    case kErrCannotFragment:
    case kErrWalkNotIncreasing:
    case kErrSecurity:
    case kErrDecode:
    case kErrRequestIdMismatch:
    case kErrBadIndex: return true;
    default: return false;
  }
}
