#include "snmp/netsnmp/qas_sess_open.h"

#include "runtime/qar_status.h"
#include "snmp/netsnmp/qas_transport.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

void* qas_sess_open(netsnmp_session* session) {
  if (session == nullptr) return nullptr;
  netsnmp_transport* transport = nullptr;
  int status = qas_open_transport(session->peername, &transport);
  if (status != kOk) {
    session->s_snmp_errno = SNMPERR_BAD_ADDRESS;
    session->s_errno = 0;
    snmp_set_detail(session->peername != nullptr ? session->peername : "");
    return nullptr;
  }
  session->rcvMsgMaxSize = transport->msgMaxSize;
  session->sndMsgMaxSize = transport->msgMaxSize;
  // On failure the library has closed and freed the transport.
  return snmp_sess_add(session, transport, nullptr, nullptr);
}
