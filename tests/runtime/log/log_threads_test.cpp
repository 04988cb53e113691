#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "log_test_support.h"
#include "runtime/log/iqar_file_output.h"
#include "runtime/log/log_level.h"
#include "runtime/log/logger_handle.h"
#include "runtime/log/qar_trace_scope.h"

namespace {

using LogThreads = FreshLogManager;

// Several threads log through shared loggers into one file and one capture output while the
// group's settings change: every line arrives whole, and the file holds exactly the lines counted.
TEST_F(LogThreads, LinesOfConcurrentLoggersArriveWhole) {
  char dir[] = "/tmp/qar_log_threads_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/threads.log";

  IQarLogOutput* file = manager()->get_output("file", "threads");
  void* file_iface = nullptr;
  ASSERT_EQ(file->query_interface(kIidQarFileOutput, &file_iface), kOk);
  static_cast<IQarFileOutput*>(file_iface)->set_path(path.c_str());
  CaptureOutput capture("capture");
  IQarLogger* all = manager()->get_logger("All", nullptr);
  all->add_output(file);
  all->add_output(&capture);
  all->set_level_mask(kLogAll);
  all->set_header_flags(0);

  constexpr int kThreads = 6;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      LoggerHandle& handle = (t % 2 == 0) ? socket_logger : snmp_logger;
      for (int i = 0; i < kLines; ++i) {
        QarTraceScope scope(handle, "worker");
        handle.get()->log(kLogInfo, "thread %d line %d", t, i);
      }
    });
  }
  threads.emplace_back([all] {
    for (int i = 0; i < 100; ++i) {
      all->set_indent(static_cast<uint32_t>(i % 3));
      all->set_radix(i % 2 ? 16 : 10);
    }
  });
  for (auto& thread : threads) thread.join();

  const size_t expected = size_t{kThreads} * kLines * 3;
  EXPECT_EQ(capture.lines().size(), expected);
  std::ifstream in(path, std::ios::binary);
  std::string line;
  size_t count = 0;
  std::set<std::string> messages;
  while (std::getline(in, line)) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r');
    ASSERT_EQ(line.compare(0, 23, std::string(23, ' ')), 0) << line;
    size_t at = line.find("Info , ");
    if (at != std::string::npos) messages.insert(line.substr(line.find("thread ")));
    ++count;
  }
  EXPECT_EQ(count, expected);
  EXPECT_EQ(messages.size(), size_t{kThreads} * kLines);

  manager()->reset();
  std::string command = std::string("rm -rf '") + dir + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
