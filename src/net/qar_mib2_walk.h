// The MIB-II (RFC 1213) objects that the MIB-II table source walks, and the var-bind lists it
// hands the extension agent. Every identifier array, value, var-bind array and list record comes
// from GlobalAlloc with GMEM_ZEROINIT and goes back with GlobalFree, as the agent expects.
#pragma once

#include "platform/snmp_ext.h"

// Indexes into kMib2OidTable; a column list ends with kMib2End.
enum Mib2Object : int {
  kMib2IfNumber = 1,
  kMib2IfIndex = 2,
  kMib2IfDescr = 3,
  kMib2IfType = 4,
  kMib2IpAdEntAddr = 5,
  kMib2IpAdEntIfIndex = 6,
  kMib2IpAdEntNetMask = 7,
  kMib2IpAdEntBcastAddr = 8,
  kMib2IpRouteDest = 9,
  kMib2IpRouteIfIndex = 10,
  kMib2IpRouteNextHop = 11,
  kMib2IpRouteType = 12,
  kMib2IpRouteMask = 13,
  kMib2End = 14,
};

// The OID of an object of the table (1..13); null for any other index.
const AsnObjectIdentifier* mib2_oid(int index);

// New identifiers for `to`; false (and `to` empty) when memory runs out.
bool copy_oid(const AsnObjectIdentifier* from, AsnObjectIdentifier* to);
bool copy_mib2_oid(int index, AsnObjectIdentifier* to);
void free_oid(AsnObjectIdentifier* oid);
// Compares the two OIDs over the shorter of their lengths: <0, 0 (one is a prefix of the other,
// or they are equal) or >0.
int oid_prefix_compare(const AsnObjectIdentifier* a, const AsnObjectIdentifier* b);
// Full lexicographic order: <0, 0 or >0.
int oid_compare(const AsnObjectIdentifier* a, const AsnObjectIdentifier* b);

// One var bind per index up to kMib2End: the object's OID with a NULL value.
// kOk, or kErrNoMemory with nothing left allocated.
int build_var_bind_list(const int* indexes, SnmpVarBindList** out);
// Frees the name, and the value by its ASN type; the value becomes NULL.
void free_var_bind(SnmpVarBind* var_bind);
// Frees every var bind, the array and the list record; null is ignored.
void free_var_bind_list(SnmpVarBindList* list);
