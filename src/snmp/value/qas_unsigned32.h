// QasUnsigned32: Gauge32/Unsigned32, an unsigned 32-bit number; base of Counter32 and TimeTicks.
#pragma once

#include "snmp/value/qas_number32.h"
#include "snmp/value/qas_value_class.h"

class QasUnsigned32 : public QasValueClass<QasUnsigned32, QasNumber32<uint32_t>, kUnsigned32,
                                           &IQasValueVisitor::visit_unsigned32> {
 public:
  QasUnsigned32() = default;

  uint32_t get_uint32(int* err) const override;
  int set_uint32(uint32_t value) override;

 protected:
  ~QasUnsigned32() override = default;
};
