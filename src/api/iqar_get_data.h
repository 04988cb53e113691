// IQarGetData: the data-access object a host gets from qar_create_get_data. Hosts are built
// against their own copy of this declaration (include/corvane/iqar_get_data.h): the order of the
// virtual operations must not change, and no virtual destructor may precede them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/address_type.h"
#include "runtime/container/iqar_ptr_list.h"
#include "snmp/pdu/iqas_pdu.h"
#include "snmp/target/qar_usm_params.h"

// The most get_string copies: a DisplayString (255 characters) and its NUL.
inline constexpr size_t kQarMaxStringLength = 255;

class IQarGetData {
 public:
  virtual void release() = 0;
  virtual void set_community(const char* text) = 0;
  virtual int open(const char* host, AddressType type, uint16_t port, int version, QarUsmParams* usm, int timeout,
                   int retries, int max_message_size) = 0;
  virtual int add_oid(const char* oid, bool instance) = 0;
  virtual int add_oid_integer(const char* oid, const char* suffix, int value) = 0;
  virtual int set() = 0;
  virtual int walk(IQarPtrList<IQasPdu>* out, const char* root) = 0;
  // At most kQarMaxStringLength characters and the NUL.
  virtual int get_string(char* out) = 0;
  virtual int get_integers(int* out, int count) = 0;
  virtual int get_integer(int* out) = 0;
  virtual AddressType get_address_type(const char* text, int* err) = 0;
  // At most size - 1 characters and the NUL.
  virtual int get_string_sized(char* out, size_t size) = 0;

 protected:
  ~IQarGetData() = default;
};
