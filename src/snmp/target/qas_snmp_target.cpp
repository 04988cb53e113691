#include "snmp/target/qas_snmp_target.h"

#include "corvane/qar_status.h"
#include "net/iqar_network_address.h"

QasSnmpTarget::~QasSnmpTarget() {
  if (address_ != nullptr) address_->release();
}

void QasSnmpTarget::clear() {
  version_ = kVersionNone;
  timeout_ = -1;
  retries_ = 0;
  max_message_size_ = 0;
  port_ = 0;
  if (address_ != nullptr) address_->release();
  address_ = nullptr;
}

int QasSnmpTarget::assign(IQasSnmpTarget* other) {
  if (other == nullptr) return kErrBadArgument;
  int status = set_address(other->get_address());
  if (status != kOk) return status;
  version_ = other->get_version();
  timeout_ = other->get_timeout();
  retries_ = other->get_retries();
  max_message_size_ = other->get_max_message_size();
  port_ = other->get_port();
  return kOk;
}

int QasSnmpTarget::set_address(IQarNetworkAddress* address) {
  IQarNetworkAddress* copy = nullptr;
  // The clone comes first: the address given may be the one held.
  if (address != nullptr) {
    int status = address->clone(&copy);
    if (status != kOk) return status;
  }
  if (address_ != nullptr) address_->release();
  address_ = copy;
  return kOk;
}
