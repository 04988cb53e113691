#include "worker/netsnmp/netsnmp_added_calls.h"

#include "worker/transport/qas_sess_open.h"
#include "worker/transport/qas_transport.h"

#include <net-snmp/library/large_fd_set.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// The wait of one synchronous request. The request carries its own callback, request_input,
// which the library calls only with the messages it matched to the request (SNMPv3: by message
// id, after every check of its security model; otherwise by request id) and with the request's
// time-out. The session's callback, which the library also calls with messages that failed
// authentication and with PDUs of other classes, is session_input while the request waits. Both
// hand on to the caller's callback.
//
// The library keeps the request, and calls request_input with this record, until it lets the
// request go: a message the callback took, the last time-out, a resend that failed, or the close
// of the session. A wait can end before that (a report handed on by the session's callback, a
// failed receive), so the record is on the heap and outlives the wait until the library's last
// call; the caller's callback and its magic are not reached once the wait has ended.
struct Wait {
  synch_state state;  // the caller's callback's magic
  snmp_callback callback;
  // The request as the library holds it while it is outstanding: its message id is the latest
  // try's. Null once the library has let it go.
  netsnmp_pdu* request;
  // The wait has ended while the library still holds the request.
  bool ended;
};

// The time left in ms, rounded up so that a try that is about to expire is waited for, not polled.
int milliseconds(const timeval& time) {
  long long ms = static_cast<long long>(time.tv_sec) * 1000 + (time.tv_usec + 999) / 1000;
  if (ms < 0) return 0;
  return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

void end_wait(netsnmp_session* session, synch_state* state, int status, int library_error) {
  state->waiting = 0;
  state->status = status;
  session->s_snmp_errno = library_error;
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

// Whether the library lets the request go after calling its callback with `op` and the result.
bool lets_go(int op, int result) {
  switch (op) {
    case NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE: return result == 1;
    case NETSNMP_CALLBACK_OP_TIMED_OUT:
    case NETSNMP_CALLBACK_OP_SEND_FAILED: return true;
    default: return false;
  }
}

// The request's callback: the library's notices of its own resends are not the caller's, nor is
// anything that comes once the wait has ended.
int request_input(int op, netsnmp_session* session, int reqid, netsnmp_pdu* pdu, void* magic) {
  auto* wait = static_cast<Wait*>(magic);
  if (wait->ended) {
    if (lets_go(op, 1)) delete wait;
    return 1;
  }
  int result = 1;
  if (op != NETSNMP_CALLBACK_OP_RESEND && op != NETSNMP_CALLBACK_OP_SEND_FAILED)
    result = wait->callback(op, session, reqid, pdu, &wait->state);
  if (lets_go(op, result)) wait->request = nullptr;
  return result;
}

// The session's callback while a request waits. Of what reaches it, only the report of another
// engine that answers the waiting request's message id goes on to the request's callback;
// messages that failed their checks and PDUs that answer no request are dropped.
int session_input(int op, netsnmp_session* session, int reqid, netsnmp_pdu* pdu, void* magic) {
  auto* wait = static_cast<Wait*>(magic);
  if (op != kQasOpOtherEngineReport || wait == nullptr || wait->ended || !wait->state.waiting ||
      wait->request == nullptr || pdu == nullptr || pdu->version != session->version ||
      pdu->msgid != wait->request->msgid) {
    return 0;
  }
  return wait->callback(NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE, session, reqid, pdu, &wait->state);
}

// A report that ends a request: the agent found a fault in it (its engine id, user, security
// level, digest, encryption or security model). Reports that no request of ours draws (a
// malformed message, an unknown PDU handler or context, kinds the library does not know) end
// nothing. notInTimeWindow is the library's to handle: it resends at once.
bool ends_request(int report) {
  switch (report) {
    case SNMPERR_UNKNOWN_ENG_ID:
    case SNMPERR_UNKNOWN_USER_NAME:
    case SNMPERR_UNSUPPORTED_SEC_LEVEL:
    case SNMPERR_AUTHENTICATION_FAILURE:
    case SNMPERR_DECRYPTION_ERR:
    case SNMPERR_UNKNOWN_SEC_MODEL: return true;
    default: return false;
  }
}

int take_message(netsnmp_session* session, synch_state* state, int reqid, netsnmp_pdu* pdu) {
  if (pdu == nullptr || pdu->version != session->version) return 0;
  if (pdu->command == SNMP_MSG_RESPONSE) {
    if (reqid != state->reqid) return 0;
    if (pdu->version == SNMP_VERSION_3 && pdu->securityLevel != session->securityLevel) return 0;
    state->pdu = snmp_clone_pdu(pdu);
    if (state->pdu == nullptr) {
      end_wait(session, state, STAT_ERROR, SNMPERR_MALLOC);
    } else {
      end_wait(session, state, STAT_SUCCESS, SNMPERR_SUCCESS);
    }
    return 1;
  }
  if (pdu->command != SNMP_MSG_REPORT) return 0;
  int report = snmpv3_get_report_type(pdu);
  if (report == SNMPERR_NOT_IN_TIME_WINDOW) return 1;
  if (!ends_request(report)) return 0;
  state->pdu = nullptr;
  end_wait(session, state, STAT_ERROR, report);
  return 1;
}

// The input callback of the engine-id probe: the wait ends with the first report that can be the
// answer to it; the library then takes the engine id from that report.
int probe_input(int op, netsnmp_session* session, int, netsnmp_pdu* pdu, void* magic) {
  auto* state = static_cast<synch_state*>(magic);
  if (state == nullptr || session == nullptr) return 0;
  switch (op) {
    case NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE:
      if (!qas_is_discovery_report(session, pdu)) return 0;
      end_wait(session, state, STAT_SUCCESS, SNMPERR_SUCCESS);
      return 1;
    case NETSNMP_CALLBACK_OP_TIMED_OUT:
      end_wait(session, state, STAT_TIMEOUT, SNMPERR_TIMEOUT);
      return 1;
    case NETSNMP_CALLBACK_OP_DISCONNECT:
      end_wait(session, state, STAT_ERROR, SNMPERR_ABORT);
      return 1;
    default: return 1;
  }
}

bool expects_answer(const netsnmp_pdu* pdu) {
  switch (pdu->command) {
    case SNMP_MSG_RESPONSE:
    case SNMP_MSG_TRAP:
    case SNMP_MSG_TRAP2:
    case SNMP_MSG_REPORT: return false;
    default: return true;
  }
}

int synch_response(void* sessp, netsnmp_session* session, netsnmp_pdu* pdu, netsnmp_pdu** response,
                   snmp_callback callback) {
  auto* wait = new (std::nothrow) Wait();
  if (wait == nullptr) {
    snmp_free_pdu(pdu);
    session->s_snmp_errno = SNMPERR_MALLOC;
    return STAT_ERROR;
  }
  wait->callback = callback;
  snmp_callback saved_callback = session->callback;
  void* saved_magic = session->callback_magic;
  session->callback = session_input;
  session->callback_magic = wait;

  // Read before the send: a PDU that expects no answer is freed by the send.
  const long reqid = pdu->reqid;
  const bool held = expects_answer(pdu);
  int sent = snmp_sess_async_send(sessp, pdu, request_input, wait);
  if (sent == 0) {
    snmp_free_pdu(pdu);
    wait->state.status = STAT_ERROR;
  } else {
    wait->state.waiting = 1;
    wait->state.reqid = static_cast<int>(reqid != 0 ? reqid : sent);
    if (held) wait->request = pdu;
  }

  netsnmp_large_fd_set fdset;
  netsnmp_large_fd_set_init(&fdset, FD_SETSIZE);
  while (wait->state.waiting) {
    int numfds = 0;
    int block = 1;
    timeval limit;
    timerclear(&limit);
    NETSNMP_LARGE_FD_ZERO(&fdset);
    snmp_sess_select_info2_flags(sessp, &numfds, &fdset, &limit, &block, NETSNMP_SELECT_NOALARMS);
    if (block != 0) {
      // Nothing is outstanding (a callback that never ends the wait): no answer can come.
      fail(session, &wait->state, SNMPERR_GENERR, "no request outstanding");
      break;
    }
    int count = wait_and_read(sessp, &fdset, numfds, &limit);
    if (count == 0) {
      snmp_sess_timeout(sessp);
    } else if (count < 0) {
      fail(session, &wait->state, SNMPERR_GENERR, "receive failed");
    }
  }
  netsnmp_large_fd_set_cleanup(&fdset);

  if (response != nullptr) {
    *response = wait->state.pdu;
  } else {
    snmp_free_pdu(wait->state.pdu);
  }
  session->callback = saved_callback;
  session->callback_magic = saved_magic;
  const int status = wait->state.status;
  // A request the library still holds keeps the record until the library lets it go.
  if (wait->request != nullptr) {
    wait->ended = true;
  } else {
    delete wait;
  }
  return status;
}

// Learns the engine id of the session's peer, as the library's own probe before a first request
// would, but from a report that answers this probe only. The library's probe takes whatever
// reaches its session with the probe's request id, and fails the request on anything but a report.
int probe_engine(void* sessp, netsnmp_session* session) {
  netsnmp_pdu* probe = qas_build_probe_pdu();
  if (probe == nullptr) {
    session->s_snmp_errno = SNMPERR_MALLOC;
    return STAT_ERROR;
  }
  // The probe itself goes out as it is.
  session->flags |= SNMP_FLAGS_DONT_PROBE;
  netsnmp_pdu* reply = nullptr;
  int status = synch_response(sessp, session, probe, &reply, probe_input);
  session->flags &= ~SNMP_FLAGS_DONT_PROBE;
  snmp_free_pdu(reply);
  // A probe that fails fails the send, with the probe's error.
  if (status != STAT_SUCCESS) return STAT_ERROR;
  if (session->securityEngineIDLen == 0) {
    session->s_snmp_errno = SNMPERR_UNKNOWN_ENG_ID;
    return STAT_ERROR;
  }
  // The user's keys, localised for the engine learnt: what the library does after its own probe.
  if (usm_create_user_from_session(session) != SNMPERR_SUCCESS) {
    session->s_snmp_errno = SNMPERR_GENERR;
    return STAT_ERROR;
  }
  return STAT_SUCCESS;
}

}  // namespace

bool qas_is_discovery_report(const netsnmp_session* session, netsnmp_pdu* pdu) {
  return pdu != nullptr && session != nullptr && pdu->version == SNMP_VERSION_3 &&
         session->version == SNMP_VERSION_3 && pdu->command == SNMP_MSG_REPORT &&
         pdu->securityEngineID != nullptr && pdu->securityEngineIDLen != 0 &&
         snmpv3_get_report_type(pdu) == SNMPERR_UNKNOWN_ENG_ID;
}

netsnmp_pdu* qas_build_probe_pdu() {
  netsnmp_pdu* probe = snmp_pdu_create(SNMP_MSG_GET);
  if (probe == nullptr) return nullptr;
  probe->securityName = static_cast<char*>(std::calloc(1, 1));
  if (probe->securityName == nullptr) {
    snmp_free_pdu(probe);
    return nullptr;
  }
  probe->version = SNMP_VERSION_3;
  probe->securityNameLen = 0;
  probe->securityLevel = SNMP_SEC_LEVEL_NOAUTH;
  probe->securityModel = SNMP_SEC_MODEL_USM;
  return probe;
}

extern "C" int qas_snmp_synch_input(int op, netsnmp_session* session, int reqid, netsnmp_pdu* pdu,
                                    void* magic) {
  auto* state = static_cast<synch_state*>(magic);
  if (state == nullptr || session == nullptr) return 0;
  switch (op) {
    case NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE: return take_message(session, state, reqid, pdu);
    case NETSNMP_CALLBACK_OP_TIMED_OUT:
      state->pdu = nullptr;
      end_wait(session, state, STAT_TIMEOUT, SNMPERR_TIMEOUT);
      return 1;
    case NETSNMP_CALLBACK_OP_DISCONNECT:
      state->pdu = nullptr;
      end_wait(session, state, STAT_ERROR, SNMPERR_ABORT);
      return 1;
    case NETSNMP_CALLBACK_OP_SEC_ERROR:
      // The library drops the request after a notInTimeWindow report to its last try, which the
      // wait still waits for: the tries are spent without an answer.
      if (state->waiting) end_wait(session, state, STAT_TIMEOUT, SNMPERR_TIMEOUT);
      return 1;
    default: return 1;
  }
}

extern "C" int snmp_sess_synch_response_cb(void* sessp, netsnmp_pdu* pdu, netsnmp_pdu** response,
                                           snmp_callback callback) {
  if (response != nullptr) *response = nullptr;
  netsnmp_session* session = sessp != nullptr ? snmp_sess_session(sessp) : nullptr;
  if (session == nullptr || pdu == nullptr) {
    snmp_free_pdu(pdu);
    return STAT_ERROR;
  }
  // An SNMPv3 request that expects an answer learns the engine id first, unless told not to;
  // the library's send then finds it and sends the request as it is.
  if (session->version == SNMP_VERSION_3 && session->securityEngineIDLen == 0 &&
      (session->flags & SNMP_FLAGS_DONT_PROBE) == 0 && expects_answer(pdu)) {
    int status = probe_engine(sessp, session);
    if (status != STAT_SUCCESS) {
      snmp_free_pdu(pdu);
      return status;
    }
  }
  return synch_response(sessp, session, pdu, response,
                        callback != nullptr ? callback : qas_snmp_synch_input);
}
