// QasInteger32: INTEGER (Integer32), a signed 32-bit number.
#pragma once

#include "snmp/value/qas_value_base.h"

class QasInteger32 : public QasValueBase {
 public:
  QasInteger32() = default;

  int accept(IQasValueVisitor* visitor) override;
  QasInteger32* clone(int* err) const override;
  int assign(const IQasValue* other) override;
  void clear() override;
  int get_type() const override;
  bool equals(const IQasValue* other) const override;
  void query_interface(unsigned id, void** out) override;
  int32_t get_int32(int* err) const override;
  int to_string_into(IQarByteString* out) const override;
  int set_int32(int32_t value) override;
  int set_string(const char* text) override;
  size_t get_length() const override;
  int append_index(IQasOid* oid, bool implied) const override;
  int write_index(IQasOid* oid, bool implied) const override;
  int read_index(const IQasOid* oid, bool implied, uint32_t count) override;

 protected:
  ~QasInteger32() override = default;

 private:
  int32_t value_ = 0;
};
