// The request session's pieces that its tests check on their own: the split into parts of given
// sizes, and which broadcast senders belong to the destination's network (IPX networks, which no
// test socket reaches).
#pragma once

#include <cstddef>

#include "snmp/session/request_session.h"

class RequestSessionControl {
 public:
  static int fragment_pdu(IQasPdu* pdu, size_t n, IQarPtrList<IQasPdu>** out) {
    return RequestSession::fragment_pdu(pdu, n, out);
  }
  static bool accept_broadcast_sender(IQarNetworkAddress* destination, IQarNetworkAddress* sender) {
    return RequestSession::accept_broadcast_sender(destination, sender);
  }
};
