// IQasSession: how callers send a request and collect its reply (or one reply per responder).
// Every session runs synchronously on the caller's thread; one thread at a time per session.
#pragma once

#include "snmp/pdu/qas_snmp_packet_list.h"

class IQasPdu;
class IQasSnmpPacket;
class IQasSnmpTarget;

class IQasSession {
 public:
  virtual void release() = 0;
  // One request; the reply is written back into `pdu` and the responder into `target`.
  virtual int send_sync(IQasPdu* pdu, IQasSnmpTarget* target) = 0;
  virtual int send_sync(IQasSnmpPacket* packet) = 0;
  // *out receives a new list of one packet per responder, which the caller owns.
  virtual int send_broad_cast_sync(IQasSnmpPacket* packet, IQasSnmpPacketList** out) = 0;
  virtual int send_broad_cast_sync(IQasPdu* pdu, IQasSnmpTarget* target,
                                   IQasSnmpPacketList** out) = 0;

 protected:
  ~IQasSession() = default;
};
