/*
 * Checks the SNMP get-data object by its results and by what an agent receives. Most tests open
 * the object against a loopback ScriptedResponder, whose scripts build replies from each decoded
 * request. They queue bindings with add_oid or add_oid_integer, run a GET read, SET or walk, and
 * compare the returned status with the requests the responder recorded. A fixture creates one
 * object per test, and many tests open it again for each table case. Each open gives a fresh
 * target and an empty request PDU, so cases do not see each other's bindings. The helpers v1_agent
 * and walk_script act as SNMPv1 agents of a small MIB, and answer_with fills replies by binding
 * position.
 */
#include "api/qar_get_data.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/qar_broadcast_get_data.h"
#include "corvane/iqas_oid.h"
#include "corvane/iqas_var_bind.h"
#include "corvane/iqas_var_bind_list.h"
#include "corvane/qar_status.h"
#include "net/idatagram_socket.h"
#include "net/iqar_network_address.h"
#include "platform/net/winsock_control.h"
#include "platform/winsock_abi.h"
#include "runtime/container/qar_holder.h"
#include "snmp/pdu/qas_snmp_packet_list.h"
#include "snmp/pdu/qas_var_bind_list_factory.h"
#include "snmp/target/iqas_community_target.h"
#include "snmp/target/iqas_usm_target.h"
#include "snmp/v3/v3_worker_pool.h"
#include "snmp/value/qas_oid.h"
#include "snmp/value/qas_value_factory.h"
#include "support/host_objects.h"
#include "support/scripted_responder.h"
#include "support/v3_pool_control.h"
#include "support/wait_until.h"

namespace {

// Each TEST_F gets its own object, created with a null argument and released when the fixture is
// destroyed.
struct GetDataFixture : ::testing::Test {
  // The cast to the concrete class lets tests reach device(), which exposes the pending PDU, the
  // target and the stored community.
  QarGetData* data = static_cast<QarGetData*>(qar_create_get_data(nullptr));
  ~GetDataFixture() override { data->release(); }

  // A responder that answers does so at once; the time-out only bounds a loaded machine's delay.
  int open_on(uint16_t port, int timeout = 30000, int retries = 0) {
    return data->open("127.0.0.1", kAddressIPv4, port, 1, nullptr, timeout, retries, 0);
  }
  // Fetched anew on each call because every open replaces the target. A pointer taken before an
  // open would describe the previous one.
  IQasSnmpTarget* target() { return data->device().request_target(); }
};

using GetDataTest = GetDataFixture;

// Each variable binding of the reply set by `make` from its position.
ScriptedResponder::Script answer_with(std::function<IQasValue*(size_t)> make, int error_status = 0,
                                      int64_t error_index = 0) {
  // The script copies make and the error fields, so it outlives the caller. It runs once per
  // request the responder receives and answers with exactly one reply.
  return [make, error_status, error_index](IQasPdu* request, int) {
    return std::vector<ScriptedReply>{
        {ScriptedResponder::reply(request, error_status, error_index, [&](IQasPdu* r) {
          IQasVarBindList* list = r->get_var_bind_list();
          // A reply without a binding list has nothing to fill, and the loop ends at once.
          for (size_t i = 0; list != nullptr && i < list->get_count(); ++i)
            list->get_at(i)->set_value(make(i));
        })}};
  };
}

// An INTEGER value for scripts; a null error pointer is passed as elsewhere in the file.
IQasValue* integer(int32_t v) { return qas_create_int_value(v, kInteger, nullptr); }
// An OCTET STRING built from the text of s, used for string reads and oversized answers.
IQasValue* text(const std::string& s) {
  return qas_create_value_from_string(s.c_str(), kOctetString, nullptr);
}

// The message size is kept only when it is positive and under the transport's cap, otherwise the
// cap is used. For example, 5000 on IPv4 gives 1400, 1000 stays 1000, and 600 on IPX gives 546.
TEST_F(GetDataTest, OpenPicksTheMessageSizeAndAnSnmpV1Target) {
  struct Case {
    const char* host;
    AddressType type;
    int requested;
    int64_t size;
  };
  // IPv6 shares IPv4's cap, and IPX has the smaller one; 0 and -1 both mean "use the cap".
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
    // The trace names the host and the requested size, so a failing expectation points at its row.
    SCOPED_TRACE(std::string(c.host) + " " + std::to_string(c.requested));
    // The same object is opened again for every row, so the getters below always read the target
    // of the current row.
    ASSERT_EQ(data->open(c.host, c.type, 161, 1, nullptr, 500, 2, c.requested), kOk);
    EXPECT_EQ(target()->get_max_message_size(), c.size);
    EXPECT_EQ(target()->get_version(), kVersion1);
    EXPECT_EQ(target()->get_timeout(), 500);
    EXPECT_EQ(target()->get_retries(), 2);
    // The target's own port stays 0; the agent's port 161 is carried by its address.
    EXPECT_EQ(target()->get_port(), 0);
    EXPECT_EQ(target()->get_address()->get_port(), 161);
  }
}

// The community is read when open runs: set_community alone leaves the open target unchanged.
TEST_F(GetDataTest, CommunityIsPublicBoundedAndTakenAtOpen) {
  ASSERT_EQ(open_on(161), kOk);
  IQasCommunityTarget* community = nullptr;
  target()->query_interface(kIidCommunityTarget, reinterpret_cast<void**>(&community));
  EXPECT_STREQ(community->get_community(), "public");
  data->set_community("private");
  // Passing null is ignored rather than clearing, so "private", set just before, is what the next
  // open takes.
  data->set_community(nullptr);
  EXPECT_STREQ(community->get_community(), "public") << "until the next open";
  ASSERT_EQ(open_on(161), kOk);
  target()->query_interface(kIidCommunityTarget, reinterpret_cast<void**>(&community));
  EXPECT_STREQ(community->get_community(), "private");
  // Cut to 255 characters, it would be another community: refused, and so is the next open.
  data->set_community(std::string(256, 'c').c_str());
  // The 256-character value is refused at open, and it stays stored, so this open fails too.
  EXPECT_EQ(open_on(161), kErrBadArgument);
  QarUsmParams usm = {"noauthuser", kNoAuthNoPriv, kAuthMd5, kPrivDes, nullptr, nullptr, nullptr};
  // The still-stored 256-character community does not stop this open, since the SNMPv3 path uses
  // the USM user instead.
  EXPECT_EQ(data->open("127.0.0.1", kAddressIPv4, 161, 2, &usm, 100, 0, 0), kOk)
      << "SNMPv3 has no community";
  // 255 characters is the longest community kept whole and accepted.
  data->set_community(std::string(255, 'c').c_str());
  ASSERT_EQ(open_on(161), kOk);
  target()->query_interface(kIidCommunityTarget, reinterpret_cast<void**>(&community));
  EXPECT_EQ(std::string(community->get_community()), std::string(255, 'c'));
}

