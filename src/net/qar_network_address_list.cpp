/*
 * Builds address lists whose elements are released through QarReleasePolicy when the list lets
 * them go.
 */
#include "net/iqar_network_address_list.h"

#include "runtime/container/qar_element_policies.h"
#include "runtime/container/qar_ptr_list.h"

IQarNetworkAddressList* qar_create_network_address_list(int* err) {
  return qar_create_ptr_list<IQarNetworkAddress, QarReleasePolicy<IQarNetworkAddress>>(err);
}
