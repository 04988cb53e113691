#include "worker/netsnmp/netsnmp_response_reader.h"

#include "corvane/iqas_value.h"
#include "corvane/qar_status.h"
#include "net/iqar_network_address.h"
#include "snmp/pdu/iqas_snmp_packet.h"
#include "snmp/pdu/qas_pdu_factory.h"
#include "snmp/pdu/qas_var_bind_factory.h"
#include "snmp/pdu/qas_var_bind_list_factory.h"
#include "snmp/target/iqas_snmp_target.h"
#include "snmp/target/iqas_usm_target.h"
#include "snmp/value/qas_oid.h"
#include "snmp/value/qas_value_factory.h"
#include "worker/netsnmp/netsnmp_status.h"
#include "worker/transport/qas_source_address.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Hands the caller's PDU and target back out of the lending packet and releases the packet.
struct PacketLoan {
  IQasSnmpPacket* packet;
  ~PacketLoan() {
    packet->take_pdu();
    packet->take_target();
    packet->release();
  }
};

// The library reads an Opaque that wraps a float, a double or a 64-bit integer into a value of
// its own type; the system keeps such a value as the Opaque it came as, with the wrapped
// encoding (extension tag, type, length, big-endian content) that the agent sends.
constexpr size_t kMaxOpaqueContent = 3 + 9;

bool is_wrapped_opaque(int library_type) {
  switch (library_type) {
    case ASN_OPAQUE_COUNTER64:
    case ASN_OPAQUE_FLOAT:
    case ASN_OPAQUE_DOUBLE:
    case ASN_OPAQUE_I64:
    case ASN_OPAQUE_U64: return true;
    default: return false;
  }
}

// The fewest big-endian bytes of `value`: a signed value keeps its sign bit, an unsigned one with
// its top bit set gets a leading zero byte.
size_t put_integer64(uint64_t value, bool is_signed, unsigned char* out) {
  unsigned char bytes[9] = {};
  for (int i = 0; i < 8; ++i) bytes[1 + i] = static_cast<unsigned char>(value >> (56 - 8 * i));
  size_t first = 0;
  if (is_signed && (bytes[1] & 0x80) != 0) bytes[0] = 0xFF;
  // A leading byte that only repeats the next byte's top bit is dropped.
  while (first < 8 && ((bytes[first] == 0x00 && (bytes[first + 1] & 0x80) == 0) ||
                       (bytes[first] == 0xFF && (bytes[first + 1] & 0x80) != 0))) {
    ++first;
  }
  std::memcpy(out, bytes + first, 9 - first);
  return 9 - first;
}

uint64_t counter64_of(const counter64* value) {
  return (static_cast<uint64_t>(value->high & 0xFFFFFFFFu) << 32) | (value->low & 0xFFFFFFFFu);
}

// The Opaque content of a wrapped value; false when the library holds no value for it.
bool wrapped_opaque_content(const variable_list* variable, unsigned char* out, size_t* length) {
  size_t n = 0;
  switch (variable->type) {
    case ASN_OPAQUE_FLOAT: {
      if (variable->val.floatVal == nullptr) return false;
      uint32_t bits = 0;
      std::memcpy(&bits, variable->val.floatVal, sizeof bits);
      for (int i = 0; i < 4; ++i) out[3 + i] = static_cast<unsigned char>(bits >> (24 - 8 * i));
      n = 4;
      break;
    }
    case ASN_OPAQUE_DOUBLE: {
      if (variable->val.doubleVal == nullptr) return false;
      uint64_t bits = 0;
      std::memcpy(&bits, variable->val.doubleVal, sizeof bits);
      for (int i = 0; i < 8; ++i) out[3 + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
      n = 8;
      break;
    }
    case ASN_OPAQUE_I64:
    case ASN_OPAQUE_U64:
    case ASN_OPAQUE_COUNTER64:
      if (variable->val.counter64 == nullptr) return false;
      n = put_integer64(counter64_of(variable->val.counter64), variable->type == ASN_OPAQUE_I64,
                        out + 3);
      break;
    default: return false;
  }
  out[0] = ASN_OPAQUE_TAG1;
  out[1] = variable->type;
  out[2] = static_cast<unsigned char>(n);
  *length = 3 + n;
  return true;
}

}  // namespace

int qas_tag_of_library_type(int library_type) {
  switch (library_type) {
    case ASN_INTEGER: return kInteger;
    case ASN_OCTET_STR:
    case ASN_PRIV_IMPLIED_OCTET_STR: return kOctetString;
    case ASN_NULL: return kNull;
    case ASN_OBJECT_ID: return kObjectId;
    case ASN_IPADDRESS: return kIpAddress;
    case ASN_COUNTER: return kCounter32;
    case ASN_GAUGE:
    case ASN_UINTEGER: return kUnsigned32;
    case ASN_TIMETICKS: return kTimeTicks;
    case ASN_OPAQUE:
    case ASN_OPAQUE_COUNTER64:
    case ASN_OPAQUE_FLOAT:
    case ASN_OPAQUE_DOUBLE:
    case ASN_OPAQUE_I64:
    case ASN_OPAQUE_U64: return kOpaque;
    case ASN_COUNTER64: return kCounter64;
    case SNMP_NOSUCHOBJECT: return kNoSuchObject;
    case SNMP_NOSUCHINSTANCE: return kNoSuchInstance;
    case SNMP_ENDOFMIBVIEW: return kEndOfMibView;
    // NsapAddress and BIT STRING have no value class (the SNMPv1 decoder refuses them too).
    default: return -1;
  }
}

