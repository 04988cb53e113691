// SNMPv3 through a library session on the system's transport against the private agent.
// The platform headers come before the library's, whose macros would clash with them.
#include "worker/crypto/nqas_crypto.h"

#include "support/private_agent.h"
#include "worker/netsnmp/netsnmp_added_calls.h"
#include "worker/netsnmp/netsnmp_library_scope.h"
#include "worker/transport/qas_sess_open.h"
#include "worker/transport/qas_source_address.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <net-snmp/library/transform_oids.h>

namespace {

// sysLocation.0, which every GET in this file asks for; the first test compares its value with
// PrivateAgent::location_text().
const oid kSysLocationOid[] = {1, 3, 6, 1, 2, 1, 1, 6, 0};

// One parameter set of the authPriv test: name becomes the test's suffix through label, user is
// the agent account, and the two flags choose the protocols and the loopback family.
struct UserCase {
  const char* name;
  const char* user;
  bool md5_des;  // MD5 with DES, else SHA-1 with AES
  bool ipv6;
};

std::string label(const testing::TestParamInfo<UserCase>& info) { return info.param.name; }

// The settings of an authPriv session; the strings live as long as the object.
class V3Settings {
 public:
  // Fills a session for USM authPriv and turns the fixed pass phrases into keys with generate_Ku,
  // hashing both with the authentication protocol; ok_ is true only if both conversions return
  // SNMPERR_SUCCESS, so callers check ok() before opening.
  V3Settings(const std::string& peer, const char* user, bool md5_des) : peer_(peer), user_(user) {
    // snmp_sess_init sets the library's defaults first, and each field set below overrides one of
    // them.
    snmp_sess_init(&session_);
    session_.version = SNMP_VERSION_3;
    session_.peername = peer_.data();
    session_.securityName = user_.data();
    session_.securityNameLen = user_.size();
    session_.securityLevel = SNMP_SEC_LEVEL_AUTHPRIV;
    session_.securityModel = SNMP_SEC_MODEL_USM;
    session_.securityAuthProto = md5_des ? usmHMACMD5AuthProtocol : usmHMACSHA1AuthProtocol;
    session_.securityAuthProtoLen = USM_AUTH_PROTO_MD5_LEN;
    session_.securityPrivProto = md5_des ? usmDESPrivProtocol : usmAESPrivProtocol;
    session_.securityPrivProtoLen = USM_PRIV_PROTO_DES_LEN;
    session_.securityAuthKeyLen = USM_AUTH_KU_LEN;
    session_.securityPrivKeyLen = USM_PRIV_KU_LEN;
    std::string auth = "authpass123", priv = "privpass123";
    ok_ = generate_Ku(session_.securityAuthProto, session_.securityAuthProtoLen,
                      reinterpret_cast<const u_char*>(auth.data()), auth.size(),
                      session_.securityAuthKey, &session_.securityAuthKeyLen) == SNMPERR_SUCCESS &&
          generate_Ku(session_.securityAuthProto, session_.securityAuthProtoLen,
                      reinterpret_cast<const u_char*>(priv.data()), priv.size(),
                      session_.securityPrivKey, &session_.securityPrivKeyLen) == SNMPERR_SUCCESS;
    // The library counts the timeout in microseconds: one second per try, and with one retry each
    // send goes out at most twice.
    session_.timeout = 1000000;
    session_.retries = 1;
  }
  bool ok() const { return ok_; }
  netsnmp_session* get() { return &session_; }

 private:
  std::string peer_;
  std::string user_;
  netsnmp_session session_{};
  bool ok_ = false;
};

class LibrarySession : public testing::TestWithParam<UserCase> {
 protected:
  // One agent serves every case of the suite and the TEST_F below. A failed start is kept in why_
  // rather than asserted here, so each test fails on its own first line with the reason.
  static void SetUpTestSuite() {
    agent_ = std::make_unique<PrivateAgent>();
    if (!agent_->start()) why_ = agent_->why();
  }
  static void TearDownTestSuite() { agent_.reset(); }

