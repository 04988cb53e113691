// Traps sent by Net-SNMP's snmptrap to a listener on a free loopback port.
#include "snmp/trap/trap_session.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "corvane/iqas_pdu.h"
#include "corvane/iqas_var_bind.h"
#include "corvane/iqas_var_bind_list.h"
#include "corvane/qar_status.h"
#include "net/iqar_network_address.h"
#include "runtime/container/qar_holder.h"
#include "snmp/pdu/iqas_snmp_packet.h"
#include "snmp/pdu/trap_oid.h"
#include "snmp/target/iqas_community_target.h"
#include "snmp/target/iqas_snmp_target.h"
#include "snmp/value/value_support.h"
#include "support/private_agent.h"

namespace {

// Keeps a clone of every trap it is given; the listener releases its own packet afterwards.
class KeepingObserver final : public IQasTrapObserver {
 public:
  // Releases each clone that on_trap kept.
  ~KeepingObserver() {
    for (IQasSnmpPacket* packet : packets_) packet->release();
  }

  // Clones outside the lock and stores only a non-null copy; notify_all wakes any wait_for so it
  // can recheck the count.
  void on_trap(IQasSnmpPacket* packet) override {
    int err = 1;
    IQasSnmpPacket* copy = packet->clone(&err);
    std::lock_guard<std::mutex> lock(mutex_);
    if (copy != nullptr) packets_.push_back(copy);
    changed_.notify_all();
  }

  // False when fewer came in a generous while: a lost trap must fail the test, not hang it.
  bool wait_for(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // With the predicate, this returns true as soon as count packets are held, or false after 20
    // seconds.
    return changed_.wait_for(lock, std::chrono::seconds(20),
                             [&] { return packets_.size() >= count; });
  }

  // Returns a copy of the pointer list; the packets stay owned by the observer and are valid only
  // while it lives.
  std::vector<IQasSnmpPacket*> packets() {
    std::lock_guard<std::mutex> lock(mutex_);
    return packets_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<IQasSnmpPacket*> packets_;
};

struct TrapFamily {
  const char* name;
  AddressType type;
  const char* loopback;
  bool port_zero;  // let the listener pick the port, else a free one is chosen first
};

class TrapReception : public ::testing::TestWithParam<TrapFamily> {
 protected:
  void SetUp() override {
    if (GetParam().type == kAddressIPv6 && !ipv6_loopback_available())
      GTEST_SKIP() << "::1 cannot be bound here";
    // Port 0 lets the session choose; otherwise free_udp_port picks one, and 0 from it is a
    // failure caught by the next assertion.
    uint16_t port = GetParam().port_zero ? 0 : free_udp_port(false);
    ASSERT_TRUE(GetParam().port_zero || port != 0);
    int err = 1;
    // err starts at 1, so kOk proves the call wrote it.
    session_ = qas_create_trap_session(GetParam().type, port, &err);
    ASSERT_EQ(err, kOk);
    ASSERT_NE(session_, nullptr);
    QarHolder<IQarNetworkAddress> local;
    ASSERT_EQ(session_->get_socket_address(local.out()), kOk);
    // The port actually bound is read back, which is the only way to learn it when 0 was asked
    // for.
    port_ = local.get()->get_port();
    if (!GetParam().port_zero) {
      EXPECT_EQ(port_, port);
    }
    ASSERT_NE(port_, 0);
  }

  // Does nothing if SetUp stopped before a session existed. Otherwise the session is released only
  // after stop and then join have returned.
  void TearDown() override {
    if (session_ == nullptr) return;
    session_->stop();
    session_->join();
    session_->release();
  }

  std::string peer() const {
    // Net-SNMP transport prefixes that snmptrap understands, with the port bound in SetUp.
    const std::string host = GetParam().type == kAddressIPv6 ? "udp6:[::1]" : "udp:127.0.0.1";
    return host + ":" + std::to_string(port_);
  }

  void send_trap(const std::vector<std::string>& trap, const char* version = "-v1") {
    // The version, community and peer come first, then the trap's own arguments.
    std::vector<std::string> args = {version, "-c", "public", peer()};
    args.insert(args.end(), trap.begin(), trap.end());
    int code = -1;
    std::string out = PrivateAgent::run_tool("snmptrap", args, &code);
    ASSERT_EQ(code, 0) << out;
  }

  // Sends raw bytes to the listener through a fresh UDP socket, bypassing snmptrap.
  void send_junk(const std::string& bytes) {
    const bool v6 = GetParam().type == kAddressIPv6;
    int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_storage to{};
    socklen_t length = 0;
    if (v6) {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&to);
      in6->sin6_family = AF_INET6;
      in6->sin6_port = htons(port_);
      in6->sin6_addr = in6addr_loopback;
      length = sizeof(sockaddr_in6);
    } else {
      auto* in4 = reinterpret_cast<sockaddr_in*>(&to);
      in4->sin_family = AF_INET;
      in4->sin_port = htons(port_);
      in4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof(sockaddr_in);
    }
    // sendto returns the number of bytes sent, which must equal the whole datagram.
    EXPECT_EQ(sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), length),
              static_cast<ssize_t>(bytes.size()));
    close(fd);
  }

  TrapSession* session_ = nullptr;
  uint16_t port_ = 0;
};

