// QasNumber32: the contents shared by the 32-bit numbers, one field of type T (int32_t for
// INTEGER, uint32_t for Gauge32/Unsigned32 and the classes built on it): copy, equality, text,
// decimal reading and the one-sub-identifier table index. The class of each number adds how its
// value is read and set.
#pragma once

#include "snmp/value/qas_value_base.h"

#include <cstdint>

template <typename T>
class QasNumber32 : public QasValueBase {
 public:
  int assign(const IQasValue* other) override;
  void clear() override;
  bool equals(const IQasValue* other) const override;
  int to_string_into(IQarByteString* out) const override;
  int set_string(const char* text) override;
  size_t get_length() const override;
  int append_index(IQasOid* oid, bool implied) const override;
  int write_index(IQasOid* oid, bool implied) const override;
  int read_index(const IQasOid* oid, bool implied, uint32_t count) override;

 protected:
  QasNumber32() = default;
  ~QasNumber32() override = default;

  T value_ = 0;
};

extern template class QasNumber32<int32_t>;
extern template class QasNumber32<uint32_t>;
