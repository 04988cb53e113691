/*
 * Reads the local IPv4 route, interface and address tables through IP Helper entry points bound
 * from "iphlpapi.dll" by the QarDllLoader base. Each getter asks for a table's size and fills a
 * buffer. It checks the row count against the block, then copies every row into a new entry
 * appended to a new pointer array that the caller receives. Any failure returns null with the
 * status in *err. The getters call through the bound entry points, so load() must have succeeded
 * first.
 */
#include "net/qar_ip_helper_table_source.h"

#include "net/qar_ipv4_text.h"
#include "runtime/container/qar_holder.h"
#include "runtime/qar_memory.h"
#include "runtime/qar_set_status.h"
#include "runtime/text/qar_buffer_holder.h"

#include <cstddef>
#include <new>

namespace {

// A table can grow between the size call and the fill call; it is then asked for again.
constexpr int kReadAttempts = 4;

// Reads one IP Helper table into `buffer`. On kOk, `*table` is the filled table, or null when
// there are no rows.
template <typename Table, typename Function>
int read_table(Function function, QarBufferHolder* buffer, const Table** table) {
  *table = nullptr;
  // A null buffer and size 0 ask the function for the size it needs.
  ULONG size = 0;
  DWORD result = function(nullptr, &size, TRUE);
  // Retried while the table outgrows the buffer; if it is still too small after kReadAttempts
  // tries, it ends as kErrLibraryMissing below.
  for (int attempt = 0; attempt < kReadAttempts && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
    // A block smaller than the header has no row count to read.
    if (size < offsetof(Table, table)) return kErrLibraryMissing;
    *buffer = QarBufferHolder(qar_malloc(size));
    if (buffer->get() == nullptr) return kErrNoMemory;
    result = function(static_cast<Table*>(buffer->get()), &size, TRUE);
  }
  // Windows answers ERROR_NO_DATA for a table without rows: that is an empty table, not a failure.
  if (result == ERROR_NO_DATA) return kOk;
  if (result != NO_ERROR) return kErrLibraryMissing;
  // A first call that already succeeded with no buffer means no rows.
  if (buffer->get() == nullptr) return kOk;
  // With a 100-byte block, a 4-byte header and 24-byte rows, at most four rows fit, so a count of
  // five is refused below.
  const auto* filled = static_cast<const Table*>(buffer->get());
  // The row count must fit the block the function filled.
  if ((size - offsetof(Table, table)) / sizeof(filled->table[0]) < filled->dwNumEntries)
    return kErrLibraryMissing;
  *table = filled;
  return kOk;
}

template <typename Row>
int append(IQarPtrArray<Row>* table, Row* row) {
  if (row == nullptr) return kErrNoMemory;
  uint64_t before = table->get_count();
  table->add(row);
  // add reports failure only through the count, which then stays the same.
  return table->get_count() == before ? kErrNoMemory : kOk;
}

// Reads the table and turns each of its rows into a new table row with make_row.
template <typename Row, typename Array, typename Table, typename Function, typename MakeRow>
IQarPtrArray<Row>* convert(Function function, MakeRow make_row, int* err) {
  QarBufferHolder buffer;
  const Table* source = nullptr;
  if (int status = read_table<Table>(function, &buffer, &source); status != kOk) {
    qar_set_status(err, status);
    return nullptr;
  }
  // The array stays in the holder until take() hands it out after every row is appended.
  QarHolder<IQarPtrArray<Row>> table(new (std::nothrow) Array());
  if (table.get() == nullptr) {
    qar_set_status(err, kErrNoMemory);
    return nullptr;
  }
  // An empty table leaves source null and gives an empty array.
  DWORD rows = source == nullptr ? 0 : source->dwNumEntries;
  for (DWORD i = 0; i < rows; ++i) {
    if (int status = append(table.get(), make_row(source->table[i])); status != kOk) {
      qar_set_status(err, status);
      return nullptr;
    }
  }
  qar_set_status(err, kOk);
  return table.take();
}

}  // namespace

QarIpHelperTableSource* QarIpHelperTableSource::create() {
  return new (std::nothrow) QarIpHelperTableSource();
}

void QarIpHelperTableSource::destroy() { delete this; }

const char* QarIpHelperTableSource::library_name() { return "iphlpapi.dll"; }

// Stops at the first missing entry point; load() then frees the library.
int QarIpHelperTableSource::bind() {
  get_ip_forward_table_ = entry_point<decltype(get_ip_forward_table_)>("GetIpForwardTable");
  if (get_ip_forward_table_ == nullptr) return kErrLibraryMissing;
  get_number_of_interfaces_ =
      entry_point<decltype(get_number_of_interfaces_)>("GetNumberOfInterfaces");
  if (get_number_of_interfaces_ == nullptr) return kErrLibraryMissing;
  get_if_table_ = entry_point<decltype(get_if_table_)>("GetIfTable");
  if (get_if_table_ == nullptr) return kErrLibraryMissing;
  get_ip_addr_table_ = entry_point<decltype(get_ip_addr_table_)>("GetIpAddrTable");
  if (get_ip_addr_table_ == nullptr) return kErrLibraryMissing;
  return kOk;
}

QarRouteTable* QarIpHelperTableSource::get_route_table(int* err) {
  return convert<QarRouteEntry, QarRouteArray, MIB_IPFORWARDTABLE>(
      get_ip_forward_table_,
      [](const MIB_IPFORWARDROW& source) {
        auto* row = new (std::nothrow) QarRouteEntry();
        if (row != nullptr) {
          row->dest = to_host_order(source.dwForwardDest);
          row->mask = to_host_order(source.dwForwardMask);
          row->next_hop = to_host_order(source.dwForwardNextHop);
          row->type = source.dwForwardType;
          row->if_index = source.dwForwardIfIndex;
        }
        return row;
      },
      err);
}

uint32_t QarIpHelperTableSource::get_interface_count(int* err) {
  DWORD count = 0;
  // 0 is also the count on failure, so *err tells the two apart.
  if (get_number_of_interfaces_(&count) != NO_ERROR) {
    qar_set_status(err, kErrLibraryMissing);
    return 0;
  }
  qar_set_status(err, kOk);
  return count;
}

QarInterfaceTable* QarIpHelperTableSource::get_interface_table(int* err) {
  return convert<QarInterfaceEntry, QarInterfaceArray, MIB_IFTABLE>(
      get_if_table_,
      [](const MIB_IFROW& source) {
        auto* row = new (std::nothrow) QarInterfaceEntry();
        if (row == nullptr) return row;
        row->if_index = source.dwIndex;
        row->type = source.dwType;
        // The stated length, but never past the description field.
        DWORD length = source.dwDescrLen < MAXLEN_IFDESCR ? source.dwDescrLen : MAXLEN_IFDESCR;
        // A description that cannot be stored drops the row, which append reports as no memory.
        if (!row->set_description(source.bDescr, length)) {
          delete row;
          row = nullptr;
        }
        return row;
      },
      err);
}

QarAddressTable* QarIpHelperTableSource::get_address_table(int* err) {
  return convert<QarAddressEntry, QarAddressArray, MIB_IPADDRTABLE>(
      get_ip_addr_table_,
      [](const MIB_IPADDRROW& source) {
        auto* row = new (std::nothrow) QarAddressEntry();
        if (row != nullptr) {
          row->if_index = source.dwIndex;
          row->mask = to_host_order(source.dwMask);
          // The broadcast field is stored as given, unlike the address and mask.
          row->broadcast = source.dwBCastAddr;
          row->address = to_host_order(source.dwAddr);
        }
        return row;
      },
      err);
}
