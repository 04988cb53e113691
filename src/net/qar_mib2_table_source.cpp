/*
 * Reads the route, interface and address tables by walking MIB-II columns through an SNMP
 * extension agent loaded at run time. bind resolves the agent's entry points and initialises it,
 * and it must succeed before a getter runs, since every getter calls query_. Each table getter
 * names its columns, and walk sends GETNEXT requests on one var-bind list. It hands each row to a
 * lambda that checks the ASN types, builds a row and appends it to a table held by QarHolder. The
 * table is handed over only when the walk ends with kOk; on any other status it is freed and null
 * is returned.
 */
#include "net/qar_mib2_table_source.h"

#include "net/qar_mib2_walk.h"
#include "runtime/container/qar_holder.h"
#include "runtime/qar_set_status.h"

#include <new>

namespace {

// Values are read only after their type and length are checked: the agent is another module.
bool read_integer(const AsnAny& value, uint32_t* out) {
  if (value.asnType != ASN_INTEGER) return false;
  *out = static_cast<uint32_t>(value.asnValue.number);
  return true;
}

bool read_ip_address(const AsnAny& value, uint32_t* out) {
  const AsnOctetString& bytes = value.asnValue.address;
  // The value must be exactly four bytes, read first byte into the top byte, so the result is
  // already in host order.
  if (value.asnType != ASN_IPADDRESS || bytes.length != 4 || bytes.stream == nullptr) return false;
  *out = (uint32_t{bytes.stream[0]} << 24) | (uint32_t{bytes.stream[1]} << 16) |
         (uint32_t{bytes.stream[2]} << 8) | bytes.stream[3];
  return true;
}

bool is_octet_string(const AsnAny& value) {
  return value.asnType == ASN_OCTETSTRING &&
         (value.asnValue.string.length == 0 || value.asnValue.string.stream);
}

// Appends a new row; the array disposes of a row it cannot store, which the count shows.
template <typename Row>
int append(IQarPtrArray<Row>* table, Row* row) {
  if (row == nullptr) return kErrNoMemory;
  uint64_t before = table->get_count();
  table->add(row);
  // Example: a count of 5 before the add and still 5 after it reports kErrNoMemory.
  return table->get_count() == before ? kErrNoMemory : kOk;
}

// Frees a var-bind list when the walk ends, on every path.
class VarBindListHolder {
 public:
  VarBindListHolder() = default;
  VarBindListHolder(const VarBindListHolder&) = delete;
  VarBindListHolder& operator=(const VarBindListHolder&) = delete;
  // free_var_bind_list ignores null, so a holder whose list was never built frees nothing.
  ~VarBindListHolder() { free_var_bind_list(list_); }
  SnmpVarBindList** out() { return &list_; }
  SnmpVarBindList* get() const { return list_; }

 private:
  SnmpVarBindList* list_ = nullptr;
};

}  // namespace

QarMib2TableSource* QarMib2TableSource::create() { return new (std::nothrow) QarMib2TableSource(); }

void QarMib2TableSource::destroy() { delete this; }

const char* QarMib2TableSource::library_name() { return "inetmib1.dll"; }

int QarMib2TableSource::bind() {
  init_ = entry_point<PFNSNMPEXTENSIONINIT>("SnmpExtensionInit");
  init_ex_ = entry_point<PFNSNMPEXTENSIONINITEX>("SnmpExtensionInitEx");
  query_ = entry_point<PFNSNMPEXTENSIONQUERY>("SnmpExtensionQuery");
  trap_ = entry_point<PFNSNMPEXTENSIONTRAP>("SnmpExtensionTrap");
  // All four entry points must resolve, or the agent counts as missing.
  if (init_ == nullptr || init_ex_ == nullptr || query_ == nullptr || trap_ == nullptr)
    return kErrLibraryMissing;
  HANDLE trap_event = nullptr;
  AsnObjectIdentifier first_region{};
  // The agent must be initialised before any query. Its trap event and first region are not kept,
  // and a false return is reported as a missing library.
  if (!init_(GetTickCount(), &trap_event, &first_region)) return kErrLibraryMissing;
  return kOk;
}

