// Runs a shell command and returns what it wrote to standard output (empty when it cannot run).
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>

inline std::string run_command(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  std::array<char, 256> chunk{};
  while (pipe && fgets(chunk.data(), chunk.size(), pipe.get()) != nullptr) out += chunk.data();
  return out;
}
