// Bounded wide-string copy and concatenation: a result that does not fit is an error, never a
// silent truncation the caller could miss.
#pragma once

#include "platform/windows.h"

#ifdef _WIN32
#include <strsafe.h>
#else

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT STRSAFE_E_INSUFFICIENT_BUFFER = static_cast<HRESULT>(0x8007007Au);
inline constexpr HRESULT STRSAFE_E_INVALID_PARAMETER = static_cast<HRESULT>(0x80070057u);
inline constexpr size_t STRSAFE_MAX_CCH = 2147483647;

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

// On overflow the destination holds the truncated text, as the real functions leave it.
inline HRESULT StringCchCopyW(LPWSTR dest, size_t capacity, LPCWSTR source) {
  if (dest == nullptr || capacity == 0 || capacity > STRSAFE_MAX_CCH)
    return STRSAFE_E_INVALID_PARAMETER;
  if (source == nullptr) source = TEXT("");
  size_t i = 0;
  for (; source[i] != 0; ++i) {
    if (i + 1 == capacity) {
      dest[i] = 0;
      return STRSAFE_E_INSUFFICIENT_BUFFER;
    }
    dest[i] = source[i];
  }
  dest[i] = 0;
  return S_OK;
}

inline HRESULT StringCchLengthW(LPCWSTR text, size_t capacity, size_t* length) {
  if (text == nullptr || capacity > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  size_t i = 0;
  while (i < capacity && text[i] != 0) ++i;
  if (i == capacity) return STRSAFE_E_INVALID_PARAMETER;
  if (length != nullptr) *length = i;
  return S_OK;
}

inline HRESULT StringCchCatW(LPWSTR dest, size_t capacity, LPCWSTR source) {
  size_t used = 0;
  if (dest == nullptr || FAILED(StringCchLengthW(dest, capacity, &used)))
    return STRSAFE_E_INVALID_PARAMETER;
  return StringCchCopyW(dest + used, capacity - used, source);
}

#endif  // _WIN32
