// The data-access object: opened on one device, it collects OIDs in one PDU and sends GET, SET
// and GETNEXT requests synchronously on the caller's thread. One thread at a time per object: a
// call that finds another call of the same object running returns kErrBusy at once and changes
// nothing (release, which cannot refuse, must not overlap any call).
// The order of the virtual operations is the library's; do not reorder or insert.
//
// The PDU is the object's own and every request sends all of it. get_integer and get_string take
// the first binding out, get_integers the first `count`; set and walk leave the reply's bindings
// in it. A binding not taken out stays and is asked for again, first, by the next request:
//   add_oid(A); add_oid(B); get_integer(&x)  ->  x is A's value; B stays in the object
//   add_oid(C); get_integer(&x)              ->  asks for B and C; x is B's value
// A GET or GETNEXT carries NULL values, whatever the bindings held before (an answer, or the value
// of add_oid_integer); only a SET sends values. A failed request takes nothing out. A fresh start
// is a fresh open with the same arguments, which empties the PDU:
//   open(...); add_oid(C); get_integer(&x)   ->  x is C's value
//
// A GET reads the values of a reply without error status. An SNMPv1 agent answers noSuchName with
// the request's own NULL values, which are read all the same:
//   add_oid(missing); get_integer(&x)        ->  0, x == -1 (NULL reads as -1)
//   add_oid(missing); get_string(text)       ->  0, text == "" (a real -1 reads "-1")
// The binding read is taken out either way, so the next request starts without it. Any other error
// status is a refusal: nothing is read or taken out, and the call returns kErrSecurity for noAccess
// and authorizationError (an SNMPv3 user at a level the agent does not grant it), kErrResponseTooBig
// for tooBig (below) and kErrFailed for every other; a walk ends with the same status. A reply that
// holds fewer bindings than were asked is never read as their values: kErrNoSuchData.
//
// A GET or GETNEXT too big for one message, or whose reply is, is split over several smaller ones,
// in SNMPv1 and SNMPv3 alike; one binding whose answer alone is too big fails, with
// kErrCannotFragment in SNMPv1 and kErrResponseTooBig in SNMPv3. A SET is never split, as SNMP
// writes a SET all or nothing: it fails whole with kErrResponseTooBig (the agent answered tooBig)
// or kErrRequestTooBig (over max_message_size), and nothing more is sent.
//
// How long a call may take, with t the timeout and r the retries of open:
// - SNMPv1: (r + 1) x t for each message sent: one for a request, one per part when it is split,
//   one per round of a walk.
// - SNMPv3: each request (each part of a split one, each round of a walk) is one operation with a
//   budget B = 2 x (r + 1) x t + 5 s: an engine-id probe and the request, each with its tries, and
//   5 s for the helper process that runs it to start and derive the keys. The wait for a free
//   helper (at most 16 run at once), its taking the request and its answer are each bounded by B;
//   one that does not answer in time is ended and the call returns kErrSnmpLibrary. So an
//   operation takes at most 3 x B, and in practice the exchanges and a few milliseconds.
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
  // next SNMPv1 open then fails with kErrBadArgument until a shorter one is set.
  virtual void set_community(const char* text) = 0;
  // version 2: SNMPv3 with `usm`; any other: SNMPv1 with the community. timeout in ms per try
  // (above 0), retries after the first try (0 or more); max_message_size 0 (or above the cap)
  // selects the cap: 1400 over IPv4/IPv6, 546 over IPX. kErrBadArgument unless `host` is a numeric
  // address of `type` (get_address_type says which), and for what no request could use: a timeout
  // or retries out of range; in SNMPv3 a null or empty user name, a level other than 0, 1 and 2,
  // an authentication protocol other than 1 and 2 (levels 1 and 2) or a privacy protocol other
  // than 1 and 2 (level 2).
  virtual int open(const char* host, AddressType type, uint16_t port, int version,
                   QarUsmParams* usm, int timeout, int retries, int max_message_size) = 0;
  // Adds the dotted OID (with ".0" when instance) and a NULL value to the PDU; an empty or
  // malformed OID is refused with kErrBadArgument.
  virtual int add_oid(const char* oid, bool instance) = 0;
  // Adds the OID `oid`.`suffix` with an INTEGER value, for set().
  virtual int add_oid_integer(const char* oid, const char* suffix, int value) = 0;
  // A SetRequest of the whole PDU: 0, -7 for noSuchName or noAccess, -1 for any other refusal;
  // too big, kErrResponseTooBig or kErrRequestTooBig (never split, above).
  virtual int set() = 0;
  // GETNEXT rounds below `root` (an empty root is refused); a copy of each answer PDU below it
  // is appended to `out`. These end it early, `out` keeping what came:
  // kErrWalkNotIncreasing when the agent repeated an OID or went back, or its first answer is the
  // root or lies before it; kErrWalkTooLong when another answer would put more than
  // kQarMaxWalkAnswers PDUs, or more than kQarMaxWalkBytes, in `out`.
  virtual int walk(IQarPtrList<IQasPdu>* out, const char* root) = 0;
  // The first value as text into `out`, which must hold kQarMaxStringLength + 1 characters;
  // a longer text is cut.
  virtual int get_string(char* out) = 0;
  // The first `count` values as 32-bit ints: INTEGER, Counter32, Gauge32, TimeTicks and
  // Counter64 give their number; one above 2147483647 leaves its element as it was and the call
  // returns kErrValueTooLarge after reading the rest. NULL and the exceptions read as -1.
  // kErrNoSuchData when the PDU holds fewer than `count` bindings (the elements read so far are
  // written); kErrBadArgument, and nothing sent, for a count of 0 or less.
  virtual int get_integers(int* out, int count) = 0;
  // get_integers of one value.
  virtual int get_integer(int* out) = 0;
  virtual AddressType get_address_type(const char* text, int* err) = 0;
  // As get_string into a buffer of `size` bytes (the text is cut to size - 1 characters).
  virtual int get_string_sized(char* out, size_t size) = 0;

 protected:
  ~IQarGetData() = default;
};

// A new data-access object; *err (may be null) receives 0, or -3 with a null result.
CORVANE_EXPORT IQarGetData* qar_create_get_data(QarLong* err);