template <typename AddRow>
int QarMib2TableSource::walk(const int* columns, AddRow add_row) {
  VarBindListHolder list;
  // The list starts as each column's OID with a NULL value. The agent writes each answer's name
  // and value back into the same list, so each GETNEXT continues from the row just read.
  if (int status = build_var_bind_list(columns, list.out()); status != kOk) return status;
  SnmpVarBind* binds = list.get()->list;
  const UINT count = list.get()->len;
  const AsnObjectIdentifier* first_column = mib2_oid(columns[0]);

  // The last row's name in the first column: each answer must lie beyond it, or the agent
  // would lead the walk round in a circle.
  AsnObjectIdentifier previous{};
  // previous starts at the bare column OID, so any answer inside the column compares greater on
  // the first pass.
  if (!copy_oid(first_column, &previous)) return kErrNoMemory;
  struct PreviousHolder {
    AsnObjectIdentifier* oid;
    ~PreviousHolder() { free_oid(oid); }
  } previous_holder{&previous};

  for (;;) {
    AsnInteger32 error_status = 0;
    AsnInteger32 error_index = 0;
    if (!query_(SNMP_PDU_GETNEXT, list.get(), &error_status, &error_index))
      return kErrLibraryMissing;
    // noSuchName: the agent's view ended, and so did the table.
    if (error_status == SNMP_ERRORSTATUS_NOSUCHNAME) return kOk;
    if (error_status != SNMP_ERRORSTATUS_NOERROR) return kErrLibraryMissing;
    if (binds[0].name.idLength > 0 && binds[0].name.ids == nullptr) return kErrLibraryMissing;
    // This compares only over the shorter length. An answer that is the column OID followed by
    // four index ids compares 0 and stays in the table. Once the first column's answer leaves that
    // column, the table is complete.
    if (oid_prefix_compare(&binds[0].name, first_column) != 0) return kOk;
    // An answer not strictly after the previous row would repeat rows without end.
    if (oid_compare(&binds[0].name, &previous) <= 0) return kErrLibraryMissing;
    for (UINT i = 0; i < count; ++i) {
      const AsnObjectIdentifier* column = mib2_oid(columns[i]);
      const AsnObjectIdentifier& name = binds[i].name;
      // Each column's answer must name a row inside its own column, with at least one index id
      // beyond the column OID; otherwise the columns have fallen out of step.
      if ((name.idLength > 0 && name.ids == nullptr) || name.idLength <= column->idLength ||
          oid_prefix_compare(&name, column) != 0) {
        return kErrLibraryMissing;
      }
    }
    // A failing status from the lambda ends the walk and is returned unchanged.
    if (int status = add_row(binds); status != kOk) return status;
    free_oid(&previous);
    // The holder frees whichever copy of previous is current when the walk returns.
    if (!copy_oid(&binds[0].name, &previous)) return kErrNoMemory;
  }
}

QarRouteTable* QarMib2TableSource::get_route_table(int* err) {
  static const int kColumns[] = {kMib2IpRouteDest, kMib2IpRouteIfIndex, kMib2IpRouteNextHop,
                                 kMib2IpRouteType, kMib2IpRouteMask,    kMib2End};
  // The holder owns the table until take, so a failed walk frees it together with every row
  // appended so far.
  QarHolder<QarRouteTable> table(new (std::nothrow) QarRouteArray());
  if (table.get() == nullptr) {
    qar_set_status(err, kErrNoMemory);
    return nullptr;
  }
  int status = walk(kColumns, [&](const SnmpVarBind* binds) {
    QarRouteEntry row;
    // binds follow the kColumns order. A value of the wrong ASN type fails the whole table rather
    // than skipping that row.
    if (!read_ip_address(binds[0].value, &row.dest) ||
        !read_integer(binds[1].value, &row.if_index) ||
        !read_ip_address(binds[2].value, &row.next_hop) ||
        !read_integer(binds[3].value, &row.type) || !read_ip_address(binds[4].value, &row.mask)) {
      return kErrLibraryMissing;
    }
    return append(table.get(), new (std::nothrow) QarRouteEntry(row));
  });
  qar_set_status(err, status);
  return status == kOk ? table.take() : nullptr;
}

