#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "log_test_support.h"
#include "platform/windows.h"
#include "runtime/log/log_level.h"
#include "runtime/log/qar_log_line.h"
#include "runtime/log/qar_logger.h"

namespace {

struct LineCase {
  const char* what;
  const char* name;
  int level;
  uint32_t indent;
  const char* format;  // null: the null-message text
  std::string expected;
};

std::string padded(const char* name) {
  char text[32];
  std::snprintf(text, sizeof text, "%-16.16s", name);
  return text;
}

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.what; }

class LogLineLayout : public ::testing::TestWithParam<LineCase> {};

TEST_P(LogLineLayout, HeaderFlagsOffGiveBlanks) {
  const LineCase& c = GetParam();
  QarLogger logger(c.name);
  CaptureOutput capture("capture");
  ASSERT_EQ(logger.add_output(&capture), kOk);
  logger.set_level_mask(-1);
  logger.set_header_flags(0);
  logger.set_indent(c.indent);

  ASSERT_EQ(logger.log(c.level, c.format, "x"), kOk);
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0], c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogLineLayout,
    ::testing::Values(
        LineCase{"error", "snmp", kLogError, 0, "m%s", blank_header(padded("snmp")) + "Error, mx"},
        LineCase{"warn", "snmp", kLogWarn, 0, "m%s", blank_header(padded("snmp")) + "Warn , mx"},
        LineCase{"info", "snmp", kLogInfo, 0, "m%s", blank_header(padded("snmp")) + "Info , mx"},
        LineCase{"debug", "snmp", kLogDebug, 0, "m%s", blank_header(padded("snmp")) + "Debug, mx"},
        LineCase{"trace", "snmp", kLogTrace, 0, "m%s", blank_header(padded("snmp")) + "Trace, mx"},
        LineCase{"all", "snmp", kLogAll, 0, "m%s", blank_header(padded("snmp")) + "All  , mx"},
        LineCase{"unknown level has no label", "snmp", 3, 0, "m%s",
                 blank_header(padded("snmp")) + "mx"},
        LineCase{"long name cut to 16", "abcdefghijklmnopqrst", kLogInfo, 0, "m%s",
                 blank_header("abcdefghijklmnop") + "Info , mx"},
        LineCase{
            "null format", "socket", kLogInfo, 0, nullptr,
            blank_header(padded("socket")) + "Info , (client was about to output null message...)"},
        LineCase{"indent two steps", "socket", kLogInfo, 2, "m%s",
                 blank_header(padded("socket")) + "Info ,         mx"}),
    [](const ::testing::TestParamInfo<LineCase>& info) {
      std::string name = info.param.what;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(LogLine, IdsInDecimalOrHexadecimal) {
  char pid10[16], tid10[16], pid16[16], tid16[16];
  std::snprintf(pid10, sizeof pid10, "%8d", static_cast<int>(GetCurrentProcessId()));
  std::snprintf(tid10, sizeof tid10, "%8d", static_cast<int>(GetCurrentThreadId()));
  std::snprintf(pid16, sizeof pid16, "%08X", static_cast<unsigned>(GetCurrentProcessId()));
  std::snprintf(tid16, sizeof tid16, "%08X", static_cast<unsigned>(GetCurrentThreadId()));
  const std::string name = padded("snmp");
  const std::string time_blank(23, ' ');

  struct {
    int flags;
    int radix;
    std::string expected;
  } cases[] = {
      {kLogHeaderProcessId | kLogHeaderThreadId, 10,
       time_blank + ", " + pid10 + ", " + tid10 + ", " + name + ", Info , m"},
      {kLogHeaderProcessId | kLogHeaderThreadId, 16,
       time_blank + ", " + pid16 + ", " + tid16 + ", " + name + ", Info , m"},
      {kLogHeaderThreadId, 16,
       time_blank + ", " + std::string(8, ' ') + ", " + tid16 + ", " + name + ", Info , m"},
  };
  for (const auto& c : cases) {
    QarLogger logger("snmp");
    CaptureOutput capture("capture");
    logger.add_output(&capture);
    logger.set_level_mask(kLogAll);
    logger.set_header_flags(c.flags);
    ASSERT_EQ(logger.set_radix(c.radix), kOk);
    logger.log(kLogInfo, "m");
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0], c.expected) << "flags " << c.flags << " radix " << c.radix;
  }
}

TEST(LogLine, DefaultHeaderStartsWithLocalTime) {
  QarLogger logger("snmp");
  CaptureOutput capture("capture");
  logger.add_output(&capture);
  logger.set_level_mask(kLogAll);
  logger.log(kLogDebug, "value %d", 42);
  ASSERT_EQ(capture.lines().size(), 1u);
  std::regex layout(
      R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}:\d{3}, [ \d]{8}, [ \d]{8}, snmp            , Debug, value 42$)");
  EXPECT_TRUE(std::regex_match(capture.lines()[0], layout)) << capture.lines()[0];
}

TEST(LogLine, CutAtTheLineLimit) {
  QarLogger logger("snmp");
  CaptureOutput capture("capture");
  logger.add_output(&capture);
  logger.set_level_mask(kLogAll);
  logger.set_header_flags(0);
  const std::string header = blank_header(padded("snmp")) + "Info , ";

  const std::string fits(kQarLogLineMax - header.size(), 'a');
  logger.log(kLogInfo, "%s", fits.c_str());
  const std::string long_message(3000, 'b');
  logger.log(kLogInfo, "%s", long_message.c_str());

  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], header + fits);
  EXPECT_EQ(lines[1].size(), kQarLogLineMax);
  EXPECT_EQ(lines[1], header + long_message.substr(0, kQarLogLineMax - header.size()));
}

TEST(LogLine, IndentIsCappedAndNeverOverflowsTheLine) {
  QarLogger logger("snmp");
  CaptureOutput capture("capture");
  logger.add_output(&capture);
  logger.set_level_mask(kLogAll);
  logger.set_header_flags(0);

  logger.set_indent(0xFFFFFFFFu);
  EXPECT_EQ(logger.get_indent(), QarLogger::kMaxIndent);
  logger.log(kLogInfo, "hidden");
  logger.log(kLogInfo, nullptr);

  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  const std::string header = blank_header(padded("snmp")) + "Info , ";
  for (const std::string& line : lines) {
    EXPECT_EQ(line, header + std::string(kQarLogLineMax - header.size(), ' '));
  }
}

}  // namespace
