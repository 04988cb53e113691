// v3RequestSession: the session for SNMPv3 user targets. Every operation runs in a worker process
// of the library's pool (V3WorkerPool), with a Net-SNMP library of its own that is started for the
// operation and shut down after it (v3LibrarySession), so operations of different threads run at
// the same time, and nothing of the library's state survives an operation or reaches the host's
// own use of Net-SNMP. The session sends the target (with its pass phrases) and the PDU over the
// worker's channel and writes what comes back into the caller's PDU and target, or for a
// broadcast request into a new list of packets. The object itself holds no state.
//
// An operation's budget is (retries + 1) x time-out for each exchange it may need (an engine-id
// probe and the request; for a broadcast request the discovery, then a probe and a request per
// responder) plus kV3MarginMs, counted from the moment the worker has the request, so that a worker
// slow to start on a loaded machine does not shorten the exchanges; one that has not taken the
// request within the same budget is hung. A worker that dies, is still silent when the budget is
// spent, or sends something that is not a reply is killed and the operation returns
// kErrSnmpLibrary (-200); the pool starts a new worker for the next operation. When all
// kV3MaxWorkers workers are busy, an operation that gets none within its budget returns kErrTimeout
// (-203); one whose worker program cannot be started returns kErrSnmpLibrary.
#pragma once

#include "snmp/session/iqas_session.h"

#include <cstddef>
#include <cstdint>

class IQasSnmpTarget;

// Time a worker is given beyond the exchanges themselves: to start, for key derivation, to reply.
inline constexpr int kV3MarginMs = 5000;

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

  // The wait for one exchange with the target: (retries + 1) x time-out, in milliseconds, with
  // the library's defaults (5 retries, 1,000 ms) for values below 0.
  static int64_t exchange_budget_ms(IQasSnmpTarget* target);

 protected:
  virtual ~v3RequestSession() = default;

 private:
  // One operation of the whole PDU; *split becomes non-zero when a GET or GETNEXT of several
  // bindings was answered tooBig: into how many parts it should be split.
  int send_whole(IQasPdu* pdu, IQasSnmpTarget* target, size_t* split);
};
