// QasCounter32: Counter32, a wrapping unsigned 32-bit counter.
#pragma once

#include "snmp/value/qas_unsigned32.h"

class QasCounter32 : public QasValueClass<QasCounter32, QasUnsigned32, kCounter32,
                                          &IQasValueVisitor::visit_counter32> {
 public:
  QasCounter32() = default;

 protected:
  ~QasCounter32() override = default;
};
