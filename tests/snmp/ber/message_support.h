// Helpers of the message tests: owning pointers for PDUs, targets and packets, and PDUs built
// from OID texts.
#pragma once

#include "corvane/iqas_var_bind.h"
#include "corvane/iqas_var_bind_list.h"
#include "snmp/pdu/iqas_snmp_packet.h"
#include "snmp/pdu/qas_pdu_factory.h"
#include "snmp/target/iqas_community_target.h"
#include "snmp/target/iqas_snmp_target.h"
#include "snmp/value/qas_oid.h"
#include "snmp/value/qas_value_factory.h"
#include "snmp/value/value_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

struct MessageReleaser {
  template <typename T>
  void operator()(T* object) const {
    object->release();
  }
};
using PduPtr = std::unique_ptr<IQasPdu, MessageReleaser>;
using TargetPtr = std::unique_ptr<IQasSnmpTarget, MessageReleaser>;
using PacketPtr = std::unique_ptr<IQasSnmpPacket, MessageReleaser>;
using ListPtr = std::unique_ptr<IQasVarBindList, MessageReleaser>;
using VarBindPtr = std::unique_ptr<IQasVarBind, MessageReleaser>;

inline PduPtr new_pdu(int type = kPduTypeNone) {
  PduPtr pdu(qas_create_pdu(nullptr));
  pdu->set_type(type);
  return pdu;
}

// Takes the value (null: a NULL value is stored).
inline void add_var(IQasPdu* pdu, const char* oid, IQasValue* value = nullptr) {
  ASSERT_EQ(pdu->add_var_bind(make_oid(oid).release(), value), kOk);
}

inline IQasValue* int_value(int32_t v) { return qas_create_int_value(v, kInteger, nullptr); }
inline IQasValue* uint_value(uint32_t v, int tag) { return qas_create_uint_value(v, tag, nullptr); }
inline IQasValue* text_value(const char* text, int tag = kOctetString) {
  IQasValue* value = qas_create_value(tag, nullptr);
  EXPECT_EQ(value->set_string(text), kOk);
  return value;
}

inline TargetPtr community_target(const char* community, int version = kVersion1,
                                  int64_t max_size = 1400) {
  TargetPtr target(qas_create_target(kBuiltInTransport, nullptr));
  void* view = nullptr;
  target->query_interface(kIidCommunityTarget, &view);
  static_cast<IQasCommunityTarget*>(view)->set_community(community);
  target->set_version(version);
  target->set_max_message_size(max_size);
  return target;
}

inline const char* community_of(IQasSnmpTarget* target) {
  void* view = nullptr;
  target->query_interface(kIidCommunityTarget, &view);
  return view == nullptr ? nullptr : static_cast<IQasCommunityTarget*>(view)->get_community();
}

inline std::string oid_text(IQasOid* oid) {
  return oid == nullptr ? "(none)" : QasOid::from(oid)->text();
}
