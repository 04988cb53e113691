// QasTimeTicks: TimeTicks, hundredths of a second as an unsigned 32-bit number.
#pragma once

#include "snmp/value/qas_unsigned32.h"

class QasTimeTicks : public QasUnsigned32 {
 public:
  QasTimeTicks() = default;

  int accept(IQasValueVisitor* visitor) override;
  QasTimeTicks* clone(int* err) const override;
  int get_type() const override;
  void query_interface(unsigned id, void** out) override;

 protected:
  ~QasTimeTicks() override = default;
};
