// QasOctetString: OCTET STRING, any bytes; also the base of Opaque and of the address values, which
// keep a fixed number of bytes in the same buffer.
#pragma once

#include "snmp/value/qas_octet_buffer.h"
#include "snmp/value/qas_value_class.h"

class QasOctetString : public QasValueClass<QasOctetString, QasValueBase, kOctetString,
                                            &IQasValueVisitor::visit_octet_string> {
 public:
  QasOctetString() = default;

  int assign(const IQasValue* other) override;
  void clear() override;
  bool equals(const IQasValue* other) const override;
  int to_string_into(IQarByteString* out) const override;
  const unsigned char* get_bytes(size_t* length, int* err) const override;
  int set_string(const char* text) override;
  int set_bytes(const unsigned char* bytes, size_t length) override;
  size_t get_length() const override;
  size_t get_index_length(bool implied) const override;
  uint32_t get_element(size_t index, int* err) const override;
  int append_index(IQasOid* oid, bool implied) const override;
  int write_index(IQasOid* oid, bool implied) const override;
  int read_index(const IQasOid* oid, bool implied, uint32_t count) override;
  int init() override;

  const QasOctetBuffer& buffer() const { return buffer_; }

 protected:
  // An address class: exactly `fixed_size` bytes, and in its index the transport-domain
  // sub-identifier `domain` first when that is not 0.
  QasOctetString(size_t fixed_size, uint32_t domain) : fixed_size_(fixed_size), domain_(domain) {}
  ~QasOctetString() override = default;

  bool is_fixed() const { return fixed_size_ != 0; }
  const unsigned char* bytes() const { return buffer_.data(); }
  unsigned char* bytes() { return buffer_.data(); }
  // Bytes `at` and `at + 1`, high byte first.
  uint16_t read_u16(size_t at) const;
  void write_u16(size_t at, uint16_t value);
  // Bytes `at` to `at + 3`, high byte first.
  uint32_t read_u32(size_t at) const;
  void write_u32(size_t at, uint32_t value);

 private:
  QasOctetBuffer buffer_;
  const size_t fixed_size_ = 0;
  const uint32_t domain_ = 0;
};
