#include "net/cqar_network_address.h"

#include "net/qar_net_utility.h"
#include "runtime/container/qar_holder.h"
#include "runtime/qar_set_status.h"
#include "runtime/text/qar_scoped_buffer.h"

#include <cstring>
#include <new>

namespace {

// A copy of the text with "A" to "F" lowered; every other character stays as it is.
int lowered_copy(const char* text, IQarByteString** out) {
  size_t length = std::strlen(text);
  // Addresses are short; every reply's sender passes through here.
  char small[64];
  QarScopedBuffer buffer;
  char* lowered = length < sizeof small ? small : static_cast<char*>(buffer.reset(length + 1));
  IQarByteString* copy = new (std::nothrow) QarByteString();
  if (lowered == nullptr || copy == nullptr) {
    if (copy != nullptr) copy->release();
    return kErrNoMemory;
  }
  for (size_t i = 0; i <= length; ++i) {
    char c = text[i];
    lowered[i] = (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (copy->assign(lowered, length) != kOk) {
    copy->release();
    return kErrNoMemory;
  }
  *out = copy;
  return kOk;
}

}  // namespace

CQarNetworkAddress::~CQarNetworkAddress() {
  if (text_ != nullptr) text_->release();
}

void CQarNetworkAddress::release() { delete this; }

int CQarNetworkAddress::set_text(const char* text) {
  if (text == nullptr) return kErrBadArgument;
  QarHolder<IQarByteString> copy;
  int status = lowered_copy(text, copy.out());
  if (status != kOk) return status;
  AddressType recognised = kAddressNone;
  status = qar_get_address_type(text, &recognised);
  if (status != kOk) return status;
  if (type_ != kAddressNone && recognised != type_) return kErrBadArgument;
  type_ = recognised;
  if (text_ != nullptr) text_->release();
  text_ = copy.take();
  return kOk;
}

int CQarNetworkAddress::set(const char* text, AddressType type, unsigned short port) {
  if (text == nullptr) return kErrBadArgument;
  IQarByteString* copy = nullptr;
  int status = lowered_copy(text, &copy);
  if (status != kOk) return status;
  if (type != kAddressNone) type_ = type;
  if (port != 0) port_ = port;
  if (text_ != nullptr) text_->release();
  text_ = copy;
  return kOk;
}

int CQarNetworkAddress::get(IQarByteString** text_copy, int* type, unsigned short* port) {
  if (text_copy == nullptr || text_ == nullptr) return kErrBadArgument;
  IQarByteString* copy = nullptr;
  int status = text_->clone(&copy);
  if (status != kOk) return status;
  *text_copy = copy;
  if (type != nullptr) *type = type_;
  if (port != nullptr) *port = port_;
  return kOk;
}

int CQarNetworkAddress::set_type(AddressType type) {
  type_ = type;
  return kOk;
}

int CQarNetworkAddress::set_port(unsigned short port) {
  port_ = port;
  return kOk;
}

bool CQarNetworkAddress::equals(IQarNetworkAddress* other) {
  if (other == nullptr || other->get_text() == nullptr || get_text() == nullptr) return false;
  bool same = false;
  if (qar_same_address(other->get_text(), get_text(), &same) != kOk) return false;
  return same && other->get_type() == type_ &&
         (other->get_port() == 0 || other->get_port() == port_);
}

int CQarNetworkAddress::clone(IQarNetworkAddress** out) {
  if (out == nullptr) return kErrBadArgument;
  CQarNetworkAddress* copy = new (std::nothrow) CQarNetworkAddress();
  if (copy == nullptr) return kErrNoMemory;
  copy->type_ = type_;
  copy->port_ = port_;
  if (text_ != nullptr) {
    int status = copy->set(get_text() == nullptr ? "" : get_text(), type_, port_);
    if (status != kOk) {
      copy->release();
      return status;
    }
  }
  *out = copy;
  return kOk;
}

bool CQarNetworkAddress::is_valid() {
  bool is_address = false;
  return get_text() != nullptr && qar_is_address(get_text(), &is_address) == kOk && is_address;
}

int CQarNetworkAddress::normalize() {
  if (get_text() == nullptr) return kErrBadArgument;
  QarHolder<IQarByteString> canonical;
  int status = qar_normalize_address(get_text(), canonical.out());
  if (status != kOk) return status;
  return text_->assign_cstr(canonical.get()->get_data());
}

const char* CQarNetworkAddress::get_text() {
  return text_ == nullptr ? nullptr : text_->get_data();
}

IQarNetworkAddress* qar_create_network_address(int* err) {
  IQarNetworkAddress* address = new (std::nothrow) CQarNetworkAddress();
  qar_set_status(err, address == nullptr ? kErrNoMemory : kOk);
  return address;
}

IQarNetworkAddress* qar_create_network_address(const char* text, unsigned short port, int* err) {
  IQarNetworkAddress* address = new (std::nothrow) CQarNetworkAddress();
  if (address == nullptr) {
    qar_set_status(err, kErrNoMemory);
    return nullptr;
  }
  AddressType type = kAddressNone;
  int status = qar_get_address_type(text, &type);
  if (status != kOk) {
    address->release();
    qar_set_status(err, status);
    return nullptr;
  }
  qar_set_status(err, address->set(text, type, port));
  return address;
}

IQarNetworkAddress* qar_create_network_address(const char* text, AddressType type,
                                               unsigned short port, int* err) {
  IQarNetworkAddress* address = new (std::nothrow) CQarNetworkAddress();
  if (address == nullptr) {
    qar_set_status(err, kErrNoMemory);
    return nullptr;
  }
  qar_set_status(err, address->set(text, type, port));
  return address;
}
