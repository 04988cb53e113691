// One SNMP variable value. The order of the virtual operations is the library's; do not reorder
// or insert. Values belong to the object that holds them unless handed out.
#pragma once

#include <cstddef>
#include <cstdint>

class IQarByteString;
class IQasOid;
class IQasValueVisitor;

// The result of IQasValue::get_type.
enum QasValueTag : int {
  kInteger = 0x02,
  kOctetString = 0x04,
  kNull = 0x05,
  kObjectId = 0x06,
  kIpAddress = 0x40,
  kCounter32 = 0x41,
  kUnsigned32 = 0x42,
  kTimeTicks = 0x43,
  kOpaque = 0x44,
  kCounter64 = 0x46,
  kIpv6Address = 0x48,
  kNoSuchObject = 0x80,
  kNoSuchInstance = 0x81,
  kEndOfMibView = 0x82,
  kIpPortAddress = 0xFF02,  // never on the wire
  kIpxAddress = 0xFF03,     // never on the wire
};

class IQasValue {
 public:
  virtual int accept(IQasValueVisitor* visitor) = 0;
  virtual void release() = 0;
  virtual IQasValue* clone(int* err) const = 0;
  virtual int assign(const IQasValue* other) = 0;
  virtual void clear() = 0;
  virtual int get_type() const = 0;
  virtual bool equals(const IQasValue* other) const = 0;
  // The OID interface of an OBJECT IDENTIFIER value, null for every other type.
  virtual IQasOid* as_oid() = 0;
  virtual void query_interface(unsigned id, void** out) = 0;
  virtual bool is_valid() const = 0;
  virtual int32_t get_int32(int* err) const = 0;
  virtual uint32_t get_uint32(int* err) const = 0;
  // The text form; the caller releases the result.
  virtual IQarByteString* to_string(int* err) const = 0;
  virtual int to_string_into(IQarByteString* out) const = 0;
  virtual const unsigned char* get_bytes(size_t* length, int* err) const = 0;
  virtual IQarByteString* to_bytes(int* err) const = 0;
  virtual int to_bytes_into(IQarByteString* out) const = 0;
  virtual uint16_t get_port(int* err) const = 0;
  virtual uint32_t get_high(int* err) const = 0;
  virtual uint32_t get_low(int* err) const = 0;
  virtual int set_int32(int32_t value) = 0;
  virtual int set_uint32(uint32_t value) = 0;
  virtual int set_string(const char* text) = 0;
  virtual int set_string_from(const IQarByteString* text) = 0;
  virtual int set_bytes(const unsigned char* bytes, size_t length) = 0;
  virtual int set_bytes_from(const IQarByteString* bytes) = 0;
  virtual int set_port(uint16_t port) = 0;
  virtual int set_high(uint32_t value) = 0;
  virtual int set_low(uint32_t value) = 0;
  virtual size_t get_length() const = 0;
  virtual size_t get_index_length(bool implied) const = 0;
  virtual uint32_t get_element(size_t index, int* err) const = 0;
  virtual int append_index(IQasOid* oid, bool implied) const = 0;
  virtual int write_index(IQasOid* oid, bool implied) const = 0;
  virtual int read_index(const IQasOid* oid, bool implied, uint32_t count) = 0;

 protected:
  // Values are destroyed through release() only.
  ~IQasValue() = default;
};
