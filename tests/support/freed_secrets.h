// Looks into every heap block as it is freed (AddressSanitizer's free hook) for byte patterns
// that must have been wiped first: keys, pass phrases, digests. Only builds with
// AddressSanitizer have the hook; elsewhere available() is false and nothing is watched.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class FreedSecrets {
 public:
  static bool available();

  // Watches from here to stop() or the destructor; one watch at a time. The caller keeps its own
  // copies of the patterns alive (and unfreed) while it watches: no temporary copy may die after
  // the watch has begun.
  explicit FreedSecrets(const std::vector<std::string>& patterns);
  ~FreedSecrets();
  FreedSecrets(const FreedSecrets&) = delete;
  FreedSecrets& operator=(const FreedSecrets&) = delete;

  void stop();
  // The positions of the patterns found in a freed block so far.
  std::vector<size_t> found() const;

 private:
  std::vector<std::string> patterns_;
};
