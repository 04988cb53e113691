#include "netsnmp_loop.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <string>

struct NetSnmpGetter {
  // The opaque handle returned by snmp_sess_open.
  void* session = nullptr;
};

NetSnmpGetter* netsnmp_open(uint16_t port) {
  // A static initialised by a lambda runs once, on the first open, and keeps Net-SNMP from reading
  // config files or persisting state.
  static bool started = [] {
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    return true;
  }();
  (void)started;
  netsnmp_session settings;
  snmp_sess_init(&settings);
  std::string peer = "udp:127.0.0.1:" + std::to_string(port);
  settings.peername = const_cast<char*>(peer.c_str());
  settings.version = SNMP_VERSION_1;
  settings.community = reinterpret_cast<u_char*>(const_cast<char*>("public"));
  settings.community_len = 6;
  // Net-SNMP's timeout is in microseconds: 2 seconds, with one retry.
  settings.timeout = 2000000;
  settings.retries = 1;
  void* session = snmp_sess_open(&settings);
  if (session == nullptr) return nullptr;
  return new NetSnmpGetter{session};
}

bool netsnmp_get(NetSnmpGetter* getter, const char* text) {
  oid name[MAX_OID_LEN];
  size_t length = MAX_OID_LEN;
  // read_objid returns 0 on failure. length goes in as the array's capacity and comes back as the
  // number of sub-identifiers parsed.
  if (read_objid(text, name, &length) == 0) return false;
  netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
  snmp_add_null_var(pdu, name, length);
  netsnmp_pdu* response = nullptr;
  int status = snmp_sess_synch_response(getter->session, pdu, &response);
  // Success needs both a delivered reply and an error status of no error from the agent.
  bool ok = status == STAT_SUCCESS && response != nullptr && response->errstat == SNMP_ERR_NOERROR;
  if (response != nullptr) snmp_free_pdu(response);
  return ok;
}

void netsnmp_close(NetSnmpGetter* getter) {
  // A null getter is accepted, matching netsnmp_open's null result.
  if (getter == nullptr) return;
  snmp_sess_close(getter->session);
  delete getter;
}
