/*
 * Tests the trap listener session for IPv4 and IPv6 by binding it to a loopback port and sending
 * it datagrams from a separate UDP socket. Each test runs once per family through the
 * parameterized fixture, which skips IPv6 where ::1 cannot be bound. The tests cover binding a
 * chosen or a free port, argument refusals, receive_trap's decoding on a session whose thread was
 * never started, ending the threads in either order, and shutdown while an observer blocks with
 * the delivery queue full.
 */
#include "snmp/trap/trap_session.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "corvane/iqas_pdu.h"
#include "corvane/qar_status.h"
#include "net/iqar_network_address.h"
#include "runtime/container/qar_holder.h"
#include "snmp/pdu/iqas_snmp_packet.h"
#include "snmp/target/iqas_snmp_target.h"
#include "support/gate_observer.h"
#include "support/hang_guard.h"
#include "support/private_agent.h"
#include "support/wait_until.h"

namespace {

// An SNMPv1 trap, community "public", enterprise 1.3.6.1.4.1.8072, agent 127.0.0.1, generic 6,
// specific 1, time stamp 5, no variable bindings.
const std::string kTrapMessage(
    "\x30\x27\x02\x01\x00\x04\x06public"
    "\xa4\x1a\x06\x07\x2b\x06\x01\x04\x01\xbf\x08\x40\x04\x7f\x00\x00\x01"
    "\x02\x01\x06\x02\x01\x01\x43\x01\x05\x30\x00",
    41);

// IPv4 is taken as always present; only IPv6 depends on whether the loopback address can be bound.
bool has_family(AddressType type) { return type != kAddressIPv6 || ipv6_loopback_available(); }

// Sends datagrams from a socket of the test's own to the listener's loopback port.
class Sender {
 public:
  Sender(AddressType type, uint16_t port) {
    const bool v6 = type == kAddressIPv6;
    // fd_ stays -1 when socket fails; send then fails its assertion instead of writing to a bad
    // descriptor.
    fd_ = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
    if (v6) {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&to_);
      in6->sin6_family = AF_INET6;
      in6->sin6_port = htons(port);
      in6->sin6_addr = in6addr_loopback;
      length_ = sizeof(sockaddr_in6);
    } else {
      auto* in4 = reinterpret_cast<sockaddr_in*>(&to_);
      in4->sin_family = AF_INET;
      in4->sin_port = htons(port);
      in4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length_ = sizeof(sockaddr_in);
    }
  }
  ~Sender() {
    if (fd_ >= 0) close(fd_);
  }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;

  // A failing ASSERT here returns from send only, so the caller's test goes on and records the
  // failure.
  void send(const std::string& bytes) {
    ASSERT_GE(fd_, 0);
    ASSERT_EQ(
        sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to_), length_),
        static_cast<ssize_t>(bytes.size()));
  }

 private:
  int fd_ = -1;
  // Large enough for either address kind; length_ tells sendto which part is filled in.
  sockaddr_storage to_{};
  socklen_t length_ = 0;
};

uint16_t local_port(IQasTrapSession* session) {
  QarHolder<IQarNetworkAddress> local;
  // When no address comes back the failure is recorded and the port reads 0, so a Sender built
  // from it does not reach the listener.
  EXPECT_EQ(session->get_socket_address(local.out()), kOk);
  return local.get() == nullptr ? 0 : local.get()->get_port();
}

// Lets a test see how full the delivery queue is.
class ProbedTrapSession final : public TrapSession {
 public:
  // Makes the session's invoker reachable from a test, which reads its queue count.
  ObserverInvoker* invoker() { return get_invoker(); }
};


class TrapSessionFamilies : public ::testing::TestWithParam<AddressType> {
 protected:
  void SetUp() override {
    if (!has_family(GetParam())) GTEST_SKIP() << "::1 cannot be bound here";
  }
};

TEST_P(TrapSessionFamilies, PortZeroBindsAFreePortAndABoundPortIsRefused) {
  // Starts at a value other than kOk so the checks below prove the call wrote err.
  int err = 1;
  TrapSession* first = qas_create_trap_session(GetParam(), 0, &err);
  ASSERT_EQ(err, kOk);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->get_state(), kThreadCreated);
  QarHolder<IQarNetworkAddress> local;
  ASSERT_EQ(first->get_socket_address(local.out()), kOk);
  EXPECT_EQ(local.get()->get_type(), GetParam());
  const uint16_t port = local.get()->get_port();
  EXPECT_NE(port, 0);
  // The nullptr checks run on a session that is created but not started.
  EXPECT_EQ(first->get_socket_address(nullptr), kErrBadArgument);
  EXPECT_EQ(first->attach_observer(nullptr), kErrBadArgument);
  EXPECT_EQ(first->detach_observer(nullptr), kErrBadArgument);

  err = 1;
  // The port found above is still held by the first session, so binding it again must fail and
  // report kErrSocketBind through err.
  EXPECT_EQ(qas_create_trap_session(GetParam(), port, &err), nullptr);
  EXPECT_EQ(err, kErrSocketBind);
  first->release();  // never started: released at once
}

