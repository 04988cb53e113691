// QasCommunityTarget: an SNMPv1/v2c target with its community (transport kind 0).
#pragma once

#include "snmp/target/iqas_community_target.h"
#include "snmp/target/qas_snmp_target.h"

class QasCommunityTarget : public IQasCommunityTarget, public QasSnmpTarget {
 public:
  QasCommunityTarget() = default;

  // IQasSnmpTarget
  int accept(IQasSnmpTargetVisitor* visitor) override;
  void release() override;
  void clear() override;
  IQasSnmpTarget* clone(int* err) override;
  int assign(IQasSnmpTarget* other) override;
  bool equals(IQasSnmpTarget* other) override;
  int get_transport_kind() override { return kBuiltInTransport; }
  void query_interface(int kind, void** out) override;

  // IQasCommunityTarget
  int set_community(const char* text) override;
  const char* get_community() override { return community_; }

 private:
  ~QasCommunityTarget() override;

  char* community_ = nullptr;
};
