// IQasStreamRegistry: how the sessions encode, decode and peek at messages without knowing the
// codec. Every call makes a fresh stream of the current factory and runs it once.
#pragma once

#include <cstddef>

class IQasPdu;
class IQasRawPacket;
class IQasSnmpPacket;
class IQasSnmpTarget;

class IQasStreamRegistry {
 public:
  // Makes the named factory current (-2 for an unknown name); a null name selects none.
  virtual int select(const char* name) = 0;
  // The current factory's name, or null.
  virtual const char* get_name() = 0;
  // The PDU and target stay the caller's. *count (may be null) receives the number of variable
  // bindings written, counted from the end of the list, also when the encoding failed.
  virtual int encode(IQasPdu* pdu, IQasSnmpTarget* target, IQasRawPacket* raw, size_t* count) = 0;
  virtual int encode(IQasSnmpPacket* packet, IQasRawPacket* raw, size_t* count) = 0;
  // Writes into the PDU and target given; kind: the QasTransportKind of a target to make when
  // the packet has none (-1: make none).
  virtual int decode(IQasRawPacket* raw, IQasPdu* pdu, IQasSnmpTarget* target, int kind) = 0;
  virtual int decode(IQasRawPacket* raw, IQasSnmpPacket* packet, int kind) = 0;
  // Only the header of a reply: its error status and request id, written on success only.
  virtual int peek(IQasRawPacket* raw, int* error_status, int* request_id, int kind) = 0;

 protected:
  ~IQasStreamRegistry() = default;
};

// The process-wide registry.
IQasStreamRegistry* qas_get_trans_stream_registry();
