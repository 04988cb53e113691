// What a test looks for where a secret must not be: the secret and its pieces (8 bytes at every
// fourth byte), so that a copy that was cut, or partly overwritten as a block the runtime keeps
// for reuse is at its start, is found too.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

inline std::vector<std::string> secret_pieces(const std::vector<std::string>& secrets) {
  constexpr size_t kPiece = 8;
  std::vector<std::string> patterns;
  for (const std::string& secret : secrets) {
    patterns.push_back(secret);
    for (size_t at = 0; secret.size() > kPiece && at + kPiece <= secret.size(); at += kPiece / 2)
      patterns.push_back(secret.substr(at, kPiece));
  }
  return patterns;
}
