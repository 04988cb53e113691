// The one implementation of IQarNetworkAddress. Texts are stored with "A" to "F" lowered.
#pragma once

#include <cstdint>
#include <new>

#include "net/iqar_network_address.h"
#include "runtime/qar_memory.h"

class CQarNetworkAddress final : public IQarNetworkAddress {
 public:
  CQarNetworkAddress() = default;
  CQarNetworkAddress(const CQarNetworkAddress&) = delete;
  CQarNetworkAddress& operator=(const CQarNetworkAddress&) = delete;

  // One is made and released for every request: object blocks, never throwing.
  static void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return qar_malloc_object(size);
  }
  static void operator delete(void* block, size_t size) noexcept { qar_free_object(block, size); }

  void release() override;
  int set_text(const char* text) override;
  int set(const char* text, AddressType type, unsigned short port) override;
  IQarByteString* get_text_object() override;
  int get(IQarByteString** text_copy, int* type, unsigned short* port) override;
  int set_type(AddressType type) override;
  int set_port(unsigned short port) override;
  AddressType get_type() override { return type_; }
  unsigned short get_port() override { return port_; }
  bool equals(IQarNetworkAddress* other) override;
  int clone(IQarNetworkAddress** out) override;
  bool is_valid() override;
  int normalize() override;
  const char* get_text() override;

  // CQarNetworkAddress is the only implementation of IQarNetworkAddress.
  static CQarNetworkAddress* from(IQarNetworkAddress* address) {
    return static_cast<CQarNetworkAddress*>(address);
  }
  // The sender of a datagram as it arrived: an IPv4 address's four bytes, in network order, and its
  // port. Its text is made only when asked for: most senders are only compared.
  void set_arrived_ipv4(const uint8_t (&bytes)[4], unsigned short port);
  // Remembers the four bytes that the IPv4 text held now was read as (sent to), so that
  // comparisons with arrived senders compare bytes.
  void remember_ipv4(const uint8_t (&bytes)[4]);

 private:
  ~CQarNetworkAddress();

  // Makes the text of an arrived address: kOk, or -3 with the address unchanged.
  int materialize();
  // A text replaced or changed: the bytes no longer stand for it.
  void forget_bytes() { bytes_known_ = false; }

  IQarByteString* text_ = nullptr;
  // While text_pending_, the bytes are the address and text_ means nothing.
  bool text_pending_ = false;
  bool bytes_known_ = false;
  uint8_t bytes_[4] = {};
  AddressType type_ = kAddressNone;
  unsigned short port_ = 0;
};
