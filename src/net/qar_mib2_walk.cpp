/*
 * Holds the MIB-II object identifiers the walks use, and builds and frees the var-bind lists
 * passed to the extension agent. mib2_oid maps an enum value to a static OID. copy_oid and
 * build_var_bind_list make GlobalAlloc copies, and free_var_bind_list returns them. The two
 * comparators let a walk test whether an answer still lies inside a column and whether it has
 * moved forward.
 */
#include "net/qar_mib2_walk.h"

#include "corvane/qar_status.h"

#include <algorithm>
#include <cstring>

namespace {

UINT kIfNumber[] = {1, 3, 6, 1, 2, 1, 2, 1};
UINT kIfIndex[] = {1, 3, 6, 1, 2, 1, 2, 2, 1, 1};
UINT kIfDescr[] = {1, 3, 6, 1, 2, 1, 2, 2, 1, 2};
UINT kIfType[] = {1, 3, 6, 1, 2, 1, 2, 2, 1, 3};
UINT kIpAdEntAddr[] = {1, 3, 6, 1, 2, 1, 4, 20, 1, 1};
UINT kIpAdEntIfIndex[] = {1, 3, 6, 1, 2, 1, 4, 20, 1, 2};
UINT kIpAdEntNetMask[] = {1, 3, 6, 1, 2, 1, 4, 20, 1, 3};
UINT kIpAdEntBcastAddr[] = {1, 3, 6, 1, 2, 1, 4, 20, 1, 4};
UINT kIpRouteDest[] = {1, 3, 6, 1, 2, 1, 4, 21, 1, 1};
UINT kIpRouteIfIndex[] = {1, 3, 6, 1, 2, 1, 4, 21, 1, 2};
UINT kIpRouteNextHop[] = {1, 3, 6, 1, 2, 1, 4, 21, 1, 7};
UINT kIpRouteType[] = {1, 3, 6, 1, 2, 1, 4, 21, 1, 8};
UINT kIpRouteMask[] = {1, 3, 6, 1, 2, 1, 4, 21, 1, 11};

// N comes from the array's type, so each OID's idLength matches its array.
template <size_t N>
constexpr AsnObjectIdentifier oid(UINT (&ids)[N]) {
  return {static_cast<UINT>(N), ids};
}

// kMib2OidTable, indexed 1 to 13; slot 0 is unused.
const AsnObjectIdentifier kMib2OidTable[] = {
    {0, nullptr},           oid(kIfNumber),    oid(kIfIndex),        oid(kIfDescr),
    oid(kIfType),           oid(kIpAdEntAddr), oid(kIpAdEntIfIndex), oid(kIpAdEntNetMask),
    oid(kIpAdEntBcastAddr), oid(kIpRouteDest), oid(kIpRouteIfIndex), oid(kIpRouteNextHop),
    oid(kIpRouteType),      oid(kIpRouteMask),
};

}  // namespace

const AsnObjectIdentifier* mib2_oid(int index) {
  // Slot 0 and kMib2End both give null. copy_oid then fails, and build_var_bind_list reports that
  // as kErrNoMemory.
  if (index < kMib2IfNumber || index >= kMib2End) return nullptr;
  return &kMib2OidTable[index];
}

bool copy_oid(const AsnObjectIdentifier* from, AsnObjectIdentifier* to) {
  *to = AsnObjectIdentifier{};
  if (from == nullptr || (from->idLength > 0 && from->ids == nullptr)) return false;
  auto* ids = static_cast<UINT*>(GlobalAlloc(GMEM_ZEROINIT, from->idLength * sizeof(UINT)));
  if (ids == nullptr) return false;
  if (from->idLength > 0) std::memcpy(ids, from->ids, from->idLength * sizeof(UINT));
  to->ids = ids;
  to->idLength = from->idLength;
  return true;
}

bool copy_mib2_oid(int index, AsnObjectIdentifier* to) { return copy_oid(mib2_oid(index), to); }

void free_oid(AsnObjectIdentifier* oid) {
  if (oid == nullptr) return;
  GlobalFree(oid->ids);
  oid->ids = nullptr;
  oid->idLength = 0;
}

int oid_prefix_compare(const AsnObjectIdentifier* a, const AsnObjectIdentifier* b) {
  UINT shorter = std::min(a->idLength, b->idLength);
  // Example: {1,3,6} against {1,3} compares two ids and gives 0; {1,4} against {1,3,9} gives 1 at
  // the second id.
  for (UINT i = 0; i < shorter; ++i) {
    if (a->ids[i] != b->ids[i]) return a->ids[i] < b->ids[i] ? -1 : 1;
  }
  return 0;
}

int oid_compare(const AsnObjectIdentifier* a, const AsnObjectIdentifier* b) {
  int prefix = oid_prefix_compare(a, b);
  if (prefix != 0) return prefix;
  // With equal prefixes the shorter OID sorts first, so {1,3} comes before {1,3,6}.
  if (a->idLength == b->idLength) return 0;
  return a->idLength < b->idLength ? -1 : 1;
}

int build_var_bind_list(const int* indexes, SnmpVarBindList** out) {
  *out = nullptr;
  UINT count = 0;
  while (indexes[count] != kMib2End) ++count;
  auto* list = static_cast<SnmpVarBindList*>(GlobalAlloc(GMEM_ZEROINIT, sizeof(SnmpVarBindList)));
  if (list == nullptr) return kErrNoMemory;
  list->list = static_cast<SnmpVarBind*>(GlobalAlloc(GMEM_ZEROINIT, count * sizeof(SnmpVarBind)));
  if (list->list == nullptr) {
    GlobalFree(list);
    return kErrNoMemory;
  }
  // Each value is set to NULL before its name is copied, so the partial free on failure touches no
  // stray value.
  for (UINT i = 0; i < count; ++i) {
    list->len = i + 1;  // what is built so far is freed on failure
    list->list[i].value.asnType = ASN_NULL;
    if (!copy_mib2_oid(indexes[i], &list->list[i].name)) {
      free_var_bind_list(list);
      return kErrNoMemory;
    }
  }
  list->len = count;
  *out = list;
  return kOk;
}

void free_var_bind(SnmpVarBind* var_bind) {
  free_oid(&var_bind->name);
  AsnAny& value = var_bind->value;
  switch (value.asnType) {
    case ASN_OCTETSTRING:
    case ASN_SEQUENCE:
    case ASN_IPADDRESS:
    case ASN_OPAQUE:
      // Only streams marked dynamic belong to the var bind; other streams are left alone.
      if (value.asnValue.string.dynamic) GlobalFree(value.asnValue.string.stream);
      break;
    case ASN_OBJECTIDENTIFIER: free_oid(&value.asnValue.object); break;
    default: break;
  }
  // Resetting the value to NULL lets a later free of the same var bind skip the old data.
  value.asnType = ASN_NULL;
  std::memset(&value.asnValue, 0, sizeof value.asnValue);
}

void free_var_bind_list(SnmpVarBindList* list) {
  if (list == nullptr) return;
  for (UINT i = 0; i < list->len; ++i) free_var_bind(&list->list[i]);
  GlobalFree(list->list);
  GlobalFree(list);
}
