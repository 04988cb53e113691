// The status codes (declared with the public interface) and how they are handed out.
#pragma once

#include "corvane/qar_status.h"

// Writes a status through an optional out pointer.
template <typename T>
inline void qar_set_status(T* out, int status) {
  if (out != nullptr) *out = static_cast<T>(status);
}