  static std::unique_ptr<PrivateAgent> agent_;
  static std::string why_;
};
std::unique_ptr<PrivateAgent> LibrarySession::agent_;
std::string LibrarySession::why_;

TEST_P(LibrarySession, AuthPrivGetWithTheSystemsCryptography) {
  const UserCase& c = GetParam();
  ASSERT_TRUE(why_.empty()) << why_;
  // IPv6 cases are skipped, not failed, when the agent cannot serve ::1.
  if (c.ipv6 && !agent_->has_ipv6()) GTEST_SKIP() << "no ::1 here";
  std::string port = std::to_string(agent_->port());
  std::string peer = c.ipv6 ? "udp6:[::1]:" + port : "udp:127.0.0.1:" + port;

  NetSnmpLibraryScope scope;
  V3Settings settings(peer, c.user, c.md5_des);
  ASSERT_TRUE(settings.ok());
  // Taken before opening, so the comparison below counts the discovery during open as well as the
  // GET.
  uint64_t calls_before = NQasCrypto::entry_point_calls();

  // Opening learns the engine id through the system's transport.
  void* handle = qas_sess_open(settings.get());
  // On failure there is no handle, so the error is read from the settings that were passed in.
  ASSERT_NE(handle, nullptr) << snmp_api_errstring(settings.get()->s_snmp_errno);
  netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
  snmp_add_null_var(pdu, kSysLocationOid, OID_LENGTH(kSysLocationOid));
  netsnmp_pdu* response = nullptr;
  int status = snmp_sess_synch_response_cb(handle, pdu, &response, nullptr);
  ASSERT_EQ(status, STAT_SUCCESS) << snmp_api_errstring(snmp_sess_session(handle)->s_snmp_errno);
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->errstat, SNMP_ERR_NOERROR);
  ASSERT_NE(response->variables, nullptr);
  ASSERT_EQ(response->variables->type, ASN_OCTET_STR);
  // The octet string is not terminated, so it is compared over val_len bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(response->variables->val.string),
                        response->variables->val_len),
            PrivateAgent::location_text());

  // The reply carries its sender.
  QasSourceAddress source;
  // Read before the response is freed, since the source address is taken from the response.
  ASSERT_TRUE(qas_pdu_source_address(response, &source));
  EXPECT_STREQ(source.text, c.ipv6 ? "::1" : "127.0.0.1");
  EXPECT_EQ(source.port, agent_->port());

  EXPECT_GT(NQasCrypto::entry_point_calls(), calls_before)
      << "the library's USM used the system's entry points";
  // The response is freed before the handle is closed; the request PDU was handed to the send call
  // and is not freed here.
  snmp_free_pdu(response);
  snmp_sess_close(handle);
}

// Each user runs over IPv4 and IPv6, and label turns name into the test's suffix, for example
// ShaAesIPv4.
INSTANTIATE_TEST_SUITE_P(Users, LibrarySession,
                         testing::Values(UserCase{"ShaAesIPv4", "shaaes", false, false},
                                         UserCase{"Md5DesIPv4", "md5des", true, false},
                                         UserCase{"ShaAesIPv6", "shaaes", false, true},
                                         UserCase{"Md5DesIPv6", "md5des", true, true}),
                         label);

// A GET on an open session; the reply, if any, is freed.
int get_location(void* handle) {
  // Only the status reaches the caller; the reply's contents are never read.
  netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
  snmp_add_null_var(pdu, kSysLocationOid, OID_LENGTH(kSysLocationOid));
  netsnmp_pdu* response = nullptr;
  int status = snmp_sess_synch_response_cb(handle, pdu, &response, nullptr);
  snmp_free_pdu(response);
  return status;
}

