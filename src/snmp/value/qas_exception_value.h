// QasExceptionValue: the SNMPv2 exceptions noSuchObject, noSuchInstance and endOfMibView; the tag
// is fixed when the object is made.
#pragma once

#include "snmp/value/qas_value_base.h"

class QasExceptionValue : public QasValueBase {
 public:
  explicit QasExceptionValue(int tag) : tag_(tag) {}

  int accept(IQasValueVisitor* visitor) override;
  IQasValue* clone(int* err) const override;
  int assign(const IQasValue* other) override;
  void clear() override;
  int get_type() const override;
  bool equals(const IQasValue* other) const override;
  void query_interface(unsigned id, void** out) override;

 protected:
  ~QasExceptionValue() override = default;

 private:
  const int tag_;
};
