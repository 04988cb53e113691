/*
 * Tests the synchronous wait snmp_sess_synch_response_cb and its input callback
 * qas_snmp_synch_input over loopback UDP. Against a port that never answers, it checks retries,
 * dropped junk, a caller's callback, a request with no reply to wait for, a failing send and a
 * failing receive, the announced message sizes and broadcast. A table drives the input callback
 * directly, with a hand-made synch_state. A Mirror thread sends SNMPv3 requests back as altered
 * replies, to check which of them end the wait. A last table checks how qas_snmp_add_var takes
 * value lengths.
 */
#include "worker/netsnmp/netsnmp_added_calls.h"

#include "platform/net/winsock_control.h"
#include "platform/winsock_abi.h"
#include "report_oids.h"
#include "support/private_agent.h"
#include "support/v3_message_fields.h"
#include "worker/netsnmp/netsnmp_library_scope.h"
#include "worker/transport/qas_sess_open.h"
#include "worker/transport/qas_transport.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <net-snmp/library/transform_oids.h>

namespace {

const oid kSysDescr[] = {1, 3, 6, 1, 2, 1, 1, 1, 0};
// usmStats and snmp counters that Reports name; kNoSuchReport lies under usmStats but is matched
// by no report kind in the table below.
const oid kWrongDigests[] = {1, 3, 6, 1, 6, 3, 15, 1, 1, 5, 0};
const oid kInvalidMsgs[] = {1, 3, 6, 1, 6, 3, 11, 2, 1, 2, 0};
const oid kNoSuchReport[] = {1, 3, 6, 1, 6, 3, 15, 1, 1, 9, 0};

// An SNMPv2c session on the system's transport to a port that never answers.
class SilentSession : public testing::Test {
 protected:
  // Opens an SNMPv2c session to the silent port through qas_sess_open; each test then sends on the
  // handle it leaves.
  void SetUp() override {
    ASSERT_TRUE(silent_.ok());
    snmp_sess_init(&settings_);
    settings_.version = SNMP_VERSION_2c;
    peer_ = "udp:127.0.0.1:" + std::to_string(silent_.port());
    settings_.peername = peer_.data();
    settings_.community = reinterpret_cast<u_char*>(community_);
    settings_.community_len = std::strlen(community_);
    // 100000 us is 0.1 s per try, and two retries make three sends, so a time-out takes about 0.3
    // s.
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

  // Declared first, so the library scope opens before SetUp and closes only after TearDown has
  // closed the session.
  NetSnmpLibraryScope scope_;
  SilentPort silent_;
  netsnmp_session settings_{};
  std::string peer_;
  // Seven bytes hold "public" and its terminating NUL; community_len counts only the six
  // characters.
  char community_[7] = "public";
  void* handle_ = nullptr;
};

TEST_F(SilentSession, TimesOutAfterRetriesPlusOneIdenticalRequests) {
  netsnmp_session* session = snmp_sess_session(handle_);
  snmp_callback before = session->callback;
  // A non-null value is placed in response so the test can see that a time-out writes nullptr into
  // it rather than leaving it as it was.
  netsnmp_pdu* response = reinterpret_cast<netsnmp_pdu*>(this);
  EXPECT_EQ(snmp_sess_synch_response_cb(handle_, get_request(), &response, nullptr), STAT_TIMEOUT);
  EXPECT_EQ(response, nullptr);
  EXPECT_EQ(session->s_snmp_errno, SNMPERR_TIMEOUT);
  // The wait replaces the session's callback while it runs; this checks that the original is put
  // back after the time-out.
  EXPECT_EQ(session->callback, before) << "the session's own callback is back";

  const std::vector<std::string>& seen = silent_.drain();
  // Retries 2 give three datagrams. They are byte-for-byte the same, so a retry resends the
  // request unchanged.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1], seen[0]);
  EXPECT_EQ(seen[2], seen[0]);
}

TEST_F(SilentSession, DatagramsThatDoNotParseAreDroppedAndTheWaitGoesOn) {
  netsnmp_transport* transport = snmp_sess_transport(handle_);
  sockaddr_in local{};
  socklen_t length = sizeof local;
  // The session socket's port is read back, and the address is set to loopback so the junk
  // datagrams can be sent to it.
  ASSERT_EQ(getsockname(transport->sock, reinterpret_cast<sockaddr*>(&local), &length), 0);
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int junk = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(junk, 0);
  // Bytes that do not parse as an SNMP message; two copies are sent.
  const char bytes[] = "\x30\x03\x02\x01";
  for (int i = 0; i < 2; ++i)
    sendto(junk, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&local), length);
  close(junk);

