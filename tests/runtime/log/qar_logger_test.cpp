/*
 * Exercises the logger, the logger group and the null session through their interfaces. A logger
 * starts with a zero level mask, so nothing is written until a mask admits a level. Outputs are
 * attached by pointer, once per name, and are not owned. A group passes its settings and outputs
 * to current and later members but writes no lines of its own, and its reset detaches everything.
 * The null session answers every call with success or a default and keeps nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "corvane/iqar_ptr_list.h"
#include "log_test_support.h"
#include "runtime/log/log_level.h"
#include "runtime/log/qar_logger.h"
#include "runtime/log/qar_logger_group.h"
#include "runtime/log/qar_null_session.h"

namespace {

TEST(QarLogger, NewLoggerIsInertUntilAMaskAdmitsTheLevel) {
  QarLogger logger("snmp");
  CaptureOutput capture("capture");
  logger.add_output(&capture);
  EXPECT_EQ(logger.get_level_mask(), 0);
  EXPECT_EQ(logger.get_header_flags(), kLogHeaderDefault);
  EXPECT_EQ(logger.get_radix(), 10);
  EXPECT_EQ(logger.get_indent(), 0u);

  // A zero mask refuses even kLogAll, yet log still reports kOk, because filtering a line out is
  // not an error.
  EXPECT_EQ(logger.log(kLogAll, "nothing"), kOk);
  logger.set_level_mask(kLogError | kLogWarn);
  EXPECT_EQ(logger.log(kLogTrace, "filtered"), kOk);
  EXPECT_TRUE(capture.lines().empty());
  logger.log(kLogWarn, "kept");
  EXPECT_EQ(capture.lines().size(), 1u);
}

TEST(QarLogger, SettersAndTheirRefusals) {
  QarLogger logger("snmp");
  // A radix of 12 is refused with kErrBadArgument and the old radix of 10 stays, while 16 is
  // accepted.
  EXPECT_EQ(logger.set_radix(12), kErrBadArgument);
  EXPECT_EQ(logger.get_radix(), 10);
  EXPECT_EQ(logger.set_radix(16), kOk);
  EXPECT_EQ(logger.get_radix(), 16);
  EXPECT_EQ(logger.add_output(nullptr), kErrBadArgument);
  EXPECT_EQ(logger.reserved(), kErrNotSupported);
  EXPECT_EQ(logger.reserved_logger(1, 2), kErrNotFound);
  EXPECT_EQ(logger.set_header_flags(1), kOk);
  EXPECT_EQ(logger.get_header_flags(), 1);
}

TEST(QarLogger, OutputsAreAttachedOncePerNameAndAllGetTheLine) {
  QarLogger logger("snmp");
  CaptureOutput failing("failing", kErrFileOpen);
  CaptureOutput same_name("failing");
  CaptureOutput good("good");
  EXPECT_EQ(logger.add_output(&failing), kOk);
  // A second output whose name is already attached is reported as kOk but is not added, so it
  // never sees a line.
  EXPECT_EQ(logger.add_output(&same_name), kOk);
  EXPECT_EQ(logger.add_output(&good), kOk);
  logger.set_level_mask(kLogAll);

  // The last non-zero output status is reported; every output still gets the line.
  EXPECT_EQ(logger.log(kLogInfo, "line"), kErrFileOpen);
  // The failing output still records the line although it returns kErrFileOpen, so one failure
  // does not stop the line reaching the later outputs.
  EXPECT_EQ(failing.lines().size(), 1u);
  EXPECT_TRUE(same_name.lines().empty());
  EXPECT_EQ(good.lines().size(), 1u);
}

TEST(QarLogger, OutputListHoldsTheOutputsInOrderWithoutOwningThem) {
  QarLogger logger("snmp");
  CaptureOutput first("first");
  CaptureOutput second("second");
  logger.add_output(&first);
  logger.add_output(&second);

  // get_output_list hands back a list the caller must release; releasing it and its position
  // destroys no output and detaches none.
  IQarPtrList<IQarLogOutput>* list = logger.get_output_list();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->get_count(), 2u);
  // A null start position begins at the first attached output, and the position is released before
  // the list.
  auto* pos = list->create_position(nullptr);
  EXPECT_EQ(list->get_at(pos), &first);
  list->move_next(pos);
  EXPECT_EQ(list->get_at(pos), &second);
  list->release_position(pos);
  list->release();
  EXPECT_EQ(first.destroyed() + second.destroyed(), 0);

  // The outputs stay attached.
  logger.set_level_mask(kLogAll);
  logger.log(kLogInfo, "still here");
  EXPECT_EQ(second.lines().size(), 1u);
}

TEST(QarLogger, ResetRestoresTheDefaults) {
  QarLogger logger("snmp");
  CaptureOutput capture("capture");
  logger.add_output(&capture);
  logger.set_level_mask(kLogAll);
  logger.set_indent(3);
  logger.set_header_flags(0);
  logger.set_radix(16);
  // Besides restoring the settings, reset detaches the outputs, which is why the line logged
  // afterwards reaches no capture.
  logger.reset();
  EXPECT_EQ(logger.get_level_mask(), 0);
  EXPECT_EQ(logger.get_indent(), 0u);
  EXPECT_EQ(logger.get_header_flags(), kLogHeaderDefault);
  EXPECT_EQ(logger.get_radix(), 10);
  logger.set_level_mask(kLogAll);
  logger.log(kLogInfo, "after reset");
  EXPECT_TRUE(capture.lines().empty());
}

TEST(QarLogger, LogAsRenamesAndOptionallySetsFlags) {
  QarLogger logger("before");
  CaptureOutput capture("capture");
  logger.add_output(&capture);
  logger.set_level_mask(kLogAll);

  // log_as renames the logger before writing, so the line carries the new name padded to a fixed
  // width. The overload with flags also replaces the header flags; the one without flags leaves
  // them as they are.
  EXPECT_EQ(QarLogger::log_as(&logger, "after", kLogInfo, kLogHeaderThreadId, "x"), kOk);
  EXPECT_STREQ(logger.get_name(), "after");
  EXPECT_EQ(logger.get_header_flags(), kLogHeaderThreadId);
  EXPECT_EQ(QarLogger::log_as(&logger, "third", kLogInfo, "y"), kOk);
  EXPECT_TRUE(logger.has_name("third"));
  // call_reserved_as renames the logger even though the reserved call itself fails with
  // kErrNotFound.
  EXPECT_EQ(QarLogger::call_reserved_as(&logger, "fourth"), kErrNotFound);
  EXPECT_STREQ(logger.get_name(), "fourth");
  // A null name is refused and nothing is written, which leaves exactly two captured lines.
  EXPECT_EQ(QarLogger::log_as(&logger, nullptr, kLogInfo, "z"), kErrBadArgument);

  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("after           , Info , x"), std::string::npos);
  EXPECT_NE(lines[1].find("third           , Info , y"), std::string::npos);
}

// Interface queries: which ids each logging object answers, and with which pointer.
TEST(LogInterfaceQuery, LoggersGroupsAndTheNullSession) {
  QarLogger logger("snmp");
  QarLoggerGroup group("All");
  QarNullSession* null_session = QarNullSession::instance();
  IQarLogger* logger_iface = &logger;
  IQarLogger* group_logger = &group;
  // A group is reached through two bases, whose pointers may differ, so each query must return the
  // pointer for the interface asked. The logger-implementation id on a group yields its core
  // rather than the group.
  IQarLoggerGroup* group_iface = &group;

  struct {
    IQarLogObject* object;
    const char* id;
    int status;
    void* expected;
  } cases[] = {
      {logger_iface, kIidQarLogger, kOk, logger_iface},
      {logger_iface, kIidQarLogObject, kOk, static_cast<IQarLogObject*>(logger_iface)},
      {logger_iface, kIidQarLoggerImpl, kOk, &logger},
      {logger_iface, kIidQarLoggerGroup, kErrNoInterface, nullptr},
      {logger_iface, kIidQarLogOutput, kErrNoInterface, nullptr},
      {logger_iface, "5FE5B960-6B6F-11D5-82EA-00E02941DFE1", kErrNoInterface, nullptr},
      {logger_iface, "5fe5b960", kErrNoInterface, nullptr},
      {logger_iface, "5fe5b960-6b6f-11d5-82ea-00e02941dfe1x", kErrNoInterface, nullptr},
      {group_logger, kIidQarLoggerGroup, kOk, group_iface},
      {group_logger, kIidQarLoggerGroupImpl, kOk, group_iface},
      {group_logger, kIidQarLogger, kOk, group_logger},
      {group_logger, kIidQarLoggerImpl, kOk, group.core()},
      {null_session->as_logger(), kIidQarLoggerGroup, kOk, null_session->as_group()},
      {null_session->as_logger(), kIidQarLogger, kOk, null_session->as_logger()},
      {null_session->as_logger(), kIidQarLoggerImpl, kErrNoInterface, nullptr},
  };
  for (const auto& c : cases) {
    // out starts non-null so that a refused query is seen to clear it, and query_interface_again
    // must give the same status and pointer.
    void* out = &logger;
    EXPECT_EQ(c.object->query_interface(c.id, &out), c.status) << c.id;
    EXPECT_EQ(out, c.expected) << c.id;
    out = &logger;
    EXPECT_EQ(c.object->query_interface_again(c.id, &out), c.status) << c.id;
    EXPECT_EQ(out, c.expected) << c.id;
  }

  void* out = nullptr;
  // A null id or a null result slot is refused with kErrBadArgument.
  EXPECT_EQ(logger_iface->query_interface(nullptr, &out), kErrBadArgument);
  EXPECT_EQ(logger_iface->query_interface(kIidQarLogger, nullptr), kErrBadArgument);
}

class LoggerGroup : public ::testing::Test {
 protected:
  // Each test gets a fresh group and two loggers that are not yet members.
  QarLoggerGroup group{"All"};
  QarLogger first{"first"};
  QarLogger second{"second"};
};

TEST_F(LoggerGroup, SettingsReachExistingAndLaterMembers) {
  ASSERT_EQ(group.add_logger(&first), kOk);
  group.set_level_mask(kLogAll);
  group.set_indent(2);
  group.set_header_flags(kLogHeaderTime);
  group.set_radix(16);
  EXPECT_EQ(first.get_level_mask(), kLogAll);
  EXPECT_EQ(first.get_indent(), 2u);
  EXPECT_EQ(first.get_header_flags(), kLogHeaderTime);
  EXPECT_EQ(first.get_radix(), 16);

  // A logger that joins after the settings were made picks up the group's current mask, indent,
  // flags and radix.
  ASSERT_EQ(group.add_logger(&second), kOk);
  EXPECT_EQ(second.get_level_mask(), kLogAll);
  EXPECT_EQ(second.get_indent(), 2u);
  EXPECT_EQ(second.get_header_flags(), kLogHeaderTime);
  EXPECT_EQ(second.get_radix(), 16);
}

TEST_F(LoggerGroup, OutputsReachExistingAndLaterMembersOncePerName) {
  CaptureOutput capture("capture");
  CaptureOutput same_name("capture");
  group.set_level_mask(kLogAll);
  group.add_logger(&first);
  EXPECT_EQ(group.add_output(&capture), kOk);
  // Outputs are kept once per name at the group too: the same-name output is accepted with kOk but
  // never attached.
  EXPECT_EQ(group.add_output(&same_name), kOk);
  // second joins after the output was added and still gets it, so its line is the second one
  // captured.
  group.add_logger(&second);

  first.log(kLogInfo, "one");
  second.log(kLogInfo, "two");
  EXPECT_EQ(capture.lines().size(), 2u);
  EXPECT_TRUE(same_name.lines().empty());
}

TEST_F(LoggerGroup, RadixOutsideTenAndSixteenStaysWithTheGroup) {
  group.add_logger(&first);
  // The group keeps a radix of 12 for itself, but a radix the loggers refuse is not passed down,
  // either when it is set or when a member joins.
  EXPECT_EQ(group.set_radix(12), kOk);
  EXPECT_EQ(group.get_radix(), 12);
  EXPECT_EQ(first.get_radix(), 10);
  group.add_logger(&second);
  EXPECT_EQ(second.get_radix(), 10);
}

TEST_F(LoggerGroup, MembershipAndRefusals) {
  EXPECT_EQ(group.add_logger(nullptr), kErrBadArgument);
  EXPECT_EQ(group.add_logger(&group), kErrBadArgument);
  EXPECT_EQ(group.add_output(nullptr), kErrBadArgument);
  EXPECT_EQ(group.add_logger(&first), kOk);
  // Adding a member twice is accepted, but one remove_logger is enough to make the next one find
  // nothing, so the member is held once.
  EXPECT_EQ(group.add_logger(&first), kOk);
  EXPECT_EQ(group.remove_logger(&second), nullptr);
  EXPECT_EQ(group.remove_logger(&first), &first);
  EXPECT_EQ(group.remove_logger(&first), nullptr);

  // A removed logger no longer follows the group.
  group.set_level_mask(kLogAll);
  EXPECT_EQ(first.get_level_mask(), 0);
}

TEST_F(LoggerGroup, WritesNoLinesItself) {
  CaptureOutput capture("capture");
  group.add_output(&capture);
  group.set_level_mask(kLogAll);
  // log on a group returns kErrNotFound and writes nothing, even with an output attached and a
  // full mask.
  EXPECT_EQ(group.log(kLogInfo, "x"), kErrNotFound);
  EXPECT_EQ(group.reserved_logger(0, 0), kErrNotFound);
  EXPECT_EQ(group.reserved(), kErrNotSupported);
  EXPECT_TRUE(capture.lines().empty());
  EXPECT_STREQ(group.get_name(), "All");
}

TEST_F(LoggerGroup, ResetDropsMembersOutputsAndSettings) {
  CaptureOutput capture("capture");
  group.add_logger(&first);
  group.add_output(&capture);
  group.set_level_mask(kLogAll);
  // reset drops members, outputs and settings alike.
  group.reset();
  EXPECT_EQ(group.get_level_mask(), 0);
  group.set_level_mask(kLogInfo);
  EXPECT_EQ(first.get_level_mask(), kLogAll);  // no longer a member

  group.add_logger(&second);
  // second joins after the reset, so the dropped capture output is not handed to it.
  second.log(kLogInfo, "x");
  EXPECT_TRUE(capture.lines().empty());
}

TEST(QarNullSession, DoesNothingAndReportsSuccess) {
  QarNullSession* null_session = QarNullSession::instance();
  IQarLogger* logger = null_session->as_logger();
  CaptureOutput capture("capture");
  EXPECT_STREQ(logger->get_name(), "null_session");
  EXPECT_EQ(logger->add_output(&capture), kOk);
  logger->set_level_mask(kLogAll);
  // Settings given to the null session are not kept: the mask still reads back as 0.
  EXPECT_EQ(logger->get_level_mask(), 0);
  EXPECT_EQ(logger->log(kLogInfo, "x"), kOk);
  EXPECT_EQ(logger->get_radix(), 10);
  EXPECT_EQ(logger->reserved_logger(0, 0), kOk);
  EXPECT_EQ(logger->reserved(), kErrNotSupported);
  // Adding succeeds but nothing is held, so removing the same logger returns null.
  EXPECT_EQ(null_session->as_group()->add_logger(logger), kOk);
  EXPECT_EQ(null_session->as_group()->remove_logger(logger), nullptr);
  EXPECT_TRUE(capture.lines().empty());
}

}  // namespace
