// A stock Net-SNMP SNMPv3 session and GET, as snmpget makes them: the Debian library alone,
// nothing of corvane. The benchmarks' reference; tests run the same session on the worker's
// cryptography.
#pragma once

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct StockUser {
  const char* name;
  bool auth_priv;  // else noAuthNoPriv
  bool sha;        // else MD5
  bool aes;        // else DES
  const char* auth_pass;
  const char* priv_pass;
};

inline void stock_init(const char* application) {
  setenv("MIBS", "", 1);
  for (int option :
       {NETSNMP_DS_LIB_DONT_READ_CONFIGS, NETSNMP_DS_LIB_DONT_PERSIST_STATE,
        NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE}) {
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, option, 1);
  }
  init_snmp(application);
}

// Opens a session to `peer` ("udp:127.0.0.1:PORT"), one retry after `timeout_us`; null on
// failure. Keys are derived here, as snmpget does.
inline void* stock_open(const std::string& peer, const StockUser& user, long timeout_us = 2000000) {
  netsnmp_session session;
  snmp_sess_init(&session);
  std::string peer_name = peer;
  std::string name = user.name;
  session.peername = peer_name.data();
  session.version = SNMP_VERSION_3;
  session.securityName = name.data();
  session.securityNameLen = name.size();
  session.timeout = timeout_us;
  session.retries = 1;
  if (!user.auth_priv) {
    session.securityLevel = SNMP_SEC_LEVEL_NOAUTH;
    return snmp_sess_open(&session);
  }
  session.securityLevel = SNMP_SEC_LEVEL_AUTHPRIV;
  session.securityAuthProto = user.sha ? usmHMACSHA1AuthProtocol : usmHMACMD5AuthProtocol;
  session.securityAuthProtoLen = USM_AUTH_PROTO_SHA_LEN;
  session.securityPrivProto = user.aes ? usmAESPrivProtocol : usmDESPrivProtocol;
  session.securityPrivProtoLen = USM_PRIV_PROTO_AES_LEN;
  session.securityAuthKeyLen = USM_AUTH_KU_LEN;
  session.securityPrivKeyLen = USM_PRIV_KU_LEN;
  if (generate_Ku(session.securityAuthProto, session.securityAuthProtoLen,
                  reinterpret_cast<const u_char*>(user.auth_pass), std::strlen(user.auth_pass),
                  session.securityAuthKey, &session.securityAuthKeyLen) != SNMPERR_SUCCESS ||
      generate_Ku(session.securityAuthProto, session.securityAuthProtoLen,
                  reinterpret_cast<const u_char*>(user.priv_pass), std::strlen(user.priv_pass),
                  session.securityPrivKey, &session.securityPrivKeyLen) != SNMPERR_SUCCESS) {
    return nullptr;
  }
  return snmp_sess_open(&session);
}

// A GET of the dotted names on an open session: true when the agent answered without error.
inline bool stock_get(void* handle, const std::vector<std::string>& names) {
  netsnmp_pdu* request = snmp_pdu_create(SNMP_MSG_GET);
  for (const std::string& text : names) {
    oid name[MAX_OID_LEN];
    size_t length = 0;
    for (const char* at = text.c_str(); *at != '\0' && length < MAX_OID_LEN; ++length) {
      char* end = nullptr;
      name[length] = std::strtoul(at, &end, 10);
      at = *end == '.' ? end + 1 : end;
    }
    snmp_add_null_var(request, name, length);
  }
  netsnmp_pdu* reply = nullptr;
  bool ok = snmp_sess_synch_response(handle, request, &reply) == STAT_SUCCESS && reply != nullptr &&
            reply->errstat == SNMP_ERR_NOERROR;
  if (reply != nullptr) snmp_free_pdu(reply);
  return ok;
}
