/*
 * Implements the network address object. It holds a text with A to F lowered, a type, a port and,
 * optionally, the four IPv4 bytes the text stands for. A sender from the socket starts with bytes
 * only and text_pending_ set; materialize builds its text when a caller reads it. While bytes are
 * known on both sides, equals compares them directly, without building or normalising text. Calls
 * that replace the text drop the bytes through forget_bytes, and set_type drops them when the type
 * changes.
 */
#include "net/cqar_network_address.h"

#include "net/qar_ipv4_text.h"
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
  // A text shorter than 64 bytes is lowered in the stack array; a longer one is lowered in buffer.
  char* lowered = length < sizeof small ? small : static_cast<char*>(buffer.reset(length + 1));
  IQarByteString* copy = new (std::nothrow) QarByteString();
  // A null from reset or from the allocation gives kErrNoMemory, and copy is released if it was
  // made.
  if (lowered == nullptr || copy == nullptr) {
    if (copy != nullptr) copy->release();
    return kErrNoMemory;
  }
  // The loop runs up to and including length, so the NUL is copied too; only upper-case hex
  // letters change, so "FE80::1" becomes "fe80::1" while "G" stays.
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
  // The lowered copy is made before any state changes, so a failure leaves the address as it was.
  int status = lowered_copy(text, copy.out());
  if (status != kOk) return status;
  AddressType recognised = kAddressNone;
  // The type is judged from the caller's text, not from the lowered copy.
  status = qar_get_address_type(text, &recognised);
  if (status != kOk) return status;
  // An address that already has a type refuses a text of another kind, for example an IPX text for
  // an IPv4 address; an address with no type takes the recognised one.
  if (type_ != kAddressNone && recognised != type_) return kErrBadArgument;
  type_ = recognised;
  if (text_ != nullptr) text_->release();
  text_ = copy.take();
  text_pending_ = false;
  // Bytes remembered earlier no longer describe the new text.
  forget_bytes();
  return kOk;
}

void CQarNetworkAddress::set_arrived_ipv4(const uint8_t (&bytes)[4], unsigned short port) {
  std::memcpy(bytes_, bytes, sizeof bytes_);
  bytes_known_ = true;
  // The old text_ is kept but means nothing; materialize replaces it.
  text_pending_ = true;
  type_ = kAddressIPv4;
  port_ = port;
}

void CQarNetworkAddress::remember_ipv4(const uint8_t (&bytes)[4]) {
  // Bytes are remembered only for an IPv4 address whose text is real; in a pending address the
  // bytes already are the address.
  if (type_ != kAddressIPv4 || text_pending_) return;
  std::memcpy(bytes_, bytes, sizeof bytes_);
  bytes_known_ = true;
}

int CQarNetworkAddress::materialize() {
  // Only pending addresses need work; otherwise text_ is left untouched.
  if (!text_pending_) return kOk;
  char text[16];
  // The bytes are packed big-endian, so 192,168,0,1 becomes 0xC0A80001 before formatting.
  format_ipv4_text(uint32_t{bytes_[0]} << 24 | uint32_t{bytes_[1]} << 16 |
                       uint32_t{bytes_[2]} << 8 | bytes_[3],
                   text);
  // Digits and dots: nothing to lower.
  IQarByteString* copy = new (std::nothrow) QarByteString();
  if (copy == nullptr || copy->assign_cstr(text) != kOk) {
    if (copy != nullptr) copy->release();
    return kErrNoMemory;
  }
  if (text_ != nullptr) text_->release();
  text_ = copy;
  // bytes_known_ stays true, so equals can still compare bytes after the text exists.
  text_pending_ = false;
  return kOk;
}

int CQarNetworkAddress::set(const char* text, AddressType type, unsigned short port) {
  if (text == nullptr) return kErrBadArgument;
  IQarByteString* copy = nullptr;
  int status = lowered_copy(text, &copy);
  if (status != kOk) return status;
  // kAddressNone and port 0 mean "keep the current one", so set never clears a type or a port.
  if (type != kAddressNone) type_ = type;
  if (port != 0) port_ = port;
  if (text_ != nullptr) text_->release();
  text_ = copy;
  text_pending_ = false;
  forget_bytes();
  return kOk;
}

IQarByteString* CQarNetworkAddress::get_text_object() {
  // Returns the held object, not a copy; null when materialize fails or when no text was ever set.
  return materialize() == kOk ? text_ : nullptr;
}

