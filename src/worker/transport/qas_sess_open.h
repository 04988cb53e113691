// Opens a single library session whose messages travel through the system's transport for the
// session's peer name, in place of the library's own transports.
#pragma once

struct snmp_session;

// The operation with which the session's callback is told of an unknown-engine-id report from
// another engine than the session's: the library drops that report unparsed (the session has no
// user for the new engine) and never hands it to a request. Only the callback that waits for the
// request whose message id the report carries may take it.
inline constexpr int kQasOpOtherEngineReport = 0x5145;

// The session handle (snmp_sess_add), or null with the library error in session->s_snmp_errno.
// The session announces the transport's largest message (session->rcvMsgMaxSize and
// sndMsgMaxSize are set to it); an SNMPv3 session without engine id learns it with its first
// request (snmp_sess_synch_response_cb).
// `status` (optional) receives 0, kErrBadArgument for a peer name that does not parse or a
// session the library refuses, or the status of the socket layer when the transport's peer
// address or socket cannot be made (as an SNMPv1 request reports it).
void* qas_sess_open(snmp_session* session, int* status = nullptr);
