#include "api/qar_get_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/qar_broadcast_get_data.h"
#include "corvane/iqas_oid.h"
#include "platform/net/winsock_control.h"
#include "platform/winsock_abi.h"
#include "runtime/container/qar_holder.h"
#include "runtime/qar_status.h"
#include "snmp/pdu/iqas_var_bind.h"
#include "snmp/pdu/iqas_var_bind_list.h"
#include "snmp/pdu/qas_pdu_list.h"
#include "snmp/target/iqas_community_target.h"
#include "snmp/target/iqas_usm_target.h"
#include "snmp/v3/v3_worker_pool.h"
#include "snmp/value/qas_oid.h"
#include "snmp/value/qas_value_factory.h"
#include "support/scripted_responder.h"

namespace {

struct GetDataFixture : ::testing::Test {
  QarGetData* data = static_cast<QarGetData*>(qar_create_get_data(nullptr));
  ~GetDataFixture() override { data->release(); }

  int open_on(uint16_t port, int timeout = 300, int retries = 0) {
    return data->open("127.0.0.1", kAddressIPv4, port, 1, nullptr, timeout, retries, 0);
  }
  IQasSnmpTarget* target() { return data->device().request_target(); }
};

using GetDataTest = GetDataFixture;

// Each variable binding of the reply set by `make` from its position.
ScriptedResponder::Script answer_with(std::function<IQasValue*(size_t)> make, int error_status = 0,
                                      int64_t error_index = 0) {
  return [make, error_status, error_index](IQasPdu* request, int) {
    return std::vector<ScriptedReply>{
        {ScriptedResponder::reply(request, error_status, error_index, [&](IQasPdu* r) {
          IQasVarBindList* list = r->get_var_bind_list();
          for (size_t i = 0; list != nullptr && i < list->get_count(); ++i)
            list->get_at(i)->set_value(make(i));
        })}};
  };
}

IQasValue* integer(int32_t v) { return qas_create_int_value(v, kInteger, nullptr); }
IQasValue* text(const std::string& s) {
  return qas_create_value_from_string(s.c_str(), kOctetString, nullptr);
}

TEST_F(GetDataTest, OpenPicksTheMessageSizeAndAnSnmpV1Target) {
  struct Case {
    const char* host;
    AddressType type;
    int requested;
    int64_t size;
  };
  std::vector<Case> cases = {
      {"127.0.0.1", kAddressIPv4, 0, 1400},
      {"127.0.0.1", kAddressIPv4, 5000, 1400},
      {"127.0.0.1", kAddressIPv4, 1000, 1000},
      {"127.0.0.1", kAddressIPv4, -1, 1400},
      {"::1", kAddressIPv6, 0, 1400},
      {"0000000a:00c0ffee0001", kAddressIPX, 0, 546},
      {"0000000a:00c0ffee0001", kAddressIPX, 600, 546},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " " + std::to_string(c.requested));
    ASSERT_EQ(data->open(c.host, c.type, 161, 1, nullptr, 500, 2, c.requested), kOk);
    EXPECT_EQ(target()->get_max_message_size(), c.size);
    EXPECT_EQ(target()->get_version(), kVersion1);
    EXPECT_EQ(target()->get_timeout(), 500);
    EXPECT_EQ(target()->get_retries(), 2);
    EXPECT_EQ(target()->get_port(), 0);
    EXPECT_EQ(target()->get_address()->get_port(), 161);
  }
}

TEST_F(GetDataTest, CommunityIsPublicBoundedAndTakenAtOpen) {
  ASSERT_EQ(open_on(161), kOk);
  IQasCommunityTarget* community = nullptr;
  target()->query_interface(kIidCommunityTarget, reinterpret_cast<void**>(&community));
  EXPECT_STREQ(community->get_community(), "public");
  data->set_community("private");
  data->set_community(nullptr);
  EXPECT_STREQ(community->get_community(), "public") << "until the next open";
  ASSERT_EQ(open_on(161), kOk);
  target()->query_interface(kIidCommunityTarget, reinterpret_cast<void**>(&community));
  EXPECT_STREQ(community->get_community(), "private");
  data->set_community(std::string(300, 'c').c_str());
  EXPECT_EQ(std::string(data->device().community()), std::string(255, 'c'));
}

