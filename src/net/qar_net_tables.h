// Rows and tables of the local IPv4 route, interface and address tables. Addresses and masks are
// in host order; an address row's broadcast value is kept exactly as the source reports it.
#pragma once

#include "runtime/container/iqar_ptr_array.h"
#include "runtime/container/qar_element_policies.h"
#include "runtime/container/qar_ptr_array.h"

#include <cstdint>

struct QarRouteEntry {
  uint32_t dest = 0;
  uint32_t mask = 0;
  uint32_t next_hop = 0;
  uint32_t type = 0;  // MIB-II ipRouteType: 1 other, 2 invalid, 3 direct, 4 indirect
  uint32_t if_index = 0;
};

struct QarInterfaceEntry {
  QarInterfaceEntry() = default;
  QarInterfaceEntry(const QarInterfaceEntry&) = delete;
  QarInterfaceEntry& operator=(const QarInterfaceEntry&) = delete;
  ~QarInterfaceEntry();

  // Copies `length` bytes and a NUL into a new description: false when memory runs out.
  bool set_description(const void* bytes, uint32_t length);

  char* description = nullptr;  // owned
  uint32_t if_index = 0;
  uint32_t type = 0;  // MIB-II ifType
};

struct QarAddressEntry {
  uint32_t if_index = 0;
  uint32_t mask = 0;
  uint32_t broadcast = 0;
  uint32_t address = 0;
};

using QarRouteTable = IQarPtrArray<QarRouteEntry>;
using QarInterfaceTable = IQarPtrArray<QarInterfaceEntry>;
using QarAddressTable = IQarPtrArray<QarAddressEntry>;

// The heap instances handed out by the table sources; callers end them with release.
using QarRouteArray = QarPtrArray<QarRouteEntry, QarDeletePolicy<QarRouteEntry>>;
using QarInterfaceArray = QarPtrArray<QarInterfaceEntry, QarDeletePolicy<QarInterfaceEntry>>;
using QarAddressArray = QarPtrArray<QarAddressEntry, QarDeletePolicy<QarAddressEntry>>;
