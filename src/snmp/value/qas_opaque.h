// QasOpaque: Opaque, an OCTET STRING under its own tag.
#pragma once

#include "snmp/value/qas_octet_string.h"
#include "snmp/value/qas_value_class.h"

class QasOpaque : public QasValueClass<QasOpaque, QasOctetString, kOpaque,
                                       &IQasValueVisitor::visit_octet_string> {
 public:
  QasOpaque() = default;

 protected:
  ~QasOpaque() override = default;
};
