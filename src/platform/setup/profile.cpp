#include "platform/winbase.h"

#include "platform/setup/install_services.h"
#include "platform/setup/wide_text.h"

#include <cstring>
#include <optional>

namespace {

// The value of section/key in the INI file as it is on disk now; nullopt when the file, the
// section or the key is missing.
std::optional<std::u16string> read_value(LPCWSTR section, LPCWSTR key, LPCWSTR file_name,
                                         bool* file_found) {
  std::string bytes;
  *file_found = qarplat_read_file(qarplat_map_path(file_name), &bytes);
  if (!*file_found || section == nullptr || key == nullptr) return std::nullopt;
  std::u16string text = qarplat_decode_text(bytes);
  bool in_section = false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string_view line = qarplat_trim(std::u16string_view(text).substr(start, end - start));
    start = end + 1;
    if (!line.empty() && line.back() == u'\r') line = qarplat_trim(line.substr(0, line.size() - 1));
    if (line.empty() || line.front() == u';') continue;
    if (line.front() == u'[') {
      size_t close = line.find(u']');
      if (close != std::u16string_view::npos)
        in_section = qarplat_iequal(qarplat_trim(line.substr(1, close - 1)), section);
      continue;
    }
    size_t equals = line.find(u'=');
    if (!in_section || equals == std::u16string_view::npos) continue;
    if (!qarplat_iequal(qarplat_trim(line.substr(0, equals)), key)) continue;
    std::u16string_view value = qarplat_trim(line.substr(equals + 1));
    // One pair of enclosing quotes is removed.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return std::u16string(value);
  }
  return std::nullopt;
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR default_value, LPWSTR buffer,
                               DWORD size, LPCWSTR file_name) {
  if (buffer == nullptr || size == 0) return 0;
  bool file_found = false;
  std::optional<std::u16string> value = read_value(section, key, file_name, &file_found);
  std::u16string text = value ? *value : qarplat_wide(default_value);
  size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  SetLastError(file_found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  return static_cast<DWORD>(n);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT default_value, LPCWSTR file_name) {
  bool file_found = false;
  std::optional<std::u16string> value = read_value(section, key, file_name, &file_found);
  if (!value) return static_cast<UINT>(default_value);
  // Leading decimal digits (or 0x and hex digits); a negative value reads as 0.
  std::u16string_view text = *value;
  if (!text.empty() && text.front() == u'-') return 0;
  uint64_t result = 0;
  unsigned base = 10;
  size_t i = 0;
  if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    base = 16;
    i = 2;
  }
  for (; i < text.size(); ++i) {
    char16_t c = text[i];
    unsigned digit = 0;
    if (c >= u'0' && c <= u'9') {
      digit = c - u'0';
    } else if (base == 16 && qarplat_upcase(c) >= u'A' && qarplat_upcase(c) <= u'F') {
      digit = qarplat_upcase(c) - u'A' + 10;
    } else {
      break;
    }
    result = result * base + digit;
    if (result > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  }
  return static_cast<UINT>(result);
}
