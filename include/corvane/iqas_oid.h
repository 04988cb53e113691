// The OBJECT IDENTIFIER operations of an OID value. The order of the virtual operations is the
// library's; do not reorder or insert.
#pragma once

#include <cstddef>
#include <cstdint>

class IQarByteString;
class IQasValue;

// Result of IQasOid::compare and compare_oid: how this OID relates to the other OID or text
// (byte-wise text order).
enum QasOidRelation : int {
  kOidEqual = 0,
  kOidPrefixOfOther = 1,  // this OID is a proper prefix of the other
  kOidOtherIsPrefix = 2,  // the other is a proper prefix of this OID
  kOidSortsFirst = 3,
  kOidSortsAfter = 4,
};

class IQasOid {
 public:
  virtual IQasOid* clone(int* err) const = 0;
  virtual int compare(const char* text, int* err) const = 0;
  virtual int compare_oid(const IQasOid* other, int* err) const = 0;
  virtual int remove_prefix(const char* text) = 0;
  virtual int remove_prefix_oid(const IQasOid* other) = 0;
  virtual int append(const char* text) = 0;
  virtual int append_sub_id(uint32_t sub_id) = 0;
  virtual int append_oid(const IQasOid* other) = 0;
  virtual int append_index_text(const char* text, int tag, bool implied) = 0;
  virtual int append_index(const IQasValue* value, bool implied) = 0;
  virtual IQasOid* take_prefix(size_t count, int* err) = 0;
  virtual int take_prefix_into(IQasOid* dest, size_t count) = 0;
  virtual uint32_t take_sub_id(int* err) = 0;
  virtual IQarByteString* take_prefix_text(size_t count, int* err) = 0;
  virtual int take_prefix_text_into(IQarByteString* dest, size_t count) = 0;
  virtual IQasValue* take_index(int tag, int* err, bool implied, uint32_t count) = 0;
  virtual int take_index_into(IQasValue* value, bool implied, uint32_t count) = 0;
  virtual int remove(size_t start, size_t count) = 0;
  virtual IQasValue* get_index(int tag, int* err, bool implied) const = 0;
  virtual int get_index_into(IQasValue* value, bool implied) const = 0;
  virtual int set_index(const IQasValue* value, bool implied) = 0;
  // Destroys the OID, so that whoever holds only its IQasOid (a variable binding, a PDU's
  // enterprise) can give it back. Kept last so that the slots above keep their places.
  virtual void release() = 0;

 protected:
  ~IQasOid() = default;
};
