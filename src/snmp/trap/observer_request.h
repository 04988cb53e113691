// One item of the trap queue: a trap to deliver, or the order to end the delivering thread.
#pragma once

#include <cstdint>

class IQasSnmpPacket;

enum ObserverRequestKind : int32_t {
  kDestroy = 0,   // ends the invoker's thread
  kFireTrap = 1,  // delivers the payload to every observer
};

struct ObserverRequest {
  int32_t kind;
  IQasSnmpPacket* payload;  // owned; null for kDestroy
};

// Releases the payload and frees the request; null does nothing.
void qas_free_observer_request(ObserverRequest* request);