TEST_F(GetDataTest, VersionTwoOpensAnSnmpV3UserTarget) {
  QarUsmParams usm = {"shaaes", kAuthPriv, kAuthSha, kPrivAes, "authpass123", "privpass123", "ctx"};
  EXPECT_EQ(data->open("127.0.0.1", kAddressIPv4, 161, 2, nullptr, 500, 1, 0), kErrBadArgument);
  ASSERT_EQ(data->open("127.0.0.1", kAddressIPv4, 161, 2, &usm, 500, 1, 0), kOk);
  EXPECT_EQ(target()->get_version(), kVersion3);
  EXPECT_EQ(target()->get_transport_kind(), kSnmpLibraryTransport);
  IQasUsmTarget* user = nullptr;
  target()->query_interface(kIidUsmTarget, reinterpret_cast<void**>(&user));
  EXPECT_STREQ(user->get_user_name(), "shaaes");
  EXPECT_EQ(user->get_priv_protocol(), kPrivAes);
  EXPECT_STREQ(user->get_context_name(), "ctx");
}

TEST_F(GetDataTest, NullArgumentsAndUnopenedObject) {
  int value = 0;
  char buffer[8];
  EXPECT_EQ(data->get_integer(&value), kErrFailed);
  EXPECT_EQ(data->add_oid("1.3.6.1", true), kErrFailed);
  ASSERT_EQ(open_on(161), kOk);
  EXPECT_EQ(data->open(nullptr, kAddressIPv4, 161, 1, nullptr, 100, 0, 0), kErrBadArgument);
  EXPECT_EQ(data->add_oid(nullptr, true), kErrBadArgument);
  EXPECT_EQ(data->add_oid_integer(nullptr, "0", 1), kErrBadArgument);
  EXPECT_EQ(data->add_oid_integer("1.3.6.1", nullptr, 1), kErrBadArgument);
  EXPECT_EQ(data->get_integer(nullptr), kErrBadArgument);
  EXPECT_EQ(data->get_integers(nullptr, 2), kErrBadArgument);
  EXPECT_EQ(data->get_string(nullptr), kErrBadArgument);
  EXPECT_EQ(data->get_string_sized(buffer, 0), kErrBadArgument);
  EXPECT_EQ(data->walk(nullptr, "1.3.6.1"), kErrBadArgument);
  int err = 0;
  EXPECT_EQ(data->get_address_type(nullptr, &err), kAddressNone);
  EXPECT_EQ(err, kErrBadArgument);
}

// A socket that cannot be made gives the socket layer's status, whichever SNMP version the request
// goes over.
TEST(GetData, SocketFailuresGiveTheSameStatusOverSnmpV1AndSnmpV3) {
  struct Case {
    const char* name;
    const char* entry;  // null: no failure planned
    int wsa_error;
    const char* host;
    AddressType type;
    int status;
  };
  const std::vector<Case> cases = {
      {"no descriptor left", "socket", WSAEMFILE, "127.0.0.1", kAddressIPv4, kErrSocketCreate},
      {"no buffer space", "socket", WSAENOBUFS, "::1", kAddressIPv6, kErrSocketCreate},
      {"address in use", "bind", WSAEADDRINUSE, "127.0.0.1", kAddressIPv4, kErrSocketBind},
      {"no IPX in this system", nullptr, 0, "0000000a:00c0ffee0001", kAddressIPX, kErrSocketCreate},
  };
  QarUsmParams usm = {"noauthuser", kNoAuthNoPriv, kAuthMd5, kPrivDes, nullptr, nullptr, nullptr};
  for (const Case& c : cases) {
    for (int version : {1, 2}) {
      SCOPED_TRACE(std::string(c.name) + (version == 2 ? " over SNMPv3" : " over SNMPv1"));
      IQarGetData* data = qar_create_get_data(nullptr);
      ASSERT_NE(data, nullptr);
      ASSERT_EQ(data->open(c.host, c.type, 161, version, &usm, 100, 0, 0), kOk);
      ASSERT_EQ(data->add_oid("1.3.6.1.2.1.1.5", true), kOk);
      // SNMPv3 requests make their sockets in the worker process.
      if (c.entry != nullptr && version == 1) qarplat_winsock_fail(c.entry, c.wsa_error, -1);
      if (c.entry != nullptr && version == 2) {
        V3WorkerPool::instance().use_program(
            "", "--winsock-fail=" + std::string(c.entry) + ":" + std::to_string(c.wsa_error));
      }
      char text[kQarMaxStringLength + 1] = {};
      EXPECT_EQ(data->get_string(text), c.status);
      qarplat_winsock_reset();
      V3WorkerPool::instance().use_program("", "");
      data->release();
    }
  }
}

TEST(GetData, AddressTypeNeedsNoOpen) {
  IQarGetData* data = qar_create_get_data(nullptr);
  int err = -1;
  EXPECT_EQ(data->get_address_type("fe80::1", &err), kAddressIPv6);
  EXPECT_EQ(err, kOk);
  EXPECT_EQ(data->get_address_type("10.1.2.3", &err), kAddressIPv4);
  data->release();
}