int qas_pdu_type_of_command(int command) {
  switch (command) {
    case SNMP_MSG_GET: return kGet;
    case SNMP_MSG_GETNEXT: return kGetNext;
    case SNMP_MSG_RESPONSE: return kResponse;
    case SNMP_MSG_SET: return kSet;
    case SNMP_MSG_GETBULK: return kGetBulk;
    case SNMP_MSG_INFORM: return kInform;
    case SNMP_MSG_TRAP2: return kTrap;
    case SNMP_MSG_REPORT: return kReport;
    default: return kPduTypeNone;
  }
}

NetSnmpResponseReader::~NetSnmpResponseReader() {
  if (reply_ != nullptr) snmp_free_pdu(reply_);
}

int NetSnmpResponseReader::read(snmp_pdu* reply, IQasPdu* pdu, IQasSnmpTarget* target,
                                int translate_kind) {
  if (reply_ != nullptr) snmp_free_pdu(reply_);
  reply_ = reply;
  if (pdu == nullptr || target == nullptr) return kErrBadArgument;
  translate_kind_ = translate_kind;
  int status = kOk;
  IQasSnmpPacket* packet = qas_create_snmp_packet(&status);
  if (packet == nullptr) return status;
  PacketLoan loan{packet};
  packet->set_pdu(pdu);
  packet->set_target(target);
  return reply_ != nullptr ? convert_packet(packet) : kOk;
}

int NetSnmpResponseReader::visit_community_target(IQasCommunityTarget*) { return kErrNotSupported; }

int NetSnmpResponseReader::visit_usm_target(IQasUsmTarget* target) { return read_target(target); }

int NetSnmpResponseReader::read_target(IQasUsmTarget* target) {
  if (target == nullptr || target_ == nullptr || reply_ == nullptr) return kErrBadArgument;
  if (reply_->version != SNMP_VERSION_3) return kErrBadArgument;
  int level;
  switch (reply_->securityLevel) {
    case SNMP_SEC_LEVEL_NOAUTH: level = kNoAuthNoPriv; break;
    case SNMP_SEC_LEVEL_AUTHNOPRIV: level = kAuthNoPriv; break;
    case SNMP_SEC_LEVEL_AUTHPRIV: level = kAuthPriv; break;
    default: return kErrBadArgument;
  }
  target_->set_version(kVersion3);
  std::string user(reply_->securityName != nullptr ? reply_->securityName : "",
                   reply_->securityNameLen);
  target->set_user_name(user.c_str());
  target->set_security_level(level);
  std::string context(reply_->contextName != nullptr ? reply_->contextName : "",
                      reply_->contextNameLen);
  int status = target->set_context_name(context.c_str());
  if (status != kOk) return status;

  QasSourceAddress source;
  if (qas_pdu_source_address(reply_, &source) && source.length > 0) {
    // The sender's port is kept: it is the agent's, where the next request must go.
    IQarNetworkAddress* address = qar_create_network_address(source.text, source.port, &status);
    if (address == nullptr) return status;
    status = target_->set_address(address);
    address->release();
    if (status != kOk) return status;
  }
  return target->set_engine_id(reply_->securityEngineID, reply_->securityEngineIDLen);
}

int NetSnmpResponseReader::convert_packet(IQasSnmpPacket* packet) {
  if (packet == nullptr) return kErrBadArgument;
  int status = kOk;
  IQasSnmpTarget* target = packet->get_target();
  if (target == nullptr) {
    if (translate_kind_ == -1) return kErrBadArgument;
    target = qas_create_target(translate_kind_, &status);
    if (target == nullptr) return status;
    packet->set_target(target);
  }
  IQasPdu* pdu = packet->get_pdu();
  if (pdu == nullptr) {
    pdu = qas_create_pdu(&status);
    if (pdu == nullptr) return status;
    packet->set_pdu(pdu);
  }
  target_ = target;
  status = target->accept(this);
  target_ = nullptr;
  if (status != kOk) return status;
  return convert_pdu(pdu);
}

int NetSnmpResponseReader::convert_pdu(IQasPdu* pdu) {
  if (pdu == nullptr || reply_ == nullptr) return kErrBadArgument;
  int status = kOk;
  IQasVarBindList* list = qas_var_bind_list_of(pdu, &status);
  if (list == nullptr) return status;
  int list_status = convert_var_bind_list(list);
  pdu->set_type(qas_pdu_type_of_command(reply_->command));
  int error_status = map_error_status(reply_->errstat);
  pdu->set_request_id(static_cast<int32_t>(reply_->reqid));
  pdu->set_error_status(error_status);
  pdu->set_error_index(reply_->errindex);
  if (error_status != 0) {
    list->set_status_at(error_status, reply_->errindex);
  } else {
    list->set_status_all(0);
  }
  return list_status;
}

