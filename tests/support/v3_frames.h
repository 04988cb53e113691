// Channel frames as the fake worker program (support/programs/fake_v3_worker.cpp) is told them.
#pragma once

#include "snmp/v3/v3_channel.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::string hex_of(const std::vector<uint8_t>& bytes) {
  std::string out;
  char digits[3];
  for (uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    out += digits;
  }
  return out;
}

// A frame's body, without its length.
inline std::vector<uint8_t> body_of(V3ChannelWriter* writer) {
  size_t length = 0;
  const uint8_t* frame = writer->finish(&length);
  return std::vector<uint8_t>(frame + 4, frame + length);
}
