/*
 * Implements the broadcast data-access object by delegating to device_: open and add_oid fill it,
 * then get_broadcast has it prepare a GET and hands its PDU and target to a new session
 * dispatcher, which puts one packet per responder into *out. Every operation but release and
 * set_community first takes a QarModuleOperation and returns kErrFailed when it cannot be had.
 */
#include "api/qar_broadcast_get_data.h"

#include <new>

#include "corvane/qar_status.h"
#include "platform/module_life.h"
#include "runtime/container/qar_holder.h"
#include "runtime/qar_set_status.h"
#include "snmp/dispatcher/session_dispatcher.h"
#include "snmp/session/iqas_session.h"

void QarBroadcastGetData::release() { delete this; }

void QarBroadcastGetData::set_community(const char* text) { device_.set_community(text); }

int QarBroadcastGetData::open(const char* host, AddressType type, uint16_t port, int version,
                              QarUsmParams* usm, int timeout, int retries, int max_message_size) {
  QarModuleOperation operation;
  if (!operation) return kErrFailed;
  return device_.open(host, type, port, version, usm, timeout, retries, max_message_size);
}

int QarBroadcastGetData::add_oid(const char* oid) {
  QarModuleOperation operation;
  if (!operation) return kErrFailed;
  return device_.add_oid(oid, true);
}

AddressType QarBroadcastGetData::get_address_type(const char* text, int* err) {
  QarModuleOperation operation;
  if (!operation) {
    qar_set_status(err, kErrFailed);
    return kAddressNone;
  }
  return qar_address_type_of(text, err);
}

int QarBroadcastGetData::get_broadcast(IQasSnmpPacketList** out) {
  // out is checked before the module operation is taken, so a null out gives kErrBadArgument even
  // when the module would refuse.
  if (out == nullptr) return kErrBadArgument;
  QarModuleOperation operation;
  if (!operation) return kErrFailed;
  int status = device_.prepare_request(kGet);
  if (status != kOk) return status;
  QarHolder<IQasSession> dispatcher(qas_create_session_dispatcher(&status));
  // Here status holds the error that qas_create_session_dispatcher wrote.
  if (dispatcher.get() == nullptr) return status;
  return dispatcher.get()->send_broad_cast_sync(device_.pdu(), device_.request_target(), out);
}

IQarBroadcastGetData* qar_create_broadcast_get_data(int* err) {
  auto* object = new (std::nothrow) QarBroadcastGetData();
  // err may be null; the caller frees the object with release.
  if (err != nullptr) *err = object != nullptr ? kOk : kErrNoMemory;
  return object;
}