  netsnmp_pdu* response = nullptr;
  EXPECT_EQ(snmp_sess_synch_response_cb(handle_, get_request(), &response, nullptr), STAT_TIMEOUT);
  // The junk did not end or shorten the wait: all three tries still went out.
  EXPECT_EQ(silent_.drain().size(), 3u);
}

// A caller's callback sees the time-out with the synchronous state and ends the wait.
struct Seen {
  std::vector<int> ops;
};
// The callback's last argument carries the synchronous state, so the test keeps its own record in
// a global.
Seen* g_seen = nullptr;
// Records each operation and then hands it on to qas_snmp_synch_input with the same magic, so the
// wait's state is still updated and the wait can end.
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
  // The silent port gives no receive, so the one operation seen is the time-out after the last
  // try.
  EXPECT_EQ(seen.ops, std::vector<int>{NETSNMP_CALLBACK_OP_TIMED_OUT});
  g_seen = nullptr;
}

TEST_F(SilentSession, NothingToWaitForEndsAtOnce) {
  // A PDU that expects no answer leaves nothing outstanding: the call must not wait for ever.
  netsnmp_pdu* trap = snmp_pdu_create(SNMP_MSG_TRAP2);
  snmp_add_null_var(trap, kSysDescr, OID_LENGTH(kSysDescr));
  netsnmp_pdu* response = nullptr;
  // A trap leaves nothing outstanding, so the call returns STAT_ERROR after one send instead of
  // waiting.
  EXPECT_EQ(snmp_sess_synch_response_cb(handle_, trap, &response, nullptr), STAT_ERROR);
  EXPECT_EQ(response, nullptr);
  EXPECT_EQ(silent_.drain().size(), 1u);
}

TEST_F(SilentSession, SendThatFailsReturnsAtOnce) {
  netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_SET);
  // 70000 bytes is more than one UDP datagram can carry, so the message is refused before anything
  // is sent.
  std::string big(70000, 'x');
  // The 's' type with an explicit length takes all 70000 bytes.
  ASSERT_EQ(qas_snmp_add_var(pdu, kSysDescr, OID_LENGTH(kSysDescr), 's', big.data(), big.size()),
            0);
  netsnmp_pdu* response = nullptr;
  EXPECT_EQ(snmp_sess_synch_response_cb(handle_, pdu, &response, nullptr), STAT_ERROR);
  EXPECT_EQ(snmp_sess_session(handle_)->s_snmp_errno, SNMPERR_TOO_LONG);
  EXPECT_TRUE(silent_.drain().empty());
}

// A receive that fails ends the wait while the library still holds the request: closing the
// session then calls the request's callback, which must not reach the wait that has ended.
TEST_F(SilentSession, AFailedReceiveEndsTheWaitAndTheCloseFindsNothingOfIt) {
  // Makes the platform's select fail with WSAENETDOWN, so the receive fails after the request has
  // gone out.
  qarplat_winsock_fail("select", WSAENETDOWN);
  netsnmp_pdu* response = nullptr;
  EXPECT_EQ(snmp_sess_synch_response_cb(handle_, get_request(), &response, nullptr), STAT_ERROR);
  // Reset before the checks, so a failing EXPECT cannot leave a failing select to the tests that
  // follow.
  qarplat_winsock_reset();
  EXPECT_EQ(response, nullptr);
  // The request went out once before the receive failed.
  EXPECT_EQ(silent_.drain().size(), 1u);
  // Closing here, while the library still holds the request, runs the request's callback; the
  // handle is cleared so TearDown does not close the session again.
  snmp_sess_close(handle_);
  handle_ = nullptr;
}

