// UTF-16 helpers shared by the installation-services stand-ins.
#pragma once

#include "platform/windows.h"

#include <string>
#include <string_view>

std::string qarplat_to_utf8(std::u16string_view text);
std::u16string qarplat_from_utf8(std::string_view text);
// A null pointer reads as empty.
std::u16string qarplat_wide(LPCWSTR text);

// Names compare as the file system and the registry compare them: unit by unit, upper-cased
// (platform/setup/upcase.cpp). The order is that of NTFS folders.
char16_t qarplat_upcase(char16_t c);
bool qarplat_iequal(std::u16string_view a, std::u16string_view b);
int qarplat_icompare(std::u16string_view a, std::u16string_view b);

// The text of a file: UTF-16LE after a BOM, UTF-8 after a BOM, otherwise 8-bit (Latin-1).
std::u16string qarplat_decode_text(std::string_view bytes);
// Reads a whole host file; false when it cannot be read.
bool qarplat_read_file(const std::string& host_path, std::string* bytes);
// The error of opening a file that is not at `host_path`: ERROR_PATH_NOT_FOUND when its folder is
// missing too (or there is no file root), ERROR_FILE_NOT_FOUND when only the file is.
DWORD qarplat_not_found_error(const std::string& host_path);

// Spaces and tabs removed at both ends.
std::u16string_view qarplat_trim(std::u16string_view text);
