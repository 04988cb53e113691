// What this process holds: its child processes (zombies included) and its open descriptors.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <fstream>
#include <string>

// Children of every thread of the process.
inline size_t child_processes() {
  size_t count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream list(std::string("/proc/self/task/") + entry->d_name + "/children");
      std::string pid;
      while (list >> pid) ++count;
    }
    closedir(dir);
  }
  return count;
}

inline size_t open_descriptors() {
  size_t count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}
