// libcorvane exports its two factories under their C++ names and nothing else: neither library
// templates nor the cryptographic entry points that stand in for the SNMP library's own, which
// would replace those of a host's own Net-SNMP. It holds none of the SNMPv3 worker's code and
// needs no Net-SNMP: only the worker program does.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/elf_exports.h"

namespace {

TEST(Exports, TheTwoFactoriesOnly) {
  std::set<std::string> exports = dynamic_exports(CORVANE_LIBRARY_PATH);
  ASSERT_FALSE(exports.empty()) << CORVANE_LIBRARY_PATH;
  // qar_create_get_data(long*) and qas_create_pdu_list(long*), long being 32 bits.
  std::set<std::string> factories = {"_Z19qar_create_get_dataPi", "_Z19qas_create_pdu_listPi"};
  std::set<std::string> others;
  for (const std::string& name : exports) {
    if (factories.count(name) == 0) others.insert(name);
  }
  for (const std::string& name : factories) EXPECT_EQ(exports.count(name), 1u) << name;
  EXPECT_TRUE(others.empty()) << others.size() << " more, the first " << *others.begin();
}

// Names that only the worker's code defines: its serving loop, library session, request builder
// and response reader, library scope, transports, crypto entry points and added calls.
constexpr const char* kWorkerNames[] = {"qas_run_v3_serving_loop",
                                        "v3LibrarySession",
                                        "NetSnmpRequestBuilder",
                                        "NetSnmpResponseReader",
                                        "NetSnmpLibraryScope",
                                        "qas_sess_open",
                                        "qas_open_transport",
                                        "qas_parse_peer_name",
                                        "NQasCrypto",
                                        "QasLibraryLock",
                                        "generate_Ku",
                                        "sc_encrypt",
                                        "snmp_res_init",
                                        "snmp_sess_synch_response_cb",
                                        "snmp_sess_enable_broadcast",
                                        "qas_snmp_add_var"};

std::set<std::string> holding(const std::set<std::string>& symbols, const char* name) {
  std::set<std::string> found;
  for (const std::string& symbol : symbols) {
    if (symbol.find(name) != std::string::npos) found.insert(symbol);
  }
  return found;
}

TEST(Exports, OnlyTheWorkerProgramHoldsTheWorkersCodeAndNetSnmp) {
  std::set<std::string> library = defined_symbols(CORVANE_LIBRARY_PATH);
  std::set<std::string> worker = defined_symbols(CORVANE_V3_WORKER_PATH);
  ASSERT_FALSE(library.empty()) << CORVANE_LIBRARY_PATH;
  ASSERT_FALSE(worker.empty()) << CORVANE_V3_WORKER_PATH;
  for (const char* name : kWorkerNames) {
    std::set<std::string> found = holding(library, name);
    EXPECT_TRUE(found.empty()) << name << ": " << *found.begin();
    EXPECT_FALSE(holding(worker, name).empty()) << name;
  }
  auto needs_netsnmp = [](const char* path) {
    for (const std::string& needed : needed_libraries(path)) {
      if (needed.rfind("libnetsnmp", 0) == 0) return true;
    }
    return false;
  };
  EXPECT_FALSE(needs_netsnmp(CORVANE_LIBRARY_PATH));
  EXPECT_TRUE(needs_netsnmp(CORVANE_V3_WORKER_PATH));
}

}  // namespace
