#include <gtest/gtest.h>

#include <string>

#include "log_test_support.h"
#include "runtime/alloc_failure.h"
#include "runtime/log/log_level.h"
#include "runtime/log/qar_log_manager.h"
#include "runtime/log/qar_null_output.h"
#include "runtime/log/qar_null_session.h"

namespace {

using LogManager = FreshLogManager;

TEST_F(LogManager, NewLoggerIsInertAndFoundAgainByName) {
  int status = -99;
  IQarLogger* snmp = manager()->get_logger("snmp", &status);
  EXPECT_EQ(status, kOk);
  ASSERT_NE(snmp, nullptr);
  EXPECT_STREQ(snmp->get_name(), "snmp");
  EXPECT_EQ(snmp->get_level_mask(), 0);
  EXPECT_EQ(snmp->get_header_flags(), kLogHeaderDefault);
  EXPECT_EQ(snmp->get_radix(), 10);
  EXPECT_EQ(snmp->log(kLogAll, "nothing"), kOk);
  EXPECT_EQ(manager()->get_logger("snmp", nullptr), snmp);
  EXPECT_EQ(qar_log_get_logger("snmp"), snmp);
  EXPECT_NE(manager()->get_logger("socket", nullptr), snmp);
}

TEST_F(LogManager, AllIsAGroupThatEveryLoggerJoins) {
  IQarLogger* before = manager()->get_logger("socket", nullptr);
  int status = -99;
  IQarLoggerGroup* all = manager()->get_group("All", &status);
  EXPECT_EQ(status, kOk);
  ASSERT_NE(all, nullptr);
  IQarLogger* all_logger = manager()->get_logger("All", nullptr);
  EXPECT_EQ(manager()->get_group_again("All", nullptr), all);

  CaptureOutput capture("capture");
  all_logger->set_level_mask(kLogAll);
  EXPECT_EQ(all_logger->add_output(&capture), kOk);
  IQarLogger* after = manager()->get_logger("snmp", nullptr);
  EXPECT_EQ(before->get_level_mask(), kLogAll);
  EXPECT_EQ(after->get_level_mask(), kLogAll);

  before->log(kLogInfo, "from socket");
  after->log(kLogInfo, "from snmp");
  EXPECT_EQ(all_logger->log(kLogInfo, "from All"), kErrNotFound);
  EXPECT_EQ(capture.lines().size(), 2u);
}

TEST_F(LogManager, LookUpStatuses) {
  manager()->get_logger("socket", nullptr);
  QarNullSession* null_session = QarNullSession::instance();
  struct {
    const char* name;
    int status;
    IQarLoggerGroup* expected;
  } groups[] = {
      {"socket", kErrFailed, nullptr},
      {"nobody", kErrNotFound, nullptr},
      {nullptr, kErrBadArgument, null_session->as_group()},
  };
  for (const auto& c : groups) {
    int status = -99;
    EXPECT_EQ(manager()->get_group(c.name, &status), c.expected);
    EXPECT_EQ(status, c.status);
  }

  int status = -99;
  EXPECT_EQ(manager()->get_logger(nullptr, &status), null_session->as_logger());
  EXPECT_EQ(status, kErrBadArgument);
  status = -99;
  EXPECT_EQ(manager()->find_output(nullptr, &status), QarNullStdoutOutput::instance());
  EXPECT_EQ(status, kErrBadArgument);
  status = -99;
  EXPECT_EQ(manager()->find_output("nothing", &status), QarNullStdoutOutput::instance());
  EXPECT_EQ(status, kOk);
}

TEST_F(LogManager, NoMemoryForALoggerGivesTheNullSession) {
  int status = -99;
  IQarLogger* logger = nullptr;
  {
    AllocFailure fail(1);
    logger = manager()->get_logger("snmp", &status);
    EXPECT_TRUE(fail.triggered());
  }
  EXPECT_EQ(status, kErrNoMemory);
  EXPECT_EQ(logger, QarNullSession::instance()->as_logger());
  // Nothing half-made was kept: the next request makes the logger.
  EXPECT_STREQ(manager()->get_logger("snmp", &status)->get_name(), "snmp");
  EXPECT_EQ(status, kOk);
}

TEST_F(LogManager, LoggerWithOutput) {
  IQarLogOutput* output = manager()->get_output("stdout", "console");
  int status = -99;
  IQarLogger* logger = manager()->get_logger_with_output("snmp", output, &status);
  EXPECT_EQ(status, kOk);
  IQarLogger* sibling = manager()->get_logger("socket", nullptr);

  CaptureOutput capture("console");  // same name: already attached, so not added again
  EXPECT_EQ(logger->add_output(&capture), kOk);
  EXPECT_EQ(sibling->add_output(&capture), kOk);
  logger->set_level_mask(kLogAll);
  sibling->set_level_mask(kLogAll);
  logger->log(kLogInfo, "to the console");
  sibling->log(kLogInfo, "to the capture");
  EXPECT_EQ(capture.lines().size(), 1u);
}

TEST_F(LogManager, OutputsByTypeAndName) {
  IQarLogOutput* file = manager()->get_output("file", "trace");
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file->get_type(), "file");
  EXPECT_STREQ(file->get_name(), "trace");
  EXPECT_EQ(manager()->get_output("file", "trace"), file);
  EXPECT_EQ(manager()->find_output("trace", nullptr), file);

