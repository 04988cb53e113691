// SessionDispatcher: the session every caller uses. It picks a session by the target's version
// and transport kind and creates each session once, on first use, for its own lifetime.
#pragma once

#include <new>

#include "platform/windows.h"
#include "runtime/qar_memory.h"
#include "snmp/session/iqas_session.h"
#include "snmp/session/request_session.h"

class SessionDispatcher final : public IQasSession {
 public:
  SessionDispatcher();
  ~SessionDispatcher();
  SessionDispatcher(const SessionDispatcher&) = delete;
  SessionDispatcher& operator=(const SessionDispatcher&) = delete;

  // One is made and released for every request: object blocks, never throwing.
  static void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return qar_malloc_object(size);
  }
  static void operator delete(void* block, size_t size) noexcept { qar_free_object(block, size); }

  void release() override;
  int send_sync(IQasPdu* pdu, IQasSnmpTarget* target) override;
  int send_sync(IQasSnmpPacket* packet) override;
  int send_broad_cast_sync(IQasSnmpPacket* packet, IQasSnmpPacketList** out) override;
  int send_broad_cast_sync(IQasPdu* pdu, IQasSnmpTarget* target, IQasSnmpPacketList** out) override;

  // *out borrows the session that serves the target: 0, -2 when none does, -3 without memory.
  int select_session(IQasSnmpTarget* target, IQasSession** out);

  bool has_request_session() const { return request_session_ != nullptr; }

 private:
  RequestSession* request_session_ = nullptr;
  IQasSession* v3_session_ = nullptr;
  CRITICAL_SECTION lock_;
};

// err (may be null): 0, or -3 with a null result.
IQasSession* qas_create_session_dispatcher(int* err);
