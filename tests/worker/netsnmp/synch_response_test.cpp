#include "worker/netsnmp/netsnmp_added_calls.h"

#include "support/private_agent.h"
#include "worker/netsnmp/netsnmp_library_scope.h"
#include "worker/transport/qas_sess_open.h"
#include "worker/transport/qas_transport.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const oid kSysDescr[] = {1, 3, 6, 1, 2, 1, 1, 1, 0};
const oid kNotInTimeWindows[] = {1, 3, 6, 1, 6, 3, 15, 1, 1, 2, 0};
const oid kUnknownEngineIds[] = {1, 3, 6, 1, 6, 3, 15, 1, 1, 4, 0};

// An SNMPv2c session on the system's transport to a port that never answers.
class SilentSession : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(silent_.ok());
    snmp_sess_init(&settings_);
    settings_.version = SNMP_VERSION_2c;
    peer_ = "udp:127.0.0.1:" + std::to_string(silent_.port());
    settings_.peername = peer_.data();
    settings_.community = reinterpret_cast<u_char*>(community_);
    settings_.community_len = std::strlen(community_);
    settings_.timeout = 100000;  // us
    settings_.retries = 2;
    handle_ = qas_sess_open(&settings_);
    ASSERT_NE(handle_, nullptr);
  }
  void TearDown() override {
    if (handle_ != nullptr) snmp_sess_close(handle_);
  }

  netsnmp_pdu* get_request() {
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
    snmp_add_null_var(pdu, kSysDescr, OID_LENGTH(kSysDescr));
    return pdu;
  }

  NetSnmpLibraryScope scope_;
  SilentPort silent_;
  netsnmp_session settings_{};
  std::string peer_;
  char community_[7] = "public";
  void* handle_ = nullptr;
};

TEST_F(SilentSession, TimesOutAfterRetriesPlusOneIdenticalRequests) {
  netsnmp_session* session = snmp_sess_session(handle_);
  snmp_callback before = session->callback;
  netsnmp_pdu* response = reinterpret_cast<netsnmp_pdu*>(this);
  EXPECT_EQ(snmp_sess_synch_response_cb(handle_, get_request(), &response, nullptr), STAT_TIMEOUT);
  EXPECT_EQ(response, nullptr);
  EXPECT_EQ(session->s_snmp_errno, SNMPERR_TIMEOUT);
  EXPECT_EQ(session->callback, before) << "the session's own callback is back";

  const std::vector<std::string>& seen = silent_.drain();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1], seen[0]);
  EXPECT_EQ(seen[2], seen[0]);
}

TEST_F(SilentSession, DatagramsThatDoNotParseAreDroppedAndTheWaitGoesOn) {
  netsnmp_transport* transport = snmp_sess_transport(handle_);
  sockaddr_in local{};
  socklen_t length = sizeof local;
  ASSERT_EQ(getsockname(transport->sock, reinterpret_cast<sockaddr*>(&local), &length), 0);
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int junk = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(junk, 0);
  const char bytes[] = "\x30\x03\x02\x01";
  for (int i = 0; i < 2; ++i)
    sendto(junk, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&local), length);
  close(junk);

  netsnmp_pdu* response = nullptr;
  EXPECT_EQ(snmp_sess_synch_response_cb(handle_, get_request(), &response, nullptr), STAT_TIMEOUT);
  EXPECT_EQ(silent_.drain().size(), 3u);
}

// A caller's callback sees the time-out with the synchronous state and ends the wait.
struct Seen {
  std::vector<int> ops;
};
Seen* g_seen = nullptr;
int counting_callback(int op, netsnmp_session* session, int reqid, netsnmp_pdu* pdu, void* magic) {
  g_seen->ops.push_back(op);
  return qas_snmp_synch_input(op, session, reqid, pdu, magic);
}

TEST_F(SilentSession, CallersCallbackEndsTheWait) {
  Seen seen;
  g_seen = &seen;
  netsnmp_pdu* response = nullptr;
  EXPECT_EQ(snmp_sess_synch_response_cb(handle_, get_request(), &response, counting_callback),
            STAT_TIMEOUT);
  EXPECT_EQ(seen.ops, std::vector<int>{NETSNMP_CALLBACK_OP_TIMED_OUT});
  g_seen = nullptr;
}

TEST_F(SilentSession, NothingToWaitForEndsAtOnce) {
  // A PDU that expects no answer leaves nothing outstanding: the call must not wait for ever.
  netsnmp_pdu* trap = snmp_pdu_create(SNMP_MSG_TRAP2);
  snmp_add_null_var(trap, kSysDescr, OID_LENGTH(kSysDescr));
  netsnmp_pdu* response = nullptr;
  EXPECT_EQ(snmp_sess_synch_response_cb(handle_, trap, &response, nullptr), STAT_ERROR);
  EXPECT_EQ(response, nullptr);
  EXPECT_EQ(silent_.drain().size(), 1u);
}

TEST_F(SilentSession, SendThatFailsReturnsAtOnce) {
  netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_SET);
  std::string big(70000, 'x');
  ASSERT_EQ(qas_snmp_add_var(pdu, kSysDescr, OID_LENGTH(kSysDescr), 's', big.data(), big.size()),
            0);
  netsnmp_pdu* response = nullptr;
  EXPECT_EQ(snmp_sess_synch_response_cb(handle_, pdu, &response, nullptr), STAT_ERROR);
  EXPECT_EQ(snmp_sess_session(handle_)->s_snmp_errno, SNMPERR_TOO_LONG);
  EXPECT_TRUE(silent_.drain().empty());
}

