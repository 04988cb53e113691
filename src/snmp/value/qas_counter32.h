// QasCounter32: Counter32, a wrapping unsigned 32-bit counter.
#pragma once

#include "snmp/value/qas_unsigned32.h"

class QasCounter32 : public QasUnsigned32 {
 public:
  QasCounter32() = default;

  int accept(IQasValueVisitor* visitor) override;
  QasCounter32* clone(int* err) const override;
  int get_type() const override;
  void query_interface(unsigned id, void** out) override;

 protected:
  ~QasCounter32() override = default;
};
