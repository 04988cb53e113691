// A trap listener: receives SNMP messages on a local port and hands each to its observers.
#pragma once

class IQarNetworkAddress;
class IQasTrapObserver;

class IQasTrapSession {
 public:
  // *out receives a clone of the bound local address, with the port actually bound.
  virtual int get_socket_address(IQarNetworkAddress** out) = 0;
  // Observers are not owned; one attached twice is called twice per trap.
  virtual int attach_observer(IQasTrapObserver* observer) = 0;
  // Removes every attachment of the observer.
  virtual int detach_observer(IQasTrapObserver* observer) = 0;

 protected:
  ~IQasTrapSession() = default;
};
