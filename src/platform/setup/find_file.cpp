#include "platform/winbase.h"

#include "platform/setup/install_services.h"
#include "platform/setup/wide_text.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

namespace {

struct FindHandles {
  std::mutex lock;
  std::set<int*> live;
};

FindHandles& find_handles() {
  static FindHandles instance;
  return instance;
}

// Windows wildcards: '*' any run, '?' one character; letters compare without case.
bool matches(std::u16string_view pattern, std::u16string_view name) {
  if (pattern.empty()) return name.empty();
  if (pattern.front() == u'*') {
    for (size_t skip = 0; skip <= name.size(); ++skip) {
      if (matches(pattern.substr(1), name.substr(skip))) return true;
    }
    return false;
  }
  if (name.empty()) return false;
  if (pattern.front() != u'?' && qarplat_upcase(pattern.front()) != qarplat_upcase(name.front()))
    return false;
  return matches(pattern.substr(1), name.substr(1));
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW found) {
  if (pattern == nullptr || found == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string text(pattern);
  size_t slash = text.find_last_of(u"\\/");
  std::u16string folder = slash == std::u16string::npos ? u"" : text.substr(0, slash + 1);
  std::u16string name_pattern = slash == std::u16string::npos ? text : text.substr(slash + 1);
  std::string host_folder = qarplat_map_path(folder.empty() ? u"." : folder.c_str());
  DIR* dir = host_folder.empty() ? nullptr : opendir(host_folder.c_str());
  if (dir == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<std::u16string> names;
  while (dirent* entry = readdir(dir)) {
    std::u16string name = qarplat_from_utf8(entry->d_name);
    if (name != u"." && name != u".." && matches(name_pattern, name)) names.push_back(name);
  }
  closedir(dir);
  if (names.empty() || name_pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Listed as an NTFS folder lists its entries: by upper-cased UTF-16 code units.
  std::sort(names.begin(), names.end(),
            [](const auto& a, const auto& b) { return qarplat_icompare(a, b) < 0; });
  const std::u16string& first = names.front();
  *found = WIN32_FIND_DATAW{};
  struct stat info {};
  std::string host_file = host_folder + "/" + qarplat_to_utf8(first);
  if (stat(host_file.c_str(), &info) == 0) {
    found->dwFileAttributes =
        S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    found->nFileSizeLow = static_cast<DWORD>(info.st_size);
    found->nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(info.st_size) >> 32);
  }
  size_t n = std::min<size_t>(first.size(), MAX_PATH - 1);
  std::memcpy(found->cFileName, first.data(), n * sizeof(WCHAR));
  auto* handle = new int(0);
  FindHandles& handles = find_handles();
  std::lock_guard guard(handles.lock);
  handles.live.insert(handle);
  return handle;
}

BOOL FindClose(HANDLE find) {
  auto* handle = static_cast<int*>(find);
  FindHandles& handles = find_handles();
  std::lock_guard guard(handles.lock);
  if (handles.live.erase(handle) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete handle;
  return TRUE;
}
