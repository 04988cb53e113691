// The data-access object: opened on one device, it collects OIDs in one PDU and sends GET, SET
// and GETNEXT requests synchronously on the caller's thread. One thread at a time per object: a
// call that finds another call of the same object running returns kErrBusy at once and changes
// nothing. release and set_community return no status and so cannot refuse: neither may overlap
// any other call of the object (a set_community that does is dropped unseen).
// The order of the virtual operations is the library's; do not reorder or insert.
//
// The examples below run as they stand (a test of the library runs each one, over SNMPv1 and
// SNMPv3): `data` is an object opened, as a manager that may write, on an agent whose
// sysServices.0 is 72 and sysLocation.0 "Room 2"; another_manager_sets() stands for another
// program writing to the same agent.
//
// The PDU. The object keeps one PDU: add_oid and add_oid_integer append bindings to it, and every
// GET and GETNEXT sends all of it, with NULL values whatever a binding held before. get_integer
// and get_string take the first binding out, get_integers the first `count`; a binding not taken
// out stays and is asked for again, first, by the next request. A failed request takes nothing
// out. open empties the PDU. A PDU without bindings is sent all the same, as an empty GET or
// GETNEXT: the agent's empty answer leaves nothing to read (kErrNoSuchData), a silent agent lets
// it time out as any request (kErrTimeout after (r + 1) x t, below), and in SNMPv1 a
// max_message_size too small for even the empty message (20 to 23 bytes more than the
// community, by the request id) fails it with kErrCannotFragment before anything is sent.
//
// Example (a binding left for the next read):
//   data->add_oid("1.3.6.1.2.1.1.4", true);   // sysContact.0
//   data->add_oid("1.3.6.1.2.1.1.6", true);   // sysLocation.0
//   char contact[kQarMaxStringLength + 1];
//   int status = data->get_string(contact);   // kOk: sysContact's text; sysLocation stays
//   data->add_oid("1.3.6.1.2.1.1.7", true);   // sysServices.0
//   char location[kQarMaxStringLength + 1];
//   int next = data->get_string(location);    // asks for sysLocation and sysServices: "Room 2"
//
// Example (an object with no binding):
//   char text[kQarMaxStringLength + 1];
//   int status = data->get_string(text);   // kErrNoSuchData: an empty GET, answered empty
//
// Reading. A GET reads the values of a reply without error status. An SNMPv1 agent that lacks an
// object answers noSuchName for it: that object reads as missing, NULL (-1 from get_integers, ""
// from get_string), and every other object of the request is asked again without it, as often as
// another one turns out missing, each message with its own time-out and retries; a value the
// agent put into its noSuchName reply is never read. An SNMPv3 agent answers a missing object
// with an exception (noSuchObject, noSuchInstance, endOfMibView), which reads as missing the
// same way. get_integer of a value that is no number (a text, an address, an OID) reads -1 with
// kOk: read texts with get_string.
//
// Example (an object the agent lacks):
//   data->add_oid("1.3.6.1.2.1.1.7", true);    // sysServices.0
//   data->add_oid("1.3.6.1.2.1.1.99", true);   // an object the agent lacks
//   data->add_oid("1.3.6.1.2.1.1.7", true);
//   int values[3];
//   int status = data->get_integers(values, 3);      // kOk; values: 72, -1, 72
//   data->add_oid("1.3.6.1.2.1.1.6", true);    // sysLocation.0, a text
//   int number = 0;
//   int text_status = data->get_integer(&number);    // kOk; number: -1
//
// Any other error status is a refusal: nothing is read or taken out, and the call returns
// kErrSecurity for noAccess and authorizationError (an SNMPv3 user at a level the agent does not
// grant it), kErrResponseTooBig for tooBig (below) and kErrFailed for every other; a walk ends with
// the same status. An SNMPv1 reply whose error status lies outside 0 to 18 (a negative one too), or
// whose error index does not fit 32 bits, cannot be decoded: it is skipped as a datagram that
// answers nothing, and the call waits on (kErrTimeout after (r + 1) x t when nothing else comes).
// Over SNMPv3 such an error status is a refusal (kErrFailed) like the others. The agent's reply to
// a request (its request id, from the address asked) whose bindings are not the request's, in
// number, objects or order, or a noSuchName that names none of them, ends the call at once with
// kErrNoSuchData: nothing of it is read or taken out (the answers of a GETNEXT name other objects,
// so only their number counts there).
//
// Writing. set() sends, as one SetRequest, the bindings that add_oid_integer added since the
// object's last request (a GET, SET or walk, answered or not), in their order; nothing that
// an earlier request left in the object is ever written, whatever another manager wrote since.
// With none to send it returns kErrBadArgument and sends nothing. The bindings sent stay where
// they are in the object, holding the agent's answer, and so do the others.
//
// Example (a SET after a read):
//   data->add_oid("1.3.6.1.2.1.1.4", true);   // sysContact.0
//   data->add_oid("1.3.6.1.2.1.1.6", true);   // sysLocation.0
//   char contact[kQarMaxStringLength + 1];
//   data->get_string(contact);                // sysLocation stays in the object, read as "Room 2"
//   another_manager_sets("1.3.6.1.2.1.1.6.0", "Room 3");
//   data->add_oid_integer("1.3.6.1.2.1.11.30", "0", 2);   // snmpEnableAuthenTraps.0
//   int status = data->set();   // kOk: writes snmpEnableAuthenTraps alone,
//                               // and sysLocation stays "Room 3"
//
// Example (a SET after a SET):
//   data->add_oid_integer("1.3.6.1.2.1.11.30", "0", 1);   // snmpEnableAuthenTraps.0
//   data->set();                                           // writes 1
//   another_manager_sets("1.3.6.1.2.1.11.30.0", 2);
//   data->add_oid_integer("1.3.6.1.2.1.43.11.1.1.9.1", "1", 50);   // a supply level
//   int status = data->set();    // kOk: writes the supply level alone; the other stays 2
//   int nothing = data->set();   // kErrBadArgument, nothing sent: nothing added since
//
// Walking. walk(out, root) sends the object's PDU as GETNEXT, round after round, each round asking
// for what the one before answered, while the first answer lies below `root`. It only compares with
// the root and does not start there: add the root with add_oid(root, false) first. On a fresh
// object it has nothing to start from: its GETNEXT goes out empty and, answered empty, returns
// kErrNoSuchData (The PDU, above). A binding an earlier request left in the object comes first, so
// the walk starts after that one instead and skips what lies before it: read it out, or open again.
// The walk leaves its last answer in the object.
//
// Example (a walk of the system group):
//   IQarPtrList<IQasPdu>* rows = qas_create_pdu_list(nullptr);
//   int fresh = data->walk(rows, "1.3.6.1.2.1.1");    // kErrNoSuchData: an empty GETNEXT
//   data->add_oid("1.3.6.1.2.1.1", false);            // the root, where the walk starts
//   int status = data->walk(rows, "1.3.6.1.2.1.1");   // kOk; a PDU for each object of the group
//   size_t objects = rows->get_count();
//   rows->release();
//
// Example (a walk after a read that left a binding):
//   data->add_oid("1.3.6.1.2.1.1.1", true);   // sysDescr.0
//   data->add_oid("1.3.6.1.2.1.1.3", true);   // sysUpTime.0
//   char description[kQarMaxStringLength + 1];
//   data->get_string(description);            // sysUpTime.0 stays in the object
//   IQarPtrList<IQasPdu>* rows = qas_create_pdu_list(nullptr);
//   data->add_oid("1.3.6.1.2.1.1", false);
//   int status = data->walk(rows, "1.3.6.1.2.1.1");   // kOk, but from sysUpTime.0 on:
//   size_t objects = rows->get_count();               // three objects fewer than above
//   rows->release();
//
// Too big. A GET or GETNEXT too big for one message, or whose reply is, is split over several
// smaller ones, in SNMPv1 and SNMPv3 alike (each part asks again for its own missing objects); one
// binding whose answer alone is too big fails, with kErrCannotFragment in SNMPv1 and
// kErrResponseTooBig in SNMPv3. In SNMPv1 a max_message_size too small for a message of one binding
// fails before anything is sent, as no split could help: with kErrCannotFragment, or
// kErrRequestTooBig when it is smaller than the binding alone. A SET is never split, as SNMP writes
// a SET all or nothing: it fails whole with kErrResponseTooBig (the agent answered tooBig) or
// kErrRequestTooBig (over max_message_size), and nothing more is sent.
//
// How long a call may take, with t the timeout and r the retries of open:
// - SNMPv1: (r + 1) x t for each message sent: one for a request, one per part when it is split,
//   one per round of a walk, one each time the objects a noSuchName left are asked again.
// - SNMPv3: each request (each part of a split one, each round of a walk) is one operation with a
//   budget B = 2 x (r + 1) x t + 5 s: an engine-id probe and the request, each with its tries, and
//   5 s for the helper process that runs it to start and derive the keys. The wait for a free
//   helper (at most 16 run at once), its taking the request and its answer are each bounded by B;
//   one that does not answer in time is ended and the call returns kErrSnmpLibrary. So an
//   operation takes at most 3 x B, and in practice the exchanges and a few milliseconds.
//
// Opening. open refuses what no request could use (its comment below names each case) before
// anything is sent, and a refused open leaves the object as it was.
//
// Example (a user name too long):
//   QarUsmParams usm = {"a-user-name-of-thirty-three-chars", kAuthNoPriv, kAuthSha, 0,
//                       "authpass123", nullptr, nullptr};
//   int status = data->open("127.0.0.1", kAddressIPv4, 161, 2, &usm, 1000, 1, 0);
//                                     // kErrBadArgument: 33 characters; the object stays open
//
// Statuses. Besides kOk and those its own comment names, every call that sends a request may
// return:
// - kErrBusy: another call of the object runs; kErrFailed: the object is not open, or the library
//   is being unloaded; kErrNoMemory.
// - From the network: kErrLibraryMissing (no socket module could be loaded), kErrSocketCreate,
//   kErrSocketBind, kErrSend, kErrReceive, kErrTimeout (no answer within the tries).
// - From the agent: kErrSecurity, kErrFailed and kErrResponseTooBig for its refusals, and
//   kErrNoSuchData for a reply that does not answer the request (above).
// - Over SNMPv3 only: kErrSecurity (the agent reports an unknown user, security level or model, or
//   a decryption error; or a wrong pass phrase, when its report of it is unsigned: a signed one
//   cannot be verified and the call times out), kErrTimeout also when each try drew only the
//   agent's report that the message was out of its time window, kErrSnmpLibrary (the helper
//   process failed or did not answer within its budget, or the Net-SNMP library failed),
//   kErrNoResponse (the same value as kErrReceive: the library handed back no reply, or the engine,
//   reported unknown, was discovered once more and reported unknown again), kErrDecode (a reply the
//   library could not read), kErrUnknownType (the same value as kErrLibraryMissing: a reply value
//   of a type no SNMP version has), kErrBadArgument (more bindings than an SNMPv3 message could
//   carry).
#pragma once

