#include "worker/netsnmp/v3_library_session.h"

#include "corvane/qar_status.h"
#include "net/iqar_network_address.h"
#include "runtime/container/qar_element_policies.h"
#include "runtime/container/qar_ptr_array.h"
#include "runtime/log/logger_handle.h"
#include "runtime/log/qar_trace_scope.h"
#include "snmp/pdu/iqas_snmp_packet.h"
#include "snmp/pdu/qas_pdu_factory.h"
#include "snmp/pdu/qas_request_id.h"
#include "snmp/target/iqas_snmp_target.h"
#include "snmp/target/iqas_usm_target.h"
#include "snmp/target/qas_usm_target.h"
#include "worker/netsnmp/netsnmp_added_calls.h"
#include "worker/netsnmp/netsnmp_library_scope.h"
#include "worker/netsnmp/netsnmp_request_builder.h"
#include "worker/netsnmp/netsnmp_response_reader.h"
#include "worker/netsnmp/netsnmp_status.h"
#include "worker/transport/qas_source_address.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

using ResponderArray = QarPtrArray<IQasSnmpTarget, QarReleasePolicy<IQasSnmpTarget>>;

constexpr size_t kMaxSourceAddressText = 255;

// Every failing library call ends in a status code; -1 from the synchronous call defers to the
// session's library error number.
int status_of_synch_result(int result, snmp_session* session, const char* call_name) {
  log_snmp_error(session, call_name);
  int status = map_snmp_status(result);
  if (status == kErrFailed)
    status = map_snmp_error(session != nullptr ? session->s_snmp_errno : SNMPERR_GENERR);
  return status;
}

bool known_sender(IQarPtrArray<IQasSnmpTarget>* responders, const QasSourceAddress& source,
                  bool* complete) {
  *complete = true;
  for (uint32_t i = 0; i < responders->get_count(); ++i) {
    IQasSnmpTarget* responder = responders->get_at(i);
    IQarNetworkAddress* address = responder != nullptr ? responder->get_address() : nullptr;
    const char* text = address != nullptr ? address->get_text() : nullptr;
    if (text == nullptr) {
      *complete = false;
      return false;
    }
    if (std::strlen(text) == source.length && std::memcmp(text, source.text, source.length) == 0 &&
        address->get_port() == source.port)
      return true;
  }
  return false;
}

void add_responder(IQarPtrArray<IQasSnmpTarget>* responders, netsnmp_pdu* pdu,
                   const QasSourceAddress& source) {
  std::string text(source.text,
                   source.length < kMaxSourceAddressText ? source.length : kMaxSourceAddressText);
  int status = kOk;
  IQarNetworkAddress* address = qar_create_network_address(text.c_str(), source.port, &status);
  if (address == nullptr) return;
  IQasUsmTarget* usm = qas_create_usm_target(&status);
  if (usm == nullptr) {
    address->release();
    return;
  }
  IQasSnmpTarget* responder = static_cast<QasUsmTarget*>(usm);
  responder->set_address(address);
  usm->set_engine_id(pdu->securityEngineID, pdu->securityEngineIDLen);
  responders->add(responder);
  address->release();
}

}  // namespace

extern "C" int broadcast_callback(int operation, netsnmp_session* session, int /*request_id*/,
                                  netsnmp_pdu* pdu, void* magic) {
  QarTraceScope trace(snmp_logger, "broadcast_callback");
  auto* state = static_cast<synch_state*>(magic);
  if (session == nullptr || state == nullptr) return 2;
  auto* responders = static_cast<IQarPtrArray<IQasSnmpTarget>*>(session->myvoid);
  switch (operation) {
    case NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE: {
      // Every engine that answers the probe adds itself with its report; nothing else does.
      QasSourceAddress source;
      if (!qas_is_discovery_report(session, pdu) || responders == nullptr ||
          !qas_pdu_source_address(pdu, &source))
        break;
      bool complete = true;
      if (known_sender(responders, source, &complete) || !complete) break;
      add_responder(responders, pdu, source);
      // Each engine's report must be taken as it is, not matched against the first one learnt.
      SNMP_FREE(session->securityEngineID);
      session->securityEngineIDLen = 0;
      SNMP_FREE(session->contextEngineID);
      session->contextEngineIDLen = 0;
      break;
    }
    case NETSNMP_CALLBACK_OP_TIMED_OUT:
      state->waiting = 0;
      if (responders == nullptr || responders->is_empty()) {
        state->status = STAT_TIMEOUT;
        session->s_snmp_errno = SNMPERR_TIMEOUT;
      }
      break;
    case NETSNMP_CALLBACK_OP_DISCONNECT:
      state->waiting = 0;
      state->pdu = nullptr;
      state->status = STAT_ERROR;
      session->s_snmp_errno = SNMPERR_ABORT;
      break;
    default: break;
  }
  return 2;
}

