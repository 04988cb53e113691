#include "snmp/dispatcher/session_dispatcher.h"

#include <gtest/gtest.h>

#include <vector>

#include "corvane/qar_status.h"
#include "runtime/container/qar_holder.h"
#include "snmp/target/iqas_usm_target.h"

namespace {

TEST(SessionDispatcher, SelectsBySessionKindAndVersion) {
  struct Case {
    bool usm;
    int version;
    int status;
  };
  std::vector<Case> cases = {
      {false, kVersion1, kOk},
      {false, kVersion2c, kOk},
      {false, kVersion3, kErrBadArgument},
      {false, -1, kErrBadArgument},
      {true, kVersion1, kErrBadArgument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.usm) + "/" + std::to_string(c.version));
    SessionDispatcher* dispatcher =
        static_cast<SessionDispatcher*>(qas_create_session_dispatcher(nullptr));
    IQasSnmpTarget* target = c.usm ? dynamic_cast<IQasSnmpTarget*>(qas_create_usm_target(nullptr))
                                   : qas_create_target(kBuiltInTransport, nullptr);
    target->set_version(c.version);
    IQasSession* session = nullptr;
    EXPECT_EQ(dispatcher->select_session(target, &session), c.status);
    EXPECT_EQ(session != nullptr, c.status == kOk);
    target->release();
    dispatcher->release();
  }
}

TEST(SessionDispatcher, CreatesTheRequestSessionOnceAndOnlyWhenUsed) {
  SessionDispatcher* dispatcher =
      static_cast<SessionDispatcher*>(qas_create_session_dispatcher(nullptr));
  EXPECT_FALSE(dispatcher->has_request_session());
  QarHolder<IQasSnmpTarget> target(qas_create_target(kBuiltInTransport, nullptr));
  target.get()->set_version(kVersion1);
  IQasSession* first = nullptr;
  IQasSession* second = nullptr;
  ASSERT_EQ(dispatcher->select_session(target.get(), &first), kOk);
  ASSERT_EQ(dispatcher->select_session(target.get(), &second), kOk);
  EXPECT_EQ(first, second);
  EXPECT_EQ(dispatcher->select_session(nullptr, &first), kErrBadArgument);
  EXPECT_EQ(dispatcher->send_sync(nullptr, target.get()), kErrBadArgument);
  EXPECT_EQ(dispatcher->send_sync(static_cast<IQasSnmpPacket*>(nullptr)), kErrBadArgument);
  dispatcher->release();
}

}  // namespace
