/*
 * String helpers on NUL-terminated wide paths, most bounded by kTextCapacity. They add or remove a
 * trailing backslash, test that a file exists, find an INI file, resolve a relative path with
 * leading "..\" parts and read an INI value. ResolveRelativePath builds on StripTrailingBackslash,
 * LastBackslash and AppendBackslash.
 */
#include "coinstaller/path_functions.h"

#include "coinstaller/coinstaller_text.h"
#include "platform/strsafe.h"
#include "platform/winbase.h"

namespace {

WCHAR* LastBackslash(WCHAR* text) {
  WCHAR* last = nullptr;
  for (; *text != 0; ++text) {
    if (*text == u'\\') last = text;
  }
  return last;
}

}  // namespace

int AppendBackslash(WCHAR* path, size_t capacity) {
  if (path == nullptr) return 0;
  // Measured within the capacity: a text without its NUL there is not read beyond it.
  size_t length = 0;
  // length + 2 leaves room for the backslash and the NUL, so with capacity 260 a text of up to 258
  // characters is accepted.
  if (FAILED(StringCchLengthW(path, capacity, &length)) || length + 2 > capacity) return 0;
  if (EndsWithBackslash(path)) return 1;
  path[length] = u'\\';
  path[length + 1] = 0;
  return 1;
}

int FileExists(LPCWSTR path) {
  if (path == nullptr) return 0;
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW(path, &found);
  if (find == INVALID_HANDLE_VALUE) return 0;
  FindClose(find);
  return 1;
}

int FindFirstIniFile(LPCWSTR folder, WCHAR* file_name) {
  if (folder == nullptr || file_name == nullptr) return 0;
  WCHAR pattern[kTextCapacity] = {};
  if (FAILED(StringCchCopyW(pattern, kTextCapacity, folder)) ||
      !AppendBackslash(pattern, kTextCapacity) ||
      FAILED(StringCchCatW(pattern, kTextCapacity, TEXT("*.ini")))) {
    return 0;
  }
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return 0;
  FindClose(find);
  return SUCCEEDED(StringCchCopyW(file_name, kTextCapacity, found.cFileName));
}

int ResolveRelativePath(LPCWSTR base, LPCWSTR relative, WCHAR* result) {
  if (base == nullptr || relative == nullptr || result == nullptr) return 0;
  WCHAR folder[kTextCapacity] = {};
  WCHAR rest[kTextCapacity] = {};
  if (FAILED(StringCchCopyW(folder, kTextCapacity, base)) ||
      FAILED(StringCchCopyW(rest, kTextCapacity, relative))) {
    return 0;
  }
  StripTrailingBackslash(folder);
  const WCHAR* tail = rest;
  // Each "..\" removes the last folder. Base "C:\A\B\" with "..\..\x.exe" cuts to "C:\A", then to
  // "C:", and gives "C:\x.exe"; climbing past the first backslash fails.
  while (tail[0] == u'.' && tail[1] == u'.' && tail[2] == u'\\') {
    WCHAR* cut = LastBackslash(folder);
    if (cut == nullptr) return 0;
    *cut = 0;
    tail += 3;
  }
  if (!AppendBackslash(folder, kTextCapacity)) return 0;
  // Checked before the copy, so a result that would not fit fails instead of being cut.
  if (static_cast<size_t>(lstrlenW(tail)) + lstrlenW(folder) + 1 > kTextCapacity) return 0;
  return SUCCEEDED(StringCchCopyW(result, kTextCapacity, folder)) &&
         SUCCEEDED(StringCchCatW(result, kTextCapacity, tail));
}

int EndsWithBackslash(LPCWSTR text) {
  if (text == nullptr) return 0;
  const int length = lstrlenW(text);
  return length > 0 && text[length - 1] == u'\\';
}

int StripTrailingBackslash(WCHAR* text) {
  if (text == nullptr) return 0;
  if (EndsWithBackslash(text)) text[lstrlenW(text) - 1] = 0;
  return 1;
}

WCHAR* PathCharAt(WCHAR* text, size_t index) { return text + index; }

DWORD ReadIniText(LPCWSTR section, LPCWSTR key, LPCWSTR ini_path, WCHAR* buffer) {
  const DWORD length =
      GetPrivateProfileStringW(section, key, TEXT(""), buffer, kTextCapacity, ini_path);
  // GetPrivateProfileStringW returns the buffer size minus one when it had to cut the value, so
  // that length is treated as missing.
  if (length >= kTextCapacity - 1) {
    buffer[0] = 0;
    return 0;
  }
  return length;
}
