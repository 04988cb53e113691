#include <gtest/gtest.h>

#include <string>

#include "log_test_support.h"
#include "runtime/log/log_level.h"
#include "runtime/log/logger_handle.h"
#include "runtime/log/qar_trace_scope.h"

namespace {

using LoggerHandles = FreshLogManager;

TEST_F(LoggerHandles, NamedHandlesFetchTheirLoggerOnce) {
  EXPECT_STREQ(socket_logger.name(), "socket");
  EXPECT_STREQ(snmp_logger.name(), "snmp");
  IQarLogger* socket = socket_logger.get();
  EXPECT_STREQ(socket->get_name(), "socket");
  EXPECT_EQ(socket_logger.get(), socket);
  EXPECT_EQ(manager()->get_logger("socket", nullptr), socket);
  EXPECT_EQ(snmp_logger.get(), manager()->get_logger("snmp", nullptr));
  // As shipped: no mask, no output.
  EXPECT_EQ(socket->get_level_mask(), 0);
}

TEST_F(LoggerHandles, ResetDoesNotLeaveHandlesDangling) {
  IQarLogger* before = socket_logger.get();
  manager()->reset();
  IQarLogger* after = socket_logger.get();
  EXPECT_EQ(after, manager()->get_logger("socket", nullptr));
  after->set_level_mask(kLogAll);  // would touch freed memory if the old pointer were kept

  QarLogManagerControl::reset();
  EXPECT_EQ(socket_logger.get(), manager()->get_logger("socket", nullptr));
  (void)before;
}

TEST_F(LoggerHandles, TraceScopeLogsEnterAndExitAtTraceLevel) {
  CaptureOutput capture("capture");
  IQarLogger* snmp = snmp_logger.get();
  snmp->add_output(&capture);
  snmp->set_header_flags(0);
  { QarTraceScope quiet(snmp_logger, "RequestSession::send_sync"); }
  EXPECT_TRUE(capture.lines().empty());

  snmp->set_level_mask(kLogTrace);
  {
    QarTraceScope trace(snmp_logger, "RequestSession::send_sync");
    snmp->log(kLogTrace, "inside");
  }
  const std::string header = blank_header("snmp            ") + "Trace, ";
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                 header + "[RequestSession::send_sync] enter.", header + "inside",
                                 header + "[RequestSession::send_sync] exit."}));
}

}  // namespace
