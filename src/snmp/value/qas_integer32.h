// QasInteger32: INTEGER (Integer32), a signed 32-bit number.
#pragma once

#include "snmp/value/qas_number32.h"
#include "snmp/value/qas_value_class.h"

class QasInteger32 : public QasValueClass<QasInteger32, QasNumber32<int32_t>, kInteger,
                                          &IQasValueVisitor::visit_integer> {
 public:
  QasInteger32() = default;

  int32_t get_int32(int* err) const override;
  int set_int32(int32_t value) override;

 protected:
  ~QasInteger32() override = default;
};
