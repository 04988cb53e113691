#include "platform/setup/install_services.h"
#include "platform/setup/reset_hooks.h"
#include "platform/setup/wide_text.h"

#include <dirent.h>

#include <mutex>

namespace {

struct FileRoot {
  std::mutex lock;
  std::string folder;
};

FileRoot& file_root() {
  static FileRoot root;
  return root;
}

// The entry of `folder` whose name equals `name` ignoring case, or `name` itself.
std::string match_entry(const std::string& folder, const std::u16string& name) {
  std::string wanted = qarplat_to_utf8(name);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return wanted;
  std::string found = wanted;
  bool exact = false;
  while (dirent* entry = readdir(dir)) {
    std::string candidate = entry->d_name;
    if (candidate == wanted) {
      exact = true;
      break;
    }
    if (qarplat_iequal(qarplat_from_utf8(candidate), name)) found = candidate;
  }
  closedir(dir);
  return exact ? wanted : found;
}

}  // namespace

void qarplat_set_file_root(const std::string& host_folder) {
  FileRoot& root = file_root();
  std::lock_guard guard(root.lock);
  root.folder = host_folder;
}

std::string qarplat_map_path(LPCWSTR windows_path) {
  std::string folder;
  {
    FileRoot& root = file_root();
    std::lock_guard guard(root.lock);
    folder = root.folder;
  }
  if (folder.empty() || windows_path == nullptr) return "";
  std::u16string path(windows_path);
  std::vector<std::u16string> parts;
  size_t start = 0;
  size_t floor = 0;  // ".." never climbs above the drive or the root
  if (path.size() >= 2 && path[1] == u':') {
    parts.push_back(path.substr(0, 1));
    start = 2;
    floor = 1;
  }
  std::u16string part;
  for (size_t i = start; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == u'\\' || path[i] == u'/') {
      if (part == u"..") {
        if (parts.size() > floor) parts.pop_back();
      } else if (!part.empty() && part != u".") {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part.push_back(path[i]);
    }
  }
  std::string host = folder;
  for (const auto& component : parts) {
    std::string name = match_entry(host, component);
    host += "/" + name;
  }
  return host;
}

void qarplat_file_root_reset() { qarplat_set_file_root(""); }