bool v3LibrarySession::is_skippable_error(int status) {
  return status == kErrTimeout || status == kErrNoResponse || status == kErrSecurity ||
         status == kErrDecode;
}

int v3LibrarySession::send_sync(IQasPdu* pdu, IQasSnmpTarget* target) {
  QarTraceScope trace(snmp_logger, "v3RequestSession::send_sync(IQasSnmpPacket*)");
  NetSnmpLibraryScope scope;
  return send_sync_internal(pdu, target);
}

int v3LibrarySession::send_sync_internal(IQasPdu* pdu, IQasSnmpTarget* target) {
  QarTraceScope trace(snmp_logger,
                      "v3RequestSession::send_sync_internal(IQasPdu*, IQasSnmpTarget*)");
  if (pdu == nullptr || target == nullptr) return kErrBadArgument;
  auto started = std::chrono::steady_clock::now();
  bool stale_engine = false;
  int status = send_once(pdu, target, &stale_engine);
  if (!stale_engine) return status;

  // The agent answered from another engine: it was reinstalled or replaced. Its engine id is
  // discovered again as for a new target, once, and the probe and the request share what is left
  // of the two exchanges a new target is given.
  IQasUsmTarget* usm = nullptr;
  target->query_interface(kIidUsmTargetA, reinterpret_cast<void**>(&usm));
  if (usm == nullptr) return status;
  usm->set_engine_id(nullptr, 0);
  const int timeout = target->get_timeout();
  if (timeout > 0) {
    int64_t tries = int64_t{target->get_retries() > 0 ? target->get_retries() : 0} + 1;
    int64_t spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count();
    int64_t left = (2 * tries * timeout - spent) / (2 * tries);
    if (left < 1) return kErrNoResponse;
    target->set_timeout(static_cast<int>(left));
  }
  status = send_once(pdu, target, &stale_engine);
  target->set_timeout(timeout);
  return status == kErrTimeout || stale_engine ? kErrNoResponse : status;
}

int v3LibrarySession::send_once(IQasPdu* pdu, IQasSnmpTarget* target, bool* stale_engine) {
  *stale_engine = false;
  std::unique_ptr<NetSnmpResponseReader> reader(new (std::nothrow) NetSnmpResponseReader());
  std::unique_ptr<NetSnmpRequestBuilder> builder(new (std::nothrow) NetSnmpRequestBuilder(false));
  if (reader == nullptr || builder == nullptr) return kErrNoMemory;
  pdu->set_request_id(qas_next_request_id());
  int status = builder->build(pdu, target);
  if (status != kOk) return status;

  netsnmp_pdu* reply = nullptr;
  int result = snmp_sess_synch_response_cb(builder->session_handle(), builder->take_request(),
                                           &reply, nullptr);
  if (result != STAT_SUCCESS) {
    snmp_session* session = builder->session();
    status = status_of_synch_result(result, session, "snmp_synch_response");
    *stale_engine = session != nullptr && session->s_snmp_errno == SNMPERR_UNKNOWN_ENG_ID &&
                    session->securityEngineIDLen != 0;
  }
  if (reply != nullptr) {
    int read = reader->read(reply, pdu, target, kSnmpLibraryTransport);
    return status != kOk ? status : read;
  }
  return status != kOk ? status : kErrNoResponse;
}