TEST_F(GetDataTest, AddOidAppendsTheInstanceAndANullValue) {
  ASSERT_EQ(open_on(161), kOk);
  ASSERT_EQ(data->add_oid("1.3.6.1.2.1.1.1", true), kOk);
  ASSERT_EQ(data->add_oid_integer("1.3.6.1.2.1.1", "7.0", 72), kOk);
  EXPECT_EQ(data->add_oid("1.3.x", false), kErrBadArgument);
  IQasVarBindList* list = data->device().pdu()->get_var_bind_list();
  ASSERT_EQ(list->get_count(), 2u);
  EXPECT_STREQ(QasOid::from(list->get_at(0)->get_oid())->text(), "1.3.6.1.2.1.1.1.0");
  EXPECT_EQ(list->get_at(0)->get_value()->get_type(), kNull);
  EXPECT_STREQ(QasOid::from(list->get_at(1)->get_oid())->text(), "1.3.6.1.2.1.1.7.0");
  EXPECT_EQ(list->get_at(1)->get_value()->get_int32(nullptr), 72);
}

// Names the encoder would refuse are refused when they are added, and the PDU stays as it was:
// a binding kept would make every later request of the object fail.
TEST_F(GetDataTest, AddOidRefusesNamesThatCannotBeSent) {
  std::string longest = "1.3";
  for (int i = 2; i < 127; ++i) longest += ".1";  // 127 components, 128 with the instance
  struct Case {
    std::string oid;
    const char* suffix;  // null: add_oid with the instance
    int status;
  };
  const Case cases[] = {
      {"1", "", kErrBadArgument},                        // one component
      {"3.1", nullptr, kErrBadArgument},                 // no first arc 3
      {"1.40", nullptr, kErrBadArgument},                // 40 does not fit below arc 1
      {"1.3.6.1.4294967296", nullptr, kErrBadArgument},  // above 32 bits
      {"1.3.06", nullptr, kErrBadArgument},              // leading zero
      {longest + ".1", nullptr, kErrBadArgument},        // 129 components
      {"1.3.6.1", "x", kErrBadArgument},
      {"1.3.6.1", "-1", kErrBadArgument},
      {"1.3.6.1", "1..2", kErrBadArgument},
      {"1.3.6.1", "7.", kErrBadArgument},
      {"1.3.6.1", "4294967296", kErrBadArgument},
      {"1", nullptr, kOk},  // 1.0 with the instance
      {longest, nullptr, kOk},
      {"1.3.6.1", "4294967295", kOk},
      {"2.999", "", kOk},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(open_on(161), kOk);
    int status = c.suffix == nullptr ? data->add_oid(c.oid.c_str(), true)
                                     : data->add_oid_integer(c.oid.c_str(), c.suffix, 5);
    EXPECT_EQ(status, c.status) << c.oid << " " << (c.suffix != nullptr ? c.suffix : "(instance)");
    IQasVarBindList* list = data->device().pdu()->get_var_bind_list();
    EXPECT_EQ(list == nullptr ? 0u : list->get_count(), c.status == kOk ? 1u : 0u) << c.oid;
  }
}

TEST_F(GetDataTest, GetIntegersReadsInOrderAndKeepsTheRest) {
  ScriptedResponder responder(
      answer_with([](size_t i) { return integer(static_cast<int32_t>(10 + i)); }));
  ASSERT_EQ(open_on(responder.port()), kOk);
  data->add_oid("1.3.6.1.2.1.1.7", true);
  data->add_oid("1.3.6.1.2.1.1.3", true);
  int value = 0;
  ASSERT_EQ(data->get_integer(&value), kOk);
  EXPECT_EQ(value, 10);
  EXPECT_EQ(data->device().pdu()->get_var_bind_list()->get_count(), 1u)
      << "the second goes out again";
  int values[3] = {-5, -5, -5};
  data->add_oid("1.3.6.1.2.1.1.8", true);
  EXPECT_EQ(data->get_integers(values, 3), kErrNoSuchData);
  EXPECT_EQ(values[0], 10);
  EXPECT_EQ(values[1], 11);
  EXPECT_EQ(values[2], -5);
}

TEST_F(GetDataTest, GetIntegerOfAnSnmpV1NoSuchNameReadsTheNullValue) {
  ScriptedResponder responder([](IQasPdu* request, int) {
    return std::vector<ScriptedReply>{{ScriptedResponder::reply(request, 2, 1)}};
  });
  ASSERT_EQ(open_on(responder.port()), kOk);
  data->add_oid("1.3.6.1.2.1.1.99", true);
  int value = 0;
  EXPECT_EQ(data->get_integer(&value), kOk);
  EXPECT_EQ(value, -1);
}