// receive_trap on a listener whose thread is not started: the datagram's fate, one by one.
TEST_P(TrapSessionFamilies, ReceiveTrapDecodesTrapsAndRefusesTheRest) {
  QarHolder<TrapSession> session(qas_create_trap_session(GetParam(), 0, nullptr));
  ASSERT_NE(session.get(), nullptr);
  Sender sender(GetParam(), local_port(session.get()));
  IQasSnmpPacket* packet = nullptr;
  EXPECT_EQ(session.get()->receive_trap(0, nullptr), kErrBadArgument);
  // With no datagram sent and a zero timeout the call must report kErrTimeout and leave packet
  // null.
  EXPECT_EQ(session.get()->receive_trap(0, &packet), kErrTimeout);
  EXPECT_EQ(packet, nullptr);

  struct Case {
    const char* name;
    std::string bytes;
    bool decodes;
  };
  const std::vector<Case> cases = {
      {"trap", kTrapMessage, true},
      {"text", "hello", false},
      {"cut trap", kTrapMessage.substr(0, 30), false},
      {"empty sequence", std::string("\x30\x00", 2), false},
      {"larger than the receive buffer", std::string(3000, '\x30'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sender.send(c.bytes);
    // A refused datagram must give a status other than kErrTimeout, which shows it arrived and was
    // turned down rather than missed.
    int status = session.get()->receive_trap(10000, &packet);
    if (!c.decodes) {
      EXPECT_NE(status, kOk);
      EXPECT_NE(status, kErrTimeout);
      EXPECT_EQ(packet, nullptr);
      continue;
    }
    ASSERT_EQ(status, kOk);
    ASSERT_NE(packet, nullptr);
    QarHolder<IQasSnmpPacket> held(packet);
    ASSERT_NE(packet->get_pdu(), nullptr);
    EXPECT_EQ(packet->get_pdu()->get_type(), kTrap);
    ASSERT_NE(packet->get_target(), nullptr);
    IQarNetworkAddress* from = packet->get_target()->get_address();
    ASSERT_NE(from, nullptr);
    EXPECT_STREQ(from->get_text(), GetParam() == kAddressIPv6 ? "::1" : "127.0.0.1");
    EXPECT_NE(from->get_port(), 0);
    // held releases the packet when the iteration ends; clearing the pointer keeps the next case's
    // null check from seeing that released pointer.
    packet = nullptr;
  }
}

// Releasing without stop and join still ends both threads; a stop in a quiet period ends the loop.
TEST_P(TrapSessionFamilies, StopJoinAndReleaseEndEveryThreadInEveryOrder) {
  // The same listener lifecycle runs twice: once with stop and join before release, once with
  // release alone.
  for (bool stop_first : {true, false}) {
    SCOPED_TRACE(stop_first);
    // Opened before the session starts, so delivery to it never blocks and only the shutdown
    // itself is timed.
    GateObserver observer;
    observer.open();
    TrapSession* session = qas_create_trap_session(GetParam(), 0, nullptr);
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(session->attach_observer(&observer), kOk);
    session->start();
    EXPECT_EQ(session->get_state(), kThreadRunning);
    if (stop_first) {
      end_within("the listener's stop and join", [&] {
        session->stop();
        session->join();
      });
      EXPECT_EQ(session->get_state(), kThreadNotRunning);
    }
    end_within("the listener's release", [&] { session->release(); });
  }
}

// The observer blocks on the first trap while 200 more fill the queue and one more holds the
// receiving thread: stop, join and release still end (the observer is let go meanwhile), and the
// queued packets are released undelivered (the leak check sees any that are not).
TEST_P(TrapSessionFamilies, ABlockedObserverAndAFullQueueDoNotHoldUpTheShutdown) {
  // Made with new and open instead of the factory so the probe's invoker can be read; release at
  // the end disposes of it.
  auto* session = new ProbedTrapSession();
  ASSERT_EQ(session->open(GetParam(), 0), kOk);
  GateObserver observer;
  ASSERT_EQ(session->attach_observer(&observer), kOk);
  session->start();
  Sender sender(GetParam(), local_port(session));

  sender.send(kTrapMessage);
  EXPECT_TRUE(observer.wait_for_call()) << "the first trap was not delivered";
  ObserverInvoker* invoker = session->invoker();
  // One at a time, so that the socket's buffer never overflows.
  for (size_t queued = 0; queued < size_t{kObserverQueueSize}; ++queued) {
    sender.send(kTrapMessage);
    // A change in the queued count shows the last trap entered the queue before the next one is
    // sent.
    if (!wait_until([&] { return invoker->get_queued_count() != queued; })) {
      ADD_FAILURE() << "the queue took no trap after " << queued;
      break;
    }
  }
  for (int i = 0; i < 3; ++i) sender.send(kTrapMessage);

  end_within("the listener's stop and join", [&] {
    session->stop();
    session->join();
  });
  // Release runs on its own thread because it cannot end while the observer is still blocked;
  // opening the gate afterwards lets the delivery return.
  std::thread releasing([&] { session->release(); });
  observer.open();
  end_within("the listener's release", [&] { releasing.join(); });
}

INSTANTIATE_TEST_SUITE_P(Families, TrapSessionFamilies,
                         ::testing::Values(kAddressIPv4, kAddressIPv6),
                         [](const ::testing::TestParamInfo<AddressType>& info) {
                           // Names the instances by family so reports read Families/...Ipv4 and
                           // ...Ipv6.
                           return std::string(info.param == kAddressIPv6 ? "Ipv6" : "Ipv4");
                         });

}  // namespace
