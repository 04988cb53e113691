// IQarBroadcastGetData: a data-access object whose GET goes to a broadcast address and brings one
// packet per responder. Not exported.
#pragma once

#include <cstdint>

#include "corvane/address_type.h"
#include "corvane/qar_usm_params.h"
#include "snmp/pdu/qas_snmp_packet_list.h"

class IQarBroadcastGetData {
 public:
  virtual void release() = 0;
  virtual void set_community(const char* text) = 0;
  virtual int open(const char* host, AddressType type, uint16_t port, int version,
                   QarUsmParams* usm, int timeout, int retries, int max_message_size) = 0;
  // The OID with the component 0 appended.
  virtual int add_oid(const char* oid) = 0;
  // *out receives a list of one reply packet per responder, which the caller owns.
  virtual int get_broadcast(IQasSnmpPacketList** out) = 0;
  virtual AddressType get_address_type(const char* text, int* err) = 0;

 protected:
  ~IQarBroadcastGetData() = default;
};