TEST_F(SilentSession, SessionAnnouncesTheTransportsLargestMessage) {
  netsnmp_session* session = snmp_sess_session(handle_);
  // Both directions announce the same largest message size.
  EXPECT_EQ(session->rcvMsgMaxSize, kQasUdpMsgMaxSize);
  EXPECT_EQ(session->sndMsgMaxSize, kQasUdpMsgMaxSize);
}

TEST_F(SilentSession, BroadcastIsSwitchedOnTheSystemsSocket) {
  netsnmp_transport* transport = snmp_sess_transport(handle_);
  auto broadcast = [&] {
    // Starts at -1, so a getsockopt that fails is not read as broadcast being off.
    int on = -1;
    socklen_t length = sizeof on;
    getsockopt(transport->sock, SOL_SOCKET, SO_BROADCAST, &on, &length);
    return on;
  };
  EXPECT_EQ(broadcast(), 0);
  snmp_sess_enable_broadcast(handle_);
  EXPECT_EQ(broadcast(), 1);
  // The call is also made with a null handle.
  snmp_sess_enable_broadcast(nullptr);
}

// The input callback sees only what the library matched to the request, and takes of it only a
// response of the session's version, level and request id, and the reports that answer a fault
// of the request.
TEST(SynchInput, TakesOnlyWhatAnswersTheRequest) {
  // One call of the input callback: the operation, the PDU it gets, the state's waiting flag on
  // entry, and what must come out (return value, waiting flag, status, the session's library
  // error, and whether a reply was kept).
  struct Case {
    const char* what;
    int op;
    int command;        // 0: no PDU
    const oid* report;  // first variable of a REPORT
    size_t report_length;
    int reqid;     // of the PDU; the request's is 7
    long version;  // of the PDU; the session's is SNMPv3
    int level;     // of the PDU; the session's is authNoPriv
    int waiting_before;
    int result;
    int waiting;
    int status;
    int library_error;
    bool reply;
  };
  constexpr int kReceived = NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE;
  constexpr long kV3 = SNMP_VERSION_3;
  constexpr int kAuth = SNMP_SEC_LEVEL_AUTHNOPRIV;
  // How to read a row: "other request's response" has request id 8 against the request's 7, so it
  // returns 0, leaves waiting at 1 and keeps no reply. "not in time window" returns 1 but leaves
  // waiting at 1 while the library resends. "security error after the wait" starts with waiting at
  // 0 and leaves status at STAT_SUCCESS.
  const std::vector<Case> cases = {
      {"response", kReceived, SNMP_MSG_RESPONSE, nullptr, 0, 7, kV3, kAuth, 1, 1, 0, STAT_SUCCESS,
       0, true},
      {"other request's response", kReceived, SNMP_MSG_RESPONSE, nullptr, 0, 8, kV3, kAuth, 1, 0, 1,
       STAT_SUCCESS, 0, false},
      {"response of msgVersion 4", kReceived, SNMP_MSG_RESPONSE, nullptr, 0, 7, 4, kAuth, 1, 0, 1,
       STAT_SUCCESS, 0, false},
      {"response of SNMPv2c", kReceived, SNMP_MSG_RESPONSE, nullptr, 0, 7, SNMP_VERSION_2c, kAuth,
       1, 0, 1, STAT_SUCCESS, 0, false},
      {"response without authentication", kReceived, SNMP_MSG_RESPONSE, nullptr, 0, 7, kV3,
       SNMP_SEC_LEVEL_NOAUTH, 1, 0, 1, STAT_SUCCESS, 0, false},
      // The library resends at once.
      {"not in time window", kReceived, SNMP_MSG_REPORT, kNotInTimeWindows,
       OID_LENGTH(kNotInTimeWindows), 7, kV3, kAuth, 1, 1, 1, STAT_SUCCESS, 0, false},
      // Reports answer the message id, which the library matched; their request id is no matter.
      {"unknown engine", kReceived, SNMP_MSG_REPORT, kUnknownEngineIds,
       OID_LENGTH(kUnknownEngineIds), 8, kV3, SNMP_SEC_LEVEL_NOAUTH, 1, 1, 0, STAT_ERROR,
       SNMPERR_UNKNOWN_ENG_ID, false},
      {"wrong digest", kReceived, SNMP_MSG_REPORT, kWrongDigests, OID_LENGTH(kWrongDigests), 0, kV3,
       SNMP_SEC_LEVEL_NOAUTH, 1, 1, 0, STAT_ERROR, SNMPERR_AUTHENTICATION_FAILURE, false},
      {"invalid message", kReceived, SNMP_MSG_REPORT, kInvalidMsgs, OID_LENGTH(kInvalidMsgs), 7,
       kV3, kAuth, 1, 0, 1, STAT_SUCCESS, 0, false},
      {"report of no known kind", kReceived, SNMP_MSG_REPORT, kNoSuchReport,
       OID_LENGTH(kNoSuchReport), 7, kV3, kAuth, 1, 0, 1, STAT_SUCCESS, 0, false},
      {"not a response", kReceived, SNMP_MSG_GET, nullptr, 0, 7, kV3, kAuth, 1, 0, 1, STAT_SUCCESS,
       0, false},
      {"time-out", NETSNMP_CALLBACK_OP_TIMED_OUT, SNMP_MSG_GET, nullptr, 0, 7, kV3, kAuth, 1, 1, 0,
       STAT_TIMEOUT, SNMPERR_TIMEOUT, false},
      {"disconnect", NETSNMP_CALLBACK_OP_DISCONNECT, 0, nullptr, 0, 7, kV3, kAuth, 1, 1, 0,
       STAT_ERROR, SNMPERR_ABORT, false},
      // The library drops the request after a notInTimeWindow report to its last try.
      {"security error while waiting", NETSNMP_CALLBACK_OP_SEC_ERROR, SNMP_MSG_REPORT,
       kNotInTimeWindows, OID_LENGTH(kNotInTimeWindows), 7, kV3, kAuth, 1, 1, 0, STAT_TIMEOUT,
       SNMPERR_TIMEOUT, false},
      // The library's second notice of a report that ended the wait changes nothing.
      {"security error after the wait", NETSNMP_CALLBACK_OP_SEC_ERROR, SNMP_MSG_REPORT,
       kUnknownEngineIds, OID_LENGTH(kUnknownEngineIds), 7, kV3, kAuth, 0, 1, 0, STAT_SUCCESS, 0,
       false},
      {"send failed", NETSNMP_CALLBACK_OP_SEND_FAILED, SNMP_MSG_GET, nullptr, 0, 7, kV3, kAuth, 1,
       1, 1, STAT_SUCCESS, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A bare session with only version and security level set, since those are what the callback
    // compares a reply against.
    netsnmp_session session{};
    session.version = SNMP_VERSION_3;
    session.securityLevel = SNMP_SEC_LEVEL_AUTHNOPRIV;
    synch_state state{};
    state.waiting = c.waiting_before;
    // Each case's PDU request id is compared with this 7.
    state.reqid = 7;
    netsnmp_pdu* pdu = nullptr;
    if (c.command != 0) {
      pdu = snmp_pdu_create(c.command);
      pdu->reqid = c.reqid;
      pdu->version = c.version;
      pdu->securityLevel = c.level;
      if (c.report != nullptr) snmp_add_null_var(pdu, c.report, c.report_length);
    }
    // The case's request id is passed as the callback's reqid as well as being set in the PDU.
    EXPECT_EQ(qas_snmp_synch_input(c.op, &session, c.reqid, pdu, &state), c.result);
    EXPECT_EQ(state.waiting, c.waiting);
    EXPECT_EQ(state.status, c.status);
    EXPECT_EQ(session.s_snmp_errno, c.library_error);
    EXPECT_EQ(state.pdu != nullptr, c.reply);
    // The kept reply and the PDU are freed separately, so a kept reply must be a copy that the
    // callback made.
    snmp_free_pdu(state.pdu);
    snmp_free_pdu(pdu);
  }
}

// A port that answers every request with the datagram `answer` makes of it, from the port the
// request went to or from another one.
class Mirror {
 public:
  using Answer = std::function<std::string(const std::string& request)>;
  // Two loopback sockets are made: replies leave through the second only when other_port is set,
  // so they come from a port the request was not sent to. A pipe serves to stop the thread, and
  // the thread starts only when all three were made, which is what ok() reports.
  Mirror(Answer answer, bool other_port) : answer_(std::move(answer)), other_port_(other_port) {
    fd_ = loopback_socket(&port_);
    other_fd_ = loopback_socket(nullptr);
    if (fd_ >= 0 && other_fd_ >= 0 && pipe(stop_) == 0) thread_ = std::thread([this] { serve(); });
  }
  // A byte written to the pipe wakes the poll in serve, so the join can return; the (void)! drops
  // write's result.
  ~Mirror() {
    if (thread_.joinable()) {
      (void)!write(stop_[1], "x", 1);
      thread_.join();
    }
    for (int fd : {fd_, other_fd_, stop_[0], stop_[1]})
      if (fd >= 0) close(fd);
  }
  bool ok() const { return thread_.joinable(); }
  uint16_t port() const { return port_; }
  // requests_ is atomic because serve increments it on its own thread while the test reads it.
  int requests() const { return requests_; }

 private:
  // Binds to loopback port 0 so the system picks a free port, which getsockname then reads back.
  // Returns -1 when the socket or the bind fails.
  static int loopback_socket(uint16_t* port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    if (port != nullptr) *port = ntohs(addr.sin_port);
    return fd;
  }
  // Waits on the socket and the stop pipe. Each datagram received is passed through answer_, and
  // the result is sent back to its sender; the loop ends when the pipe becomes readable or poll
  // fails.
  void serve() {
    pollfd entries[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    // 65536 bytes hold any UDP datagram, so no request is cut short before answer_ sees it.
    std::vector<char> buffer(65536);
    // The -1 timeout waits until a datagram or the stop byte arrives.
    while (poll(entries, 2, -1) >= 0 && entries[1].revents == 0) {
      if (entries[0].revents == 0) continue;
      sockaddr_in from{};
      socklen_t length = sizeof from;
      ssize_t n = recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from),
                           &length);
      if (n <= 0) continue;
      ++requests_;
      std::string reply = answer_(std::string(buffer.data(), static_cast<size_t>(n)));
      // The reply goes to the address and port the request came from, in both modes.
      sendto(other_port_ ? other_fd_ : fd_, reply.data(), reply.size(), 0,
             reinterpret_cast<sockaddr*>(&from), length);
    }
  }

  Answer answer_;
  bool other_port_;
  int fd_ = -1;
  int other_fd_ = -1;
  int stop_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// An SNMPv3 authNoPriv (MD5) session that knows its engine id, to a port that answers each request
// with the request made into a reply: the library reports a reply that fails authentication to
// the session's callback; the wait must go on to the end of each try as if nothing had come.
TEST(SignedReplies, OnlyAReplyThatPassesEveryCheckEndsTheWait) {
  NetSnmpLibraryScope scope;
  u_char engine[] = {0x80, 0x00, 0x1f, 0x88, 0x04, 't', 'e', 's', 't'};
  std::string user = "md5only";
  std::string pass = "authpass123";
  u_char ku[USM_AUTH_KU_LEN];
  size_t ku_length = sizeof ku;
  // Derives the user's key from the pass phrase. The session is given this key together with the
  // engine id.
  ASSERT_EQ(generate_Ku(usmHMACMD5AuthProtocol, USM_AUTH_PROTO_MD5_LEN,
                        reinterpret_cast<const u_char*>(pass.data()), pass.size(), ku, &ku_length),
            SNMPERR_SUCCESS);
  // The user's key localised for the engine, to sign what the port sends back.
  std::vector<u_char> key(USM_AUTH_KU_LEN);
  size_t key_length = key.size();
  // The key localised for the engine is what signed replies must be made with, so signed_again
  // uses this one.
  ASSERT_EQ(generate_kul(usmHMACMD5AuthProtocol, USM_AUTH_PROTO_MD5_LEN, engine, sizeof engine, ku,
                         ku_length, key.data(), &key_length),
            SNMPERR_SUCCESS);
  // Trimmed to the length the derivation wrote, 16 bytes for MD5.
  key.resize(key_length);

  // Makes the request a RESPONSE and clears the reportable flag. The digest is still the
  // request's, so it no longer matches the changed message.
  auto as_reply = [](std::string m) {
    V3MessageFields f = v3_message_fields(m);
    m[f.pdu] = static_cast<char>(SNMP_MSG_RESPONSE);
    m[f.flags] = static_cast<char>(m[f.flags] & ~SNMP_MSG_FLAG_RPRT_BIT);
    return m;
  };
  // The digest field is zeroed before hashing, as the digest is computed over the message with
  // that field empty; the first digest_length bytes of the MAC are then written into the field.
  auto signed_again = [key](std::string m) {
    V3MessageFields f = v3_message_fields(m);
    std::memset(&m[f.digest], 0, f.digest_length);
    u_char mac[USM_MD5_AND_SHA_AUTH_LEN + 4];
    size_t mac_length = USM_MD5_AND_SHA_AUTH_LEN;
    sc_generate_keyed_hash(usmHMACMD5AuthProtocol, USM_AUTH_PROTO_MD5_LEN, key.data(), key.size(),
                           reinterpret_cast<u_char*>(m.data()), m.size(), mac, &mac_length);
    std::memcpy(&m[f.digest], mac, f.digest_length);
    return m;
  };
  // Overwrites only the msgVersion byte. The message must be signed afterwards for the digest to
  // match.
  auto with_version = [](std::string m, char version) {
    m[v3_message_fields(m).version] = version;
    return m;
  };
  // Flags 0 mark the message as neither authenticated nor encrypted, and not reportable.
  auto unauthenticated = [](std::string m) {
    m[v3_message_fields(m).flags] = 0;
    return m;
  };
  // The report of an agent reinstalled with a new engine id: the session has no user for that
  // engine, so the library drops it unparsed; only the wait for its message id may take it.
  auto other_engine_report = [](std::string m, bool same_message_id) {
    V3MessageFields f = v3_message_fields(m);
    m[f.pdu] = static_cast<char>(SNMP_MSG_REPORT);
    m[f.flags] = 0;
    // Flipping the lowest bit of the engine id's last byte gives an engine id the session has no
    // user for.
    m[f.engine_id + f.engine_id_length - 1] ^= 0x01;
    // A changed message id means no outstanding request matches the report.
    if (!same_message_id) m[f.msg_id + f.msg_id_length - 1] ^= 0x01;
    return m;
  };

  struct Case {
    const char* what;
    Mirror::Answer answer;
    bool other_port;
    int status;
    // Only the change in the library's process-wide counter during the case is compared.
    uint32_t wrong_digests;  // that the library counts
    int library_error = 0;   // of a STAT_ERROR
  };
  // With retries 1 each timed-out case makes two tries. The unsigned copy of the request fails its
  // digest on both tries, so it adds 2 to the wrong-digest count. A correctly signed reply still
  // times out when it comes from another port or carries msgVersion 4.
  const std::vector<Case> cases = {
      {"a reply signed with the user's key",
       [&](const std::string& m) { return signed_again(as_reply(m)); }, false, STAT_SUCCESS, 0},
      {"a reply whose digest is the request's", as_reply, false, STAT_TIMEOUT, 2},
      {"a signed reply of msgVersion 4",
       [&](const std::string& m) { return signed_again(with_version(as_reply(m), 4)); }, false,
       STAT_TIMEOUT, 0},
      {"the signed request sent back",
       [&](const std::string& m) {
         // Keeps the request's own PDU type while still signing it, so that the type is the one
         // thing that stops it from being a reply.
         std::string back = as_reply(m);
         back[v3_message_fields(back).pdu] = m[v3_message_fields(m).pdu];
         return signed_again(back);
       },
       false, STAT_TIMEOUT, 0},
      {"a reply without authentication",
       [&](const std::string& m) { return unauthenticated(as_reply(m)); }, false, STAT_TIMEOUT, 0},
      {"a signed reply from another port",
       [&](const std::string& m) { return signed_again(as_reply(m)); }, true, STAT_TIMEOUT, 0},
      {"another engine's report to the request",
       [&](const std::string& m) { return other_engine_report(m, true); }, false, STAT_ERROR, 0,
       SNMPERR_UNKNOWN_ENG_ID},
      {"another engine's report to another message",
       [&](const std::string& m) { return other_engine_report(m, false); }, false, STAT_TIMEOUT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new Mirror for each case starts its request count at zero.
    Mirror mirror(c.answer, c.other_port);
    ASSERT_TRUE(mirror.ok());
    netsnmp_session settings;
    snmp_sess_init(&settings);
    std::string peer = "udp:127.0.0.1:" + std::to_string(mirror.port());
    settings.peername = peer.data();
    settings.version = SNMP_VERSION_3;
    settings.securityName = user.data();
    settings.securityNameLen = user.size();
    settings.securityLevel = SNMP_SEC_LEVEL_AUTHNOPRIV;
    settings.securityModel = SNMP_SEC_MODEL_USM;
    settings.securityAuthProto = usmHMACMD5AuthProtocol;
    settings.securityAuthProtoLen = USM_AUTH_PROTO_MD5_LEN;
    // The unlocalised key is given; the session has the engine id to localise it with.
    std::memcpy(settings.securityAuthKey, ku, ku_length);
    settings.securityAuthKeyLen = ku_length;
    settings.securityEngineID = engine;
    settings.securityEngineIDLen = sizeof engine;
    settings.timeout = 100000;  // us
    // One retry, so a timed-out case expects exactly two requests at the mirror.
    settings.retries = 1;
    void* handle = qas_sess_open(&settings);
    ASSERT_NE(handle, nullptr);
    uint32_t wrong_digests = snmp_get_statistic(STAT_USMSTATSWRONGDIGESTS);

    // The name asked for is the one an unknown-engine-id report carries.
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
    // Since the reply is built from the request, other_engine_report then carries this OID as its
    // first variable and is read as an unknown-engine-id report.
    snmp_add_null_var(pdu, kUnknownEngineIds, OID_LENGTH(kUnknownEngineIds));
    netsnmp_pdu* response = nullptr;
    EXPECT_EQ(snmp_sess_synch_response_cb(handle, pdu, &response, nullptr), c.status);
    // A response is handed back only when the wait ends in success.
    EXPECT_EQ(response != nullptr, c.status == STAT_SUCCESS);
    if (c.status == STAT_TIMEOUT) {
      EXPECT_EQ(mirror.requests(), 2) << "each try ran to its end";
      EXPECT_EQ(snmp_sess_session(handle)->s_snmp_errno, SNMPERR_TIMEOUT);
    }
    if (c.status == STAT_ERROR) {
      // An error report ends the wait on the first try, so no retry is sent.
      EXPECT_EQ(mirror.requests(), 1);
      EXPECT_EQ(snmp_sess_session(handle)->s_snmp_errno, c.library_error);
    }
    EXPECT_EQ(snmp_get_statistic(STAT_USMSTATSWRONGDIGESTS), wrong_digests + c.wrong_digests);
    snmp_free_pdu(response);
    snmp_sess_close(handle);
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
  // Six bytes with a NUL at index 2 and no NUL at the end.
  const char six[] = {'a', 'b', '\0', 'd', 'e', 'f'};
  const std::vector<Case> cases = {
      {"NUL inside", 's', six, 6, 0, ASN_OCTET_STR, std::string(six, 6)},
      {"length 0: up to the NUL", 's', six, 0, 0, ASN_OCTET_STR, "ab"},
      {"integer ignores the length", 'i', "42", 1, 0, ASN_INTEGER, ""},
      {"numeric OID", 'o', ".1.3.6.1.4.1", 0, 0, ASN_OBJECT_ID, ""},
      {"unknown letter", 'z', "1", 0, SNMPERR_VAR_TYPE, 0, ""},
  };
  // Row two shows that length 0 takes the value up to its first NUL, giving "ab". The integer row
  // passes length 1 for "42", yet the whole text is read.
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
      // A refused type letter leaves the PDU without variables.
      EXPECT_EQ(pdu->variables, nullptr);
    }
    snmp_free_pdu(pdu);
  }
}

}  // namespace