int v3LibrarySession::get_engine_id_broad_cast(IQasSnmpTarget* target,
                                               IQarPtrArray<IQasSnmpTarget>* responders) {
  QarTraceScope trace(snmp_logger, "v3RequestSession::get_engine_id_broad_cast");
  if (target == nullptr || responders == nullptr) return kErrBadArgument;
  std::unique_ptr<NetSnmpResponseReader> reader(new (std::nothrow) NetSnmpResponseReader());
  std::unique_ptr<NetSnmpRequestBuilder> builder(new (std::nothrow) NetSnmpRequestBuilder(true));
  if (reader == nullptr || builder == nullptr) return kErrNoMemory;
  int status = kOk;
  IQasPdu* probe_pdu = qas_create_pdu(&status);
  if (probe_pdu == nullptr) return status;
  std::unique_ptr<IQasPdu, void (*)(IQasPdu*)> probe_holder(probe_pdu,
                                                            [](IQasPdu* p) { p->release(); });
  probe_pdu->set_request_id(qas_next_request_id());
  if ((status = builder->build(probe_pdu, target)) != kOk) return status;

  snmp_session* session = builder->session();
  // The probe goes out as built, without the library's own discovery in front of it.
  session->flags |= SNMP_FLAGS_DONT_PROBE;
  session->myvoid = responders;
  void* handle = builder->session_handle();
  snmp_sess_enable_broadcast(handle);
  netsnmp_pdu* reply = nullptr;
  int result =
      snmp_sess_synch_response_cb(handle, builder->take_request(), &reply, broadcast_callback);
  if (result != STAT_SUCCESS)
    status = status_of_synch_result(result, session, "snmp_sess_synch_response_cb");
  session->myvoid = nullptr;
  if (reply != nullptr) snmp_free_pdu(reply);
  return status == kErrTimeout ? kOk : status;
}

int v3LibrarySession::send_broad_cast_sync(IQasPdu* pdu, IQasSnmpTarget* target,
                                           IQasSnmpPacketList** out) {
  NetSnmpLibraryScope scope;
  QarTraceScope trace(
      snmp_logger,
      "v3RequestSession::send_broad_cast_sync(IQasPdu*, IQasSnmpTarget*, IQasSnmpPacketList**)");
  if (pdu == nullptr || target == nullptr || out == nullptr) return kErrBadArgument;
  ResponderArray responders;
  int status = get_engine_id_broad_cast(target, &responders);
  if (status != kOk) return status;
  if (discovery_hook_ != nullptr) discovery_hook_(discovery_context_, responders.get_count());
  IQasSnmpPacketList* list = qas_create_snmp_packet_list(&status);
  if (list == nullptr) return status;

  for (uint32_t i = 0; i < responders.get_count(); ++i) {
    IQasSnmpTarget* responder = responders.get_at(i);
    IQasSnmpTarget* target_clone = target->clone(&status);
    if (target_clone == nullptr) continue;
    IQasUsmTarget* clone_usm = nullptr;
    IQasUsmTarget* responder_usm = nullptr;
    target_clone->query_interface(kIidUsmTargetA, reinterpret_cast<void**>(&clone_usm));
    if (responder != nullptr)
      responder->query_interface(kIidUsmTargetA, reinterpret_cast<void**>(&responder_usm));
    if (clone_usm == nullptr || responder_usm == nullptr) {
      target_clone->release();
      list->release();
      return kErrBadArgument;
    }
    target_clone->set_address(responder->get_address());
    IQarByteString* engine_id = responder_usm->get_engine_id();
    clone_usm->set_engine_id(engine_id->get_data(), static_cast<size_t>(engine_id->get_length()));

    IQasPdu* pdu_clone = pdu->clone(&status);
    if (pdu_clone == nullptr) {
      target_clone->release();
      continue;
    }
    status = send_sync_internal(pdu_clone, target_clone);
    if (status == kOk) {
      IQasSnmpPacket* reply = qas_create_snmp_packet(&status);
      if (reply == nullptr) {
        pdu_clone->release();
        target_clone->release();
        break;
      }
      reply->set_pdu(pdu_clone);
      reply->set_target(target_clone);
      if ((status = list->push_back(reply)) != kOk) {
        reply->release();
        break;
      }
      continue;
    }
    pdu_clone->release();
    target_clone->release();
    if (!is_skippable_error(status)) break;
  }
  if (status != kOk && !is_skippable_error(status)) {
    list->release();
    return status;
  }
  *out = list;
  return kOk;
}
