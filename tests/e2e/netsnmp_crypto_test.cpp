// The library's user-based security on the system's cryptography, against the private agent. The
// library's own UDP transports stand in for the system's here.
#include "support/private_agent.h"
#include "worker/crypto/nqas_crypto.h"
#include "worker/netsnmp/netsnmp_library_scope.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <net-snmp/library/snmpUDPIPv6Domain.h>

// After the worker's headers: the library's TRUE and FALSE macros would clash with theirs.
#include "support/stock_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

extern "C" netsnmp_transport* netsnmp_udp_create_tstring(const char* text, int local,
                                                         const char* default_target);
extern "C" netsnmp_transport* netsnmp_udp6_create_tstring(const char* text, int local,
                                                          const char* default_target);

namespace {

// The library's UDP transports under domains of the test's own, registered in every scope: the
// library's shut-down forgets every domain (freeing its prefix array), and its own constructors
// leak when run again.
netsnmp_tdomain udp_domain{netsnmpUDPDomain,           7,      nullptr, nullptr, nullptr, nullptr,
                           netsnmp_udp_create_tstring, nullptr};
netsnmp_tdomain udp6_domain{netsnmp_UDPIPv6Domain,       7,      nullptr, nullptr, nullptr, nullptr,
                            netsnmp_udp6_create_tstring, nullptr};

void register_domain(netsnmp_tdomain* domain, const char* prefix) {
  domain->prefix = static_cast<const char**>(calloc(2, sizeof(const char*)));
  domain->prefix[0] = prefix;
  // 0: the library's own domain is still registered (the first scope of the process).
  if (netsnmp_tdomain_register(domain) == 0) free(domain->prefix);
}

void register_library_udp_domains() {
  register_domain(&udp_domain, "udp");
  register_domain(&udp6_domain, "udp6");
}

struct V3Case {
  const char* user;
  bool sha_aes;
  bool ipv6;
};

struct V3Result {
  int status = -1;
  std::string value;
};

V3Result v3_get(const std::string& peer, const V3Case& c, const std::string& auth_pass,
                const std::string& priv_pass) {
  NetSnmpLibraryScope scope;
  register_library_udp_domains();

  V3Result result;
  const StockUser user{c.user, true, c.sha_aes, c.sha_aes, auth_pass.c_str(), priv_pass.c_str()};
  void* handle = stock_open(peer, user, 1000000);
  if (handle == nullptr) return result;

  netsnmp_pdu* request = snmp_pdu_create(SNMP_MSG_GET);
  const oid sys_descr[] = {1, 3, 6, 1, 2, 1, 1, 1, 0};
  snmp_add_null_var(request, sys_descr, OID_LENGTH(sys_descr));
  netsnmp_pdu* reply = nullptr;
  result.status = snmp_sess_synch_response(handle, request, &reply);
  if (result.status == STAT_SUCCESS && reply != nullptr && reply->errstat == SNMP_ERR_NOERROR &&
      reply->variables != nullptr && reply->variables->type == ASN_OCTET_STR) {
    result.value.assign(reinterpret_cast<const char*>(reply->variables->val.string),
                        reply->variables->val_len);
  }
  if (reply != nullptr) snmp_free_pdu(reply);
  snmp_sess_close(handle);
  return result;
}

TEST(NetSnmpCrypto, AuthPrivGetsSucceedOnTheSystemsCryptographyAndKeysDoNotOutliveTheirScope) {
  PrivateAgent agent;
  ASSERT_TRUE(agent.start()) << agent.why();
  const V3Case cases[] = {
      {"md5des", false, false},
      {"shaaes", true, false},
      {"md5des", false, true},
      {"shaaes", true, true},
  };
  std::string port = std::to_string(agent.port());
  for (const auto& c : cases) {
    if (c.ipv6 && !agent.has_ipv6()) continue;
    std::string peer = c.ipv6 ? "udp6:[::1]:" + port : "udp:127.0.0.1:" + port;
    std::string what = std::string(c.user) + " " + peer;

    uint64_t calls = NQasCrypto::entry_point_calls();
    V3Result right = v3_get(peer, c, "authpass123", "privpass123");
    EXPECT_EQ(right.status, STAT_SUCCESS) << what;
    EXPECT_FALSE(right.value.empty()) << what;
    EXPECT_GT(NQasCrypto::entry_point_calls(), calls + 4)
        << what << ": the library used its own cryptography";

    // A wrong pass phrase in a later scope is not saved by keys of the earlier one.
    EXPECT_NE(v3_get(peer, c, "wrongpass123", "privpass123").status, STAT_SUCCESS) << what;
    EXPECT_EQ(v3_get(peer, c, "authpass123", "privpass123").value, right.value) << what;
  }
}

TEST(NetSnmpCrypto, ThreadsRunTheirOperationsOneAfterTheOther) {
  PrivateAgent agent;
  ASSERT_TRUE(agent.start()) << agent.why();
  std::string peer = "udp:127.0.0.1:" + std::to_string(agent.port());
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3; ++i) {
        V3Case c{(t + i) % 2 == 0 ? "md5des" : "shaaes", (t + i) % 2 != 0, false};
        // Every third operation uses a wrong privacy pass phrase: the agent cannot decrypt it.
        bool wrong = (t + i) % 3 == 2;
        V3Result r = v3_get(peer, c, "authpass123", wrong ? "wrongpriv123" : "privpass123");
        if ((r.status == STAT_SUCCESS) == wrong) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
