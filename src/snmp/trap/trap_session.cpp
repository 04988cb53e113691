#include "snmp/trap/trap_session.h"

#include <new>

#include "net/iqar_network_address.h"
#include "runtime/container/qar_holder.h"
#include "runtime/log/log_level.h"
#include "runtime/log/logger_handle.h"
#include "runtime/log/qar_trace_scope.h"
#include "runtime/qar_set_status.h"
#include "snmp/ber/iqas_stream_registry.h"
#include "snmp/pdu/iqas_raw_packet.h"
#include "snmp/pdu/iqas_snmp_packet.h"
#include "snmp/target/iqas_snmp_target.h"

TrapSession::~TrapSession() {
  // The receiving thread uses the invoker and the socket, so it ends before either goes.
  stop();
  join();
  shut_down_invoker();
}

void TrapSession::shut_down_invoker() {
  if (invoker_ == nullptr) return;
  if (invoker_->get_state() != kThreadCreated) {
    // Our own cancel flag is set, so a queue that stays full gives up the wait after one slice:
    // the invoker is then stopped and what it still holds is released undelivered.
    auto* destroy = new (std::nothrow) ObserverRequest{kDestroy, nullptr};
    if (destroy != nullptr && invoker_->post_request(destroy, this) == kOk) {
      invoker_->join();
    } else {
      qas_free_observer_request(destroy);
    }
  }
  invoker_->release();
  invoker_ = nullptr;
}

int TrapSession::get_socket_address(IQarNetworkAddress** out) {
  if (out == nullptr) return kErrBadArgument;
  *out = nullptr;
  if (socket_ == nullptr) return kErrFailed;
  IQarNetworkAddress* local = socket_->get_local_address();
  if (local == nullptr) return kErrFailed;
  return local->clone(out);
}

int TrapSession::attach_observer(IQasTrapObserver* observer) {
  if (observer == nullptr || invoker_ == nullptr) return kErrBadArgument;
  return invoker_->attach_observer(observer);
}

int TrapSession::detach_observer(IQasTrapObserver* observer) {
  if (observer == nullptr || invoker_ == nullptr) return kErrBadArgument;
  return invoker_->detach_observer(observer);
}

void TrapSession::release() {
  // The bases' destructors, which close the socket and the thread, run after listening_ ends.
  QarModuleOperation releasing;
  delete this;
}

int TrapSession::open(AddressType type, uint16_t port) {
  if (!listening_) return kErrFailed;
  int status = SessionSocket::open(type, port);
  if (status != kOk) return status;
  invoker_ = new (std::nothrow) ObserverInvoker();
  if (invoker_ == nullptr) return kErrNoMemory;
  if (invoker_->create(nullptr, 0) != kOk) return kErrFailed;
  invoker_->start();
  // Our own thread waits for the owner, who attaches the observers first.
  if (create(nullptr, 0) != kOk) return kErrNoMemory;
  return kOk;
}

int TrapSession::receive_trap(int timeout, IQasSnmpPacket** out) {
  if (out == nullptr) return kErrBadArgument;
  *out = nullptr;
  int status = kOk;
  IQarNetworkAddress* from = nullptr;
  QarHolder<IQasRawPacket> datagram(receive(timeout, &from, &status));
  QarHolder<IQarNetworkAddress> sender(from);
  if (datagram.get() == nullptr) return status;

  QarHolder<IQasSnmpPacket> packet(qas_create_snmp_packet(&status));
  if (packet.get() == nullptr) return status != kOk ? status : kErrNoMemory;
  status = qas_get_trans_stream_registry()->decode(datagram.get(), packet.get(), kBuiltInTransport);
  if (status != kOk) return status;
  IQasSnmpTarget* target = packet.get()->get_target();
  if (target == nullptr || packet.get()->get_pdu() == nullptr) return kErrDecode;
  status = target->set_address(sender.get());
  if (status != kOk) return status;
  *out = packet.take();
  return kOk;
}

void TrapSession::run() {
  QarTraceScope trace(snmp_logger, "TrapSession::run");
  for (;;) {
    IQasSnmpPacket* packet = nullptr;
    // Time-outs, receive errors and datagrams that do not decode are skipped alike.
    receive_trap(kTrapReceiveTimeout, &packet);
    if (is_cancel_requested()) {
      if (packet != nullptr) packet->release();
      break;
    }
    if (packet == nullptr) continue;
    snmp_logger.get()->log(kLogInfo, "[TrapSession]: receive packet(%p).",
                           static_cast<void*>(packet));
    auto* request = new (std::nothrow) ObserverRequest{kFireTrap, packet};
    if (request == nullptr) {
      packet->release();
      continue;
    }
    if (invoker_->post_request(request, this) != kOk) qas_free_observer_request(request);
  }
  snmp_logger.get()->log(kLogInfo, "[TrapSession]: canceled.");
}

TrapSession* qas_create_trap_session(AddressType type, uint16_t port, int* err) {
  auto* session = new (std::nothrow) TrapSession();
  if (session == nullptr) {
    qar_set_status(err, kErrNoMemory);
    return nullptr;
  }
  int status = session->open(type, port);
  qar_set_status(err, status);
  if (status != kOk) {
    session->release();
    return nullptr;
  }
  return session;
}