uint32_t QarMib2TableSource::get_interface_count(int* err) {
  static const int kColumns[] = {kMib2IfNumber, kMib2End};
  VarBindListHolder list;
  if (int status = build_var_bind_list(kColumns, list.out()); status != kOk) {
    qar_set_status(err, status);
    return 0;
  }
  AsnInteger32 error_status = 0;
  AsnInteger32 error_index = 0;
  // A single GETNEXT from the ifNumber OID. The answer must still start with that OID and carry an
  // integer.
  const SnmpVarBind& answer = list.get()->list[0];
  uint32_t count = 0;
  // The count is 0 on every failure; the agent's error status is not a count.
  if (!query_(SNMP_PDU_GETNEXT, list.get(), &error_status, &error_index) || error_status != 0 ||
      (answer.name.idLength > 0 && answer.name.ids == nullptr) ||
      oid_prefix_compare(&answer.name, mib2_oid(kMib2IfNumber)) != 0 ||
      !read_integer(answer.value, &count)) {
    qar_set_status(err, kErrLibraryMissing);
    return 0;
  }
  qar_set_status(err, kOk);
  return count;
}

QarInterfaceTable* QarMib2TableSource::get_interface_table(int* err) {
  static const int kColumns[] = {kMib2IfIndex, kMib2IfDescr, kMib2IfType, kMib2End};
  QarHolder<QarInterfaceTable> table(new (std::nothrow) QarInterfaceArray());
  if (table.get() == nullptr) {
    qar_set_status(err, kErrNoMemory);
    return nullptr;
  }
  int status = walk(kColumns, [&](const SnmpVarBind* binds) {
    uint32_t if_index = 0;
    uint32_t type = 0;
    if (!read_integer(binds[0].value, &if_index) || !is_octet_string(binds[1].value) ||
        !read_integer(binds[2].value, &type)) {
      return kErrLibraryMissing;
    }
    // The row is built in place because QarInterfaceEntry cannot be copied. Until append takes it,
    // this lambda must delete it on failure.
    auto* row = new (std::nothrow) QarInterfaceEntry();
    if (row == nullptr) return kErrNoMemory;
    row->if_index = if_index;
    row->type = type;
    // is_octet_string has made sure the stream is non-null whenever the length is non-zero.
    const AsnOctetString& descr = binds[1].value.asnValue.string;
    if (!row->set_description(descr.stream, descr.length)) {
      delete row;
      return kErrNoMemory;
    }
    return append(table.get(), row);
  });
  qar_set_status(err, status);
  return status == kOk ? table.take() : nullptr;
}

QarAddressTable* QarMib2TableSource::get_address_table(int* err) {
  static const int kColumns[] = {kMib2IpAdEntAddr, kMib2IpAdEntIfIndex, kMib2IpAdEntNetMask,
                                 kMib2IpAdEntBcastAddr, kMib2End};
  QarHolder<QarAddressTable> table(new (std::nothrow) QarAddressArray());
  if (table.get() == nullptr) {
    qar_set_status(err, kErrNoMemory);
    return nullptr;
  }
  int status = walk(kColumns, [&](const SnmpVarBind* binds) {
    QarAddressEntry row;
    if (!read_ip_address(binds[0].value, &row.address) ||
        !read_integer(binds[1].value, &row.if_index) ||
        !read_ip_address(binds[2].value, &row.mask) ||
        !read_integer(binds[3].value, &row.broadcast)) {
      return kErrLibraryMissing;
    }
    return append(table.get(), new (std::nothrow) QarAddressEntry(row));
  });
  qar_set_status(err, status);
  return status == kOk ? table.take() : nullptr;
}