TEST_F(SilentSession, SessionAnnouncesTheTransportsLargestMessage) {
  netsnmp_session* session = snmp_sess_session(handle_);
  EXPECT_EQ(session->rcvMsgMaxSize, kQasUdpMsgMaxSize);
  EXPECT_EQ(session->sndMsgMaxSize, kQasUdpMsgMaxSize);
}

TEST_F(SilentSession, BroadcastIsSwitchedOnTheSystemsSocket) {
  netsnmp_transport* transport = snmp_sess_transport(handle_);
  auto broadcast = [&] {
    int on = -1;
    socklen_t length = sizeof on;
    getsockopt(transport->sock, SOL_SOCKET, SO_BROADCAST, &on, &length);
    return on;
  };
  EXPECT_EQ(broadcast(), 0);
  snmp_sess_enable_broadcast(handle_);
  EXPECT_EQ(broadcast(), 1);
  snmp_sess_enable_broadcast(nullptr);
}

TEST(SynchInput, SetsTheStateAsTheLibrarysWould) {
  struct Case {
    const char* what;
    int op;
    int command;        // 0: no PDU
    const oid* report;  // first variable of a REPORT
    size_t report_length;
    int reqid;  // of the PDU; the request's is 7
    int result;
    int waiting;
    int status;
    int library_error;
    bool reply;
  };
  const std::vector<Case> cases = {
      {"response", NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE, SNMP_MSG_RESPONSE, nullptr, 0, 7, 1, 0,
       STAT_SUCCESS, 0, true},
      {"other request's response", NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE, SNMP_MSG_RESPONSE, nullptr,
       0, 8, 0, 1, STAT_SUCCESS, 0, false},
      {"not in time window", NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE, SNMP_MSG_REPORT,
       kNotInTimeWindows, OID_LENGTH(kNotInTimeWindows), 7, 1, 1, STAT_ERROR,
       SNMPERR_NOT_IN_TIME_WINDOW, false},
      {"unknown engine", NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE, SNMP_MSG_REPORT, kUnknownEngineIds,
       OID_LENGTH(kUnknownEngineIds), 8, 1, 0, STAT_ERROR, SNMPERR_UNKNOWN_ENG_ID, false},
      {"not a response", NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE, SNMP_MSG_GET, nullptr, 0, 7, 0, 0,
       STAT_ERROR, SNMPERR_PROTOCOL, false},
      {"time-out", NETSNMP_CALLBACK_OP_TIMED_OUT, SNMP_MSG_GET, nullptr, 0, 7, 1, 0, STAT_TIMEOUT,
       SNMPERR_TIMEOUT, false},
      {"disconnect", NETSNMP_CALLBACK_OP_DISCONNECT, 0, nullptr, 0, 7, 1, 0, STAT_ERROR,
       SNMPERR_ABORT, false},
      // The library's second report of a REPORT and of a failed send change nothing.
      {"security error", NETSNMP_CALLBACK_OP_SEC_ERROR, SNMP_MSG_REPORT, kUnknownEngineIds,
       OID_LENGTH(kUnknownEngineIds), 7, 1, 1, STAT_SUCCESS, 0, false},
      {"send failed", NETSNMP_CALLBACK_OP_SEND_FAILED, SNMP_MSG_GET, nullptr, 0, 7, 1, 1,
       STAT_SUCCESS, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    netsnmp_session session{};
    synch_state state{};
    state.waiting = 1;
    state.reqid = 7;
    netsnmp_pdu* pdu = nullptr;
    if (c.command != 0) {
      pdu = snmp_pdu_create(c.command);
      pdu->reqid = c.reqid;
      if (c.report != nullptr) snmp_add_null_var(pdu, c.report, c.report_length);
    }
    EXPECT_EQ(qas_snmp_synch_input(c.op, &session, c.reqid, pdu, &state), c.result);
    EXPECT_EQ(state.waiting, c.waiting);
    EXPECT_EQ(state.status, c.status);
    EXPECT_EQ(session.s_snmp_errno, c.library_error);
    EXPECT_EQ(state.pdu != nullptr, c.reply);
    snmp_free_pdu(state.pdu);
    snmp_free_pdu(pdu);
  }
}

TEST(AddVar, OctetStringsTakeTheGivenLength) {
  struct Case {
    const char* what;
    char type;
    const char* value;
    size_t length;
    int result;
    u_char asn_type;
    std::string bytes;
  };
  const char six[] = {'a', 'b', '\0', 'd', 'e', 'f'};
  const std::vector<Case> cases = {
      {"NUL inside", 's', six, 6, 0, ASN_OCTET_STR, std::string(six, 6)},
      {"length 0: up to the NUL", 's', six, 0, 0, ASN_OCTET_STR, "ab"},
      {"integer ignores the length", 'i', "42", 1, 0, ASN_INTEGER, ""},
      {"numeric OID", 'o', ".1.3.6.1.4.1", 0, 0, ASN_OBJECT_ID, ""},
      {"unknown letter", 'z', "1", 0, SNMPERR_VAR_TYPE, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_SET);
    EXPECT_EQ(qas_snmp_add_var(pdu, kSysDescr, OID_LENGTH(kSysDescr), c.type, c.value, c.length),
              c.result);
    if (c.result == 0) {
      ASSERT_NE(pdu->variables, nullptr);
      EXPECT_EQ(pdu->variables->type, c.asn_type);
      if (c.asn_type == ASN_OCTET_STR) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(pdu->variables->val.string),
                              pdu->variables->val_len),
                  c.bytes);
      }
      if (c.asn_type == ASN_INTEGER) {
        EXPECT_EQ(*pdu->variables->val.integer, 42);
      }
    } else {
      EXPECT_EQ(pdu->variables, nullptr);
    }
    snmp_free_pdu(pdu);
  }
}

}  // namespace
