// The other side of the walk comparison (walk_compare.sh), stock Net-SNMP alone: an SNMPv1
// GETNEXT loop on one session over the agent's whole tree, `rounds` times, as snmpwalk does.
// Prints the objects of one walk and this process's CPU time per object walked.
//   netsnmp_walk PORT ROUNDS
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cpu_time.h"

namespace {

const oid kRoot[] = {1, 3, 6, 1};
constexpr size_t kRootLength = 4;

// One walk; the objects it read, or -1.
long walk(void* session) {
  oid name[MAX_OID_LEN];
  size_t length = kRootLength;
  std::memcpy(name, kRoot, sizeof kRoot);
  long objects = 0;
  for (;;) {
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GETNEXT);
    snmp_add_null_var(pdu, name, length);
    netsnmp_pdu* response = nullptr;
    if (snmp_sess_synch_response(session, pdu, &response) != STAT_SUCCESS || response == nullptr)
      return -1;
    netsnmp_variable_list* var = response->variables;
    bool done = response->errstat == SNMP_ERR_NOSUCHNAME || var == nullptr ||
                var->type == SNMP_ENDOFMIBVIEW || var->name_length < kRootLength ||
                std::memcmp(var->name, kRoot, sizeof kRoot) != 0 ||
                snmp_oid_compare(var->name, var->name_length, name, length) <= 0;
    if (!done && response->errstat != SNMP_ERR_NOERROR) {
      snmp_free_pdu(response);
      return -1;
    }
    if (!done) {
      ++objects;
      length = var->name_length;
      std::memcpy(name, var->name, length * sizeof(oid));
    }
    snmp_free_pdu(response);
    if (done) return objects;
  }
}

}  // namespace

// Kept out of line so that callgrind can collect the walks alone.
extern "C" __attribute__((noinline)) long walk_rounds(void* session, int rounds) {
  long objects = 0;
  for (int i = 0; i < rounds && objects >= 0; ++i) objects = walk(session);
  return objects;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: netsnmp_walk PORT ROUNDS\n");
    return 2;
  }
  int rounds = std::atoi(argv[2]);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
  init_snmp("netsnmp_walk");
  netsnmp_session settings;
  snmp_sess_init(&settings);
  std::string peer = std::string("udp:127.0.0.1:") + argv[1];
  settings.peername = const_cast<char*>(peer.c_str());
  settings.version = SNMP_VERSION_1;
  settings.community = reinterpret_cast<u_char*>(const_cast<char*>("public"));
  settings.community_len = 6;
  settings.timeout = 3000000;
  settings.retries = 1;
  void* session = snmp_sess_open(&settings);
  if (session == nullptr) return 1;
  double before = cpu_us();
  long objects = walk_rounds(session, rounds);
  double used = cpu_us() - before;
  snmp_sess_close(session);
  if (objects <= 0) return 1;
  std::printf("objects %ld cpu_us_per_object %.3f\n", objects, used / (objects * rounds));
  return 0;
}
