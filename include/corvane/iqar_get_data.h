// The data-access object: opened on one device, it collects OIDs in one PDU and sends GET, SET
// and GETNEXT requests synchronously on the caller's thread. One thread at a time per object.
// The order of the virtual operations is the library's; do not reorder or insert.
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

class IQarGetData {
 public:
  virtual void release() = 0;
  // At most 255 characters are kept (a null text is ignored); used by the next open.
  virtual void set_community(const char* text) = 0;
  // version 2: SNMPv3 with `usm`; any other: SNMPv1 with the community. timeout in ms per try;
  // max_message_size 0 (or above the cap) selects the cap: 1400 over IPv4/IPv6, 546 over IPX.
  virtual int open(const char* host, AddressType type, uint16_t port, int version,
                   QarUsmParams* usm, int timeout, int retries, int max_message_size) = 0;
  // Adds the dotted OID (with ".0" when instance) and a NULL value to the PDU.
  virtual int add_oid(const char* oid, bool instance) = 0;
  // Adds the OID `oid`.`suffix` with an INTEGER value, for set().
  virtual int add_oid_integer(const char* oid, const char* suffix, int value) = 0;
  // A SetRequest of the whole PDU: 0, -7 for noSuchName or noAccess, -1 for any other refusal.
  virtual int set() = 0;
  // GETNEXT rounds below `root`; a copy of each answer PDU below it is appended to `out`.
  // kErrWalkNotIncreasing when the agent repeated an OID or went back (`out` keeps what came).
  virtual int walk(IQarPtrList<IQasPdu>* out, const char* root) = 0;
  // The first value as text into `out`, which must hold kQarMaxStringLength + 1 characters;
  // a longer text is cut.
  virtual int get_string(char* out) = 0;
  virtual int get_integers(int* out, int count) = 0;
  virtual int get_integer(int* out) = 0;
  virtual AddressType get_address_type(const char* text, int* err) = 0;
  // As get_string into a buffer of `size` bytes (the text is cut to size - 1 characters).
  virtual int get_string_sized(char* out, size_t size) = 0;

 protected:
  ~IQarGetData() = default;
};

// A new data-access object; *err (may be null) receives 0, or -3 with a null result.
CORVANE_EXPORT IQarGetData* qar_create_get_data(QarLong* err);
