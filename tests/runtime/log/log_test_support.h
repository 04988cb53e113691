// Shared helpers of the logging tests.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "corvane/qar_status.h"
#include "runtime/log/iqar_log_output.h"
#include "runtime/log/qar_log_interface_id.h"
#include "runtime/log/qar_log_manager.h"
#include "support/log_manager_control.h"

// An output owned by the test that records every line it is given.
class CaptureOutput final : public IQarLogOutput {
 public:
  explicit CaptureOutput(std::string name, int status = kOk)
      : name_(std::move(name)), status_(status) {}

  int query_interface(const char* id, void** out) override {
    return qar_log_query(id, out, {{kIidQarLogOutput, static_cast<IQarLogOutput*>(this)}});
  }
  int query_interface_again(const char* id, void** out) override {
    return query_interface(id, out);
  }
  int reserved() override { return kErrNotSupported; }
  void destroy() override { ++destroyed_; }
  const char* get_type() override { return "capture"; }
  const char* get_name() override { return name_.c_str(); }
  int write(const char* line) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.emplace_back(line);
    return status_;
  }

  int destroyed() const { return destroyed_; }

  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  std::string name_;
  int status_;
  std::atomic<int> destroyed_{0};
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Every test starts and ends with a fresh process-wide log manager.
class FreshLogManager : public ::testing::Test {
 protected:
  void SetUp() override { QarLogManagerControl::reset(); }
  void TearDown() override { QarLogManagerControl::reset(); }

  IQarLogManager* manager() { return qar_get_log_manager(); }
};

// A header with every part switched off: 23 blanks for the time, 8 for each id.
inline std::string blank_header(const std::string& padded_name) {
  return std::string(23, ' ') + ", " + std::string(8, ' ') + ", " + std::string(8, ' ') + ", " +
         padded_name + ", ";
}
