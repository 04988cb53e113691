// What this process holds: its child processes (zombies included) and its open descriptors.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

// Process ids of the children of every thread of the process.
inline std::vector<int> child_process_ids() {
  std::vector<int> ids;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream list(std::string("/proc/self/task/") + entry->d_name + "/children");
      int pid = 0;
      while (list >> pid) ids.push_back(pid);
    }
    closedir(dir);
  }
  return ids;
}

inline size_t child_processes() { return child_process_ids().size(); }

inline size_t open_descriptors() {
  size_t count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}