// What no request could use is refused where the host hands it in, not at the first request.
TEST(GetData, HostInputThatNoRequestCanUseIsRefused) {
  // Each row is one call with its expected status, run on a freshly opened object so that only
  // that call can fail.
  struct Case {
    const char* name;
    std::function<int(IQarGetData*)> call;
    int result;
  };
  // Opens over SNMPv1 with a 50 ms time-out and no retry, changing only the host text and the
  // address type.
  auto open = [](const char* host, int type) {
    return [host, type](IQarGetData* d) {
      return d->open(host, static_cast<AddressType>(type), 161, 1, nullptr, 50, 0, 0);
    };
  };
  // Version 2 selects SNMPv3, so both versions get a noAuthNoPriv user; only the time-out and
  // retry count vary.
  auto times = [](int version, int timeout, int retries) {
    return [version, timeout, retries](IQarGetData* d) {
      QarUsmParams usm = {"noauthuser", kNoAuthNoPriv, 0, 0, nullptr, nullptr, nullptr};
      return d->open("127.0.0.1", kAddressIPv4, 161, version, &usm, timeout, retries, 0);
    };
  };
  // Passwords are always given, so only the user name, level and protocol numbers decide the
  // result.
  auto user = [](const char* name, int level, int auth, int priv) {
    return [=](IQarGetData* d) {
      QarUsmParams usm = {name, level, auth, priv, "authpass123", "privpass123", nullptr};
      return d->open("127.0.0.1", kAddressIPv4, 161, 2, &usm, 100, 0, 0);
    };
  };
  // Bad hosts, types, times and USM settings are refused at open, and empty OIDs at add_oid or
  // walk. For example, level 3 lies outside the three security levels, while noAuthNoPriv with
  // protocols 0 and 0 is accepted because neither protocol is used.
  const std::vector<Case> cases = {
      {"an empty address", open("", kAddressIPv4), kErrBadArgument},
      {"a quad above 255", open("999.1.1.1", kAddressIPv4), kErrBadArgument},
      {"an address with a port", open("127.0.0.1:161", kAddressIPv4), kErrBadArgument},
      {"a name", open("printer.invalid", kAddressIPv4), kErrBadArgument},
      {"IPv6 as IPv4", open("::1", kAddressIPv4), kErrBadArgument},
      {"IPv4 as IPv6", open("127.0.0.1", kAddressIPv6), kErrBadArgument},
      {"IPX as IPv4", open("0000000a:00c0ffee0001", kAddressIPv4), kErrBadArgument},
      {"IPv4 as IPX", open("127.0.0.1", kAddressIPX), kErrBadArgument},
      {"address type 0", open("127.0.0.1", 0), kErrBadArgument},
      {"address type 99", open("127.0.0.1", 99), kErrBadArgument},
      {"IPv4", open("127.0.0.1", kAddressIPv4), kOk},
      {"IPv6", open("::1", kAddressIPv6), kOk},
      {"IPX", open("0000000a:00c0ffee0001", kAddressIPX), kOk},
      {"an empty OID", [](IQarGetData* d) { return d->add_oid("", false); }, kErrBadArgument},
      {"an empty OID with the instance", [](IQarGetData* d) { return d->add_oid("", true); },
       kErrBadArgument},
      {"an empty OID to set", [](IQarGetData* d) { return d->add_oid_integer("", "", 1); },
       kErrBadArgument},
      {"a walk from an empty root",
       [](IQarGetData* d) {
         // PduList is the test holder for the walk's output list; the walk fails before it appends
         // anything.
         PduList out;
         return d->walk(out.list, "");
       },
       kErrBadArgument},
      {"a community of 256 characters",
       [open](IQarGetData* d) {
         // set_community returns nothing, so its bound shows only at the next open, which this row
         // calls.
         d->set_community(std::string(256, 'c').c_str());
         return open("127.0.0.1", kAddressIPv4)(d);
       },
       kErrBadArgument},
      {"a community of 255 characters",
       [open](IQarGetData* d) {
         d->set_community(std::string(255, 'c').c_str());
         return open("127.0.0.1", kAddressIPv4)(d);
       },
       kOk},
      {"SNMPv1 with time-out 0", times(1, 0, 0), kErrBadArgument},
      {"SNMPv1 with time-out -1", times(1, -1, 0), kErrBadArgument},
      {"SNMPv1 with retries -1", times(1, 100, -1), kErrBadArgument},
      {"SNMPv3 with time-out 0", times(2, 0, 0), kErrBadArgument},
      {"SNMPv3 with time-out -1", times(2, -1, 0), kErrBadArgument},
      {"SNMPv3 with retries -1", times(2, 100, -1), kErrBadArgument},
      {"SNMPv1 with time-out 1 and no retry", times(1, 1, 0), kOk},
      {"SNMPv3 with time-out 1 and no retry", times(2, 1, 0), kOk},
      {"SNMPv3 without a user", user(nullptr, kNoAuthNoPriv, 0, 0), kErrBadArgument},
      {"SNMPv3 with an empty user", user("", kNoAuthNoPriv, 0, 0), kErrBadArgument},
      {"SNMPv3 level -1", user("u", -1, kAuthMd5, kPrivDes), kErrBadArgument},
      {"SNMPv3 level 3", user("u", 3, kAuthMd5, kPrivDes), kErrBadArgument},
      {"SNMPv3 authentication protocol 0", user("u", kAuthNoPriv, 0, 0), kErrBadArgument},
      {"SNMPv3 authentication protocol 3", user("u", kAuthPriv, 3, kPrivDes), kErrBadArgument},
      {"SNMPv3 privacy protocol 0", user("u", kAuthPriv, kAuthSha, 0), kErrBadArgument},
      {"SNMPv3 privacy protocol 3", user("u", kAuthPriv, kAuthSha, 3), kErrBadArgument},
      {"SNMPv3 without authentication, protocols unused", user("u", kNoAuthNoPriv, 0, 0), kOk},
      {"SNMPv3 without privacy, its protocol unused", user("u", kAuthNoPriv, kAuthMd5, 0), kOk},
      {"get_integers of 0 values",
       [](IQarGetData* d) {
         int value = 5;
         return d->get_integers(&value, 0);
       },
       kErrBadArgument},
      {"get_integers of -1 values",
       [](IQarGetData* d) {
         int value = 5;
         return d->get_integers(&value, -1);
       },
       kErrBadArgument},
  };
  // Every row gets a new Device from the host helpers, opened over SNMPv1 first, so adds and walks
  // have a target and an open row replaces a valid one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device d;
    ASSERT_EQ(d->open("127.0.0.1", kAddressIPv4, 161, 1, nullptr, 50, 0, 0), kOk);
    // The row's call receives the created object through the Device's data member.
    EXPECT_EQ(c.call(d.data), c.result);
  }
}

TEST_F(GetDataTest, VersionTwoOpensAnSnmpV3UserTarget) {
  QarUsmParams usm = {"shaaes", kAuthPriv, kAuthSha, kPrivAes, "authpass123", "privpass123", "ctx"};
  // Version 2 without USM parameters is refused; there is no community fallback.
  EXPECT_EQ(data->open("127.0.0.1", kAddressIPv4, 161, 2, nullptr, 500, 1, 0), kErrBadArgument);
  ASSERT_EQ(data->open("127.0.0.1", kAddressIPv4, 161, 2, &usm, 500, 1, 0), kOk);
  EXPECT_EQ(target()->get_version(), kVersion3);
  // SNMPv3 targets are expected to use the library transport kind rather than the plain datagram
  // path.
  EXPECT_EQ(target()->get_transport_kind(), kSnmpLibraryTransport);
  IQasUsmTarget* user = nullptr;
  target()->query_interface(kIidUsmTarget, reinterpret_cast<void**>(&user));
  EXPECT_STREQ(user->get_user_name(), "shaaes");
  EXPECT_EQ(user->get_priv_protocol(), kPrivAes);
  EXPECT_STREQ(user->get_context_name(), "ctx");
}

// Before any open, reads and adds fail with kErrFailed. Once open, null or zero-sized arguments
// give kErrBadArgument instead.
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
  // A size of 0 leaves no room even for the terminator.
  EXPECT_EQ(data->get_string_sized(buffer, 0), kErrBadArgument);
  EXPECT_EQ(data->walk(nullptr, "1.3.6.1"), kErrBadArgument);
  int err = 0;
  // get_address_type reports a bad argument through its error output and returns kAddressNone.
  EXPECT_EQ(data->get_address_type(nullptr, &err), kAddressNone);
  EXPECT_EQ(err, kErrBadArgument);
}

// A socket that cannot be made gives the socket layer's status, whichever SNMP version the request
// goes over.
TEST(GetData, SocketFailuresGiveTheSameStatusOverSnmpV1AndSnmpV3) {
  struct Case {
    const char* name;
    // entry names the socket call that fails and wsa_error the Winsock error it returns.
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
    // Version 1 is SNMPv1 and version 2 SNMPv3; both must report the same status.
    for (int version : {1, 2}) {
      SCOPED_TRACE(std::string(c.name) + (version == 2 ? " over SNMPv3" : " over SNMPv1"));
      IQarGetData* data = qar_create_get_data(nullptr);
      ASSERT_NE(data, nullptr);
      // Open succeeds even when the socket will fail, because sockets are made when a request goes
      // out.
      ASSERT_EQ(data->open(c.host, c.type, 161, version, &usm, 100, 0, 0), kOk);
      ASSERT_EQ(data->add_oid("1.3.6.1.2.1.1.5", true), kOk);
      // SNMPv3 requests make their sockets in the worker process.
      if (c.entry != nullptr && version == 1) qarplat_winsock_fail(c.entry, c.wsa_error, -1);
      if (c.entry != nullptr && version == 2) {
        // SNMPv3 failures are planned in the worker program, passed on its command line as entry
        // and error code.
        V3WorkerPoolControl::use_program(
            SOCKET_FAILING_V3_WORKER,
            "--winsock-fail=" + std::string(c.entry) + ":" + std::to_string(c.wsa_error));
      }
      char text[kQarMaxStringLength + 1] = {};
      // The status of the first request, made by get_string, is what the socket layer reported.
      EXPECT_EQ(data->get_string(text), c.status);
      // Both hooks are reset before release, so later cases and tests run with working sockets and
      // the normal worker.
      qarplat_winsock_reset();
      V3WorkerPoolControl::use_program("", "");
      data->release();
    }
  }
}

TEST(GetData, AddressTypeNeedsNoOpen) {
  IQarGetData* data = qar_create_get_data(nullptr);
  int err = -1;
  // The type is parsed from the text alone; an unopened object still answers and reports kOk.
  EXPECT_EQ(data->get_address_type("fe80::1", &err), kAddressIPv6);
  EXPECT_EQ(err, kOk);
  EXPECT_EQ(data->get_address_type("10.1.2.3", &err), kAddressIPv4);
  data->release();
}

// With the instance flag, add_oid appends ".0". add_oid_integer joins the root and the suffix, so
// "1.3.6.1.2.1.1" with "7.0" gives "1.3.6.1.2.1.1.7.0" holding 72.
TEST_F(GetDataTest, AddOidAppendsTheInstanceAndANullValue) {
  ASSERT_EQ(open_on(161), kOk);
  ASSERT_EQ(data->add_oid("1.3.6.1.2.1.1.1", true), kOk);
  ASSERT_EQ(data->add_oid_integer("1.3.6.1.2.1.1", "7.0", 72), kOk);
  // A component that is not a number is refused, and the list keeps its two bindings.
  EXPECT_EQ(data->add_oid("1.3.x", false), kErrBadArgument);
  // device().pdu() is the request PDU that builds up between calls.
  IQasVarBindList* list = data->device().pdu()->get_var_bind_list();
  ASSERT_EQ(list->get_count(), 2u);
  EXPECT_STREQ(QasOid::from(list->get_at(0)->get_oid())->text(), "1.3.6.1.2.1.1.1.0");
  // A binding added for reading carries a NULL value until an answer fills it.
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
  // With the suffix "", add_oid_integer uses the root alone. So "1" has one component and is
  // refused, while "1" with the instance is 1.0. Under arc 2 a second arc above 39 is allowed, so
  // "2.999" passes.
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
    // A null suffix tests add_oid with the instance; any other row adds an integer 5 under root
    // plus suffix.
    int status = c.suffix == nullptr ? data->add_oid(c.oid.c_str(), true)
                                     : data->add_oid_integer(c.oid.c_str(), c.suffix, 5);
    EXPECT_EQ(status, c.status) << c.oid << " " << (c.suffix != nullptr ? c.suffix : "(instance)");
    IQasVarBindList* list = data->device().pdu()->get_var_bind_list();
    // A fresh open may leave no list at all, which counts as zero. A refused add must leave the
    // count at zero.
    EXPECT_EQ(list == nullptr ? 0u : list->get_count(), c.status == kOk ? 1u : 0u) << c.oid;
  }
}

