#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "log_test_support.h"
#include "runtime/container/qar_property_section.h"
#include "runtime/log/log_level.h"
#include "runtime/log/qar_file_output.h"
#include "runtime/log/qar_file_output_factory.h"
#include "runtime/log/qar_logger.h"
#include "runtime/log/qar_null_output.h"
#include "support/file_text.h"

namespace {

class FileOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qar_log_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/trace.log";
    output_ = static_cast<QarFileOutput*>(factory_.create("trace", nullptr));
    ASSERT_STREQ(output_->get_type(), "file");
    ASSERT_EQ(output_->set_path(path_.c_str()), kOk);
  }
  void TearDown() override {
    output_->destroy();
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  static std::string read(const std::string& path) { return file_text(path); }
  static void write_file(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  static bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

  QarFileOutputFactory factory_;
  std::string dir_;
  std::string path_;
  QarFileOutput* output_ = nullptr;
};

TEST_F(FileOutput, LinesEndInCarriageReturnLineFeed) {
  EXPECT_EQ(output_->write("first"), kOk);
  EXPECT_EQ(output_->write(""), kOk);
  EXPECT_EQ(output_->write("third"), kOk);
  EXPECT_EQ(read(path_), "first\r\n\r\nthird\r\n");
}

TEST_F(FileOutput, ExistingFileIsAppendedToAndCountsTowardsTheLimit) {
  write_file(path_, std::string(90, 'o'));
  output_->set_max_size(100);
  EXPECT_EQ(output_->write("1234567"), kOk);  // 9 bytes: exactly 99
  EXPECT_EQ(read(path_), std::string(90, 'o') + "1234567\r\n");
  EXPECT_FALSE(exists(path_ + ".bak"));
}

TEST_F(FileOutput, LineLongerThanTheLimitIsRefused) {
  output_->set_max_size(100);
  EXPECT_EQ(output_->write(std::string(99, 'x').c_str()), kErrTooLong);
  EXPECT_EQ(read(path_), "");
  EXPECT_EQ(output_->write(std::string(98, 'x').c_str()), kOk);
  EXPECT_EQ(read(path_).size(), 100u);
}

TEST_F(FileOutput, FullFileMovesToBakReplacingAnOlderOne) {
  write_file(path_, std::string(90, 'o'));
  write_file(path_ + ".bak", "older backup");
  output_->set_max_size(100);
  EXPECT_EQ(output_->write("123456789"), kOk);  // 11 bytes: 101 would pass the limit
  EXPECT_EQ(read(path_ + ".bak"), std::string(90, 'o'));
  EXPECT_EQ(read(path_), "123456789\r\n");

  // The count starts again from the new file.
  EXPECT_EQ(output_->write(std::string(87, 'y').c_str()), kOk);
  EXPECT_EQ(read(path_).size(), 100u);
  EXPECT_EQ(read(path_ + ".bak"), std::string(90, 'o'));
}

TEST_F(FileOutput, FailedMoveToBakKeepsTheCurrentLog) {
  // A non-empty directory in the way: neither removed nor replaced by the rename.
  ASSERT_EQ(mkdir((path_ + ".bak").c_str(), 0700), 0);
  write_file(path_ + ".bak/keep", "x");
  write_file(path_, std::string(90, 'o'));
  output_->set_max_size(100);
  EXPECT_EQ(output_->write("123456789"), kOk);
  EXPECT_EQ(read(path_), std::string(90, 'o') + "123456789\r\n");
}

TEST_F(FileOutput, OpenFailuresAreRetriedOnTheNextWrite) {
  std::string nested = dir_ + "/later/trace.log";
  output_->set_path(nested.c_str());
  EXPECT_EQ(output_->write("lost"), kErrFileOpen);
  ASSERT_EQ(mkdir((dir_ + "/later").c_str(), 0700), 0);
  EXPECT_EQ(output_->write("kept"), kOk);
  EXPECT_EQ(read(nested), "kept\r\n");
}

TEST_F(FileOutput, FailedWriteIsReportedAndNotCounted) {
  // Every write to /dev/full fails with ENOSPC once flushed.
  QarFileOutput* full = static_cast<QarFileOutput*>(factory_.create("full", nullptr));
  full->set_path("/dev/full");
  EXPECT_EQ(full->write("line"), kErrFileOpen);
  EXPECT_EQ(full->write("line"), kErrFileOpen);
  full->destroy();
}

TEST_F(FileOutput, WithoutAPathEveryWriteFails) {
  IQarLogOutput* no_path = factory_.create("no_path", nullptr);
  EXPECT_EQ(no_path->write("a"), kErrFileOpen);
  EXPECT_EQ(no_path->write("b"), kErrFileOpen);
  no_path->destroy();
}

TEST_F(FileOutput, NewPathTakesEffectAtTheNextOpen) {
  output_->set_max_size(20);
  EXPECT_EQ(output_->write("0123456789"), kOk);
  std::string second = dir_ + "/second.log";
  output_->set_path(second.c_str());
  EXPECT_EQ(output_->write("abc"), kOk);  // the open file is still written
  EXPECT_EQ(read(path_), "0123456789\r\nabc\r\n");
  EXPECT_EQ(output_->write("0123456789"), kOk);  // rotation reopens under the new path
  EXPECT_EQ(read(second), "0123456789\r\n");
}

TEST_F(FileOutput, LineCutAtTheLimitIsCountedWithItsLineEnd) {
  QarLogger logger("snmp");
  logger.add_output(output_);
  logger.set_level_mask(kLogAll);
  EXPECT_EQ(logger.log(kLogInfo, "%s", std::string(2000, 'z').c_str()), kOk);
  std::string content = read(path_);
  ASSERT_EQ(content.size(), 1026u);
  EXPECT_EQ(content.substr(1024), "\r\n");
}

TEST_F(FileOutput, SettersRefuseNull) {
  EXPECT_EQ(output_->set_path(nullptr), kErrBadArgument);
  EXPECT_EQ(output_->set_name(nullptr), kErrBadArgument);
  EXPECT_TRUE(output_->set_max_size(1));
  EXPECT_STREQ(output_->get_name(), "trace");
}

struct FactoryCase {
  const char* what;
  std::vector<std::pair<const char*, const char*>> entries;
  bool expect_null;
  const char* expected_path;  // relative to the test folder
};

TEST_F(FileOutput, FactoryTakesThePathFromTheSection) {
  // clang-format off
  const FactoryCase cases[] = {
      {"first value wins", {{"ExtentionName", "a.log"}, {"ExtentionName", "b.log"}}, false, "a.log"},
      {"other keys only", {{"Path", "a.log"}}, true, nullptr},
      {"empty section", {}, true, nullptr},
  };
  // clang-format on
  for (const FactoryCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto* section = new QarPropertySection;
    for (const auto& [key, value] : c.entries) {
      std::string text = value;
      if (std::string(key) == "ExtentionName") text = dir_ + "/" + value;
      ASSERT_EQ(section->add(key, text.c_str()), kOk);
    }
    IQarLogOutput* output = factory_.create("from_section", section);
    section->destroy();
    if (c.expect_null) {
      EXPECT_EQ(output, QarNullFileOutput::instance());
      continue;
    }
    ASSERT_NE(output, QarNullFileOutput::instance());
    EXPECT_EQ(output->write("x"), kOk);
    EXPECT_EQ(read(dir_ + "/" + c.expected_path), "x\r\n");
    output->destroy();
  }
  EXPECT_EQ(factory_.create(nullptr, nullptr), QarNullFileOutput::instance());
}

}  // namespace
