#include "api/qar_broadcast_get_data.h"

#include <new>

#include "corvane/qar_status.h"
#include "runtime/container/qar_holder.h"
#include "snmp/dispatcher/session_dispatcher.h"
#include "snmp/session/iqas_session.h"

void QarBroadcastGetData::release() { delete this; }

void QarBroadcastGetData::set_community(const char* text) { device_.set_community(text); }

int QarBroadcastGetData::open(const char* host, AddressType type, uint16_t port, int version,
                              QarUsmParams* usm, int timeout, int retries, int max_message_size) {
  return device_.open(host, type, port, version, usm, timeout, retries, max_message_size);
}

int QarBroadcastGetData::add_oid(const char* oid) { return device_.add_oid(oid, true); }

AddressType QarBroadcastGetData::get_address_type(const char* text, int* err) {
  return qar_address_type_of(text, err);
}

int QarBroadcastGetData::get_broadcast(IQasSnmpPacketList** out) {
  if (out == nullptr) return kErrBadArgument;
  int status = device_.prepare_request(kGet);
  if (status != kOk) return status;
  QarHolder<IQasSession> dispatcher(qas_create_session_dispatcher(&status));
  if (dispatcher.get() == nullptr) return status;
  return dispatcher.get()->send_broad_cast_sync(device_.pdu(), device_.request_target(), out);
}

IQarBroadcastGetData* qar_create_broadcast_get_data(int* err) {
  auto* object = new (std::nothrow) QarBroadcastGetData();
  if (err != nullptr) *err = object != nullptr ? kOk : kErrNoMemory;
  return object;
}
