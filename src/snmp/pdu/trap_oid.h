// SNMPv1 trap fields and the trap OID that stands for them in a PDU's enterprise: generic traps
// 0..5 become 1.3.6.1.6.3.1.1.5.0.(generic + 1), an enterprise-specific one enterprise.0.specific.
#pragma once

#include <cstdint>

class IQasOid;

inline constexpr const char* kStandardTrapBase = "1.3.6.1.6.3.1.1.5";

// Turns the agent's enterprise in `oid` into the trap OID; -250 for a generic trap above 6.
int make_trap_oid(IQasOid* oid, uint32_t generic, int32_t specific);
// Takes the last component of a trap OID into *last and leaves the base in `oid`; -2 unless the
// OID has two components or more and its next-to-last one is 0.
int split_trap_oid(IQasOid* oid, uint32_t* last);
// The generic and specific trap numbers of a split trap OID.
void trap_numbers_from_oid(const IQasOid* base, uint32_t last, int32_t* generic, int32_t* specific);
