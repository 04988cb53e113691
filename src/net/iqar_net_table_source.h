// A source of the local IPv4 tables. Each getter hands out a new table that the caller releases,
// or null with the status in *err.
#pragma once

#include "net/qar_net_tables.h"

#include <cstdint>

class IQarNetTableSource {
 public:
  // Deletes the object.
  virtual void destroy() = 0;
  virtual QarRouteTable* get_route_table(int* err) = 0;
  virtual uint32_t get_interface_count(int* err) = 0;
  virtual QarInterfaceTable* get_interface_table(int* err) = 0;
  virtual QarAddressTable* get_address_table(int* err) = 0;

 protected:
  ~IQarNetTableSource() = default;
};
