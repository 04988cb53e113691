// QarBroadcastGetData: the broadcast data-access object. No lock: one thread at a time.
#pragma once

#include "api/iqar_broadcast_get_data.h"
#include "api/qar_device.h"

class QarBroadcastGetData : public IQarBroadcastGetData {
 public:
  QarBroadcastGetData() = default;
  virtual ~QarBroadcastGetData() = default;

  void release() override;
  void set_community(const char* text) override;
  int open(const char* host, AddressType type, uint16_t port, int version, QarUsmParams* usm,
           int timeout, int retries, int max_message_size) override;
  int add_oid(const char* oid) override;
  int get_broadcast(IQasSnmpPacketList** out) override;
  AddressType get_address_type(const char* text, int* err) override;

 private:
  QarDevice device_;
};

// err (may be null): 0, or -3 with a null result.
IQarBroadcastGetData* qar_create_broadcast_get_data(int* err);
