#include "worker/netsnmp/netsnmp_added_calls.h"

#include "worker/transport/qas_transport.h"

#include <net-snmp/library/large_fd_set.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The time left in ms, rounded up so that a try that is about to expire is waited for, not polled.
int milliseconds(const timeval& time) {
  long long ms = static_cast<long long>(time.tv_sec) * 1000 + (time.tv_usec + 999) / 1000;
  if (ms < 0) return 0;
  return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

void fail(netsnmp_session* session, synch_state* state, int library_error, const char* detail) {
  if (state->status == STAT_SUCCESS) state->status = STAT_ERROR;
  if (session->s_snmp_errno == SNMPERR_SUCCESS) session->s_snmp_errno = library_error;
  snmp_set_detail(detail);
  state->waiting = 0;
}

// Whether the library's select was only interrupted; Winsock reports through its own error.
bool select_interrupted() {
#ifdef _WIN32
  return WSAGetLastError() == WSAEINTR;
#else
  return errno == EINTR;
#endif
}

// One round of the wait: 1 a datagram was read, 0 the wait ran out, -1 the read failed.
int wait_and_read(void* sessp, netsnmp_large_fd_set* fdset, int numfds, timeval* limit) {
  QasTransportData* data = qas_transport_data(snmp_sess_transport(sessp));
  if (data != nullptr) {
    // The system's socket waits in its own read.
    qas_transport_set_read_timeout(data, limit != nullptr ? milliseconds(*limit) : -1);
    data->last_read = -1;
    snmp_sess_read2(sessp, fdset);
    return data->last_read;
  }
  for (;;) {
    int count = netsnmp_large_fd_set_select(numfds, fdset, nullptr, nullptr, limit);
    if (count > 0) {
      snmp_sess_read2(sessp, fdset);
      return 1;
    }
    if (count == 0) return 0;
    if (!select_interrupted()) return -1;
  }
}

}  // namespace

extern "C" int qas_snmp_synch_input(int op, netsnmp_session* session, int reqid, netsnmp_pdu* pdu,
                                    void* magic) {
  auto* state = static_cast<synch_state*>(magic);
  if (state == nullptr || session == nullptr) return 0;
  // The library reports a REPORT that ends a request twice; the received message carries it.
  if (op != NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE && op != NETSNMP_CALLBACK_OP_TIMED_OUT &&
      op != NETSNMP_CALLBACK_OP_DISCONNECT)
    return 1;
  if (reqid != state->reqid && pdu != nullptr && pdu->command != SNMP_MSG_REPORT) return 0;

  state->waiting = 0;
  if (op == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE && pdu != nullptr) {
    if (pdu->command == SNMP_MSG_REPORT) {
      int report = snmpv3_get_report_type(pdu);
      // The library resends at once on notInTimeWindow while it has retries left.
      if (report == SNMPERR_NOT_IN_TIME_WINDOW) state->waiting = 1;
      state->pdu = nullptr;
      state->status = STAT_ERROR;
      session->s_snmp_errno = report;
    } else if (pdu->command == SNMP_MSG_RESPONSE) {
      state->pdu = snmp_clone_pdu(pdu);
      if (state->pdu == nullptr) {
        state->status = STAT_ERROR;
        session->s_snmp_errno = SNMPERR_MALLOC;
      } else {
        state->status = STAT_SUCCESS;
        session->s_snmp_errno = SNMPERR_SUCCESS;
      }
    } else {
      char detail[64];
      state->status = STAT_ERROR;
      session->s_snmp_errno = SNMPERR_PROTOCOL;
      std::snprintf(detail, sizeof detail, "Expected RESPONSE-PDU but got %s-PDU",
                    snmp_pdu_type(pdu->command));
      snmp_set_detail(detail);
      return 0;
    }
  } else if (op == NETSNMP_CALLBACK_OP_TIMED_OUT) {
    state->pdu = nullptr;
    state->status = STAT_TIMEOUT;
    session->s_snmp_errno = SNMPERR_TIMEOUT;
  } else if (op == NETSNMP_CALLBACK_OP_DISCONNECT) {
    state->pdu = nullptr;
    state->status = STAT_ERROR;
    session->s_snmp_errno = SNMPERR_ABORT;
  }
  return 1;
}

extern "C" int snmp_sess_synch_response_cb(void* sessp, netsnmp_pdu* pdu, netsnmp_pdu** response,
                                           snmp_callback callback) {
  if (response != nullptr) *response = nullptr;
  netsnmp_session* session = sessp != nullptr ? snmp_sess_session(sessp) : nullptr;
  if (session == nullptr || pdu == nullptr) {
    snmp_free_pdu(pdu);
    return STAT_ERROR;
  }

  synch_state state;
  std::memset(&state, 0, sizeof state);
  snmp_callback saved_callback = session->callback;
  void* saved_magic = session->callback_magic;
  session->callback = callback != nullptr ? callback : qas_snmp_synch_input;
  session->callback_magic = &state;

  // The request id is read before the send: a PDU that expects no answer is freed by the send.
  long reqid = pdu->reqid;
  int sent = snmp_sess_send(sessp, pdu);
  if (sent == 0) {
    snmp_free_pdu(pdu);
    state.status = STAT_ERROR;
  } else {
    state.waiting = 1;
    state.reqid = static_cast<int>(reqid != 0 ? reqid : sent);
  }

  netsnmp_large_fd_set fdset;
  netsnmp_large_fd_set_init(&fdset, FD_SETSIZE);
  while (state.waiting) {
    int numfds = 0;
    int block = 1;
    timeval limit;
    timerclear(&limit);
    NETSNMP_LARGE_FD_ZERO(&fdset);
    snmp_sess_select_info2_flags(sessp, &numfds, &fdset, &limit, &block, NETSNMP_SELECT_NOALARMS);
    if (block != 0) {
      // Nothing is outstanding (a notInTimeWindow report after the last retry, or a callback that
      // never ends the wait): no answer can come.
      fail(session, &state, SNMPERR_GENERR, "no request outstanding");
      break;
    }
    int count = wait_and_read(sessp, &fdset, numfds, &limit);
    if (count == 0) {
      snmp_sess_timeout(sessp);
    } else if (count < 0) {
      fail(session, &state, SNMPERR_GENERR, "receive failed");
    }
  }
  netsnmp_large_fd_set_cleanup(&fdset);

  if (response != nullptr) {
    *response = state.pdu;
  } else {
    snmp_free_pdu(state.pdu);
  }
  session->callback = saved_callback;
  session->callback_magic = saved_magic;
  return state.status;
}
