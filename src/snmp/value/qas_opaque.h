// QasOpaque: Opaque, an OCTET STRING under its own tag.
#pragma once

#include "snmp/value/qas_octet_string.h"

class QasOpaque : public QasOctetString {
 public:
  QasOpaque() = default;

  QasOpaque* clone(int* err) const override;
  int get_type() const override;
  void query_interface(unsigned id, void** out) override;

 protected:
  ~QasOpaque() override = default;
};
