// One SNMPv3 authPriv GET as the system performs it (library scope, engine-id discovery, GET,
// shut-down) beside a Net-SNMP session opened, used once and closed with the same pass phrases,
// against the same private agent in the same run. The counters split the system's time into key
// derivation and exchanges.
#include "api/qar_get_data.h"
#include "corvane/qar_status.h"
#include "support/private_agent.h"
#include "worker/netsnmp/netsnmp_library_scope.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <net-snmp/library/snmpUDPIPv6Domain.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

extern "C" netsnmp_transport* netsnmp_udp_create_tstring(const char* text, int local,
                                                         const char* default_target);

namespace {

constexpr const char* kAuthPass = "authpass123";
constexpr const char* kPrivPass = "privpass123";
const oid kSysLocation[] = {1, 3, 6, 1, 2, 1, 1, 6, 0};

PrivateAgent* agent() {
  static std::unique_ptr<PrivateAgent> instance = [] {
    auto started = std::make_unique<PrivateAgent>();
    if (!started->start()) started.reset();
    return started;
  }();
  return instance.get();
}

bool system_get(uint16_t port) {
  QarUsmParams usm{"shaaes", 2, 2, 2, kAuthPass, kPrivPass, nullptr};
  IQarGetData* data = qar_create_get_data(nullptr);
  if (data == nullptr) return false;
  char text[kQarMaxStringLength + 1];
  bool ok = data->open("127.0.0.1", kAddressIPv4, port, 2, &usm, 2000, 1, 0) == kOk &&
            data->add_oid("1.3.6.1.2.1.1.6", true) == kOk && data->get_string(text) == kOk;
  data->release();
  return ok;
}

void BM_SystemV3AuthPrivGet(benchmark::State& state) {
  if (agent() == nullptr) {
    state.SkipWithError("no private agent");
    return;
  }
  for (auto _ : state) {
    if (!system_get(agent()->port())) {
      state.SkipWithError("GET failed");
      return;
    }
  }
}
BENCHMARK(BM_SystemV3AuthPrivGet)->Unit(benchmark::kMillisecond)->UseRealTime();

// The key derivations alone, as every system operation repeats them (two keys of 1 MB hashed).
void BM_SystemV3KeyDerivation(benchmark::State& state) {
  NetSnmpLibraryScope scope;
  u_char key[USM_AUTH_KU_LEN];
  for (auto _ : state) {
    for (const char* pass : {kAuthPass, kPrivPass}) {
      size_t length = sizeof key;
      generate_Ku(usmHMACSHA1AuthProtocol, USM_AUTH_PROTO_SHA_LEN,
                  reinterpret_cast<const u_char*>(pass), std::strlen(pass), key, &length);
    }
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(BM_SystemV3KeyDerivation)->Unit(benchmark::kMillisecond)->UseRealTime();

// The library's own UDP transport, registered in the scope the reference runs in: the library
// forgets every domain when it shuts down.
netsnmp_tdomain udp_domain{netsnmpUDPDomain,           7,      nullptr, nullptr, nullptr, nullptr,
                           netsnmp_udp_create_tstring, nullptr};

void register_library_udp() {
  udp_domain.prefix = static_cast<const char**>(calloc(2, sizeof(const char*)));
  udp_domain.prefix[0] = "udp";
  if (netsnmp_tdomain_register(&udp_domain) == 0) free(udp_domain.prefix);
}

bool library_get(const std::string& peer) {
  netsnmp_session session;
  snmp_sess_init(&session);
  std::string peer_name = peer;
  std::string user = "shaaes";
  session.peername = peer_name.data();
  session.version = SNMP_VERSION_3;
  session.securityName = user.data();
  session.securityNameLen = user.size();
  session.securityLevel = SNMP_SEC_LEVEL_AUTHPRIV;
  session.securityAuthProto = usmHMACSHA1AuthProtocol;
  session.securityAuthProtoLen = USM_AUTH_PROTO_SHA_LEN;
  session.securityPrivProto = usmAESPrivProtocol;
  session.securityPrivProtoLen = USM_PRIV_PROTO_AES_LEN;
  session.securityAuthKeyLen = USM_AUTH_KU_LEN;
  session.securityPrivKeyLen = USM_PRIV_KU_LEN;
  session.timeout = 2000000;
  session.retries = 1;
  if (generate_Ku(session.securityAuthProto, session.securityAuthProtoLen,
                  reinterpret_cast<const u_char*>(kAuthPass), std::strlen(kAuthPass),
                  session.securityAuthKey, &session.securityAuthKeyLen) != SNMPERR_SUCCESS ||
      generate_Ku(session.securityAuthProto, session.securityAuthProtoLen,
                  reinterpret_cast<const u_char*>(kPrivPass), std::strlen(kPrivPass),
                  session.securityPrivKey, &session.securityPrivKeyLen) != SNMPERR_SUCCESS) {
    return false;
  }
  void* handle = snmp_sess_open(&session);
  if (handle == nullptr) return false;
  netsnmp_pdu* request = snmp_pdu_create(SNMP_MSG_GET);
  snmp_add_null_var(request, kSysLocation, OID_LENGTH(kSysLocation));
  netsnmp_pdu* reply = nullptr;
  bool ok = snmp_sess_synch_response(handle, request, &reply) == STAT_SUCCESS && reply != nullptr &&
            reply->errstat == SNMP_ERR_NOERROR;
  if (reply != nullptr) snmp_free_pdu(reply);
  snmp_sess_close(handle);
  return ok;
}

// The library started once; each iteration opens a session, GETs and closes it. Engine times
// and localised keys the library caches between sessions favour it.
void BM_NetSnmpSessionAuthPrivGet(benchmark::State& state) {
  if (agent() == nullptr) {
    state.SkipWithError("no private agent");
    return;
  }
  NetSnmpLibraryScope scope;
  register_library_udp();
  std::string peer = "udp:127.0.0.1:" + std::to_string(agent()->port());
  for (auto _ : state) {
    if (!library_get(peer)) {
      state.SkipWithError("GET failed");
      return;
    }
  }
}
BENCHMARK(BM_NetSnmpSessionAuthPrivGet)->Unit(benchmark::kMillisecond)->UseRealTime();

// The library's start-up and shut-down as each system operation runs them.
void BM_SystemLibraryScope(benchmark::State& state) {
  for (auto _ : state) {
    NetSnmpLibraryScope scope;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SystemLibraryScope)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
