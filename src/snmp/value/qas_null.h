// QasNull: the NULL value, which has no contents.
#pragma once

#include "snmp/value/qas_value_base.h"

class QasNull : public QasValueBase {
 public:
  QasNull() = default;

  int accept(IQasValueVisitor* visitor) override;
  QasNull* clone(int* err) const override;
  int assign(const IQasValue* other) override;
  void clear() override;
  int get_type() const override;
  bool equals(const IQasValue* other) const override;
  void query_interface(unsigned id, void** out) override;

 protected:
  ~QasNull() override = default;
};
