/*
 * Finds which local IPv4 address reaches a destination. get_source_address reloads the route table
 * from the selected source and looks for an exact destination, then the longest matching prefix,
 * then a default route. It maps the chosen route's interface to that interface's first address
 * row, loading the address table lazily on the first such mapping. Both tables are dropped after
 * every lookup, so each call reads them fresh. Once a source is chosen, it stays until the manager
 * is destroyed.
 */
#include "net/qar_net_table_manager.h"

#include "net/qar_ip_helper_table_source.h"
#include "net/qar_ipv4_text.h"
#include "net/qar_mib2_table_source.h"
#include "platform/module_life.h"
#include "runtime/container/qar_holder.h"
#include "runtime/qar_set_status.h"
#include "runtime/sync/qar_scoped_lock.h"

QarNetTableManager::QarNetTableManager() { InitializeCriticalSection(&lock_); }

QarNetTableManager::~QarNetTableManager() {
  drop_tables();
  if (source_ != nullptr) source_->destroy();
  DeleteCriticalSection(&lock_);
}

void QarNetTableManager::destroy() { delete this; }

QarRouteTable* QarNetTableManager::get_route_table(int* err) {
  if (source_ == nullptr) {
    qar_set_status(err, kErrNoTableSource);
    return nullptr;
  }
  return source_->get_route_table(err);
}

uint32_t QarNetTableManager::get_interface_count(int* err) {
  if (source_ == nullptr) {
    qar_set_status(err, kErrNoTableSource);
    return 0;
  }
  return source_->get_interface_count(err);
}

QarInterfaceTable* QarNetTableManager::get_interface_table(int* err) {
  if (source_ == nullptr) {
    qar_set_status(err, kErrNoTableSource);
    return nullptr;
  }
  return source_->get_interface_table(err);
}

QarAddressTable* QarNetTableManager::get_address_table(int* err) {
  if (source_ == nullptr) {
    qar_set_status(err, kErrNoTableSource);
    return nullptr;
  }
  return source_->get_address_table(err);
}

namespace {

template <typename Source>
int load_source(Source* source, IQarNetTableSource** out) {
  // A null source means create ran out of memory. A source that fails to load is destroyed here,
  // so *out is set only to a loaded source.
  if (source == nullptr) return kErrNoMemory;
  int status = source->load();
  if (status != kOk) {
    source->destroy();
    return status;
  }
  *out = source;
  return kOk;
}

}  // namespace

int QarNetTableManager::select_source(TableSourceKind kind) {
  // An existing source wins whatever the kind, and this also stops the automatic case from loading
  // a second source.
  if (source_ != nullptr) return kOk;
  switch (kind) {
    case kTableSourceAutomatic:
      // MIB-II is tried only when IP Helper fails, and its status is the one returned.
      if (select_source(kTableSourceIpHelper) == kOk) return kOk;
      return select_source(kTableSourceMib2);
    case kTableSourceMib2: return load_source(QarMib2TableSource::create(), &source_);
    case kTableSourceIpHelper: return load_source(QarIpHelperTableSource::create(), &source_);
    default: return kErrBadArgument;
  }
}

int QarNetTableManager::select_source_locked(TableSourceKind kind) {
  QarScopedLock lock(&lock_);
  return select_source(kind);
}

int QarNetTableManager::get_source_address(IQarNetworkAddress* destination,
                                           IQarNetworkAddress** result) {
  if (destination == nullptr || result == nullptr || !destination->is_valid())
    return kErrBadArgument;
  *result = nullptr;
  if (destination->get_type() != kAddressIPv4) return kErrNotSupported;
  if (int status = reload_tables(); status != kOk) return status;
  int status = kOk;
  QarHolder<IQarNetworkAddress> address(qar_create_network_address(&status));
  if (address.get() == nullptr) {
    // Every exit after the reload drops both tables, so neither outlives the call.
    drop_tables();
    return status;
  }
  status = find_source_address(destination, address.get());
  drop_tables();
  if (status == kOk) *result = address.take();
  return status;
}

