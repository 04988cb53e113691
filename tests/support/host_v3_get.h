// One SNMPv3 authPriv GET of sysLocation.0 as a host makes it, through the library's exports:
// user shaaes (SHA-1, AES) of a private agent on 127.0.0.1, the time-out given and one retry.
// Public headers only.
#pragma once

#include <cstdint>

#include "support/host_objects.h"

inline bool host_authpriv_get(uint16_t port, int timeout_ms = 2000) {
  QarUsmParams usm{"shaaes", 2, 2, 2, "authpass123", "privpass123", nullptr};
  Device d;
  if (d.data == nullptr) return false;
  char text[kQarMaxStringLength + 1];
  return d->open("127.0.0.1", kAddressIPv4, port, 2, &usm, timeout_ms, 1, 0) == 0 &&
         d->add_oid("1.3.6.1.2.1.1.6", true) == 0 && d->get_string(text) == 0;
}
