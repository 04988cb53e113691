#include "worker/transport/qas_sess_open.h"

#include "runtime/qar_set_status.h"
#include "worker/transport/qas_transport.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstring>

namespace {

// An agent that no longer has the engine id a request carries (it was reinstalled) answers with
// an unknown-engine-id report from its new engine. The library cannot parse that report: the
// session has no user for the new engine. Its callback is told of it, so that the wait for the
// request the report answers ends at once with the library's unknown-engine-id error instead of
// at the time-out, and the caller can discover the engine again.
int after_parse(netsnmp_session* session, netsnmp_pdu* pdu, int result) {
  if (result == SNMPERR_SUCCESS || pdu == nullptr || pdu->command != SNMP_MSG_REPORT ||
      session->callback == nullptr || session->securityEngineIDLen == 0 ||
      snmpv3_get_report_type(pdu) != SNMPERR_UNKNOWN_ENG_ID) {
    return 1;
  }
  bool same_engine = pdu->securityEngineIDLen == session->securityEngineIDLen &&
                     pdu->securityEngineID != nullptr &&
                     std::memcmp(pdu->securityEngineID, session->securityEngineID,
                                 session->securityEngineIDLen) == 0;
  if (!same_engine) {
    session->callback(kQasOpOtherEngineReport, session, pdu->reqid, pdu, session->callback_magic);
  }
  return 1;
}

}  // namespace

void* qas_sess_open(netsnmp_session* session, int* status) {
  qar_set_status(status, kErrBadArgument);
  if (session == nullptr) return nullptr;
  netsnmp_transport* transport = nullptr;
  int opened = qas_open_transport(session->peername, &transport);
  if (opened != kOk) {
    bool bad_name =
        opened == kErrBadAddress || opened == kErrNotSupported || opened == kErrBadArgument;
    session->s_snmp_errno = bad_name                 ? SNMPERR_BAD_ADDRESS
                            : opened == kErrNoMemory ? SNMPERR_MALLOC
                                                     : SNMPERR_NO_SOCKET;
    session->s_errno = 0;
    snmp_set_detail(session->peername != nullptr ? session->peername : "");
    // A socket that cannot be made keeps the socket layer's status.
    qar_set_status(status, bad_name ? kErrBadArgument : opened);
    return nullptr;
  }
  session->rcvMsgMaxSize = transport->msgMaxSize;
  session->sndMsgMaxSize = transport->msgMaxSize;
  // On failure the library has closed and freed the transport.
  void* handle = snmp_sess_add(session, transport, nullptr, after_parse);
  if (handle != nullptr) qar_set_status(status, kOk);
  return handle;
}