// Generic and specific trap come back from the trap OID that the decoder puts in the enterprise.
struct ExpectedTrap {
  // In snmptrap -v1 order; each binding is an OID, a type letter and a value.
  std::vector<std::string> args;  // enterprise, agent, generic, specific, uptime, bindings
  std::string trap_oid;
  // The expected OID after split_trap_oid and trap_numbers_from_oid have shortened the clone.
  std::string base;  // the enterprise, or the standard traps' base for a generic trap
  int32_t generic;
  int32_t specific;
  uint32_t time_stamp;
  std::vector<std::pair<std::string, std::string>> bindings;  // OID, value text
};

void expect_trap(IQasSnmpPacket* packet, const ExpectedTrap& expected, const char* sender) {
  IQasPdu* pdu = packet->get_pdu();
  ASSERT_NE(pdu, nullptr);
  EXPECT_EQ(pdu->get_type(), kTrap);
  ASSERT_NE(pdu->get_enterprise(), nullptr);
  // The decoder stores the whole trap OID in the enterprise, for example 1.3.6.1.4.1.8072.2.3.0.17
  // for specific trap 17.
  EXPECT_EQ(oid_text(pdu->get_enterprise()), expected.trap_oid);
  int err = 1;
  // A clone, because the split below shortens the OID and the PDU's own enterprise must stay
  // intact.
  OidPtr base(pdu->get_enterprise()->clone(&err));
  ASSERT_NE(base, nullptr);
  uint32_t last = 0;
  ASSERT_EQ(split_trap_oid(base.get(), &last), kOk);
  int32_t generic = -1;
  int32_t specific = -1;
  // For kSpecificTrap, last is 17 and the expected results are generic 6, specific 17 and base
  // 1.3.6.1.4.1.8072.2.3. For kGenericTrap, last is 4 and they are generic 3, specific 0 and base
  // 1.3.6.1.6.3.1.1.5.
  trap_numbers_from_oid(base.get(), last, &generic, &specific);
  EXPECT_EQ(oid_text(base.get()), expected.base);
  EXPECT_EQ(generic, expected.generic);
  EXPECT_EQ(specific, expected.specific);
  ASSERT_NE(pdu->get_time_stamp(), nullptr);
  // The time stamp is the uptime argument given to snmptrap, such as 4242.
  EXPECT_EQ(pdu->get_time_stamp()->get_uint32(&err), expected.time_stamp);
  IQasVarBindList* list = pdu->get_var_bind_list();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->get_count(), expected.bindings.size());
  for (size_t i = 0; i < expected.bindings.size(); ++i) {
    EXPECT_EQ(oid_text(list->get_at(i)->get_oid()), expected.bindings[i].first);
    EXPECT_EQ(text_of(list->get_at(i)->get_value()), expected.bindings[i].second);
  }

  IQasSnmpTarget* target = packet->get_target();
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->get_version(), kVersion1);
  IQasCommunityTarget* community = nullptr;
  // The community is reached through query_interface; a null result fails the assertion below.
  target->query_interface(kIidCommunityTarget, reinterpret_cast<void**>(&community));
  ASSERT_NE(community, nullptr);
  EXPECT_STREQ(community->get_community(), "public");
  IQarNetworkAddress* from = target->get_address();
  ASSERT_NE(from, nullptr);
  // The sender is the loopback address of the family under test.
  EXPECT_STREQ(from->get_text(), sender);
  // snmptrap sends from a port of its own, which must be non-zero.
  EXPECT_NE(from->get_port(), 0);
}

// Generic trap 6 is SNMPv1's enterprise-specific trap; here "s" sends a string binding and "i" an
// integer.
const ExpectedTrap kSpecificTrap{
    {"1.3.6.1.4.1.8072.2.3", "127.0.0.1", "6", "17", "4242", "1.3.6.1.2.1.1.5.0", "s", "printer-7",
     "1.3.6.1.2.1.1.7.0", "i", "72"},
    "1.3.6.1.4.1.8072.2.3.0.17",
    "1.3.6.1.4.1.8072.2.3",
    6,
    17,
    4242,
    {{"1.3.6.1.2.1.1.5.0", "printer-7"}, {"1.3.6.1.2.1.1.7.0", "72"}}};
// linkUp: a generic trap's OID is 1.3.6.1.6.3.1.1.5.0.(generic + 1), in place of the enterprise.
const ExpectedTrap kGenericTrap{
    {"1.3.6.1.4.1.8072.2.3", "127.0.0.1", "3", "0", "99", "1.3.6.1.2.1.2.2.1.1.2", "i", "2"},
    "1.3.6.1.6.3.1.1.5.0.4",
    "1.3.6.1.6.3.1.1.5",
    3,
    0,
    99,
    {{"1.3.6.1.2.1.2.2.1.1.2", "2"}}};