TEST_F(GetDataTest, GetStringIsBoundedByTheBuffer) {
  struct Case {
    std::string agent_text;
    size_t size;  // 0: get_string
    std::string expected;
  };
  std::vector<Case> cases = {
      {"Printer ready", 0, "Printer ready"},
      {std::string(400, 'x'), 0, std::string(255, 'x')},
      {"Printer ready", 8, "Printer"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.agent_text.substr(0, 20) + " " + std::to_string(c.size));
    std::string agent_text = c.agent_text;
    ScriptedResponder responder(answer_with([agent_text](size_t) { return text(agent_text); }));
    ASSERT_EQ(open_on(responder.port()), kOk);
    data->add_oid("1.3.6.1.2.1.1.1", true);
    std::vector<char> buffer(600, '#');
    int status = c.size == 0 ? data->get_string(buffer.data())
                             : data->get_string_sized(buffer.data(), c.size);
    ASSERT_EQ(status, kOk);
    EXPECT_EQ(std::string(buffer.data()), c.expected);
    size_t limit = c.size == 0 ? kQarMaxStringLength + 1 : c.size;
    EXPECT_EQ(buffer[limit], '#') << "nothing written past the buffer";
  }
}

TEST_F(GetDataTest, SetMapsTheReplyErrorStatus) {
  struct Case {
    int error_status;
    int result;
  };
  for (Case c : std::vector<Case>{
           {0, kOk}, {2, kErrNoSuchData}, {6, kErrNoSuchData}, {4, kErrFailed}, {17, kErrFailed}}) {
    SCOPED_TRACE(c.error_status);
    ScriptedResponder responder([c](IQasPdu* request, int) {
      EXPECT_EQ(request->get_type(), kSet);
      return std::vector<ScriptedReply>{
          {ScriptedResponder::reply(request, c.error_status, c.error_status ? 1 : 0)}};
    });
    ASSERT_EQ(open_on(responder.port()), kOk);
    data->add_oid_integer("1.3.6.1.2.1.1", "7.0", 72);
    EXPECT_EQ(data->set(), c.result);
  }
}

TEST_F(GetDataTest, SilentAgentTimesOut) {
  ScriptedResponder responder([](IQasPdu*, int) { return std::vector<ScriptedReply>{}; });
  ASSERT_EQ(open_on(responder.port(), 100, 1), kOk);
  data->add_oid("1.3.6.1.2.1.1.1", true);
  int value = 0;
  EXPECT_EQ(data->get_integer(&value), kErrTimeout);
  EXPECT_EQ(responder.seen().size(), 2u);
}

