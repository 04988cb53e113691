// v3LibrarySession: SNMPv3 operations on the Net-SNMP library of this process, as a worker
// process runs them for v3RequestSession. Each operation runs inside one NetSnmpLibraryScope: the
// library is started for it and shut down after it, so no session, user, key or engine time
// survives an operation. The object itself holds no state.
#pragma once

#include "runtime/container/iqar_ptr_array.h"
#include "snmp/pdu/qas_snmp_packet_list.h"

#include <cstdint>

class IQasPdu;
class IQasSnmpTarget;
struct snmp_pdu;
struct snmp_session;

// The library callback of engine-id discovery: collects one responder target per sender into the
// IQarPtrArray<IQasSnmpTarget> in the session's myvoid, and keeps the request open until the
// time-out (result 2). `magic` is the wait's struct synch_state.
extern "C" int broadcast_callback(int operation, snmp_session* session, int request_id,
                                  snmp_pdu* pdu, void* magic);

class v3LibrarySession {
 public:
  // Called once a broadcast request's discovery has ended, with the number of responders.
  using DiscoveryHook = void (*)(void* context, uint32_t responders);
  void set_discovery_hook(DiscoveryHook hook, void* context) {
    discovery_hook_ = hook;
    discovery_context_ = context;
  }

  // One request: the reply is written into `pdu` and `target`.
  int send_sync(IQasPdu* pdu, IQasSnmpTarget* target);
  // Engine-id discovery at the target's (broadcast) address, then the request to every responder.
  int send_broad_cast_sync(IQasPdu* pdu, IQasSnmpTarget* target, IQasSnmpPacketList** out);

  // One request; the caller holds the library scope.
  int send_sync_internal(IQasPdu* pdu, IQasSnmpTarget* target);
  // Appends one new SNMPv3 user target (address and engine id) per answering engine.
  int get_engine_id_broad_cast(IQasSnmpTarget* target, IQarPtrArray<IQasSnmpTarget>* responders);

  // The statuses that leave one responder of a broadcast request out instead of ending it.
  static bool is_skippable_error(int status);

 private:
  // One request as the target says; `stale_engine` is set when the agent reported that it does
  // not know the engine id the request carried.
  int send_once(IQasPdu* pdu, IQasSnmpTarget* target, bool* stale_engine);

  DiscoveryHook discovery_hook_ = nullptr;
  void* discovery_context_ = nullptr;
};
