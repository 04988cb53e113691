// IQasSnmpTarget: where and how a PDU travels. Every target class inherits this interface
// virtually; query_interface leads to the kind-specific interfaces and back.
#pragma once

#include <cstdint>

class IQarNetworkAddress;
class IQasSnmpTargetVisitor;

// The target's version code (not the wire value).
enum QasSnmpVersion : int {
  kVersionNone = -1,
  kVersion1 = 0,
  kVersion2c = 1,
  kVersion3 = 2,
};

enum QasTransportKind : int {
  kBuiltInTransport = 0,      // the system's own BER codec and sockets (community targets)
  kSnmpLibraryTransport = 1,  // the Net-SNMP library (SNMPv3 user targets)
};

// Ids of query_interface.
enum QasTargetInterface : int {
  kIidSnmpTarget = 0,
  kIidSnmpTargetBase = 1,  // the common part, QasSnmpTarget
  kIidCommunityTargetA = 2,
  kIidCommunityTarget = 3,
  kIidUsmTargetA = 4,
  kIidUsmTarget = 5,
};

class IQasSnmpTarget {
 public:
  virtual int accept(IQasSnmpTargetVisitor* visitor) = 0;
  virtual void release() = 0;
  virtual void clear() = 0;
  virtual IQasSnmpTarget* clone(int* err) = 0;
  virtual int assign(IQasSnmpTarget* other) = 0;
  // Compares the kind-specific part only.
  virtual bool equals(IQasSnmpTarget* other) = 0;
  virtual int get_transport_kind() = 0;
  // Writes null for an id the class does not have; a null out does nothing.
  virtual void query_interface(int kind, void** out) = 0;
  virtual void set_version(int version) = 0;
  virtual void set_timeout(int timeout_ms) = 0;
  virtual void set_retries(int retries) = 0;
  virtual void set_max_message_size(int64_t size) = 0;
  virtual void set_port(uint16_t port) = 0;
  virtual int get_version() = 0;
  virtual int get_timeout() = 0;
  virtual int get_retries() = 0;
  virtual int64_t get_max_message_size() = 0;
  virtual uint16_t get_port() = 0;
  // Keeps a clone of the address (null: none).
  virtual int set_address(IQarNetworkAddress* address) = 0;
  virtual IQarNetworkAddress* get_address() = 0;

 protected:
  ~IQasSnmpTarget() = default;
};

// Kind 0 gives a new community target; any other kind -2 and null.
IQasSnmpTarget* qas_create_target(int kind, int* err);
