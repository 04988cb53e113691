// The SNMPv3 path's translations of the library's results into the system's status codes, and the
// log line written after a failing library call.
#pragma once

struct snmp_session;

// The library's synchronous result (0 success, 1 error, 2 time-out): 0, kErrTimeout, or -1 when the
// session's library error number must be mapped with map_snmp_error.
int map_snmp_status(int synch_status);

// A library error number (SNMPERR_*) to a status code.
int map_snmp_error(int library_error);

// A reply's error status: 0..18 unchanged, anything else 100.
int map_error_status(long error_status);

// Logs the session's last error at error level: "<call>(): ErrNo = .., SnmpErrNo = .., <message>".
void log_snmp_error(snmp_session* session, const char* call_name);
