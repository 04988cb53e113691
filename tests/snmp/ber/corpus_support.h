// The datagram corpus beside the tests: replies and traps captured from Net-SNMP's agent and
// tools, the requests that drew the replies, and hand-made edge cases (also the fuzzer's seeds).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct CorpusFile {
  std::string name;  // file name without ".bin"
  std::vector<uint8_t> bytes;
};

inline std::vector<CorpusFile> load_corpus() {
  std::vector<CorpusFile> files;
  std::filesystem::path dir = std::filesystem::path(__FILE__).parent_path() / "corpus";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".bin") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files.push_back(
        {entry.path().stem().string(), std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                                            std::istreambuf_iterator<char>())});
  }
  // A test that walks the corpus proves nothing over an empty one.
  if (files.empty()) ADD_FAILURE() << "no datagrams in " << dir;
  std::sort(files.begin(), files.end(),
            [](const CorpusFile& a, const CorpusFile& b) { return a.name < b.name; });
  return files;
}

inline bool starts_with(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}
