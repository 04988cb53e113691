// A Net-SNMP SNMPv1 session for side-by-side figures: the library's own synchronous loop.
#pragma once

#include <cstdint>

struct NetSnmpGetter;

// Null when the session cannot be opened.
NetSnmpGetter* netsnmp_open(uint16_t port);
// One GET of the numeric OID; true when the agent answered without error.
bool netsnmp_get(NetSnmpGetter* getter, const char* text);
void netsnmp_close(NetSnmpGetter* getter);
