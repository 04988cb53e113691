#include "snmp/dispatcher/session_dispatcher.h"

#include <new>

#include "corvane/qar_status.h"
#include "runtime/log/logger_handle.h"
#include "runtime/log/qar_trace_scope.h"
#include "runtime/sync/qar_scoped_lock.h"
#include "snmp/pdu/iqas_snmp_packet.h"
#include "snmp/target/iqas_snmp_target.h"
#include "snmp/v3/v3_request_session.h"

namespace {

IQasSession* create_v3_session(int* err) {
  IQasSession* session = new (std::nothrow) v3RequestSession();
  *err = session != nullptr ? kOk : kErrNoMemory;
  return session;
}

}  // namespace

SessionDispatcher::SessionDispatcher() { InitializeCriticalSection(&lock_); }

SessionDispatcher::~SessionDispatcher() {
  DeleteCriticalSection(&lock_);
  if (request_session_ != nullptr) request_session_->release();
  if (v3_session_ != nullptr) v3_session_->release();
}

void SessionDispatcher::release() { delete this; }

int SessionDispatcher::select_session(IQasSnmpTarget* target, IQasSession** out) {
  if (target == nullptr || out == nullptr) return kErrBadArgument;
  int version = target->get_version();
  int kind = target->get_transport_kind();
  if (kind == kBuiltInTransport && (version == kVersion1 || version == kVersion2c)) {
    if (request_session_ == nullptr) {
      QarScopedLock hold(&lock_);
      if (request_session_ == nullptr) {
        request_session_ = new (std::nothrow) RequestSession();
        if (request_session_ == nullptr) return kErrNoMemory;
      }
    }
    *out = request_session_;
    return kOk;
  }
  if (kind == kSnmpLibraryTransport && version == kVersion3) {
    if (v3_session_ == nullptr) {
      QarScopedLock hold(&lock_);
      if (v3_session_ == nullptr) {
        int status = kOk;
        v3_session_ = create_v3_session(&status);
        if (v3_session_ == nullptr) return status;
      }
    }
    *out = v3_session_;
    return kOk;
  }
  return kErrBadArgument;
}

int SessionDispatcher::send_sync(IQasPdu* pdu, IQasSnmpTarget* target) {
  if (pdu == nullptr || target == nullptr) return kErrBadArgument;
  IQasSession* session = nullptr;
  int status = select_session(target, &session);
  return status != kOk ? status : session->send_sync(pdu, target);
}

int SessionDispatcher::send_sync(IQasSnmpPacket* packet) {
  if (packet == nullptr) return kErrBadArgument;
  IQasSession* session = nullptr;
  int status = select_session(packet->get_target(), &session);
  return status != kOk ? status : session->send_sync(packet);
}

int SessionDispatcher::send_broad_cast_sync(IQasSnmpPacket* packet, IQasSnmpPacketList** out) {
  if (packet == nullptr) return kErrBadArgument;
  IQasSession* session = nullptr;
  int status = select_session(packet->get_target(), &session);
  return status != kOk ? status : session->send_broad_cast_sync(packet, out);
}

int SessionDispatcher::send_broad_cast_sync(IQasPdu* pdu, IQasSnmpTarget* target,
                                            IQasSnmpPacketList** out) {
  QarTraceScope trace(snmp_logger, "SessionDispatcher::send_broad_cast_sync");
  if (pdu == nullptr || target == nullptr || out == nullptr) return kErrBadArgument;
  IQasSession* session = nullptr;
  int status = select_session(target, &session);
  return status != kOk ? status : session->send_broad_cast_sync(pdu, target, out);
}

IQasSession* qas_create_session_dispatcher(int* err) {
  auto* dispatcher = new (std::nothrow) SessionDispatcher();
  if (err != nullptr) *err = dispatcher != nullptr ? kOk : kErrNoMemory;
  return dispatcher;
}
