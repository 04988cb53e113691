// Calls the system adds beside the library's public API, written on that API.
#pragma once

#include <cstddef>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

extern "C" {

// A synchronous request on one single-session handle with the caller's callback (null: the
// system's input callback). The callback gets a struct synch_state as its magic and ends the wait
// by clearing `waiting`. It is the request's own: the library hands it only the messages that
// passed every check of the incoming message and answer the request's current message id (or,
// below SNMPv3, its request id), and the request's time-out; whatever else arrives is dropped
// and the wait goes on. An SNMPv3 request that expects an answer on a session without engine id
// learns it first with a probe of its own (see qas_is_discovery_report), unless the session's
// SNMP_FLAGS_DONT_PROBE is set. Returns STAT_SUCCESS, STAT_ERROR or STAT_TIMEOUT; *response gets
// the reply (the caller frees it) or null.
int snmp_sess_synch_response_cb(void* sessp, netsnmp_pdu* pdu, netsnmp_pdu** response,
                                snmp_callback callback);

// Switches the broadcast option of the session's socket on; a session whose transport is not one
// of the system's is left as it is.
void snmp_sess_enable_broadcast(void* sessp);

// The system's input callback for synchronous requests (exported for callers that chain it).
// It takes a RESPONSE of the session's version (SNMPv3: at the session's security level) with
// the request's id, and a report that the agent draws from a fault of the request (unknown engine
// id, user, security level or security model, wrong digest, decryption error), which ends the
// wait with the report's error; notInTimeWindow is left to the library, which resends at once,
// and ends the wait as a time-out when it came to the last try. Anything else is not taken.
int qas_snmp_synch_input(int op, netsnmp_session* session, int reqid, netsnmp_pdu* pdu,
                         void* magic);

}  // extern "C"

// Whether a PDU is the answer an engine gives to an engine-id probe: an SNMPv3 report of an
// unknown engine id that names the engine's id.
bool qas_is_discovery_report(const netsnmp_session* session, netsnmp_pdu* pdu);

// The engine-id probe: a GET without variables from the empty user, unauthenticated; null when
// it cannot be allocated.
netsnmp_pdu* qas_build_probe_pdu();

// snmp_add_var with the value's length: for 's' the value is an OCTET STRING of exactly
// `value_length` bytes, NUL bytes included (0: up to the first NUL); other type letters convert
// the text as snmp_add_var does. Returns 0 or the library's error.
int qas_snmp_add_var(netsnmp_pdu* pdu, const oid* name, size_t name_length, char type,
                     const char* value, size_t value_length);
