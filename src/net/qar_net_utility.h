// The process-wide name and address service. Its two forms are chosen once, by whether the socket
// API binding found the protocol-independent name service: QarNetUtilityWs2 (IPv6-capable) or
// QarNetUtilityWs1 (IPv4-only). This header gives the recognition of address texts.
#pragma once

#include "net/address_type.h"
#include "runtime/qar_byte_string.h"

class QarNetUtility {
 public:
  // The canonical numeric text of an address text; the caller releases it.
  virtual int normalize_address(const char* text, IQarByteString** out) = 0;
  // The AddressType of a text: 0 and a failure status when it is no address.
  virtual int get_address_type(const char* text, AddressType* type) = 0;

  int is_address(const char* text, bool* is_address);
  int same_address(const char* a, const char* b, bool* same);

 protected:
  QarNetUtility() = default;
  ~QarNetUtility() = default;
};

// Makes the single instance once: 0, or -3.
int qar_ensure_net_utility();
// The instance, or null before qar_ensure_net_utility succeeded.
QarNetUtility* qar_net_utility();

// Each calls qar_ensure_net_utility first and returns its failure unchanged. Null texts and result
// pointers give -2.
int qar_normalize_address(const char* text, IQarByteString** out);
int qar_get_address_type(const char* text, AddressType* type);
int qar_is_address(const char* text, bool* is_address);
int qar_same_address(const char* a, const char* b, bool* same);

// Test-only: forgets the instance, so that the next use chooses the form again.
void qar_net_utility_reset_for_testing();
