#include "net/qar_net_utility_ws1.h"

#include "net/address_text_canonical.h"
#include "runtime/qar_status.h"

int QarNetUtilityWs1::get_address_type(const char* text, AddressType* type) {
  if (text == nullptr || type == nullptr) return kErrBadArgument;
  *type = qar_simple_address_type(text);
  return *type == kAddressNone ? kErrBadAddress : kOk;
}

int QarNetUtilityWs1::normalize_address(const char* text, IQarByteString** out) {
  if (text == nullptr || out == nullptr) return kErrBadArgument;
  return qar_canonical_simple_address(text, out);
}
