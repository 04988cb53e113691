// The one implementation of IQarNetworkAddress. Texts are stored with "A" to "F" lowered.
#pragma once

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
  IQarByteString* get_text_object() override { return text_; }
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

 private:
  ~CQarNetworkAddress();

  IQarByteString* text_ = nullptr;
  AddressType type_ = kAddressNone;
  unsigned short port_ = 0;
};