int NetSnmpResponseReader::convert_var_bind_list(IQasVarBindList* list) {
  if (list == nullptr || reply_ == nullptr) return kErrBadArgument;
  size_t existing = list->get_count();
  size_t n = 0;
  for (variable_list* variable = reply_->variables; variable != nullptr;
       variable = variable->next_variable, ++n) {
    current_ = variable;
    variable_index_ = static_cast<uint32_t>(n);
    IQasVarBind* var_bind = nullptr;
    int status = kOk;
    if (n < existing) {
      var_bind = list->get_at(n);
      if (var_bind == nullptr) return kErrBadArgument;
    } else {
      var_bind = qas_create_var_bind(&status);
      if (var_bind == nullptr) return status;
      if ((status = list->append(var_bind)) != kOk) {
        var_bind->release();
        return status;
      }
    }
    if ((status = convert_var_bind(var_bind)) != kOk) return status;
  }
  current_ = nullptr;
  while (list->get_count() > n) {
    int status = list->remove_at(list->get_count() - 1, nullptr);
    if (status != kOk) return status;
  }
  return kOk;
}

int NetSnmpResponseReader::convert_var_bind(IQasVarBind* var_bind) {
  if (var_bind == nullptr || current_ == nullptr) return kErrBadArgument;
  int status = kOk;
  IQasOid* name = var_bind->get_oid();
  if (name == nullptr) {
    name = qas_create_oid(&status);
    if (name == nullptr) return status;
    var_bind->set_oid(name);
  }
  int tag = qas_tag_of_library_type(current_->type);
  if (tag < 0) return kErrUnknownType;
  IQasValue* value = var_bind->get_value();
  if (value == nullptr || value->get_type() != tag) {
    value = qas_create_value(tag, &status);
    if (value == nullptr) return status;
    var_bind->set_value(value);
  }
  QasOid::from(name)->clear();
  for (size_t i = 0; i < current_->name_length; ++i) {
    if ((status = name->append_sub_id(static_cast<uint32_t>(current_->name[i]))) != kOk)
      return status;
  }
  return value->accept(this);
}

int NetSnmpResponseReader::visit_oid(IQasOid* oid_value) {
  if (oid_value == nullptr || current_ == nullptr) return kErrBadArgument;
  QasOid::from(oid_value)->clear();
  size_t count = current_->val.objid != nullptr ? current_->val_len / sizeof(oid) : 0;
  for (size_t i = 0; i < count; ++i) {
    int status = oid_value->append_sub_id(static_cast<uint32_t>(current_->val.objid[i]));
    if (status != kOk) return status;
  }
  return kOk;
}

int NetSnmpResponseReader::set_bytes(IQasValue* value) {
  if (value == nullptr || current_ == nullptr) return kErrBadArgument;
  if (is_wrapped_opaque(current_->type)) {
    unsigned char content[kMaxOpaqueContent];
    size_t length = 0;
    if (!wrapped_opaque_content(current_, content, &length)) return kErrBadArgument;
    return value->set_bytes(content, length);
  }
  return value->set_bytes(current_->val.string, current_->val_len);
}

int NetSnmpResponseReader::set_unsigned(IQasValue* value) {
  if (value == nullptr || current_ == nullptr || current_->val.integer == nullptr)
    return kErrBadArgument;
  return value->set_uint32(static_cast<uint32_t>(*current_->val.integer));
}

int NetSnmpResponseReader::visit_octet_string(IQasValue* value) { return set_bytes(value); }
int NetSnmpResponseReader::visit_ip_address(IQasValue* value) { return set_bytes(value); }
int NetSnmpResponseReader::visit_ipv6_address(IQasValue* value) { return set_bytes(value); }

int NetSnmpResponseReader::visit_integer(IQasValue* value) {
  if (value == nullptr || current_ == nullptr || current_->val.integer == nullptr)
    return kErrBadArgument;
  return value->set_int32(static_cast<int32_t>(*current_->val.integer));
}

int NetSnmpResponseReader::visit_counter32(IQasValue* value) { return set_unsigned(value); }
int NetSnmpResponseReader::visit_unsigned32(IQasValue* value) { return set_unsigned(value); }
int NetSnmpResponseReader::visit_time_ticks(IQasValue* value) { return set_unsigned(value); }

int NetSnmpResponseReader::visit_counter64(IQasValue* value) {
  if (value == nullptr || current_ == nullptr || current_->val.counter64 == nullptr)
    return kErrBadArgument;
  int status = value->set_high(static_cast<uint32_t>(current_->val.counter64->high));
  return status != kOk ? status
                       : value->set_low(static_cast<uint32_t>(current_->val.counter64->low));
}

int NetSnmpResponseReader::visit_null(IQasValue*) { return kOk; }
int NetSnmpResponseReader::visit_exception(IQasValue*) { return kOk; }
int NetSnmpResponseReader::visit_ip_port_address(IQasValue*) { return kErrNotSupported; }
int NetSnmpResponseReader::visit_ipx_address(IQasValue*) { return kErrNotSupported; }
