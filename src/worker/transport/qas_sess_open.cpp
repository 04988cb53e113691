#include "worker/transport/qas_sess_open.h"

#include "runtime/qar_status.h"
#include "worker/transport/qas_transport.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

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
  void* handle = snmp_sess_add(session, transport, nullptr, nullptr);
  if (handle != nullptr) qar_set_status(status, kOk);
  return handle;
}
