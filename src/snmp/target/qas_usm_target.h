// QasUsmTarget: an SNMPv3 target with its user (transport kind 1).
#pragma once

#include "runtime/text/qar_byte_string.h"
#include "runtime/text/qar_string.h"
#include "snmp/target/iqas_usm_target.h"
#include "snmp/target/qas_snmp_target.h"

class QasUsmTarget : public IQasUsmTarget, public QasSnmpTarget {
 public:
  QasUsmTarget() = default;

  // IQasSnmpTarget
  int accept(IQasSnmpTargetVisitor* visitor) override;
  void release() override;
  // The user's parameters are not connection state: nothing is reset.
  void clear() override {}
  IQasSnmpTarget* clone(int* err) override;
  int assign(IQasSnmpTarget* other) override;
  bool equals(IQasSnmpTarget* other) override;
  int get_transport_kind() override { return kSnmpLibraryTransport; }
  void query_interface(int kind, void** out) override;

  // IQasUsmTarget
  const char* get_user_name() override { return user_name_.c_str(); }
  int get_security_level() override { return security_level_; }
  int get_auth_protocol() override { return auth_protocol_; }
  int get_priv_protocol() override { return priv_protocol_; }
  const char* get_auth_pass_phrase() override { return auth_pass_phrase_.c_str(); }
  const char* get_priv_pass_phrase() override { return priv_pass_phrase_.c_str(); }
  const char* get_context_name() override { return context_name_.c_str(); }
  IQarByteString* get_engine_id() override { return &engine_id_; }
  int set_user_name(const char* text) override;
  int set_security_level(int level) override;
  int set_auth_protocol(int protocol) override;
  int set_priv_protocol(int protocol) override;
  int set_auth_pass_phrase(const char* text) override;
  int set_priv_pass_phrase(const char* text) override;
  int set_context_name(const char* text) override;
  int set_engine_id(const void* bytes, size_t length) override;

 private:
  ~QasUsmTarget() override;

  QarString user_name_;
  int security_level_ = kNoAuthNoPriv;
  int auth_protocol_ = 0;
  int priv_protocol_ = 0;
  QarString auth_pass_phrase_;
  QarString priv_pass_phrase_;
  QarString context_name_;
  QarByteString engine_id_;
};
