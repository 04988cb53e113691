// Windows path helpers on kTextCapacity-character buffers.
#pragma once

#include "platform/windows.h"

#include <cstddef>

// Appends "\" unless the text is non-empty and ends with one; 0 for null or when the text and
// the "\" do not fit `capacity` characters with the NUL.
int AppendBackslash(WCHAR* path, size_t capacity);
int FileExists(LPCWSTR path);
// The file name (without folder) of the first "*.ini" entry of `folder`; 1 or 0.
int FindFirstIniFile(LPCWSTR folder, WCHAR* file_name);
// `relative` taken from `base`: each leading "..\" climbs one folder of the base; 1 or 0.
int ResolveRelativePath(LPCWSTR base, LPCWSTR relative, WCHAR* result);
int EndsWithBackslash(LPCWSTR text);
int StripTrailingBackslash(WCHAR* text);
WCHAR* PathCharAt(WCHAR* text, size_t index);
// Reads an INI text of at most kTextCapacity - 1 characters; a value that fills the whole buffer
// may have been cut and counts as missing. Returns the length, 0 when empty or missing.
DWORD ReadIniText(LPCWSTR section, LPCWSTR key, LPCWSTR ini_path, WCHAR* buffer);
