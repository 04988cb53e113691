// QasTimeTicks: TimeTicks, hundredths of a second as an unsigned 32-bit number.
#pragma once

#include "snmp/value/qas_unsigned32.h"

class QasTimeTicks : public QasValueClass<QasTimeTicks, QasUnsigned32, kTimeTicks,
                                          &IQasValueVisitor::visit_time_ticks> {
 public:
  QasTimeTicks() = default;

 protected:
  ~QasTimeTicks() override = default;
};
