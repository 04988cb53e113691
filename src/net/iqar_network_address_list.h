// An owning list of network addresses; the list releases every address it drops.
#pragma once

#include "corvane/iqar_ptr_list.h"
#include "net/iqar_network_address.h"

using IQarNetworkAddressList = IQarPtrList<IQarNetworkAddress>;

// A new empty list; null and -3 in *err when no memory. err may be null.
IQarNetworkAddressList* qar_create_network_address_list(int* err);