  struct {
    const char* type;
    const char* name;
    IQarLogOutput* expected;
  } cases[] = {
      {"stdout", "trace", QarNullStdoutOutput::instance()},  // the name is taken by another type
      {"file", nullptr, QarNullFileOutput::instance()},
      {nullptr, "trace", QarNullStdoutOutput::instance()},
      {"stdout", nullptr, QarNullStdoutOutput::instance()},
      {"syslog", "trace", nullptr},
      {"syslog", "other", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(manager()->get_output(c.type, c.name), c.expected)
        << (c.type ? c.type : "(null)") << " " << (c.name ? c.name : "(null)");
  }
}

// A factory whose outputs cannot be made: it hands out its null output.
class FailingFactory final : public IQarOutputFactory {
 public:
  IQarLogOutput* create(const char*, IQarPropertySection*) override { return &null_output_; }
  const char* get_type() override { return "failing"; }

 private:
  CaptureOutput null_output_{"failing_null"};
};

class CaptureFactory final : public IQarOutputFactory {
 public:
  IQarLogOutput* create(const char* name, IQarPropertySection*) override {
    return name == nullptr ? &null_output_ : &made_;
  }
  const char* get_type() override { return type_; }

  const char* type_ = "capture";
  CaptureOutput made_{"made"};
  CaptureOutput null_output_{"capture_null"};
};

TEST_F(LogManager, OutputFactories) {
  FailingFactory failing;
  CaptureFactory capture;
  CaptureFactory shadow;  // registered after the built-in "file" factory, so never used
  shadow.type_ = "file";
  EXPECT_EQ(manager()->add_output_factory(nullptr), kErrBadArgument);
  EXPECT_EQ(manager()->add_output_factory(&failing), kOk);
  EXPECT_EQ(manager()->add_output_factory(&capture), kOk);
  EXPECT_EQ(manager()->add_output_factory(&shadow), kOk);

  IQarLogOutput* null_output = manager()->get_output("failing", "x");
  EXPECT_STREQ(null_output->get_name(), "failing_null");
  // A null output is never kept among the manager's outputs.
  EXPECT_EQ(manager()->find_output("failing_null", nullptr), QarNullStdoutOutput::instance());

  EXPECT_EQ(manager()->get_output("capture", "made"), &capture.made_);
  EXPECT_EQ(manager()->get_output("capture", nullptr), &capture.null_output_);
  EXPECT_STREQ(manager()->get_output("file", "log")->get_type(), "file");
  // The manager owns `made` now: reset destroys it, before the factory goes out of scope.
  manager()->reset();
  EXPECT_EQ(capture.made_.destroyed(), 1);
}

TEST_F(LogManager, ResetLeavesOnlyAllWithDefaults) {
  IQarLogger* all = manager()->get_logger("All", nullptr);
  all->set_level_mask(kLogAll);
  all->set_indent(1);
  manager()->get_logger("snmp", nullptr);
  manager()->get_output("stdout", "console");

  manager()->reset();
  EXPECT_EQ(manager()->get_logger("All", nullptr), all);
  EXPECT_EQ(all->get_level_mask(), 0);
  EXPECT_EQ(all->get_indent(), 0u);
  int status = -99;
  EXPECT_EQ(manager()->get_group("snmp", &status), nullptr);
  EXPECT_EQ(status, kErrNotFound);
  EXPECT_EQ(manager()->find_output("console", nullptr), QarNullStdoutOutput::instance());

  // No members survive: a setting on "All" reaches only loggers made from now on.
  IQarLogger* fresh = manager()->get_logger("snmp", nullptr);
  EXPECT_EQ(fresh->get_level_mask(), 0);
  all->set_level_mask(kLogInfo);
  EXPECT_EQ(fresh->get_level_mask(), kLogInfo);
}

TEST_F(LogManager, RenamedLoggerIsFoundUnderItsNewName) {
  IQarLogger* logger = manager()->get_logger("old", nullptr);
  void* impl = nullptr;
  ASSERT_EQ(logger->query_interface(kIidQarLoggerImpl, &impl), kOk);
  QarLogger::log_as(static_cast<QarLogger*>(impl), "new", kLogInfo, "renamed");
  EXPECT_EQ(manager()->get_logger("new", nullptr), logger);
  EXPECT_NE(manager()->get_logger("old", nullptr), logger);
}

TEST_F(LogManager, FreeFunctions) {
  CaptureOutput capture("capture");
  qar_log_get_logger("snmp")->add_output(&capture);
  EXPECT_EQ(qar_log_set_level_mask("snmp", kLogInfo), kOk);
  EXPECT_EQ(qar_log_set_header_flags("snmp", 0), kOk);
  EXPECT_EQ(qar_log_printf("snmp", kLogInfo, "n=%d", 5), kOk);
  EXPECT_EQ(qar_log_printf("snmp", kLogDebug, "filtered"), kOk);
  EXPECT_EQ(qar_log_printf(nullptr, kLogInfo, "x"), kErrBadArgument);
  EXPECT_EQ(qar_log_set_level_mask(nullptr, kLogAll), kErrBadArgument);
  EXPECT_EQ(qar_log_call_reserved("snmp", 1, 2), kErrNotFound);
  EXPECT_EQ(qar_log_call_reserved(nullptr, 1, 2), kErrBadArgument);

  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], blank_header("snmp            ") + "Info , n=5");
}

TEST_F(LogManager, InstanceReportsSuccess) {
  int status = -99;
  EXPECT_EQ(QarLogManager::instance(&status), qar_get_log_manager());
  EXPECT_EQ(status, kOk);
}

}  // namespace
