// QasSnmpTarget: the common part of every target (version, time-out, retries, size, address,
// port). Abstract: accept, clone and get_transport_kind belong to the concrete classes.
#pragma once

#include <new>

#include "runtime/qar_set_status.h"
#include "snmp/target/iqas_snmp_target.h"

class QasSnmpTarget : public virtual IQasSnmpTarget {
 public:
  QasSnmpTarget(const QasSnmpTarget&) = delete;
  QasSnmpTarget& operator=(const QasSnmpTarget&) = delete;

  void clear() override;
  // The common part; the concrete classes add their own after it.
  int assign(IQasSnmpTarget* other) override;
  void set_version(int version) override { version_ = version; }
  void set_timeout(int timeout_ms) override { timeout_ = timeout_ms; }
  void set_retries(int retries) override { retries_ = retries; }
  void set_max_message_size(int64_t size) override { max_message_size_ = size; }
  void set_port(uint16_t port) override { port_ = port; }
  int get_version() override { return version_; }
  int get_timeout() override { return timeout_; }
  int get_retries() override { return retries_; }
  int64_t get_max_message_size() override { return max_message_size_; }
  uint16_t get_port() override { return port_; }
  int set_address(IQarNetworkAddress* address) override;
  IQarNetworkAddress* get_address() override { return address_; }

 protected:
  QasSnmpTarget() = default;
  virtual ~QasSnmpTarget();

  // A new Target holding a copy of `source`: null (with the status) when it cannot be made.
  template <typename Target>
  static IQasSnmpTarget* clone_as(IQasSnmpTarget* source, int* err) {
    auto* copy = new (std::nothrow) Target();
    if (copy == nullptr) {
      qar_set_status(err, kErrNoMemory);
      return nullptr;
    }
    int status = copy->assign(source);
    qar_set_status(err, status);
    if (status != kOk) {
      copy->release();
      return nullptr;
    }
    return copy;
  }

 private:
  int version_ = kVersionNone;
  int timeout_ = -1;
  int retries_ = 0;
  int64_t max_message_size_ = 0;
  IQarNetworkAddress* address_ = nullptr;
  uint16_t port_ = 0;
};
