// The lines the logger "snmp" writes while a test runs the codec, for the tests of why a datagram
// was refused.
#pragma once

#include "runtime/log/log_level.h"
#include "runtime/log/log_test_support.h"
#include "runtime/log/logger_handle.h"

#include <string>
#include <vector>

class SnmpLogCapture : public FreshLogManager {
 protected:
  void SetUp() override {
    FreshLogManager::SetUp();
    IQarLogger* logger = snmp_logger.get();
    ASSERT_EQ(logger->add_output(&capture_), kOk);
    logger->set_level_mask(kLogAll);
  }

  // The lines written since the last call.
  std::vector<std::string> new_lines() {
    std::vector<std::string> all = capture_.lines();
    std::vector<std::string> added(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return added;
  }

  CaptureOutput capture_{"capture"};

 private:
  size_t seen_ = 0;
};
