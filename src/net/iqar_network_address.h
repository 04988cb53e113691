// A network endpoint: an address text, its AddressType and a 16-bit port (0: any, or none given).
#pragma once

#include "corvane/address_type.h"
#include "runtime/text/qar_byte_string.h"

class IQarNetworkAddress {
 public:
  virtual void release() = 0;
  // Recognises the text's type; refuses (-2) a text of another type than the address has.
  virtual int set_text(const char* text) = 0;
  // Stores the text unchecked; a type or port of 0 keeps the old one.
  virtual int set(const char* text, AddressType type, unsigned short port) = 0;
  // The held text (not a copy); null before the first set.
  virtual IQarByteString* get_text_object() = 0;
  // A copy of the text, which the caller releases; type and port may be null.
  virtual int get(IQarByteString** text_copy, int* type, unsigned short* port) = 0;
  virtual int set_type(AddressType type) = 0;
  virtual int set_port(unsigned short port) = 0;
  virtual AddressType get_type() = 0;
  virtual unsigned short get_port() = 0;
  // The same address and type; `other` with port 0 matches any port.
  virtual bool equals(IQarNetworkAddress* other) = 0;
  virtual int clone(IQarNetworkAddress** out) = 0;
  virtual bool is_valid() = 0;
  // Replaces the text by its canonical form.
  virtual int normalize() = 0;
  // Null while the address has no text.
  virtual const char* get_text() = 0;

 protected:
  ~IQarNetworkAddress() = default;
};

// Factories: null with -3 in *err when no memory; err may be null.
IQarNetworkAddress* qar_create_network_address(int* err);
// Recognises the text's type; when that fails, null and its status.
IQarNetworkAddress* qar_create_network_address(const char* text, unsigned short port, int* err);
IQarNetworkAddress* qar_create_network_address(const char* text, AddressType type,
                                               unsigned short port, int* err);
