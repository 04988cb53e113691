// Calls the system adds beside the library's public API, written on that API.
#pragma once

#include <cstddef>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

extern "C" {

// A synchronous request on one single-session handle with the caller's callback (null: the
// system's input callback, which behaves as the library's snmp_synch_input). The callback gets a
// struct synch_state as its magic and ends the wait by clearing `waiting`. Returns STAT_SUCCESS,
// STAT_ERROR or STAT_TIMEOUT; *response gets the reply (the caller frees it) or null.
int snmp_sess_synch_response_cb(void* sessp, netsnmp_pdu* pdu, netsnmp_pdu** response,
                                snmp_callback callback);

// Switches the broadcast option of the session's socket on; a session whose transport is not one
// of the system's is left as it is.
void snmp_sess_enable_broadcast(void* sessp);

// The system's input callback for synchronous requests (exported for callers that chain it).
int qas_snmp_synch_input(int op, netsnmp_session* session, int reqid, netsnmp_pdu* pdu,
                         void* magic);

}  // extern "C"

// snmp_add_var with the value's length: for 's' the value is an OCTET STRING of exactly
// `value_length` bytes, NUL bytes included (0: up to the first NUL); other type letters convert
// the text as snmp_add_var does. Returns 0 or the library's error.
int qas_snmp_add_var(netsnmp_pdu* pdu, const oid* name, size_t name_length, char type,
                     const char* value, size_t value_length);
