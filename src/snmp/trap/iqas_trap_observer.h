// What a trap listener calls with every trap it receives.
#pragma once

class IQasSnmpPacket;

class IQasTrapObserver {
 public:
  // Runs on the listener's delivery thread. The packet stays the listener's and is released once
  // every observer has seen it: clone it to keep it. Must not attach or detach observers.
  virtual void on_trap(IQasSnmpPacket* packet) = 0;

 protected:
  ~IQasTrapObserver() = default;
};
