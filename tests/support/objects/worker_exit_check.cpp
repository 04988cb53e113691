// Linked into every test program that runs SNMPv3 workers from the library's objects: a test fails
// when a worker ended with an error of its own while it ran (a crash, a sanitizer report, whose
// text the worker writes where the test's own output goes), which its operation shows only as
// kErrSnmpLibrary, if at all. Tests that make workers fail on purpose take those exits themselves.
#include "support/v3_pool_control.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string how_it_ended(int exit_code) {
  if (exit_code > 128) {
    const int signal = exit_code - 128;
    return "by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  }
  return "with exit status " + std::to_string(exit_code) + " (a sanitizer's report is above)";
}

class WorkerExitCheck : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override {
    int last = 0;
    const int count = V3WorkerPoolControl::take_abnormal_exits(&last);
    if (count > 0) {
      ADD_FAILURE() << count << " SNMPv3 worker(s) ended with an error during this test, the last "
                    << how_it_ended(last);
    }
  }
};

// Before main: GoogleTest's own printer is there first, and listeners hear of a test's end in the
// reverse order, so the failure belongs to the test that the printer then reports.
const bool g_installed = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new WorkerExitCheck);
  return true;
}();

}  // namespace