// get_integer reads the first binding, 10, and takes only it out. The next request holds the old
// second binding and the new 1.3.6.1.2.1.1.8.0, which are answered 10 and 11 by position. The
// third element stays -5, and kErrNoSuchData reports that two values were asked for three.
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

// Every numeric type reads as its number while a 32-bit int holds it; anything else reads as the
// integer reading always did.
TEST_F(GetDataTest, GetIntegerReadsEveryNumericType) {
  // The marker that shows a value was never written.
  constexpr int kUntouched = -5;
  struct Case {
    const char* name;
    std::function<IQasValue*()> make;
    int status;
    int value;
  };
  // An unsigned 32-bit value with the given SNMP type tag.
  auto number = [](uint32_t v, int tag) {
    return [v, tag] { return qas_create_uint_value(v, tag, nullptr); };
  };
  // A Counter64 from high and low 32-bit halves: wide(1, 5) is 4294967301 and does not fit.
  auto wide = [](uint32_t high, uint32_t low) {
    return [high, low] { return qas_create_counter64(high, low, nullptr); };
  };
  // A value that carries only a type tag, for NULL and the SNMPv2 exception values.
  auto other = [](int tag) { return [tag] { return qas_create_value(tag, nullptr); }; };
  // Values up to 2147483647 are read. Anything larger reports kErrValueTooLarge and leaves the
  // output alone. Values that are not numbers read -1 with kOk.
  const std::vector<Case> cases = {
      {"INTEGER", [] { return integer(-7); }, kOk, -7},
      {"Counter32", number(7, kCounter32), kOk, 7},
      {"Gauge32 at the top of an int", number(2147483647u, kUnsigned32), kOk, 2147483647},
      {"TimeTicks", number(123456, kTimeTicks), kOk, 123456},
      {"Counter64", wide(0, 42), kOk, 42},
      {"Gauge32 above an int", number(2147483648u, kUnsigned32), kErrValueTooLarge, kUntouched},
      {"Counter32 at its top", number(4294967295u, kCounter32), kErrValueTooLarge, kUntouched},
      {"TimeTicks above an int", number(3000000000u, kTimeTicks), kErrValueTooLarge, kUntouched},
      {"Counter64 above 32 bits", wide(1, 5), kErrValueTooLarge, kUntouched},
      {"Counter64 above an int", wide(0, 2147483648u), kErrValueTooLarge, kUntouched},
      {"NULL", other(kNull), kOk, -1},
      {"noSuchObject", other(kNoSuchObject), kOk, -1},
      {"endOfMibView", other(kEndOfMibView), kOk, -1},
      {"OCTET STRING", [] { return text("12"); }, kOk, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The script captures the row by reference, which stays valid for the whole iteration using
    // it.
    ScriptedResponder responder(answer_with([&c](size_t) { return c.make(); }));
    ASSERT_EQ(open_on(responder.port()), kOk);
    ASSERT_EQ(data->add_oid("1.3.6.1.2.1.1.3", true), kOk);
    int value = kUntouched;
    EXPECT_EQ(data->get_integer(&value), c.status);
    EXPECT_EQ(value, c.value);
  }
}

// One value out of reach leaves its element alone; the others are read and taken out all the same.
TEST_F(GetDataTest, GetIntegersReadsPastAValueOutOfReach) {
  // Only position 1 gets 3000000000, above an int. The others read their position, so the expected
  // array is {0, -5, 2}.
  ScriptedResponder responder(answer_with([](size_t i) {
    return i == 1 ? qas_create_uint_value(3000000000u, kCounter32, nullptr)
                  : integer(static_cast<int32_t>(i));
  }));
  ASSERT_EQ(open_on(responder.port()), kOk);
  for (const char* oid : {"1.3.6.1.2.1.1.1", "1.3.6.1.2.1.1.2", "1.3.6.1.2.1.1.3"})
    ASSERT_EQ(data->add_oid(oid, true), kOk);
  int values[3] = {-5, -5, -5};
  // The error status reports the one value out of reach, while the other two are written.
  EXPECT_EQ(data->get_integers(values, 3), kErrValueTooLarge);
  EXPECT_EQ(values[0], 0);
  EXPECT_EQ(values[1], -5);
  EXPECT_EQ(values[2], 2);
  int value = 0;
  // The object is empty now, so this read has nothing to return.
  EXPECT_EQ(data->get_integer(&value), kErrNoSuchData) << "all three were taken out";
}

TEST_F(GetDataTest, GetIntegerOfAnSnmpV1NoSuchNameReadsTheNullValue) {
  ScriptedResponder responder([](IQasPdu* request, int) {
    // noSuchName (status 2) for binding 1. The reply copies the request's bindings, so the value
    // read is the NULL that was sent.
    return std::vector<ScriptedReply>{{ScriptedResponder::reply(request, 2, 1)}};
  });
  ASSERT_EQ(open_on(responder.port()), kOk);
  data->add_oid("1.3.6.1.2.1.1.99", true);
  int value = 0;
  EXPECT_EQ(data->get_integer(&value), kOk);
  // A NULL reads as -1, as in the numeric-type table.
  EXPECT_EQ(value, -1);
}

// Names of an SNMPv1 agent's MIB: three INTEGER objects, two it lacks and one it refuses to read.
constexpr const char* kServices = "1.3.6.1.2.1.1.7.0";
// The names are given with the instance, so the tests add them with add_oid(name, false).
constexpr const char* kUpTime = "1.3.6.1.2.1.1.3.0";
constexpr const char* kLastChange = "1.3.6.1.2.1.1.8.0";
constexpr const char* kMissing = "1.3.6.1.2.1.1.99.0";
constexpr const char* kAlsoMissing = "1.3.6.1.2.1.1.98.0";
constexpr const char* kRefused = "1.3.6.1.2.1.1.5.0";

// Whether the OID `a` comes after `b` in numeric order.
bool oid_after(const std::string& a, const std::string& b) {
  // QarHolder releases both parsed OIDs when the function returns.
  QarHolder<IQasOid> left(qas_create_oid_from_string(a.c_str(), nullptr));
  QarHolder<IQasOid> right(qas_create_oid_from_string(b.c_str(), nullptr));
  int relation = QasOid::from(left.get())->compare_numeric(*QasOid::from(right.get()));
  // Also true when b is a prefix of a. "1.3.6.1.2.1.1.7.0" comes after the root "1.3.6.1.2.1.1",
  // which a walk needs.
  return relation == kOidSortsAfter || relation == kOidOtherIsPrefix;
}

// An SNMPv1 agent of that MIB. A request of more than `split_above` bindings (when not 0) is
// answered tooBig; a GET or SET with a name the agent lacks noSuchName for the first such, with
// the request's bindings (holding values when `odd_values`, as no agent should); one with the
// refused name genErr; a GETNEXT noSuchName for the first name the MIB holds nothing after; any
// other with the values (a GETNEXT's of the MIB's next objects).
ScriptedResponder::Script v1_agent(size_t split_above = 0, bool odd_values = false) {
  return [split_above, odd_values](IQasPdu* request, int) {
    // Map order is by string. The GETNEXT search below still picks by numeric order through
    // oid_after.
    const std::map<std::string, int> mib = {{kServices, 72}, {kUpTime, 300}, {kLastChange, 8}};
    IQasVarBindList* list = request->get_var_bind_list();
    size_t count = list->get_count();
    // tooBig is decided on the count alone; a status of 1 skips the loop.
    int error_status = split_above != 0 && count > split_above ? 1 : 0;
    int64_t error_index = 0;
    std::vector<std::string> answered(count);
    // The loop stops at the first binding that sets an error, so the error index names only the
    // first such one.
    for (size_t i = 0; i < count && error_status == 0; ++i) {
      std::string name = QasOid::from(list->get_at(i)->get_oid())->text();
      if (request->get_type() == kGetNext) {
        // This keeps the smallest MIB object after the asked name. From "1.3.6.1.2.1.1" the
        // candidates 3.0, 7.0 and 8.0 all come after it, and 3.0 wins.
        for (const auto& [object, value] : mib) {
          if (oid_after(object, name) && (answered[i].empty() || oid_after(answered[i], object)))
            answered[i] = object;
        }
        if (answered[i].empty()) error_status = 2;
      } else if (mib.count(name) != 0) {
        answered[i] = name;
      } else {
        // The refused name gets genErr (5); every other unknown name gets noSuchName (2).
        error_status = name == kRefused ? 5 : 2;
      }
      // The error index counts from 1, so the first binding is index 1.
      if (error_status != 0) error_index = static_cast<int64_t>(i) + 1;
    }
    return std::vector<ScriptedReply>{
        {ScriptedResponder::reply(request, error_status, error_index, [&](IQasPdu* r) {
          IQasVarBindList* answers = r->get_var_bind_list();
          for (size_t i = 0; i < count; ++i) {
            IQasVarBind* binding = answers->get_at(i);
            // Only a success renames and fills bindings; an error reply returns the request's
            // bindings as they came.
            if (error_status == 0) {
              binding->set_oid(qas_create_oid_from_string(answered[i].c_str(), nullptr));
              binding->set_value(integer(mib.at(answered[i])));
            }
            // Odd values put numbers into a noSuchName reply, to show that the client never reads
            // them.
            if (error_status == 2 && odd_values) binding->set_value(integer(100 + int(i)));
          }
        })}};
  };
}

// The names of each request the responder saw.
std::vector<std::vector<std::string>> names_seen(ScriptedResponder& responder) {
  std::vector<std::vector<std::string>> out;
  // Only the names of each request are kept, in the order received, for comparison with a row.
  for (const SeenRequest& seen : responder.seen()) out.push_back(seen.names);
  return out;
}

// An SNMPv1 agent that lacks an object answers noSuchName for it alone: it reads as missing, and
// every other object of the request is asked again without it and read as the agent has it.
TEST_F(GetDataTest, AnSnmpV1ObjectMissingLosesNoOtherValue) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* name;
    Names asked;
    ScriptedResponder::Script agent;
    int status;
    std::vector<int> values;  // -5: left as it was
    std::vector<Names> seen;
  };
  // In the split row, four bindings over the limit of two get tooBig. The halves {S, M} and {U,
  // AM} then each get a noSuchName and go out again as {S} and {U}: five requests in all.
  const std::vector<Case> cases = {
      {"one missing between two",
       {kServices, kMissing, kServices},
       v1_agent(),
       kOk,
       {72, -1, 72},
       {{kServices, kMissing, kServices}, {kServices, kServices}}},
      {"several missing, each taken out in turn",
       {kMissing, kServices, kAlsoMissing, kUpTime},
       v1_agent(),
       kOk,
       {-1, 72, -1, 300},
       {{kMissing, kServices, kAlsoMissing, kUpTime},
        {kServices, kAlsoMissing, kUpTime},
        {kServices, kUpTime}}},
      {"all missing",
       {kMissing, kAlsoMissing},
       v1_agent(),
       kOk,
       {-1, -1},
       {{kMissing, kAlsoMissing}, {kAlsoMissing}}},
      {"the last missing",
       {kUpTime, kMissing},
       v1_agent(),
       kOk,
       {300, -1},
       {{kUpTime, kMissing}, {kUpTime}}},
      {"values in the noSuchName reply are never read",
       {kServices, kMissing, kUpTime},
       v1_agent(0, true),
       kOk,
       {72, -1, 300},
       {{kServices, kMissing, kUpTime}, {kServices, kUpTime}}},
      {"a split request, a missing object in each part",
       {kServices, kMissing, kUpTime, kAlsoMissing},
       v1_agent(2),
       kOk,
       {72, -1, 300, -1},
       {{kServices, kMissing, kUpTime, kAlsoMissing},
        {kServices, kMissing},
        {kServices},
        {kUpTime, kAlsoMissing},
        {kUpTime}}},
      {"the rest refused",
       {kMissing, kRefused},
       v1_agent(),
       kErrFailed,
       {-5, -5},
       {{kMissing, kRefused}, {kRefused}}},
      {"a part refused after a part with a missing object",
       {kMissing, kServices, kRefused, kUpTime},
       v1_agent(2),
       kErrFailed,
       {-5, -5, -5, -5},
       {{kMissing, kServices, kRefused, kUpTime},
        {kMissing, kServices},
        {kServices},
        {kRefused, kUpTime}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedResponder responder(c.agent);
    ASSERT_EQ(open_on(responder.port()), kOk);
    // The names already end in ".0", so no instance is added.
    for (const std::string& name : c.asked) ASSERT_EQ(data->add_oid(name.c_str(), false), kOk);
    std::vector<int> values(c.asked.size(), -5);
    EXPECT_EQ(data->get_integers(values.data(), static_cast<int>(values.size())), c.status);
    EXPECT_EQ(values, c.values);
    // A success takes out every binding it read; a failure leaves all of them.
    EXPECT_EQ(data->device().pdu()->get_var_bind_list()->get_count(),
              c.status == kOk ? 0u : c.asked.size())
        << "a failed call takes nothing out";
    EXPECT_EQ(names_seen(responder), c.seen);
  }
}

// A request carries no error: every GET, GETNEXT and SET goes out with error status and error
// index 0, whatever an earlier reply left in the object (noSuchName, genErr, a split after tooBig,
// the noSuchName that ends a walk), as in every part of a split and every round of a walk.
TEST_F(GetDataTest, EveryRequestGoesOutWithoutErrorStatusOrIndex) {
  constexpr const char* kSystem = "1.3.6.1.2.1.1";
  struct Case {
    const char* name;
    size_t split_above;  // the agent answers tooBig above this many bindings (0: never)
    std::function<void(QarGetData*)> calls;
    std::vector<int> types;  // of each request the agent saw
  };
  // ASSERT_EQ inside a void lambda returns from the lambda alone on failure.
  auto add = [](QarGetData* d, std::vector<const char*> names) {
    for (const char* name : names) ASSERT_EQ(d->add_oid(name, false), kOk);
  };
  // The status is ignored; only what each request carried on the wire matters here.
  auto read = [](QarGetData* d, int times) {
    for (int i = 0; i < times; ++i) {
      int value = 0;
      d->get_integer(&value);
    }
  };
  auto walk = [](QarGetData* d) {
    PduList out;
    EXPECT_EQ(d->walk(out.list, kSystem), kOk);
  };
  // The empty suffix adds each name as given, with the value 1, and one set() sends them.
  auto write = [](QarGetData* d, std::vector<const char*> names) {
    for (const char* name : names) ASSERT_EQ(d->add_oid_integer(name, "", 1), kOk);
    d->set();
  };
  // In the first row, {S, M, U} gets noSuchName and {S, U} is read; the next read sends {M, U},
  // then {U}; the third sends {U}. That makes five GETs, each with fields 0/0.
  const std::vector<Case> cases = {
      {"GETs after noSuchName",
       0,
       [&](QarGetData* d) {
         add(d, {kServices, kMissing, kUpTime});
         read(d, 3);
       },
       {kGet, kGet, kGet, kGet, kGet}},
      {"a GET after genErr",
       0,
       [&](QarGetData* d) {
         add(d, {kRefused});
         read(d, 2);
       },
       {kGet, kGet}},
      {"the parts of a split after tooBig and noSuchName",
       2,
       [&](QarGetData* d) {
         add(d, {kServices, kMissing, kUpTime});
         read(d, 1);
         add(d, {kLastChange});
         read(d, 1);
       },
       {kGet, kGet, kGet, kGet, kGet, kGet, kGet, kGet}},
      {"the rounds of a walk after noSuchName, and a GET after its last",
       0,
       [&](QarGetData* d) {
         add(d, {kMissing});
         read(d, 1);
         add(d, {kSystem});
         walk(d);
         read(d, 1);
       },
       {kGet, kGetNext, kGetNext, kGetNext, kGetNext, kGet}},
      {"SETs after noSuchName, genErr and tooBig",
       1,
       [&](QarGetData* d) {
         add(d, {kMissing});
         read(d, 1);
         write(d, {kMissing});
         write(d, {kRefused});
         write(d, {kServices, kUpTime});
         write(d, {kServices});
       },
       {kGet, kSet, kSet, kSet, kSet}},
  };
  auto name_of = [](int type) {
    // Request types are turned into labels, so a mismatch prints GET or SET rather than a number.
    return type == kGet ? "GET" : type == kGetNext ? "GETNEXT" : type == kSet ? "SET" : "other";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedResponder responder(v1_agent(c.split_above));
    ASSERT_EQ(open_on(responder.port()), kOk);
    c.calls(data);
    std::vector<std::string> sent;
    std::vector<std::string> expected;
    for (const SeenRequest& seen : responder.seen()) {
      sent.push_back(std::string(name_of(seen.type)) + " " + std::to_string(seen.error_status) +
                     "/" + std::to_string(seen.error_index));
    }
    // Every expected request carries error status 0 and error index 0.
    for (int type : c.types) expected.push_back(std::string(name_of(type)) + " 0/0");
    EXPECT_EQ(sent, expected);
  }
}

// The agent's reply to the request (its request id, from the address asked) whose bindings are not
// the request's, or a noSuchName that names none of them: nothing of it is read or taken out, and
// the call ends at once; no later datagram could answer it.
TEST_F(GetDataTest, AReplyThatDoesNotAnswerTheRequestEndsTheCall) {
  // edit turns a change of the reply's binding list into the reply callback form.
  auto edit = [](std::function<void(IQasVarBindList*)> change) {
    return [change](IQasPdu* r) { change(r->get_var_bind_list()); };
  };
  auto rename = [](IQasVarBindList* list, size_t i, const char* name) {
    list->get_at(i)->set_oid(qas_create_oid_from_string(name, nullptr));
  };
  // fewer drops the second binding, more appends a third one, and none swaps in an empty list.
  const auto fewer = edit([](IQasVarBindList* list) { list->remove_at(1, nullptr); });
  const auto more = edit([](IQasVarBindList* list) {
    list->add(qas_create_oid_from_string(kLastChange, nullptr), integer(8));
  });
  const auto none = [](IQasPdu* r) {
    r->set_var_bind_list(qas_create_var_bind_list(static_cast<int*>(nullptr)));
  };
  // other renames the first binding, swapped exchanges the two names, and twice gives both
  // bindings the first name.
  const auto other = edit([rename](IQasVarBindList* list) { rename(list, 0, kLastChange); });
  const auto swapped = edit([rename](IQasVarBindList* list) {
    rename(list, 0, kUpTime);
    rename(list, 1, kServices);
  });
  const auto twice = edit([rename](IQasVarBindList* list) { rename(list, 1, kServices); });
  struct Case {
    const char* name;
    int error_status;
    int64_t error_index;
    std::function<void(IQasPdu*)> edit;
    // A GETNEXT reply legitimately names objects other than those asked, so walk rows are run only
    // where the count or the error index is wrong.
    bool getnext;  // a GETNEXT answer may name other objects: only its count can be wrong
  };
  // noSuchName rows fail on the error index itself: 0, 3 past two bindings, -1, or an index whose
  // binding is missing or renamed.
  const std::vector<Case> cases = {
      {"fewer bindings", 0, 0, fewer, true},
      {"more bindings", 0, 0, more, true},
      {"no bindings", 0, 0, none, true},
      {"another object", 0, 0, other, false},
      {"another order", 0, 0, swapped, false},
      {"an object twice", 0, 0, twice, false},
      {"noSuchName of binding 0", 2, 0, nullptr, true},
      {"noSuchName beyond the bindings", 2, 3, nullptr, true},
      {"noSuchName of a negative index", 2, -1, nullptr, true},
      {"noSuchName without bindings", 2, 1, none, true},
      {"noSuchName with another object", 2, 1, other, true},
      {"noSuchName with another order", 2, 1, swapped, true},
      {"noSuchName with an object twice", 2, 2, twice, true},
      {"noSuchName with fewer bindings", 2, 1, fewer, true},
  };
  struct Call {
    const char* name;
    std::function<int(QarGetData*)> run;
  };
  const std::vector<Call> calls = {
      {"get_integers",
       [](QarGetData* d) {
         d->add_oid(kServices, false);
         d->add_oid(kUpTime, false);
         int values[2] = {-5, -5};
         int status = d->get_integers(values, 2);
         EXPECT_EQ(values[0], -5);
         EXPECT_EQ(values[1], -5);
         return status;
       }},
      {"set",
       [](QarGetData* d) {
         d->add_oid_integer(kServices, "", 1);
         d->add_oid_integer(kUpTime, "", 2);
         return d->set();
       }},
      {"walk",
       [](QarGetData* d) {
         d->add_oid(kServices, false);
         d->add_oid(kUpTime, false);
         PduList out;
         int status = d->walk(out.list, "1.3.6.1.2.1");
         EXPECT_EQ(out.list->get_count(), 0u);
         return status;
       }},
  };
  for (const Case& c : cases) {
    for (const Call& call : calls) {
      // Rows whose fault is a renamed binding cannot be noticed by a walk, so it is skipped for
      // them.
      if (std::string(call.name) == "walk" && !c.getnext) continue;
      SCOPED_TRACE(std::string(c.name) + ", " + call.name);
      ScriptedResponder responder([&c](IQasPdu* request, int) {
        return std::vector<ScriptedReply>{
            {ScriptedResponder::reply(request, c.error_status, c.error_index, [&](IQasPdu* r) {
              IQasVarBindList* list = r->get_var_bind_list();
              for (size_t i = 0; i < list->get_count(); ++i) {
                // A GETNEXT answer lies after what was asked.
                if (request->get_type() == kGetNext && c.error_status == 0)
                  list->get_at(i)->set_oid(qas_create_oid_from_string(
                      ("1.3.6.1.2.1.1.1" + std::to_string(i) + ".0").c_str(), nullptr));
                if (c.error_status == 0) list->get_at(i)->set_value(integer(7));
              }
              if (c.edit) c.edit(r);
            })}};
      });
      ASSERT_EQ(open_on(responder.port()), kOk);
      // Each call reports kErrNoSuchData, keeps both bindings and sends exactly one request.
      EXPECT_EQ(call.run(data), kErrNoSuchData);
      EXPECT_EQ(data->device().pdu()->get_var_bind_list()->get_count(), 2u) << "nothing taken out";
      EXPECT_EQ(responder.seen().size(), 1u) << "nothing asked again";
    }
  }
}

// A SET writes what add_oid_integer added since the object's last request, and nothing else: not
// the bindings an earlier GET, SET or walk left in the object, nor those of add_oid.
TEST_F(GetDataTest, ASetWritesOnlyWhatTheHostAddedSinceTheLastRequest) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* name;
    std::function<void(QarGetData*)> before;  // the calls before the last set()
    int status;
    std::vector<Names> sets;  // the names of each SET the agent saw
  };
  // The empty suffix adds the OID as given; the returned status is ignored.
  auto integer_of = [](const char* oid, int value) {
    return [oid, value](QarGetData* d) { d->add_oid_integer(oid, "", value); };
  };
  const std::vector<Case> cases = {
      {"a fresh object", [](QarGetData*) {}, kErrBadArgument, {}},
      {"after a read that left a binding",
       [&](QarGetData* d) {
         d->add_oid(kServices, false);
         d->add_oid(kUpTime, false);
         int value = 0;
         EXPECT_EQ(d->get_integer(&value), kOk);
         integer_of(kLastChange, 3)(d);
       },
       kOk,
       {{kLastChange}}},
      {"after a SET",
       [&](QarGetData* d) {
         integer_of(kServices, 1)(d);
         EXPECT_EQ(d->set(), kOk);
         integer_of(kUpTime, 2)(d);
       },
       kOk,
       {{kServices}, {kUpTime}}},
      {"a SET twice",
       [&](QarGetData* d) {
         integer_of(kServices, 1)(d);
         EXPECT_EQ(d->set(), kOk);
       },
       kErrBadArgument,
       {{kServices}}},
      {"after a walk",
       [&](QarGetData* d) {
         d->add_oid(kServices, false);
         PduList out;
         d->walk(out.list, "1.3.6.1.2.1.1");
         integer_of(kUpTime, 2)(d);
       },
       kOk,
       {{kUpTime}}},
      {"a binding added for a SET, then read",
       [&](QarGetData* d) {
         integer_of(kServices, 1)(d);
         int value = 0;
         d->add_oid(kUpTime, false);
         EXPECT_EQ(d->get_integer(&value), kOk);
       },
       kErrBadArgument,
       {}},
      {"add_oid only", [](QarGetData* d) { d->add_oid(kServices, false); }, kErrBadArgument, {}},
      {"between reads added",
       [&](QarGetData* d) {
         d->add_oid(kServices, false);
         integer_of(kUpTime, 2)(d);
         d->add_oid(kLastChange, false);
         integer_of(kServices, 4)(d);
       },
       kOk,
       {{kUpTime, kServices}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // GETNEXT answers lie outside the walk's root, so that the walk ends at once.
    ScriptedResponder responder([](IQasPdu* request, int) {
      return std::vector<ScriptedReply>{{ScriptedResponder::reply(request, 0, 0, [&](IQasPdu* r) {
        IQasVarBindList* list = r->get_var_bind_list();
        for (size_t i = 0; i < list->get_count(); ++i) {
          if (request->get_type() == kGetNext)
            list->get_at(i)->set_oid(qas_create_oid_from_string("1.3.6.1.2.1.2.1.0", nullptr));
          if (request->get_type() != kSet) list->get_at(i)->set_value(integer(7));
        }
      })}};
    });
    ASSERT_EQ(open_on(responder.port()), kOk);
    c.before(data);
    // The count before set() is recorded, because a SET must not take anything out of the object.
    size_t kept = data->device().pdu()->get_var_bind_list() != nullptr
                      ? data->device().pdu()->get_var_bind_list()->get_count()
                      : 0;
    EXPECT_EQ(data->set(), c.status);
    std::vector<Names> sets;
    for (const SeenRequest& seen : responder.seen()) {
      if (seen.type != kSet) continue;
      sets.push_back(seen.names);
      // Each written binding goes out with the INTEGER tag given by add_oid_integer.
      for (int tag : seen.tags) EXPECT_EQ(tag, kInteger);
    }
    EXPECT_EQ(sets, c.sets);
    IQasVarBindList* list = data->device().pdu()->get_var_bind_list();
    EXPECT_EQ(list != nullptr ? list->get_count() : 0, kept) << "the bindings stay in place";
  }
}

// The bindings keep their order around a SET: each is read where it was added.
TEST_F(GetDataTest, ASetLeavesTheBindingsInTheirOrder) {
  ScriptedResponder responder([](IQasPdu* request, int) {
    return std::vector<ScriptedReply>{{ScriptedResponder::reply(request, 0, 0, [&](IQasPdu* r) {
      IQasVarBindList* list = r->get_var_bind_list();
      // Only GETs are answered with values chosen by name, so a value read in the wrong place
      // would show up as the wrong number.
      for (size_t i = 0; request->get_type() == kGet && i < list->get_count(); ++i) {
        std::string name = QasOid::from(list->get_at(i)->get_oid())->text();
        list->get_at(i)->set_value(integer(name == kServices ? 72 : name == kUpTime ? 300 : 8));
      }
    })}};
  });
  ASSERT_EQ(open_on(responder.port()), kOk);
  ASSERT_EQ(data->add_oid(kServices, false), kOk);
  // This binding, added between two reads, is the only one the SET sends.
  ASSERT_EQ(data->add_oid_integer(kUpTime, "", 5), kOk);
  ASSERT_EQ(data->add_oid(kLastChange, false), kOk);
  // The first request seen is this SET, holding kUpTime alone.
  ASSERT_EQ(data->set(), kOk);
  int values[3] = {};
  ASSERT_EQ(data->get_integers(values, 3), kOk);
  EXPECT_EQ(std::vector<int>(values, values + 3), (std::vector<int>{72, 300, 8}));
  ASSERT_EQ(responder.seen().size(), 2u);
  // The GET after the SET asks for all three names in the order they were added.
  EXPECT_EQ(responder.seen()[1].names, (std::vector<std::string>{kServices, kUpTime, kLastChange}));
}

// A reply's error status other than SNMPv1's noSuchName is a refusal: its bindings are not values,
// nothing is taken out of the object, and the call names the refusal.
TEST_F(GetDataTest, RefusalsAreNeverReadAsValues) {
  struct Case {
    const char* name;
    int error_status;
    bool bindings;  // the reply carries the request's bindings, else none
    int result;
  };
  // genErr and readOnly map to kErrFailed, while noAccess and authorizationError map to
  // kErrSecurity. noSuchName is read as values.
  const std::vector<Case> cases = {
      {"genErr without bindings", 5, false, kErrFailed},
      {"genErr with the bindings", 5, true, kErrFailed},
      {"readOnly", 4, true, kErrFailed},
      {"noAccess", 6, true, kErrSecurity},
      {"authorizationError", 16, true, kErrSecurity},
      {"authorizationError without bindings", 16, false, kErrSecurity},
      {"noSuchName reads the NULLs", 2, true, kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedResponder responder([&c](IQasPdu* request, int) {
      return std::vector<ScriptedReply>{
          {ScriptedResponder::reply(request, c.error_status, 1, [&c](IQasPdu* r) {
            // Rows without bindings replace the reply's list with an empty one.
            if (!c.bindings)
              r->set_var_bind_list(qas_create_var_bind_list(static_cast<int*>(nullptr)));
          })}};
    });
    struct Call {
      const char* name;
      std::function<int(QarGetData*)> run;
      // On success get_integers takes out both bindings, get_string one, and a walk none.
      size_t taken;  // bindings a success takes out
    };
    const std::vector<Call> calls = {
        {"get_integers",
         [](QarGetData* d) {
           int values[2] = {5, 5};
           int status = d->get_integers(values, 2);
           // On success the second element reads -1, the NULL answered back. On failure the first
           // element keeps 5.
           EXPECT_EQ(values[status == kOk ? 1 : 0], status == kOk ? -1 : 5);
           return status;
         },
         2},
        {"get_string",
         [](QarGetData* d) {
           char buffer[kQarMaxStringLength + 1] = "untouched";
           int status = d->get_string(buffer);
           // A refused get_string leaves the buffer as it was; a success reads the NULL as an
           // empty string.
           EXPECT_STREQ(buffer, status == kOk ? "" : "untouched");
           return status;
         },
         1},
        {"walk",
         [](QarGetData* d) {
           PduList out;
           int status = d->walk(out.list, "1.3.6.1.2.1.1");
           // A walk must not append a refused reply.
           EXPECT_EQ(out.list->get_count(), 0u);
           return status;
         },
         0},
    };
    for (const Call& call : calls) {
      SCOPED_TRACE(call.name);
      ASSERT_EQ(open_on(responder.port()), kOk);
      ASSERT_EQ(data->add_oid("1.3.6.1.2.1.1.5", true), kOk);
      ASSERT_EQ(data->add_oid("1.3.6.1.2.1.1.6", true), kOk);
      EXPECT_EQ(call.run(data), c.result);
      size_t kept = data->device().pdu()->get_var_bind_list()->get_count();
      // On success 2 - taken bindings remain; on refusal both stay.
      EXPECT_EQ(kept, c.result == kOk ? 2 - call.taken : 2u);
    }
  }
}

TEST_F(GetDataTest, GetStringIsBoundedByTheBuffer) {
  struct Case {
    std::string agent_text;
    size_t size;  // 0: get_string
    std::string expected;
  };
  // get_string keeps at most 255 characters of the 400. With the sized call and 8 bytes, "Printer
  // ready" becomes the 7 characters "Printer" and a terminator.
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
    // The buffer is filled with '#' and is longer than any answer, so a write past the allowed
    // size shows up.
    std::vector<char> buffer(600, '#');
    int status = c.size == 0 ? data->get_string(buffer.data())
                             : data->get_string_sized(buffer.data(), c.size);
    ASSERT_EQ(status, kOk);
    EXPECT_EQ(std::string(buffer.data()), c.expected);
    // The first byte past the allowed space: 256 for get_string, or the size given.
    size_t limit = c.size == 0 ? kQarMaxStringLength + 1 : c.size;
    EXPECT_EQ(buffer[limit], '#') << "nothing written past the buffer";
  }
}

// Only a SET sends values: a GET or GETNEXT asks with NULLs, whatever the object's bindings hold
// from an earlier answer or from add_oid_integer, so that no request grows with what was read.
TEST_F(GetDataTest, OnlyASetSendsValues) {
  // A 400-character answer would visibly enlarge any request that carried it back.
  const std::string row(400, 'r');
  struct Case {
    const char* name;
    std::function<void(QarGetData*)> calls;
    std::vector<std::vector<int>> tags;  // of each request the agent saw
  };
  // One buffer serves every read in the rows; its contents are not checked.
  char buffer[kQarMaxStringLength + 1];
  // Expected tags per request: reads always send NULL. The last row's SET sends only the binding
  // added after the GET, as INTEGER.
  const std::vector<Case> cases = {
      {"a read after a long answer",
       [&](QarGetData* d) {
         d->add_oid("1.3.6.1.2.1.1.1", true);
         d->add_oid("1.3.6.1.2.1.1.4", true);
         d->get_string(buffer);
         d->get_string(buffer);
       },
       {{kNull, kNull}, {kNull}}},
      {"the rounds of a walk",
       [&](QarGetData* d) {
         d->add_oid("1.3.6.1.2.1.1", false);
         PduList out;
         d->walk(out.list, "1.3.6.1.2.1.1");
       },
       {{kNull}, {kNull}, {kNull}}},
      {"a GET of a binding added for a SET, then the SET",
       [&](QarGetData* d) {
         int value = 0;
         d->add_oid_integer("1.3.6.1.2.1.1", "7.0", 72);
         d->add_oid_integer("1.3.6.1.2.1.1", "8.0", 73);
         d->get_integer(&value);
         d->add_oid_integer("1.3.6.1.2.1.1", "9.0", 74);
         d->set();
       },
       {{kNull, kNull}, {kInteger}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Answers below 1.3.6.1.2.1.1 for the first two rounds, then outside it.
    ScriptedResponder responder([&row](IQasPdu* request, int index) {
      return std::vector<ScriptedReply>{{ScriptedResponder::reply(request, 0, 0, [&](IQasPdu* r) {
        IQasVarBindList* list = r->get_var_bind_list();
        for (size_t i = 0; i < list->get_count(); ++i) {
          if (request->get_type() == kGetNext) {
            std::string next = index < 2 ? "1.3.6.1.2.1.1." + std::to_string(index + 1) + ".0"
                                         : "1.3.6.1.2.1.2.1.0";
            list->get_at(i)->set_oid(qas_create_oid_from_string(next.c_str(), nullptr));
          }
          // Every GET or GETNEXT answer is the long row string; a SET reply is left as its echo.
          if (request->get_type() != kSet) list->get_at(i)->set_value(text(row));
        }
      })}};
    });
    ASSERT_EQ(open_on(responder.port()), kOk);
    c.calls(data);
    std::vector<std::vector<int>> tags;
    for (const SeenRequest& seen : responder.seen()) tags.push_back(seen.tags);
    EXPECT_EQ(tags, c.tags);
  }
}

// tooBig to more than one binding.
std::vector<ScriptedReply> too_big_above_one(IQasPdu* request, int) {
  // Only a request of one binding is answered without tooBig.
  size_t count = request->get_var_bind_list()->get_count();
  return {{ScriptedResponder::reply(request, count > 1 ? 1 : 0, 0)}};
}

// A SET is all or nothing: too big, it fails whole and nothing more goes out, where a GET of the
// same bindings is split.
TEST_F(GetDataTest, TooBigSetIsNeverSplit) {
  struct Case {
    const char* name;
    int type;
    size_t bindings;
    int max_message_size;  // 0: the cap
    ScriptedResponder::Script script;
    int result;
    std::vector<size_t> sent;  // bindings of each request the agent saw
  };
  // A GET of three is split after tooBig: 3, then 2, then 1 and 1, then the remaining 1, for {3,
  // 2, 1, 1, 1}. Every SET goes out at most once.
  const std::vector<Case> cases = {
      {"SET answered tooBig", kSet, 3, 0, too_big_above_one, kErrResponseTooBig, {3}},
      {"single SET answered tooBig",
       kSet,
       1,
       0,
       [](IQasPdu* request, int) {
         return std::vector<ScriptedReply>{{ScriptedResponder::reply(request, 1, 0)}};
       },
       kErrResponseTooBig,
       {1}},
      {"SET whose reply overflows the receive buffer",
       kSet,
       3,
       0,
       [](IQasPdu* request, int index) {
         // A 3000-byte datagram exceeds the receive buffer; that is reported as kErrResponseTooBig
         // with no second try.
         if (index == 0) return std::vector<ScriptedReply>{{std::string(3000, '\x30')}};
         return std::vector<ScriptedReply>{{ScriptedResponder::reply(request)}};
       },
       kErrResponseTooBig,
       {3}},
      {"SET over the message size",
       kSet,
       10,
       120,
       [](IQasPdu* request, int) {
         // Ten integer bindings cannot fit 120 bytes, so the SET fails before sending (sent stays
         // empty).
         return std::vector<ScriptedReply>{{ScriptedResponder::reply(request)}};
       },
       kErrRequestTooBig,
       {}},
      {"GET answered tooBig", kGet, 3, 0, too_big_above_one, kOk, {3, 2, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedResponder responder(c.script);
    // A 300 ms time-out with no retry keeps the cases short; the last argument is the row's
    // message size.
    ASSERT_EQ(data->open("127.0.0.1", kAddressIPv4, responder.port(), 1, nullptr, 300, 0,
                         c.max_message_size),
              kOk);
    for (size_t i = 0; i < c.bindings; ++i) {
      std::string suffix = std::to_string(i + 1) + ".0";
      // SET rows add under the root with a suffix; GET rows add the full name without the
      // instance.
      ASSERT_EQ(c.type == kSet ? data->add_oid_integer("1.3.6.1.2.1.1", suffix.c_str(), 1)
                               : data->add_oid(("1.3.6.1.2.1.1." + suffix).c_str(), false),
                kOk);
    }
    int values[3] = {};
    EXPECT_EQ(c.type == kSet ? data->set() : data->get_integers(values, 3), c.result);
    std::vector<size_t> sent;
    for (const SeenRequest& seen : responder.seen()) {
      EXPECT_EQ(seen.type, c.type);
      sent.push_back(seen.var_binds);
    }
    EXPECT_EQ(sent, c.sent);
  }
}

TEST_F(GetDataTest, SetMapsTheReplyErrorStatus) {
  struct Case {
    int error_status;
    int result;
  };
  // noSuchName (2) and noAccess (6) become kErrNoSuchData for a SET. readOnly (4) and status 17
  // become kErrFailed.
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

// One object used from two threads: a call that finds another one running is refused at once and
// changes nothing, and the running one ends as it would have alone.
TEST_F(GetDataTest, ACallWhileAnotherRunsIsRefusedAndChangesNothing) {
  std::mutex mutex;
  std::condition_variable answer;
  bool go = false;
  // The responder blocks each answer until go is set, so the first call stays running while others
  // are tried.
  ScriptedResponder responder([&](IQasPdu* request, int) {
    std::unique_lock<std::mutex> hold(mutex);
    answer.wait(hold, [&] { return go; });
    return answer_with([](size_t) { return integer(7); })(request, 0);
  });
  ASSERT_EQ(open_on(responder.port()), kOk);
  ASSERT_EQ(data->add_oid("1.3.6.1.2.1.1.7", true), kOk);
  int value = 0;
  // Starts as a failure, so a thread that never stored its status cannot pass.
  int result = kErrFailed;
  std::thread running([&] { result = data->get_integer(&value); });
  // Waiting for the responder to see the request guarantees that get_integer is inside its call
  // before the others are tried.
  ASSERT_TRUE(wait_until([&] { return responder.seen().size() == 1; }));

  char buffer[kQarMaxStringLength + 1];
  int values[2];
  QarUsmParams usm = {"noauthuser", kNoAuthNoPriv, 0, 0, nullptr, nullptr, nullptr};
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"open", [&] { return data->open("127.0.0.1", kAddressIPv4, 1, 2, &usm, 100, 0, 0); }},
      {"add_oid", [&] { return data->add_oid("1.3.6.1.2.1.1.5", true); }},
      {"add_oid_integer", [&] { return data->add_oid_integer("1.3.6.1.2.1.1", "5.0", 1); }},
      {"set", [&] { return data->set(); }},
      {"walk",
       [&] {
         PduList out;
         return data->walk(out.list, "1.3.6.1");
       }},
      {"get_string", [&] { return data->get_string(buffer); }},
      {"get_string_sized", [&] { return data->get_string_sized(buffer, 8); }},
      {"get_integers", [&] { return data->get_integers(values, 2); }},
      {"get_integer", [&] { return data->get_integer(values); }},
  };
  // Every call made while the first one runs returns kErrBusy.
  for (const auto& [name, call] : calls) EXPECT_EQ(call(), kErrBusy) << name;
  data->set_community("other");
  {
    // go is set under the mutex before the notify, so the responder's wait cannot miss it.
    std::lock_guard<std::mutex> hold(mutex);
    go = true;
  }
  answer.notify_all();
  // The thread is joined before result and value are read, so its writes are visible.
  running.join();
  EXPECT_EQ(result, kOk);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(data->device().pdu()->get_var_bind_list()->get_count(), 0u) << "nothing added";
  EXPECT_EQ(target()->get_version(), kVersion1) << "not opened again";
  EXPECT_STREQ(data->device().community(), "public");
  EXPECT_EQ(responder.seen().size(), 1u);
}

TEST_F(GetDataTest, SilentAgentTimesOut) {
  ScriptedResponder responder([](IQasPdu*, int) { return std::vector<ScriptedReply>{}; });
  // A 100 ms time-out and one retry: the request goes out twice, and then kErrTimeout is reported.
  ASSERT_EQ(open_on(responder.port(), 100, 1), kOk);
  data->add_oid("1.3.6.1.2.1.1.1", true);
  int value = 0;
  EXPECT_EQ(data->get_integer(&value), kErrTimeout);
  EXPECT_EQ(responder.seen().size(), 2u);
}

// A read or walk of an object that holds no binding still sends its request, empty: the agent's
// empty answer has nothing to read (kErrNoSuchData), a silent agent lets it time out after its
// tries, and a message size too small for even the empty message sends nothing.
TEST_F(GetDataTest, AnObjectWithoutBindingsSendsAnEmptyRequest) {
  struct Agent {
    const char* name;
    bool answers;
    int max_message_size;  // 0: the cap
    int result;
    size_t requests;  // each of them empty
  };
  // A size of 20 cannot hold even the empty message, so nothing is sent. A size of 40 can, so the
  // agent's empty answer gives kErrNoSuchData.
  const std::vector<Agent> agents = {
      {"an agent that answers", true, 0, kErrNoSuchData, 1},
      {"a silent agent, one retry", false, 0, kErrTimeout, 2},
      {"a message size below the empty message's", true, 20, kErrCannotFragment, 0},
      {"a message size that holds the empty message", true, 40, kErrNoSuchData, 1},
  };
  struct Call {
    const char* name;
    std::function<int(QarGetData*)> run;
    int type;
  };
  char text[kQarMaxStringLength + 1];
  int values[2];
  // Reads send a GET and a walk sends a GETNEXT, each with zero bindings.
  const std::vector<Call> calls = {
      {"get_string", [&](QarGetData* d) { return d->get_string(text); }, kGet},
      {"get_integer", [&](QarGetData* d) { return d->get_integer(values); }, kGet},
      {"get_integers", [&](QarGetData* d) { return d->get_integers(values, 2); }, kGet},
      {"walk",
       [](QarGetData* d) {
         PduList out;
         return d->walk(out.list, "1.3.6.1.2.1.1");
       },
       kGetNext},
  };
  for (const Agent& a : agents) {
    for (const Call& call : calls) {
      SCOPED_TRACE(std::string(a.name) + ", " + call.name);
      ScriptedResponder responder([&a](IQasPdu* request, int) {
        if (!a.answers) return std::vector<ScriptedReply>{};
        return std::vector<ScriptedReply>{{ScriptedResponder::reply(request)}};
      });
      // Answering agents get a long time-out, because they answer at once; the silent one gets 100
      // ms with one retry.
      ASSERT_EQ(data->open("127.0.0.1", kAddressIPv4, responder.port(), 1, nullptr,
                           a.answers ? 30000 : 100, 1, a.max_message_size),
                kOk);
      EXPECT_EQ(call.run(data), a.result);
      std::vector<SeenRequest> seen = responder.seen();
      EXPECT_EQ(seen.size(), a.requests);
      for (const SeenRequest& request : seen) {
        EXPECT_EQ(request.type, call.type);
        EXPECT_EQ(request.var_binds, 0u);
      }
    }
  }
}

// A message size too small for a message of one binding cannot be helped by a split:
// kErrCannotFragment, or kErrRequestTooBig when it is smaller than that binding alone. Nothing is
// sent then; a size that holds one binding a message has the bindings asked for in parts.
TEST_F(GetDataTest, AMessageSizeTooSmallForOneBindingFailsUnsent) {
  // sysLocation.0 with a NULL value is 14 bytes; a message of it with the community "public",
  // 40 to 43 (by the request id's length).
  struct Case {
    const char* name;
    size_t bindings;
    int max_message_size;
    int result;
    size_t requests;
  };
  // A size of 13 is below the 14-byte binding. A size of 14 to 39 holds the binding but not its
  // message of 40 to 43 bytes. A size of 50 holds one binding per message but not two, so two
  // requests go out.
  const std::vector<Case> cases = {
      {"smaller than the binding", 1, 13, kErrRequestTooBig, 0},
      {"the binding, but not the message around it", 1, 14, kErrCannotFragment, 0},
      {"the binding, but not the message around it, by a byte", 1, 39, kErrCannotFragment, 0},
      {"a message of the binding", 1, 43, kOk, 1},
      {"one binding a message, of two", 2, 50, kOk, 2},
      {"neither of two", 2, 30, kErrCannotFragment, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedResponder responder(answer_with([](size_t) { return text("Room 2"); }));
    ASSERT_EQ(data->open("127.0.0.1", kAddressIPv4, responder.port(), 1, nullptr, 30000, 0,
                         c.max_message_size),
              kOk);
    // The same name is added twice; each answer fills its own binding.
    for (size_t i = 0; i < c.bindings; ++i) ASSERT_EQ(data->add_oid("1.3.6.1.2.1.1.6", true), kOk);
    char location[kQarMaxStringLength + 1] = "";
    EXPECT_EQ(data->get_string(location), c.result);
    // A failed read leaves the empty starting text.
    EXPECT_STREQ(location, c.result == kOk ? "Room 2" : "");
    EXPECT_EQ(responder.seen().size(), c.requests);
  }
}

// An SNMPv1 reply whose error status lies outside 0 to 18 (a negative one too), or whose error
// index does not fit 32 bits, does not decode: it is skipped as any datagram that answers
// nothing, so the request waits out its tries unless a reply it can read comes.
TEST_F(GetDataTest, ErrorFieldsThatDoNotDecodeAreSkipped) {
  // The reply's error status and error index, as they go on the wire.
  auto with_error_fields = [](std::string reply, const std::string& status,
                              const std::string& index) {
    // The edit finds the reply's error-status and error-index fields and how much their
    // replacement changes the length, then writes the new bytes.
    size_t pdu = ber_community_pdu(reply);
    size_t status_at = ber_end(reply, ber_value(reply, pdu));
    size_t index_end = ber_end(reply, ber_end(reply, status_at));
    size_t grown = status.size() + index.size() - (index_end - status_at);
    reply.replace(status_at, index_end - status_at, status + index);
    // Short lengths only: the message is far below 128 bytes.
    reply[1] = static_cast<char>(reply[1] + grown);
    reply[pdu + 1] = static_cast<char>(reply[pdu + 1] + grown);
    return reply;
  };
  // The error field value 0 as it goes on the wire.
  const std::string zero("\x02\x01\x00", 3);
  struct Case {
    const char* name;
    std::string status;
    std::string index;
  };
  const std::vector<Case> cases = {
      {"error status -1", std::string("\x02\x01\xff", 3), zero},
      {"error status 19", std::string("\x02\x01\x13", 3), zero},
      {"error status 2^31", std::string("\x02\x05\x00\x80\x00\x00\x00", 7), zero},
      {"error index 2^32", zero, std::string("\x02\x05\x01\x00\x00\x00\x00", 7)},
      {"error index -2^31 - 1", zero, std::string("\x02\x05\xff\x7f\xff\xff\xff", 7)},
  };
  for (const Case& c : cases) {
    // With a genuine reply after the bad one, a single request reads 72. Without one, the request
    // and its retry time out.
    for (bool then_genuine : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (then_genuine ? ", then a genuine reply" : ""));
      ScriptedResponder responder([&](IQasPdu* request, int) {
        std::string genuine = ScriptedResponder::reply(request, 0, 0, [](IQasPdu* r) {
          r->get_var_bind_list()->get_at(0)->set_value(integer(72));
        });
        // Each request is answered by the altered reply first; the genuine one follows only in the
        // second pass.
        std::vector<ScriptedReply> replies = {{with_error_fields(genuine, c.status, c.index)}};
        if (then_genuine) replies.push_back({genuine});
        return replies;
      });
      ASSERT_EQ(open_on(responder.port(), then_genuine ? 30000 : 100, 1), kOk);
      ASSERT_EQ(data->add_oid("1.3.6.1.2.1.1.7", true), kOk);
      int value = -5;
      EXPECT_EQ(data->get_integer(&value), then_genuine ? kOk : kErrTimeout);
      EXPECT_EQ(value, then_genuine ? 72 : -5);
      EXPECT_EQ(responder.seen().size(), then_genuine ? 1u : 2u);
    }
  }
}

// A device with SNMP switched off answers with an ICMP port-unreachable, which is no answer.
TEST_F(GetDataTest, AClosedPortTimesOutAfterItsTries) {
  unsigned short closed = 0;
  {
    // A socket is made and released just to learn a free local port, where nothing is expected to
    // listen afterwards.
    IDataGramSocket* socket = nullptr;
    ASSERT_EQ(qar_create_datagram_socket(kAddressIPv4, &socket), kOk);
    closed = socket->get_local_address()->get_port();
    socket->release();
  }
  ASSERT_EQ(open_on(closed, 100, 1), kOk);
  data->add_oid("1.3.6.1.2.1.1.1", true);
  int value = 0;
  EXPECT_EQ(data->get_integer(&value), kErrTimeout);
}

// Datagrams that look like answers but are not: none of them may change the object or its result.
TEST_F(GetDataTest, RequestsTakeOnlyWhatAnswersThem) {
  struct Case {
    const char* name;
    std::function<std::string(IQasPdu*)> reply;
    bool set;
  };
  // The request echoed back, and an SNMPv2c reply under another community, must each be ignored as
  // no answer.
  std::vector<Case> cases = {
      {"a SET echoed back", [](IQasPdu* request) { return ScriptedResponder::encode(request); },
       true},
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
    // One retry means two identical requests reach the responder before kErrTimeout.
    ASSERT_EQ(open_on(responder.port(), 100, 1), kOk);
    int value = 0;
    if (c.set) {
      data->add_oid_integer("1.3.6.1.2.1.1", "7.0", 72);
      EXPECT_EQ(data->set(), kErrTimeout);
    } else {
      data->add_oid("1.3.6.1.2.1.1.7", true);
      EXPECT_EQ(data->get_integer(&value), kErrTimeout);
    }
    // The binding added before the call is still there; nothing was read or taken out.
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
  // The GETNEXT answer's tag: INTEGER gives the round number as its value, and any other tag gives
  // a value of that type alone.
  int tag = kInteger;  // or an exception tag
  // A non-zero status answers with that error and the request's bindings; the OID is then unused.
  int error_status = 0;
};

ScriptedResponder::Script walk_script(std::vector<WalkStep> steps) {
  return [steps](IQasPdu* request, int index) {
    // Rounds past the script's end get noSuchName, which ends a walk over SNMPv1.
    WalkStep step = index < static_cast<int>(steps.size()) ? steps[index] : WalkStep{"", 0, 2};
    return std::vector<ScriptedReply>{{ScriptedResponder::reply(
        request, step.error_status, step.error_status ? 1 : 0, [&](IQasPdu* r) {
          if (step.error_status != 0) return;
          IQasVarBind* vb = r->get_var_bind_list()->get_at(0);
          vb->set_oid(qas_create_oid_from_string(step.oid.c_str(), nullptr));
          // The round index is the value, so the answers differ from one round to the next.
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
    // Empty PDUs put in before the walk, counted against the answers bound.
    size_t already = 0;        // PDUs in the list before the walk
    // When non-zero, one PDU of this many bytes is put in before the walk, counted against the
    // bytes bound.
    size_t already_bytes = 0;  // bytes of one PDU in the list before the walk
  };
  // clang-format off
  std::vector<Case> cases = {
      {"third answer outside the root", {{"1.3.6.1.2.1.1.1.0"}, {"1.3.6.1.2.1.1.2.0"}, {"1.3.6.1.2.1.2.1.0"}}, kOk, 2, 3},
      {"first answer outside", {{"1.3.6.1.2.1.2.1.0"}}, kOk, 0, 1},
      {"first answer the root itself", {{"1.3.6.1.2.1.1"}}, kErrWalkNotIncreasing, 0, 1},
      {"first answer a prefix of the root", {{"1.3.6.1.2.1"}}, kErrWalkNotIncreasing, 0, 1},
      {"first answer before the root", {{"1.3.6.1.2.1.0.9"}}, kErrWalkNotIncreasing, 0, 1},
      {"agent goes back to the root", {{"1.3.6.1.2.1.1.1.0"}, {"1.3.6.1.2.1.1"}}, kErrWalkNotIncreasing, 1, 2},
      {"numeric order across a digit count", {{"1.3.6.1.2.1.1.9.1"}, {"1.3.6.1.2.1.1.10.1"}, {"1.3.6.1.2.2"}}, kOk, 2, 3},
      {"end of the MIB: noSuchName", {{"1.3.6.1.2.1.1.1.0"}, {"", kInteger, 2}}, kOk, 1, 2},
      {"endOfMibView", {{"1.3.6.1.2.1.1.1.0"}, {"1.3.6.1.2.1.1.1.0", kEndOfMibView}}, kOk, 1, 2},
      {"agent repeats the OID asked for", {{"1.3.6.1.2.1.1.1.0"}, {"1.3.6.1.2.1.1.1.0"}}, kErrWalkNotIncreasing, 1, 2},
      {"agent goes backwards", {{"1.3.6.1.2.1.1.5.0"}, {"1.3.6.1.2.1.1.2.0"}}, kErrWalkNotIncreasing, 1, 2},
      {"genErr", {{"1.3.6.1.2.1.1.1.0"}, {"", kInteger, 5}}, kErrFailed, 1, 2},
      {"the list at its bound", {{"1.3.6.1.2.1.1.1.0"}, {"1.3.6.1.2.1.1.2.0"}, {"1.3.6.1.2.1.1.3.0"}, {"1.3.6.1.2.1.1.4.0"}, {"1.3.6.1.2.2"}}, kErrWalkTooLong, 2, 3, kQarMaxWalkAnswers - 2},
      // Each answer counts 9 components and an INTEGER: 37.
      {"the list's bytes at their bound", {{"1.3.6.1.2.1.1.1.0"}, {"1.3.6.1.2.1.1.2.0"}, {"1.3.6.1.2.1.1.3.0"}, {"1.3.6.1.2.2"}}, kErrWalkTooLong, 2, 3, 0, kQarMaxWalkBytes - 2 * 37},
      {"a list already past the bytes bound", {{"1.3.6.1.2.1.1.1.0"}, {"1.3.6.1.2.2"}}, kErrWalkTooLong, 0, 1, 0, kQarMaxWalkBytes + 8},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedResponder responder(walk_script(c.steps));
    ASSERT_EQ(open_on(responder.port()), kOk);
    // The binding added here is unused by walk, which starts from the root passed to it.
    data->add_oid("1.3.6.1.2.1.1", false);
    QarLong err = 0;
    IQarPtrList<IQasPdu>* out = qas_create_pdu_list(&err);
    // The empty PDUs count toward the answers bound even though they hold no bindings.
    for (size_t i = 0; i < c.already; ++i) out->push_back(qas_create_pdu(nullptr));
    if (c.already_bytes != 0) {
      // A name of two components (8) and the rest in one value.
      IQasPdu* big = qas_create_pdu(nullptr);
      // The two-component name takes 8 bytes, so the text fills the PDU to already_bytes.
      big->add_var_bind(qas_create_oid_from_string("1.3", nullptr),
                        text(std::string(c.already_bytes - 8, 'x')));
      out->push_back(big);
    }
    EXPECT_EQ(data->walk(out, "1.3.6.1.2.1.1"), c.result);
    // Only PDUs appended by the walk are counted, not those placed there beforehand.
    EXPECT_EQ(out->get_count() - c.already - (c.already_bytes != 0 ? 1 : 0), c.appended);
    EXPECT_EQ(responder.seen().size(), c.requests);
    // Every round of a walk is a GETNEXT.
    for (const SeenRequest& s : responder.seen()) EXPECT_EQ(s.type, kGetNext);
    out->release();
  }
}

// One loopback responder answers once, so the broadcast list holds exactly one packet.
TEST(BroadcastGetData, GetBroadcastHandsOutOnePacketPerResponder) {
  ScriptedResponder responder(answer_with([](size_t) { return integer(3); }));
  IQarBroadcastGetData* data = qar_create_broadcast_get_data(nullptr);
  // Opens over SNMPv1 with a 150 ms time-out and no retry, the window in which answers are
  // collected.
  ASSERT_EQ(data->open("127.0.0.1", kAddressIPv4, responder.port(), 1, nullptr, 150, 0, 0), kOk);
  ASSERT_EQ(data->add_oid("1.3.6.1.2.1.25.3.2.1.5.1"), kOk);
  IQasSnmpPacketList* list = nullptr;
  ASSERT_EQ(data->get_broadcast(&list), kOk);
  ASSERT_EQ(list->get_count(), 1u);
  // A null output pointer is refused before any request is made.
  EXPECT_EQ(data->get_broadcast(nullptr), kErrBadArgument);
  // The caller releases the returned list as well as the object.
  list->release();
  data->release();
}

}  // namespace
