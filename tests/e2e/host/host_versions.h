// The versions the host suites run their cases over: SNMPv1, and SNMPv3 as a user that encrypts
// (its answers are longer still).
#pragma once

#include <ostream>

struct Version {
  const char* name;
  int code;
};
inline void PrintTo(const Version& version, std::ostream* out) { *out << version.name; }
inline constexpr Version kVersions[] = {{"SNMPv1", 1}, {"SNMPv3", 2}};