// An observer attached twice gets each trap twice: 2 traps give twice 4 packets, while once gets
// 2.
TEST_P(TrapReception, TrapsReachEveryAttachmentWithTheirFieldsAndSender) {
  KeepingObserver twice;
  KeepingObserver once;
  ASSERT_EQ(session_->attach_observer(&twice), kOk);
  ASSERT_EQ(session_->attach_observer(&once), kOk);
  ASSERT_EQ(session_->attach_observer(&twice), kOk);
  session_->start();

  send_trap(kSpecificTrap.args);
  send_trap(kGenericTrap.args);
  ASSERT_TRUE(once.wait_for(2));
  ASSERT_TRUE(twice.wait_for(4));

  std::vector<IQasSnmpPacket*> seen = twice.packets();
  ASSERT_EQ(seen.size(), 4u);
  // The expected order is both copies of the specific trap, then both copies of the generic trap.
  expect_trap(seen[0], kSpecificTrap, GetParam().loopback);
  expect_trap(seen[1], kSpecificTrap, GetParam().loopback);
  expect_trap(seen[2], kGenericTrap, GetParam().loopback);
  expect_trap(seen[3], kGenericTrap, GetParam().loopback);
  ASSERT_EQ(once.packets().size(), 2u);
  // Only the second packet, the generic trap, is checked for once.
  expect_trap(once.packets()[1], kGenericTrap, GetParam().loopback);
}

// Junk and traps the decoder refuses (generic trap 7; any SNMPv2c trap, whose header it does not
// read) come first; only the good trap after them reaches the observer.
TEST_P(TrapReception, JunkAndRefusedTrapsAreDropped) {
  KeepingObserver observer;
  ASSERT_EQ(session_->attach_observer(&observer), kOk);
  session_->start();

  // Four malformed datagrams, the last of them 3000 bytes long.
  for (const std::string& junk : {std::string("not a message"), std::string("\x30\x03\x02\x01", 4),
                                  std::string(1, '\0'), std::string(3000, '\x30')}) {
    send_junk(junk);
  }
  // Generic trap 7 is refused by the decoder.
  send_trap({"1.3.6.1.4.1.8072.2.3", "127.0.0.1", "7", "0", "1"});
  // The SNMPv2c form: uptime, trap OID, then one binding.
  send_trap({"4242", "1.3.6.1.4.1.8072.2.3.0.17", "1.3.6.1.2.1.1.5.0", "s", "printer-7"}, "-v2c");
  send_trap(kGenericTrap.args);
  // The good trap is sent last, so finding exactly one packet, and that one the generic trap,
  // shows the earlier datagrams were dropped.
  ASSERT_TRUE(observer.wait_for(1));
  std::vector<IQasSnmpPacket*> seen = observer.packets();
  ASSERT_EQ(seen.size(), 1u);
  expect_trap(seen[0], kGenericTrap, GetParam().loopback);
}

// The listener does not filter by PDU type: an SNMPv2c InformRequest decodes and reaches the
// observers, and is never acknowledged (the sender gives up after its time-out).
TEST_P(TrapReception, AnInformReachesTheObserversUnanswered) {
  KeepingObserver observer;
  ASSERT_EQ(session_->attach_observer(&observer), kOk);
  session_->start();

  int code = 0;
  // -r0 -t1 means a single try with a one-second timeout, so an unanswered inform makes the tool
  // exit non-zero.
  std::string out =
      PrivateAgent::run_tool("snmpinform",
                             {"-v2c", "-c", "public", "-r0", "-t1", peer(), "4242",
                              "1.3.6.1.4.1.8072.2.3.0.17", "1.3.6.1.2.1.1.5.0", "s", "printer-7"},
                             &code);
  EXPECT_NE(code, 0) << "acknowledged: " << out;
  ASSERT_TRUE(observer.wait_for(1));
  std::vector<IQasSnmpPacket*> seen = observer.packets();
  ASSERT_EQ(seen.size(), 1u);
  IQasPdu* pdu = seen[0]->get_pdu();
  ASSERT_NE(pdu, nullptr);
  EXPECT_EQ(pdu->get_type(), kInform);
  ASSERT_NE(pdu->get_var_bind_list(), nullptr);
  // sysUpTime.0, snmpTrapOID.0, then the binding given.
  ASSERT_EQ(pdu->get_var_bind_list()->get_count(), 3u);
  EXPECT_EQ(oid_text(pdu->get_var_bind_list()->get_at(2)->get_oid()), "1.3.6.1.2.1.1.5.0");
  EXPECT_EQ(seen[0]->get_target()->get_version(), kVersion2c);
}

// Three instances: IPv4 on a chosen port, IPv4 on any port and IPv6 on any port. The name field
// becomes the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Families, TrapReception,
    ::testing::Values(TrapFamily{"Ipv4FreePort", kAddressIPv4, "127.0.0.1", false},
                      TrapFamily{"Ipv4AnyPort", kAddressIPv4, "127.0.0.1", true},
                      TrapFamily{"Ipv6AnyPort", kAddressIPv6, "::1", true}),
    [](const ::testing::TestParamInfo<TrapFamily>& info) { return std::string(info.param.name); });

}  // namespace
