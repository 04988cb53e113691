// The usmStats counters that SNMPv3 Reports name, as Net-SNMP OIDs.
#pragma once

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/types.h>

inline const oid kNotInTimeWindows[] = {1, 3, 6, 1, 6, 3, 15, 1, 1, 2, 0};
inline const oid kUnknownEngineIds[] = {1, 3, 6, 1, 6, 3, 15, 1, 1, 4, 0};
