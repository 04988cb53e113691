// QasUnsigned32: Gauge32/Unsigned32, an unsigned 32-bit number; base of Counter32 and TimeTicks.
#pragma once

#include "snmp/value/qas_value_base.h"

class QasUnsigned32 : public QasValueBase {
 public:
  QasUnsigned32() = default;

  int accept(IQasValueVisitor* visitor) override;
  QasUnsigned32* clone(int* err) const override;
  int assign(const IQasValue* other) override;
  void clear() override;
  int get_type() const override;
  bool equals(const IQasValue* other) const override;
  void query_interface(unsigned id, void** out) override;
  uint32_t get_uint32(int* err) const override;
  int to_string_into(IQarByteString* out) const override;
  int set_uint32(uint32_t value) override;
  int set_string(const char* text) override;
  size_t get_length() const override;
  int append_index(IQasOid* oid, bool implied) const override;
  int write_index(IQasOid* oid, bool implied) const override;
  int read_index(const IQasOid* oid, bool implied, uint32_t count) override;

 protected:
  ~QasUnsigned32() override = default;

 private:
  uint32_t value_ = 0;
};