TEST(LibrarySessionSilent, ProbeAndRequestEachSendRetriesPlusOneTimes) {
  // SilentPort takes datagrams and never answers, so every try times out and drain() reports how
  // many arrived.
  SilentPort silent;
  ASSERT_TRUE(silent.ok());
  NetSnmpLibraryScope scope;
  std::string peer = "udp:127.0.0.1:" + std::to_string(silent.port());
  // A fixed engine id given in advance for the request case, so the library has no engine to
  // discover before sending.
  u_char engine[] = {0x80, 0x00, 0x1f, 0x88, 0x80, 0x01, 0x02, 0x03, 0x04};
  struct Case {
    const char* what;
    bool engine_known;
    int status;
  };
  // Without an engine id the first send probes for it, and a probe that times out fails the send;
  // with one the request itself is tried.
  const std::vector<Case> cases = {{"probe", false, STAT_ERROR}, {"request", true, STAT_TIMEOUT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh settings for each case, so an engine id set for one case cannot carry over into the
    // next.
    V3Settings settings(peer, "shaaes", false);
    ASSERT_TRUE(settings.ok());
    if (c.engine_known) {
      settings.get()->securityEngineID = engine;
      settings.get()->securityEngineIDLen = sizeof engine;
    }
    // 0.2 s per try and two retries keep the test short while each send still goes out three
    // times.
    settings.get()->timeout = 200000;
    settings.get()->retries = 2;
    void* handle = qas_sess_open(settings.get());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(get_location(handle), c.status);
    if (c.engine_known) {
      // Only the request case checks the session's errno; the probe case is judged by its status
      // alone.
      EXPECT_EQ(snmp_sess_session(handle)->s_snmp_errno, SNMPERR_TIMEOUT);
    }
    snmp_sess_close(handle);
    // The expected count is 3 times the case's position plus one: 3 after the probe case and 6
    // after the request case.
    EXPECT_EQ(silent.drain().size(), 3u * (&c - cases.data() + 1)) << "retries + 1 more datagrams";
  }
}

// Engine-id discovery as the broadcast road does it: a callback that keeps the request open for
// every REPORT, so that each answer reaches it until the time-out ends the wait.
struct Discovery {
  // How many REPORT PDUs the callback has seen.
  int reports = 0;
  // The sender's address text for each REPORT, in arrival order.
  std::vector<std::string> senders;
  // The engine id length carried by each REPORT; the test requires every one to be non-zero.
  std::vector<size_t> engine_id_lengths;
};
// Global because magic already carries the library's synch_state, which leaves the callback no
// pointer of its own. It is set only around the synchronous call.
Discovery* g_discovery = nullptr;

// The callback passed to snmp_sess_synch_response_cb. REPORTs are counted and recorded while the
// wait goes on, a time-out ends the wait through the synch_state, and every other operation
// returns 1.
int collect_reports(int op, netsnmp_session* session, int /*reqid*/, netsnmp_pdu* pdu,
                    void* magic) {
  auto* state = static_cast<synch_state*>(magic);
  if (op == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE && pdu != nullptr &&
      pdu->command == SNMP_MSG_REPORT) {
    // The library has already taken the first responder's engine id for the session; forget it
    // so that the next answer is not held against it.
    SNMP_FREE(session->securityEngineID);
    session->securityEngineIDLen = 0;
    SNMP_FREE(session->contextEngineID);
    session->contextEngineIDLen = 0;
    ++g_discovery->reports;
    QasSourceAddress source;
    g_discovery->senders.push_back(qas_pdu_source_address(pdu, &source) ? source.text : "<none>");
    g_discovery->engine_id_lengths.push_back(pdu->securityEngineIDLen);
    // The value 2 is what keeps the request open after this REPORT. The wait therefore goes on
    // until the time-out branch runs.
    return 2;
  }
  if (op == NETSNMP_CALLBACK_OP_TIMED_OUT) {
    // Setting the status and clearing waiting ends the synchronous loop with STAT_TIMEOUT, which
    // the test expects.
    state->status = STAT_TIMEOUT;
    state->waiting = 0;
  }
  return 1;
}

TEST_F(LibrarySession, DiscoveryCallbackSeesEveryReportUntilTheTimeOut) {
  ASSERT_TRUE(why_.empty()) << why_;
  NetSnmpLibraryScope scope;
  std::string peer = "udp:127.0.0.1:" + std::to_string(agent_->port());
  // A plain session on the stack; peer must stay alive for as long as the session is used.
  netsnmp_session settings;
  snmp_sess_init(&settings);
  settings.version = SNMP_VERSION_3;
  settings.peername = peer.data();
  // No user and noAuth: the shape of an engine-id discovery request.
  settings.securityLevel = SNMP_SEC_LEVEL_NOAUTH;
  settings.securityModel = SNMP_SEC_MODEL_USM;
  settings.timeout = 300000;
  settings.retries = 2;
  void* handle = qas_sess_open(&settings);
  ASSERT_NE(handle, nullptr);
  netsnmp_session* session = snmp_sess_session(handle);
  // Set on the opened session so the library runs no engine probe of its own; the GET built below
  // is the probe.
  session->flags |= SNMP_FLAGS_DONT_PROBE;
  snmp_sess_enable_broadcast(handle);

  netsnmp_pdu* probe = snmp_pdu_create(SNMP_MSG_GET);
  probe->version = SNMP_VERSION_3;
  // An empty user name on the heap, because the PDU's fields are freed along with it.
  probe->securityName = strdup("");
  probe->securityNameLen = 0;
  probe->securityLevel = SNMP_SEC_LEVEL_NOAUTH;
  probe->securityModel = SNMP_SEC_MODEL_USM;
  Discovery discovery;
  g_discovery = &discovery;
  netsnmp_pdu* response = nullptr;
  // The callback never ends the wait on a REPORT, so the call can only end by time-out, with no
  // response left behind.
  EXPECT_EQ(snmp_sess_synch_response_cb(handle, probe, &response, collect_reports), STAT_TIMEOUT);
  g_discovery = nullptr;
  EXPECT_EQ(response, nullptr);

  // One REPORT per try (the agent answers each resend), each with its sender and engine id.
  EXPECT_EQ(discovery.reports, 3);
  EXPECT_EQ(discovery.senders, std::vector<std::string>(3, "127.0.0.1"));
  for (size_t length : discovery.engine_id_lengths) EXPECT_GT(length, 0u);
  // The callback cleared the engine id after each REPORT, so the session ends without one.
  EXPECT_EQ(session->securityEngineIDLen, 0u);
  snmp_sess_close(handle);
}

}  // namespace