int CQarNetworkAddress::get(IQarByteString** text_copy, int* type, unsigned short* port) {
  if (text_copy == nullptr) return kErrBadArgument;
  int status = materialize();
  if (status != kOk) return status;
  // An address that never got a text fails here rather than handing out nothing.
  if (text_ == nullptr) return kErrBadArgument;
  IQarByteString* copy = nullptr;
  status = text_->clone(&copy);
  if (status != kOk) return status;
  *text_copy = copy;
  // type and port are optional outputs; the cloned text belongs to the caller.
  if (type != nullptr) *type = type_;
  if (port != nullptr) *port = port_;
  return kOk;
}

int CQarNetworkAddress::set_type(AddressType type) {
  // When the type changes and bytes are known, a pending text is built first, because after
  // forget_bytes the text is the only form left.
  if (type != type_ && bytes_known_) {
    // The bytes were read as the old type's.
    int status = materialize();
    if (status != kOk) return status;
    forget_bytes();
  }
  type_ = type;
  return kOk;
}

int CQarNetworkAddress::set_port(unsigned short port) {
  port_ = port;
  return kOk;
}

bool CQarNetworkAddress::equals(IQarNetworkAddress* other) {
  if (other == nullptr) return false;
  // The cast holds only because CQarNetworkAddress is the only implementation.
  const CQarNetworkAddress* theirs = from(other);
  if (bytes_known_ && theirs->bytes_known_) {
    // Both read as the same family's bytes: no text to make or normalise.
    return theirs->type_ == type_ && std::memcmp(theirs->bytes_, bytes_, sizeof bytes_) == 0 &&
           (theirs->port_ == 0 || theirs->port_ == port_);
  }
  // Otherwise the texts go to qar_same_address, and any failure there counts as different. Only
  // other's port may be 0 as a wildcard: other with port 0 equals this with port 161, but not the
  // other way round.
  if (other->get_text() == nullptr || get_text() == nullptr) return false;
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
  // A pending source stays pending in the copy; set_arrived_ipv4 also sets the type to IPv4 and
  // copies the port.
  if (text_pending_) {
    copy->set_arrived_ipv4(bytes_, port_);
  } else if (text_ != nullptr) {
    // The copy goes through set, which lowers its text and drops its bytes; the bytes are put back
    // afterwards. An address with no text and not pending copies only its type and port.
    int status = copy->set(get_text() == nullptr ? "" : get_text(), type_, port_);
    if (status != kOk) {
      copy->release();
      return status;
    }
    // remember_ipv4 takes effect only when the copy's type is IPv4.
    if (bytes_known_) copy->remember_ipv4(bytes_);
  }
  *out = copy;
  return kOk;
}

bool CQarNetworkAddress::is_valid() {
  bool is_address = false;
  // Valid only when a text exists and qar_is_address both succeeds and says yes.
  return get_text() != nullptr && qar_is_address(get_text(), &is_address) == kOk && is_address;
}

int CQarNetworkAddress::normalize() {
  if (get_text() == nullptr) return kErrBadArgument;
  QarHolder<IQarByteString> canonical;
  // The canonical text is written into the same byte string, so anyone holding the result of
  // get_text_object sees it; the bytes are kept because the canonical text names the same address.
  int status = qar_normalize_address(get_text(), canonical.out());
  if (status != kOk) return status;
  // The canonical text reads as the same bytes.
  return text_->assign_cstr(canonical.get()->get_data());
}

const char* CQarNetworkAddress::get_text() {
  if (materialize() != kOk) return nullptr;
  return text_ == nullptr ? nullptr : text_->get_data();
}

IQarNetworkAddress* qar_create_network_address(int* err) {
  IQarNetworkAddress* address = new (std::nothrow) CQarNetworkAddress();
  // err gets the status, and the returned address may be null.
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
  // The type is recognised from the text; if that fails, the object is released and null is
  // returned.
  int status = qar_get_address_type(text, &type);
  if (status != kOk) {
    address->release();
    qar_set_status(err, status);
    return nullptr;
  }
  // set's status goes to err, but the address is returned even when set failed, and then it has no
  // text.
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
  // The caller's type is used as it is; with kAddressNone the address stays without a type.
  qar_set_status(err, address->set(text, type, port));
  return address;
}