int QarNetTableManager::find_source_address(IQarNetworkAddress* destination,
                                            IQarNetworkAddress* result) {
  uint32_t target = 0;
  if (!parse_ipv4_text(destination->get_text(), &target)) return kErrBadArgument;
  uint32_t address = 0;
  // A failing status from any search ends the lookup; only an address of 0 moves on to the next
  // search.
  if (int status = find_exact_route(target, &address); status != kOk) return status;
  if (address == 0) {
    if (int status = find_longest_prefix(target, &address); status != kOk) return status;
  }
  if (address == 0) {
    if (int status = find_default_route(&address); status != kOk) return status;
  }
  // An interface address of 0 counts the same as no route found.
  if (address == 0) return kErrFailed;
  char text[16];
  format_ipv4_text(address, text);
  return result->set(text, destination->get_type(), destination->get_port());
}

int QarNetTableManager::route_address(const QarRouteEntry& route, uint32_t* address) {
  return get_interface_address(route.if_index, address);
}

int QarNetTableManager::find_exact_route(uint32_t target, uint32_t* address) {
  *address = 0;
  if (route_table_ == nullptr) return kOk;
  // Each scan ends when get_at returns null, so the loop needs no count.
  for (uint32_t i = 0; QarRouteEntry* route = route_table_->get_at(i); ++i) {
    // The exact match compares the whole destination and ignores the route's mask.
    if (route->dest == target) return route_address(*route, address);
  }
  return kOk;
}

int QarNetTableManager::find_longest_prefix(uint32_t target, uint32_t* address) {
  *address = 0;
  if (route_table_ == nullptr) return kOk;
  uint32_t best_mask = 0;
  for (uint32_t i = 0; QarRouteEntry* route = route_table_->get_at(i); ++i) {
    if (route->mask <= best_mask || (route->mask & route->dest) != (route->mask & target)) continue;
    // Each longer match overwrites address, so the longest wins; a failed interface lookup ends
    // the search with its status.
    if (int status = route_address(*route, address); status != kOk) return status;
    best_mask = route->mask;
  }
  return kOk;
}

int QarNetTableManager::find_default_route(uint32_t* address) {
  *address = 0;
  if (route_table_ == nullptr) return kOk;
  for (uint32_t i = 0; QarRouteEntry* route = route_table_->get_at(i); ++i) {
    if (route->dest == 0) return route_address(*route, address);
  }
  return kOk;
}

int QarNetTableManager::get_interface_address(uint32_t if_index, uint32_t* address) {
  if (address_table_ == nullptr) {
    int status = kOk;
    address_table_ = get_address_table(&status);
    // A null table reported with kOk is still turned into a failure.
    if (address_table_ == nullptr) return status == kOk ? kErrFailed : status;
  }
  for (uint32_t i = 0; QarAddressEntry* row = address_table_->get_at(i); ++i) {
    if (row->if_index == if_index) {
      *address = row->address;
      return kOk;
    }
  }
  // The caller's search stops with this status instead of trying another route.
  return kErrBadArgument;
}

int QarNetTableManager::reload_tables() {
  drop_tables();
  // Its status is not checked here: with no source, the route getter below returns
  // kErrNoTableSource.
  select_source_locked(kTableSourceAutomatic);
  int status = kOk;
  route_table_ = get_route_table(&status);
  if (route_table_ == nullptr) return status == kOk ? kErrFailed : status;
  return kOk;
}

void QarNetTableManager::drop_tables() {
  set_route_table(nullptr);
  set_address_table(nullptr);
}

void QarNetTableManager::set_route_table(QarRouteTable* table) {
  if (route_table_ != nullptr) route_table_->release();
  route_table_ = table;
}

void QarNetTableManager::set_address_table(QarAddressTable* table) {
  if (address_table_ != nullptr) address_table_->release();
  address_table_ = table;
}

namespace {

// Made while the library loads; the manager, built later, is destroyed before it.
QarModuleObject<QarCriticalSection> g_route_lookup_lock;

}  // namespace

int get_source_address_v4(IQarNetworkAddress* destination, IQarNetworkAddress** result) {
  // The lock is taken before the static manager is touched, so the manager's first construction
  // and every lookup run one at a time.
  QarScopedLock lock(&g_route_lookup_lock->section);
  static QarModuleObject<QarNetTableManager> manager;
  return manager->get_source_address(destination, result);
}
