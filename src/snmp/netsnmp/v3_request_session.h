// v3RequestSession: the session for SNMPv3 user targets. Each operation runs inside one
// NetSnmpLibraryScope: the library is started for it and shut down after it, so no session, user,
// key or engine time survives an operation. The object itself holds no state.
#pragma once

#include "runtime/container/iqar_ptr_array.h"
#include "snmp/session/iqas_session.h"

class IQasSnmpTarget;
struct snmp_pdu;
struct snmp_session;

// The library callback of engine-id discovery: collects one responder target per sender into the
// IQarPtrArray<IQasSnmpTarget> in the session's myvoid, and keeps the request open until the
// time-out (result 2). `magic` is the wait's struct synch_state.
extern "C" int broadcast_callback(int operation, snmp_session* session, int request_id, snmp_pdu* pdu, void* magic);

class v3RequestSession : public IQasSession {
 public:
  v3RequestSession() = default;
  v3RequestSession(const v3RequestSession&) = delete;
  v3RequestSession& operator=(const v3RequestSession&) = delete;

  void release() override;
  int send_sync(IQasPdu* pdu, IQasSnmpTarget* target) override;
  int send_sync(IQasSnmpPacket* packet) override;
  // Engine-id discovery at the target's (broadcast) address, then the request to every responder.
  int send_broad_cast_sync(IQasSnmpPacket* packet, IQasSnmpPacketList** out) override;
  int send_broad_cast_sync(IQasPdu* pdu, IQasSnmpTarget* target, IQasSnmpPacketList** out) override;

  // One request; the caller holds the library scope.
  int send_sync_internal(IQasPdu* pdu, IQasSnmpTarget* target);
  // Appends one new SNMPv3 user target (address and engine id) per answering engine.
  int get_engine_id_broad_cast(IQasSnmpTarget* target, IQarPtrArray<IQasSnmpTarget>* responders);

  // The statuses that leave one responder of a broadcast request out instead of ending it.
  static bool is_skippable_error(int status);

 protected:
  virtual ~v3RequestSession() = default;
};
