// The trap listener: its own thread receives and decodes datagrams, an ObserverInvoker delivers
// them. Made by qas_create_trap_session with the receiving thread suspended: attach the observers,
// then start it; to end, stop and join it, then release.
#pragma once

#include <cstdint>

#include "corvane/address_type.h"
#include "platform/module_life.h"
#include "runtime/sync/qar_thread.h"
#include "snmp/session/session_socket.h"
#include "snmp/trap/iqas_trap_session.h"
#include "snmp/trap/observer_invoker.h"

class IQasSnmpPacket;

// How long one receive waits before the cancel flag is looked at again.
inline constexpr int kTrapReceiveTimeout = 1000;

class TrapSession : public IQasTrapSession, public QarThread, public SessionSocket {
 public:
  TrapSession() = default;
  // Also stops and joins the receiving thread, so that releasing without a stop does not hang.
  ~TrapSession() override;

  int get_socket_address(IQarNetworkAddress** out) override;
  int attach_observer(IQasTrapObserver* observer) override;
  int detach_observer(IQasTrapObserver* observer) override;

  void release() override;
  void run() override;

  // Refused once the library's end has begun (platform/module_life.h).
  int open(AddressType type, uint16_t port);
  // One datagram within `timeout` ms decoded into a new packet whose community target carries the
  // sender's address.
  int receive_trap(int timeout, IQasSnmpPacket** out);

 protected:
  ObserverInvoker* get_invoker() { return invoker_; }

 private:
  void shut_down_invoker();

  // Its threads use the library's shared objects for as long as it lives.
  QarModuleOperation listening_;
  ObserverInvoker* invoker_ = nullptr;
};

// A new listener bound to `port` (0: any free port) of the type, its delivery thread running and
// its receiving thread suspended; null with *err (may be null) on failure.
TrapSession* qas_create_trap_session(AddressType type, uint16_t port, int* err);
