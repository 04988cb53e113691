// QarGetData: the data-access object behind IQarGetData. No lock: one thread at a time, and a
// call that finds another one running is refused at once (kErrBusy).
#pragma once

#include <atomic>

#include "api/qar_device.h"
#include "corvane/iqar_get_data.h"

class QarGetData : public IQarGetData {
 public:
  QarGetData() = default;
  virtual ~QarGetData() = default;

  void release() override;
  void set_community(const char* text) override;
  int open(const char* host, AddressType type, uint16_t port, int version, QarUsmParams* usm,
           int timeout, int retries, int max_message_size) override;
  int add_oid(const char* oid, bool instance) override;
  int add_oid_integer(const char* oid, const char* suffix, int value) override;
  int set() override;
  int walk(IQarPtrList<IQasPdu>* out, const char* root) override;
  int get_string(char* out) override;
  int get_integers(int* out, int count) override;
  int get_integer(int* out) override;
  AddressType get_address_type(const char* text, int* err) override;
  int get_string_sized(char* out, size_t size) override;

  QarDevice& device() { return device_; }

 private:
  // Sends `pdu` to the request target through a new dispatcher.
  int send(IQasPdu* pdu);
  // Sends the object's PDU as `type`.
  int request(int type);
  // A GET of the whole PDU whose reply holds a value for every binding asked: kOk, the status of
  // the request, or the refusal the reply's error status stands for.
  int request_values();

  QarDevice device_;
  // A call of the object is running.
  std::atomic<bool> busy_{false};
};
