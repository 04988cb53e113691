// QasNull: the NULL value, which has no contents.
#pragma once

#include "snmp/value/qas_value_class.h"

class QasNull : public QasValueClass<QasNull, QasValueBase, kNull, &IQasValueVisitor::visit_null> {
 public:
  QasNull() = default;

  int assign(const IQasValue* other) override;
  void clear() override;
  bool equals(const IQasValue* other) const override;

 protected:
  ~QasNull() override = default;
};
