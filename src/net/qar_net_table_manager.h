// Finds the local IPv4 address through which a destination is reached, from fresh route and
// address tables of one source: IP Helper, or the MIB-II agent when IP Helper cannot be used.
#pragma once

#include "net/iqar_net_table_source.h"
#include "net/iqar_network_address.h"
#include "platform/windows.h"

#include <cstdint>

enum TableSourceKind : int {
  kTableSourceAutomatic = 0,  // IP Helper first, then the MIB-II agent
  kTableSourceMib2 = 1,
  kTableSourceIpHelper = 2,
};

// Forwards the table getters to its source (kErrNoTableSource while it has none). Not
// thread-safe on its own: get_source_address_v4 serialises every lookup.
class QarNetTableManager : public IQarNetTableSource {
 public:
  QarNetTableManager();
  QarNetTableManager(const QarNetTableManager&) = delete;
  QarNetTableManager& operator=(const QarNetTableManager&) = delete;
  // Releases both tables and the source, which unloads its library.
  virtual ~QarNetTableManager();

  void destroy() override;
  QarRouteTable* get_route_table(int* err) override;
  uint32_t get_interface_count(int* err) override;
  QarInterfaceTable* get_interface_table(int* err) override;
  QarAddressTable* get_address_table(int* err) override;

  // Keeps the first source that loads; a source already chosen stays, whatever the kind.
  int select_source(TableSourceKind kind);
  // The same under the manager's critical section.
  int select_source_locked(TableSourceKind kind);

  // The lookup on fresh tables: on kOk, *result is a new address (the caller releases it) with
  // the local address as text and the destination's type and port.
  int get_source_address(IQarNetworkAddress* destination, IQarNetworkAddress** result);
  // The route search over the loaded route table; sets `result` to the address found.
  int find_source_address(IQarNetworkAddress* destination, IQarNetworkAddress* result);

  // Searches in host-order addresses; *address is 0 when nothing was found.
  int find_exact_route(uint32_t target, uint32_t* address);
  int find_longest_prefix(uint32_t target, uint32_t* address);
  int find_default_route(uint32_t* address);
  // The address of the first address row of the interface; kErrBadArgument when it has none.
  int get_interface_address(uint32_t if_index, uint32_t* address);

  // Drops both tables, selects a source if there is none and loads the route table.
  int reload_tables();
  void drop_tables();
  // Replace a table (taking it over), releasing the old one.
  void set_route_table(QarRouteTable* table);
  void set_address_table(QarAddressTable* table);

 private:
  // The address of a route's interface, for the searches.
  int route_address(const QarRouteEntry& route, uint32_t* address);

  CRITICAL_SECTION lock_;
  IQarNetTableSource* source_ = nullptr;
  QarAddressTable* address_table_ = nullptr;
  QarRouteTable* route_table_ = nullptr;
};

// The process-wide lookup: serialised by a lock made when the library loads; the manager is
// built on first use and kept until the library unloads.
int get_source_address_v4(IQarNetworkAddress* destination, IQarNetworkAddress** result);