// Datagrams that look like answers but are not: none of them may change the object or its result.
TEST_F(GetDataTest, RequestsTakeOnlyWhatAnswersThem) {
  struct Case {
    const char* name;
    std::function<std::string(IQasPdu*)> reply;
    bool set;
  };
  std::vector<Case> cases = {
      {"a SET echoed back", [](IQasPdu* request) { return ScriptedResponder::encode(request); },
       true},
      {"a GET answered with a binding not asked for",
       [](IQasPdu* request) {
         return ScriptedResponder::reply(request, 0, 0, [](IQasPdu* r) {
           r->add_var_bind(qas_create_oid_from_string("1.3.6.1.2.1.1.4.0", nullptr), integer(666));
         });
       },
       false},
      {"SNMPv2c with the community hijack",
       [](IQasPdu* request) {
         std::string bytes = ScriptedResponder::reply(request);
         bytes[4] = 1;  // the version, after 30 len 02 01
         bytes.replace(bytes.find("public"), 6, "hijack");
         return bytes;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedResponder responder(
        [&c](IQasPdu* request, int) { return std::vector<ScriptedReply>{{c.reply(request)}}; });
    ASSERT_EQ(open_on(responder.port(), 100, 1), kOk);
    int value = 0;
    if (c.set) {
      data->add_oid_integer("1.3.6.1.2.1.1", "7.0", 72);
      EXPECT_EQ(data->set(), kErrTimeout);
    } else {
      data->add_oid("1.3.6.1.2.1.1.7", true);
      EXPECT_EQ(data->get_integer(&value), kErrTimeout);
    }
    EXPECT_EQ(data->device().pdu()->get_var_bind_list()->get_count(), 1u);
    EXPECT_EQ(target()->get_version(), kVersion1);
    IQasCommunityTarget* community = nullptr;
    target()->query_interface(kIidCommunityTarget, reinterpret_cast<void**>(&community));
    EXPECT_STREQ(community->get_community(), "public");
    std::vector<SeenRequest> seen = responder.seen();
    EXPECT_EQ(seen.size(), 2u);
    if (seen.size() == 2) {
      EXPECT_EQ(seen[1].bytes, seen[0].bytes) << "the retry goes out as the request did";
    }
  }
}

// A scripted MIB: the GETNEXT answers, one per round, as (OID, value) or an error status.
struct WalkStep {
  std::string oid;
  int tag = kInteger;  // or an exception tag
  int error_status = 0;
};

ScriptedResponder::Script walk_script(std::vector<WalkStep> steps) {
  return [steps](IQasPdu* request, int index) {
    WalkStep step = index < static_cast<int>(steps.size()) ? steps[index] : WalkStep{"", 0, 2};
    return std::vector<ScriptedReply>{{ScriptedResponder::reply(
        request, step.error_status, step.error_status ? 1 : 0, [&](IQasPdu* r) {
          if (step.error_status != 0) return;
          IQasVarBind* vb = r->get_var_bind_list()->get_at(0);
          vb->set_oid(qas_create_oid_from_string(step.oid.c_str(), nullptr));
          vb->set_value(step.tag == kInteger ? integer(index)
                                             : qas_create_value(step.tag, nullptr));
        })}};
  };
}

TEST_F(GetDataTest, WalkEnds) {
  struct Case {
    const char* name;
    std::vector<WalkStep> steps;
    int result;
    size_t appended;
    size_t requests;
  };
  // clang-format off
  std::vector<Case> cases = {
      {"third answer outside the root", {{"1.3.6.1.2.1.1.1.0"}, {"1.3.6.1.2.1.1.2.0"}, {"1.3.6.1.2.1.2.1.0"}}, kOk, 2, 3},
      {"first answer outside", {{"1.3.6.1.2.1.2.1.0"}}, kOk, 0, 1},
      {"answer equal to the root", {{"1.3.6.1.2.1.1"}}, kOk, 0, 1},
      {"numeric order across a digit count", {{"1.3.6.1.2.1.1.9.1"}, {"1.3.6.1.2.1.1.10.1"}, {"1.3.6.1.2.2"}}, kOk, 2, 3},
      {"end of the MIB: noSuchName", {{"1.3.6.1.2.1.1.1.0"}, {"", kInteger, 2}}, kOk, 1, 2},
      {"endOfMibView", {{"1.3.6.1.2.1.1.1.0"}, {"1.3.6.1.2.1.1.1.0", kEndOfMibView}}, kOk, 1, 2},
      {"agent repeats the OID asked for", {{"1.3.6.1.2.1.1.1.0"}, {"1.3.6.1.2.1.1.1.0"}}, kErrWalkNotIncreasing, 1, 2},
      {"agent goes backwards", {{"1.3.6.1.2.1.1.5.0"}, {"1.3.6.1.2.1.1.2.0"}}, kErrWalkNotIncreasing, 1, 2},
      {"genErr", {{"1.3.6.1.2.1.1.1.0"}, {"", kInteger, 5}}, kErrFailed, 1, 2},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedResponder responder(walk_script(c.steps));
    ASSERT_EQ(open_on(responder.port()), kOk);
    data->add_oid("1.3.6.1.2.1.1", false);
    QarLong err = 0;
    IQarPtrList<IQasPdu>* out = qas_create_pdu_list(&err);
    EXPECT_EQ(data->walk(out, "1.3.6.1.2.1.1"), c.result);
    EXPECT_EQ(out->get_count(), c.appended);
    EXPECT_EQ(responder.seen().size(), c.requests);
    for (const SeenRequest& s : responder.seen()) EXPECT_EQ(s.type, kGetNext);
    out->release();
  }
}

TEST(BroadcastGetData, GetBroadcastHandsOutOnePacketPerResponder) {
  ScriptedResponder responder(answer_with([](size_t) { return integer(3); }));
  IQarBroadcastGetData* data = qar_create_broadcast_get_data(nullptr);
  ASSERT_EQ(data->open("127.0.0.1", kAddressIPv4, responder.port(), 1, nullptr, 150, 0, 0), kOk);
  ASSERT_EQ(data->add_oid("1.3.6.1.2.1.25.3.2.1.5.1"), kOk);
  IQasSnmpPacketList* list = nullptr;
  ASSERT_EQ(data->get_broadcast(&list), kOk);
  ASSERT_EQ(list->get_count(), 1u);
  EXPECT_EQ(data->get_broadcast(nullptr), kErrBadArgument);
  list->release();
  data->release();
}

}  // namespace
