// TransStreamRegistry: the process-wide codec registry. Factories are registered while the library
// loads and never released by it; afterwards the registry is only read, so it needs no lock.
#pragma once

#include "platform/module_life.h"
#include "runtime/container/qar_element_policies.h"
#include "runtime/container/qar_ptr_list.h"
#include "snmp/ber/iqas_stream_factory.h"
#include "snmp/ber/iqas_stream_registry.h"

class TransStreamRegistry : public IQasStreamRegistry {
 public:
  static TransStreamRegistry& instance();

  // Puts the factory first and makes it current.
  int add(IQasStreamFactory* factory);
  IQasStreamFactory* find(const char* name);

  int select(const char* name) override;
  const char* get_name() override;
  int encode(IQasPdu* pdu, IQasSnmpTarget* target, IQasRawPacket* raw, size_t* count) override;
  int encode(IQasSnmpPacket* packet, IQasRawPacket* raw, size_t* count) override;
  int decode(IQasRawPacket* raw, IQasPdu* pdu, IQasSnmpTarget* target, int kind) override;
  int decode(IQasRawPacket* raw, IQasSnmpPacket* packet, int kind) override;
  int peek(IQasRawPacket* raw, int* error_status, int* request_id, int kind) override;

  TransStreamRegistry(const TransStreamRegistry&) = delete;
  TransStreamRegistry& operator=(const TransStreamRegistry&) = delete;

 private:
  friend class QarModuleObject<TransStreamRegistry>;

  TransStreamRegistry() = default;
  ~TransStreamRegistry() = default;

  IQasStreamFactory* current_ = nullptr;
  // The registry never releases a factory.
  QarPtrList<IQasStreamFactory, QarNonOwningPolicy<IQasStreamFactory>> factories_;
};