#include <cstddef>
#include <cstdint>

#include "corvane/address_type.h"
#include "corvane/corvane_export.h"
#include "corvane/iqar_ptr_list.h"
#include "corvane/qar_long.h"
#include "corvane/qar_usm_params.h"

class IQasPdu;

// The most get_string copies: a DisplayString (255 characters) and its NUL.
inline constexpr size_t kQarMaxStringLength = 255;
// The most PDUs a walk leaves in its list: far more than any agent's whole MIB.
inline constexpr size_t kQarMaxWalkAnswers = 200000;
// The most the PDUs in a walk's list may hold, counting four bytes for each component of their
// OIDs and the length of each value (an octet string's bytes): 32 MiB.
inline constexpr size_t kQarMaxWalkBytes = size_t{32} << 20;

class IQarGetData {
 public:
  virtual void release() = 0;
  // Used by the next open (a null text is ignored). A text over 255 characters is refused: the
  // next SNMPv1 open then fails with kErrBadArgument until a shorter one is set. Like release,
  // never while another call of the object runs.
  virtual void set_community(const char* text) = 0;
  // version 2: SNMPv3 with `usm`; any other: SNMPv1 with the community. timeout in ms per try
  // (above 0), retries after the first try (0 or more); max_message_size 0 (or above the cap)
  // selects the cap: 1400 over IPv4/IPv6, 546 over IPX; it bounds SNMPv1 requests only (SNMPv3
  // messages are as large as the Net-SNMP library makes them). kErrBadArgument unless `host` is a
  // numeric address of `type` (get_address_type says which), and for what no request could use: a
  // timeout or retries out of range; in SNMPv3 a null or empty user name or one of more than 32
  // characters, a level other than 0, 1 and 2, an authentication protocol other than 1 and 2
  // (levels 1 and 2) or a privacy protocol other than 1 and 2 (level 2), or a pass phrase of fewer
  // than 8 characters where the level needs it. Also kErrBusy, kErrFailed (the library is being
  // unloaded) and kErrNoMemory; a failed open leaves the object as it was.
  virtual int open(const char* host, AddressType type, uint16_t port, int version,
                   QarUsmParams* usm, int timeout, int retries, int max_message_size) = 0;
  // Adds the dotted OID (with ".0" when instance) and a NULL value to the PDU; an empty or
  // malformed OID is refused with kErrBadArgument. Also kErrBusy, kErrFailed (not open, or the
  // library is being unloaded) and kErrNoMemory.
  virtual int add_oid(const char* oid, bool instance) = 0;
  // Adds the OID `oid`.`suffix` with an INTEGER value, for the next set(); the same statuses.
  virtual int add_oid_integer(const char* oid, const char* suffix, int value) = 0;
  // A SetRequest of what add_oid_integer added since the last request (above): kOk;
  // kErrBadArgument, nothing sent, when there is none; kErrNoSuchData for noSuchName or noAccess,
  // kErrFailed for any other refusal; too big, kErrResponseTooBig or kErrRequestTooBig (never
  // split, above); and the statuses of every request.
  virtual int set() = 0;
  // GETNEXT rounds from the object's PDU below `root` (above); a copy of each answer PDU below it
  // is appended to `out`. kErrBadArgument for a null `out`, or a null, empty or malformed root.
  // An SNMPv1 noSuchName or an exception value (endOfMibView) ends it with kOk. These end it
  // early, `out` keeping what came: kErrWalkNotIncreasing when the agent repeated an OID or went
  // back, or its first answer is the root or lies before it; kErrWalkTooLong when another answer
  // would put more than kQarMaxWalkAnswers PDUs, or more than kQarMaxWalkBytes, in `out`;
  // kErrNoSuchData for an answer without a binding; the statuses of every request;
  // kErrCannotFragment (SNMPv1) or kErrResponseTooBig (SNMPv3) for a binding whose answer alone
  // is too big.
  virtual int walk(IQarPtrList<IQasPdu>* out, const char* root) = 0;
  // The first value as text into `out`, which must hold kQarMaxStringLength + 1 characters;
  // a longer text is cut. kErrBadArgument for a null `out`; kErrNoSuchData when the answer holds
  // no binding (a PDU without bindings is asked for all the same, above); kErrCannotFragment
  // (SNMPv1) or kErrResponseTooBig (SNMPv3) for one whose answer alone is too big; in SNMPv1, for
  // a max_message_size too small for a message of one binding, kErrCannotFragment
  // (kErrRequestTooBig when smaller than the binding alone), nothing sent; and the statuses of
  // every request.
  virtual int get_string(char* out) = 0;
  // The first `count` values as 32-bit ints: INTEGER, Counter32, Gauge32, TimeTicks and Counter64
  // give their number; one above 2147483647 leaves its element as it was and the call returns
  // kErrValueTooLarge after reading the rest. NULL, the exceptions and every value that is no
  // number read as -1. kErrNoSuchData when the answer holds fewer than `count` bindings (the
  // elements read so far are written; the request goes out however few the PDU holds);
  // kErrBadArgument, and nothing sent, for a null `out` or a count of 0 or less; the other statuses
  // of get_string.
  virtual int get_integers(int* out, int count) = 0;
  // get_integers of one value.
  virtual int get_integer(int* out) = 0;
  // The AddressType of a numeric address text, kAddressNone when it is none; *err (may be null)
  // receives kOk, kErrBadArgument for a null text, kErrFailed (or kErrBadAddress, with only the
  // older socket module) for a text of no address type, kErrLibraryMissing when no socket module
  // could be loaded, kErrNoMemory, or kErrFailed while the library is being unloaded. Needs no
  // open.
  virtual AddressType get_address_type(const char* text, int* err) = 0;
  // As get_string into a buffer of `size` bytes (the text is cut to size - 1 characters);
  // kErrBadArgument for a size of 0.
  virtual int get_string_sized(char* out, size_t size) = 0;

 protected:
  ~IQarGetData() = default;
};

// A new data-access object; *err (may be null) receives 0, or -3 with a null result.
CORVANE_EXPORT IQarGetData* qar_create_get_data(QarLong* err);
