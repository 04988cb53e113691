#include "worker/netsnmp/netsnmp_request_builder.h"

#include "corvane/iqas_pdu.h"
#include "corvane/iqas_value.h"
#include "corvane/iqas_var_bind.h"
#include "corvane/qar_status.h"
#include "net/iqar_network_address.h"
#include "runtime/text/qar_byte_string.h"
#include "snmp/pdu/qas_var_bind_list_factory.h"
#include "snmp/target/iqas_snmp_target.h"
#include "snmp/target/iqas_usm_target.h"
#include "snmp/target/qas_usable_pass_phrase.h"
#include "snmp/value/qas_oid.h"
#include "worker/crypto/qas_wipe.h"
#include "worker/netsnmp/netsnmp_added_calls.h"
#include "worker/netsnmp/netsnmp_status.h"
#include "worker/transport/qas_sess_open.h"

#include <net-snmp/library/transform_oids.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

static_assert(std::is_same_v<oid, unsigned long>,
              "the OID buffer holds the library's sub-identifiers");

namespace {

constexpr size_t kProtocolOidLength = 10;
constexpr int kPeerNameExtra = 14;
constexpr int64_t kLargestTimeoutMs = 2147483;

int library_command(int type) {
  switch (type) {
    case kGet: return SNMP_MSG_GET;
    case kGetNext: return SNMP_MSG_GETNEXT;
    case kSet: return SNMP_MSG_SET;
    case kTrap: return SNMP_MSG_TRAP2;
    default: return -1;
  }
}

char* copy_text(const char* text, size_t length) {
  auto* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

// Ku from a pass phrase into a key buffer of the library's full size; the caller has checked the
// pass phrase's length.
int derive_key(snmp_session* record, const char* pass_phrase, u_char* key, size_t* key_length) {
  *key_length = USM_AUTH_KU_LEN;
  int result = generate_Ku(
      record->securityAuthProto, static_cast<u_int>(record->securityAuthProtoLen),
      reinterpret_cast<const u_char*>(pass_phrase), std::strlen(pass_phrase), key, key_length);
  if (result != SNMPERR_SUCCESS) {
    *key_length = 0;
    log_snmp_error(record, "generate_Ku");
    return map_snmp_error(result);
  }
  return kOk;
}

// "udp6:[text]:port", "text:port" or "ipx:text/port"; the library's default port without a port.
char* make_peer_name(IQarNetworkAddress* address, uint16_t target_port, int* status) {
  const char* text = address != nullptr ? address->get_text() : nullptr;
  if (text == nullptr) {
    *status = kErrBadArgument;
    return nullptr;
  }
  uint16_t port = address->get_port() != 0 ? address->get_port() : target_port;
  size_t size = std::strlen(text) + kPeerNameExtra;
  char* name = static_cast<char*>(std::malloc(size));
  if (name == nullptr) {
    *status = kErrNoMemory;
    return nullptr;
  }
  int written = 0;
  switch (address->get_type()) {
    case kAddressIPv6:
      written = port != 0 ? std::snprintf(name, size, "udp6:[%s]:%u", text, port)
                          : std::snprintf(name, size, "udp6:[%s]", text);
      break;
    case kAddressIPv4:
      written = port != 0 ? std::snprintf(name, size, "%s:%u", text, port)
                          : std::snprintf(name, size, "%s", text);
      break;
    case kAddressIPX:
      written = port != 0 ? std::snprintf(name, size, "ipx:%s/%u", text, port)
                          : std::snprintf(name, size, "ipx:%s", text);
      break;
    default:
      std::free(name);
      *status = kErrBadArgument;
      return nullptr;
  }
  if (written < 0 || static_cast<size_t>(written) >= size) {
    std::free(name);
    *status = kErrBadArgument;
    return nullptr;
  }
  *status = kOk;
  return name;
}

}  // namespace

NetSnmpRequestBuilder::NetSnmpRequestBuilder(bool probe) : probe_(probe) {}

NetSnmpRequestBuilder::~NetSnmpRequestBuilder() {
  if (request_ != nullptr) snmp_free_pdu(request_);
  if (handle_ != nullptr) {
    // The library frees its copy of the session, keys included, without wiping it.
    if (snmp_session* copy = snmp_sess_session(handle_)) {
      qar_wipe(copy->securityAuthKey, sizeof copy->securityAuthKey);
      qar_wipe(copy->securityPrivKey, sizeof copy->securityPrivKey);
      copy->securityAuthKeyLen = 0;
      copy->securityPrivKeyLen = 0;
    }
    snmp_sess_close(handle_);
  }
}

snmp_session* NetSnmpRequestBuilder::session() const {
  return handle_ != nullptr ? snmp_sess_session(handle_) : nullptr;
}

snmp_pdu* NetSnmpRequestBuilder::take_request() {
  snmp_pdu* request = request_;
  request_ = nullptr;
  return request;
}

int NetSnmpRequestBuilder::build(IQasPdu* pdu, IQasSnmpTarget* target) {
  if (pdu == nullptr || target == nullptr) return kErrBadArgument;
  target_ = target;
  int status = target->accept(this);
  target_ = nullptr;
  if (status != kOk) return status;
  return convert_pdu(pdu);
}

int NetSnmpRequestBuilder::visit_community_target(IQasCommunityTarget*) { return kErrNotSupported; }

int NetSnmpRequestBuilder::visit_usm_target(IQasUsmTarget* target) { return open_session(target); }

int NetSnmpRequestBuilder::set_security(IQasUsmTarget* target, snmp_session* record) {
  if (target == nullptr || record == nullptr) return kErrBadArgument;
  int level = target->get_security_level();
  switch (level) {
    case kNoAuthNoPriv: record->securityLevel = SNMP_SEC_LEVEL_NOAUTH; return kOk;
    case kAuthNoPriv: record->securityLevel = SNMP_SEC_LEVEL_AUTHNOPRIV; break;
    case kAuthPriv: record->securityLevel = SNMP_SEC_LEVEL_AUTHPRIV; break;
    default: return kErrBadArgument;
  }
  switch (target->get_auth_protocol()) {
    case kAuthMd5: record->securityAuthProto = usmHMACMD5AuthProtocol; break;
    case kAuthSha: record->securityAuthProto = usmHMACSHA1AuthProtocol; break;
    default: return kErrBadArgument;
  }
  record->securityAuthProtoLen = kProtocolOidLength;
  if (level == kAuthPriv) {
    switch (target->get_priv_protocol()) {
      case kPrivDes: record->securityPrivProto = usmDESPrivProtocol; break;
      case kPrivAes: record->securityPrivProto = usmAESPrivProtocol; break;
      default: return kErrBadArgument;
    }
    record->securityPrivProtoLen = kProtocolOidLength;
  }
  // A missing or short pass phrase would leave the user without a key.
  if (!qas_usable_pass_phrase(target->get_auth_pass_phrase())) return kErrBadArgument;
  if (level == kAuthPriv && !qas_usable_pass_phrase(target->get_priv_pass_phrase()))
    return kErrBadArgument;

  int status = derive_key(record, target->get_auth_pass_phrase(), record->securityAuthKey,
                          &record->securityAuthKeyLen);
  if (status != kOk || level != kAuthPriv) return status;
  // The privacy key is derived with the authentication protocol's hash, as the library expects.
  return derive_key(record, target->get_priv_pass_phrase(), record->securityPrivKey,
                    &record->securityPrivKeyLen);
}

void NetSnmpRequestBuilder::free_session_record(snmp_session* record) {
  if (record == nullptr) return;
  std::free(record->securityName);
  std::free(record->contextName);
  std::free(record->peername);
  std::free(record->securityEngineID);
  record->securityName = nullptr;
  record->contextName = nullptr;
  record->peername = nullptr;
  record->securityEngineID = nullptr;
  // No key material outlives the request in this record.
  qar_wipe(record->securityAuthKey, sizeof record->securityAuthKey);
  qar_wipe(record->securityPrivKey, sizeof record->securityPrivKey);
}

int NetSnmpRequestBuilder::prepare_session(IQasUsmTarget* usm, IQasSnmpTarget* target,
                                           snmp_session* record) {
  if (record == nullptr) return kErrBadArgument;
  // Cleared first: the caller frees the record on every path.
  std::memset(record, 0, sizeof *record);
  if (usm == nullptr || target == nullptr || target->get_version() != kVersion3)
    return kErrBadArgument;
  snmp_sess_init(record);
  record->version = SNMP_VERSION_3;
  record->retries = target->get_retries();
  int64_t timeout_ms = target->get_timeout();
  if (timeout_ms > kLargestTimeoutMs) timeout_ms = kLargestTimeoutMs;
  record->timeout = static_cast<long>(timeout_ms * 1000);

  const char* user = usm->get_user_name();
  if (user != nullptr) {
    size_t length = std::strlen(user);
    if (length > kMaxUserNameLength) return kErrBadArgument;
    if ((record->securityName = copy_text(user, length)) == nullptr) return kErrNoMemory;
    record->securityNameLen = length;
  }
  int status = set_security(usm, record);
  if (status != kOk) return status;

  const char* context = usm->get_context_name();
  if (context != nullptr) {
    size_t length = std::strlen(context);
    if ((record->contextName = copy_text(context, length)) == nullptr) return kErrNoMemory;
    record->contextNameLen = length;
  }
  record->peername = make_peer_name(target->get_address(), target->get_port(), &status);
  if (record->peername == nullptr) return status;

  IQarByteString* engine_id = usm->get_engine_id();
  if (engine_id != nullptr && engine_id->get_length() != 0) {
    size_t length = static_cast<size_t>(engine_id->get_length());
    record->securityEngineID = static_cast<u_char*>(std::malloc(length));
    if (record->securityEngineID == nullptr) return kErrNoMemory;
    std::memcpy(record->securityEngineID, engine_id->get_data(), length);
    record->securityEngineIDLen = length;
  }
  return kOk;
}

int NetSnmpRequestBuilder::open_session(IQasUsmTarget* target) {
  if (target == nullptr || target_ == nullptr) return kErrBadArgument;
  snmp_session record{};
  int status = prepare_session(target, target_, &record);
  if (status == kOk) {
    handle_ = qas_sess_open(&record, &status);
    if (handle_ == nullptr) {
      log_snmp_error(&record, "snmp_open");
      if (status == kOk) status = kErrBadArgument;
    }
  }
  free_session_record(&record);
  return status;
}

int NetSnmpRequestBuilder::convert_packet(IQasSnmpPacket*) { return kErrNotSupported; }

int NetSnmpRequestBuilder::convert_pdu(IQasPdu* pdu) {
  if (pdu == nullptr) return kErrBadArgument;
  int command = library_command(pdu->get_type());
  if (probe_) {
    request_ = qas_build_probe_pdu();
    if (request_ == nullptr) {
      log_snmp_error(session(), "snmpv3_build_probe_pdu");
      return kErrNoMemory;
    }
    return kOk;
  }
  // No library command exists for the other types in this direction.
  if (command < 0) return kErrNotSupported;
  request_ = snmp_pdu_create(command);
  if (request_ == nullptr) {
    log_snmp_error(session(), "snmp_pdu_create");
    return kErrNoMemory;
  }
  int status = kOk;
  IQasVarBindList* list = qas_var_bind_list_of(pdu, &status);
  if (list == nullptr) return status;
  if (list->get_count() == 0) return kOk;
  return convert_var_bind_list(list);
}

int NetSnmpRequestBuilder::convert_var_bind_list(IQasVarBindList* list) {
  if (list == nullptr) return kErrBadArgument;
  size_t count = list->get_count();
  for (size_t i = 0; i < count; ++i) {
    IQasVarBind* var_bind = list->get_at(i);
    if (var_bind == nullptr) return kErrBadArgument;
    int status = convert_var_bind(var_bind);
    if (status != kOk) return status;
  }
  return kOk;
}

int NetSnmpRequestBuilder::convert_var_bind(IQasVarBind* var_bind) {
  if (var_bind == nullptr) return kErrBadArgument;
  IQasOid* name = var_bind->get_oid();
  IQasValue* value = var_bind->get_value();
  if (name == nullptr || value == nullptr) return kErrBadArgument;
  // The sub-identifiers are copied: numeric names need no MIB tree.
  const QasOid* source = QasOid::from(name);
  size_t length = source->get_length();
  name_length_ = 0;
  if (length == 0 || length > kMaxOidLength) {
    log_snmp_error(session(), "snmp_parse_oid");
    return kErrBadArgument;
  }
  for (size_t i = 0; i < length; ++i) {
    int status = kOk;
    name_[i] = source->get_element(i, &status);
    if (status != kOk) return status;
  }
  name_length_ = length;
  return value->accept(this);
}

int NetSnmpRequestBuilder::add_var(char letter, IQasValue* value) {
  if (value == nullptr || request_ == nullptr) return kErrBadArgument;
  QarByteString text;
  int status = value->to_string_into(&text);
  if (status != kOk) return status;
  const char* bytes = text.get_length() != 0 ? text.get_data() : "";
  int result = qas_snmp_add_var(request_, name_, name_length_, letter, bytes,
                                static_cast<size_t>(text.get_length()));
  if (result != SNMPERR_SUCCESS) {
    log_snmp_error(session(), "snmp_add_var");
    return map_snmp_error(result);
  }
  return kOk;
}

// An OID value's sub-identifiers are copied as well, for the same reason as the names.
int NetSnmpRequestBuilder::add_oid_value(IQasValue* value) {
  if (value == nullptr || request_ == nullptr) return kErrBadArgument;
  size_t length = value->get_length();
  if (length > kMaxOidLength) return kErrBadArgument;
  oid sub_ids[kMaxOidLength];
  for (size_t i = 0; i < length; ++i) {
    int status = kOk;
    sub_ids[i] = value->get_element(i, &status);
    if (status != kOk) return status;
  }
  if (snmp_pdu_add_variable(request_, name_, name_length_, ASN_OBJECT_ID, sub_ids,
                            length * sizeof(oid)) == nullptr) {
    log_snmp_error(session(), "snmp_add_var");
    return kErrNoMemory;
  }
  return kOk;
}

int NetSnmpRequestBuilder::visit_oid(IQasOid* oid_value) {
  return add_oid_value(oid_value != nullptr ? static_cast<IQasValue*>(QasOid::from(oid_value))
                                            : nullptr);
}
int NetSnmpRequestBuilder::visit_octet_string(IQasValue* value) { return add_var('s', value); }
int NetSnmpRequestBuilder::visit_integer(IQasValue* value) { return add_var('i', value); }
int NetSnmpRequestBuilder::visit_counter32(IQasValue* value) { return add_var('c', value); }
int NetSnmpRequestBuilder::visit_unsigned32(IQasValue* value) { return add_var('u', value); }
int NetSnmpRequestBuilder::visit_time_ticks(IQasValue* value) { return add_var('t', value); }
int NetSnmpRequestBuilder::visit_counter64(IQasValue* value) { return add_var('C', value); }
int NetSnmpRequestBuilder::visit_ip_address(IQasValue* value) { return add_var('a', value); }

int NetSnmpRequestBuilder::visit_null(IQasValue*) {
  if (request_ == nullptr) return kErrBadArgument;
  if (snmp_add_null_var(request_, name_, name_length_) == nullptr) {
    log_snmp_error(session(), "snmp_add_var");
    return kErrNoMemory;
  }
  return kOk;
}

int NetSnmpRequestBuilder::visit_ipv6_address(IQasValue*) { return kErrNotSupported; }
int NetSnmpRequestBuilder::visit_ip_port_address(IQasValue*) { return kErrNotSupported; }
int NetSnmpRequestBuilder::visit_ipx_address(IQasValue*) { return kErrNotSupported; }
int NetSnmpRequestBuilder::visit_exception(IQasValue*) { return kErrNotSupported; }
