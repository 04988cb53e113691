// The SNMPv3 adapter between the system's messages and the library's records, without a network:
// status maps, the session record, the request PDU and the reading of replies.
#include "corvane/iqas_var_bind.h"
#include "corvane/iqas_var_bind_list.h"
#include "net/iqar_network_address.h"
#include "runtime/log/log_level.h"
#include "runtime/log/log_test_support.h"
#include "runtime/log/logger_handle.h"
#include "snmp/pdu/qas_pdu_factory.h"
#include "snmp/target/iqas_snmp_target.h"
#include "snmp/target/iqas_usm_target.h"
#include "snmp/target/qas_usm_target.h"
#include "snmp/value/qas_oid.h"
#include "snmp/value/qas_value_factory.h"
#include "support/freed_secrets.h"
#include "support/secret_pieces.h"
#include "worker/netsnmp/netsnmp_library_scope.h"
#include "worker/netsnmp/netsnmp_request_builder.h"
#include "worker/netsnmp/netsnmp_response_reader.h"
#include "worker/netsnmp/netsnmp_status.h"
#include "worker/transport/qas_source_address.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Deleter for std::unique_ptr that hands objects back through their own release() instead of
// calling delete.
struct Releaser {
  template <typename T>
  void operator()(T* object) const {
    object->release();
  }
};
template <typename T>
using Owned = std::unique_ptr<T, Releaser>;

// An SNMPv3 user target seen through both of its interfaces.
struct UsmTarget {
  // Creates a USM target and views it through its second interface with a static_cast. It starts
  // as SNMPv3 with a timeout of 1000 and one retry.
  UsmTarget() {
    int err = 1;
    usm = qas_create_usm_target(&err);
    target = static_cast<QasUsmTarget*>(usm);
    target->set_version(kVersion3);
    target->set_timeout(1000);
    target->set_retries(1);
  }
  // One release frees the object, whichever of the two pointers is used.
  ~UsmTarget() { usm->release(); }
  // Not copyable, so the destructor's single release cannot run twice for one object.
  UsmTarget(const UsmTarget&) = delete;
  UsmTarget& operator=(const UsmTarget&) = delete;

  // The address object is the test's own; Owned releases the test's reference when this returns.
  void set_address(const char* text, AddressType type, uint16_t port) {
    int err = 1;
    Owned<IQarNetworkAddress> address(qar_create_network_address(&err));
    ASSERT_EQ(address->set(text, type, port), kOk);
    ASSERT_EQ(target->set_address(address.get()), kOk);
  }
  // The agent's SHA/AES user with its pass phrases.
  void set_sha_aes_user() {
    usm->set_user_name("shaaes");
    usm->set_security_level(kAuthPriv);
    usm->set_auth_protocol(kAuthSha);
    usm->set_priv_protocol(kPrivAes);
    usm->set_auth_pass_phrase("authpass123");
    usm->set_priv_pass_phrase("privpass123");
  }

  IQasUsmTarget* usm;
  IQasSnmpTarget* target;
};

// Frees what prepare_session put into the record when the object leaves scope, including after a
// `continue` or a failed ASSERT.
struct SessionRecord {
  ~SessionRecord() { NetSnmpRequestBuilder::free_session_record(&record); }
  netsnmp_session record{};
};

TEST(V3StatusMaps, LibraryErrorsSynchronousResultsAndErrorStatuses) {
  // Each pair maps a library error to the system status expected. Several different errors share
  // kErrSnmpLibrary, and SNMPERR_BAD_RECVFROM and SNMPERR_UNKNOWN_ENG_ID both become
  // kErrNoResponse.
  const std::vector<std::pair<int, int>> errors = {
      {SNMPERR_SUCCESS, kOk},
      {SNMPERR_TIMEOUT, kErrTimeout},
      {SNMPERR_NOT_IN_TIME_WINDOW, kErrSecurity},
      {SNMPERR_USM_NOTINTIMEWINDOW, kErrDecode},
      {SNMPERR_ABORT, kErrSnmpLibrary},
      {-65, kErrSnmpLibrary},
      {1, kErrSnmpLibrary},
      {SNMPERR_MALLOC, kErrNoMemory},
      {SNMPERR_BAD_SENDTO, kErrSend},
      {SNMPERR_BAD_RECVFROM, kErrNoResponse},
      {SNMPERR_UNKNOWN_ENG_ID, kErrNoResponse},
      {SNMPERR_AUTHENTICATION_FAILURE, kErrSecurity},
      {SNMPERR_UNKNOWN_USER_NAME, kErrSecurity},
      {SNMPERR_USM_ENCRYPTIONERROR, kErrBadArgument},
      {SNMPERR_PROTOCOL, kErrDecode},
      {SNMPERR_BAD_ADDRESS, kErrBadArgument},
      {SNMPERR_GENERR, kErrSnmpLibrary},
      {SNMPERR_KRB5, kErrSnmpLibrary},
  };
  for (const auto& [library, system] : errors)
    EXPECT_EQ(map_snmp_error(library), system) << library;

  EXPECT_EQ(map_snmp_status(STAT_SUCCESS), kOk);
  EXPECT_EQ(map_snmp_status(STAT_TIMEOUT), kErrTimeout);
  EXPECT_EQ(map_snmp_status(STAT_ERROR), kErrFailed);
  // 7 is none of the STAT values and maps like STAT_ERROR.
  EXPECT_EQ(map_snmp_status(7), kErrFailed);

  // Error statuses 0 to 18 pass through unchanged; -1, 19 and 40 lie outside that range and all
  // become 100.
  for (long status : {0L, 2L, 18L}) EXPECT_EQ(map_error_status(status), status);
  for (long status : {-1L, 19L, 40L}) EXPECT_EQ(map_error_status(status), 100) << status;
}

// address_port belongs to the address and target_port to the target; peer is the peername
// expected.
struct PeerCase {
  const char* what;
  const char* text;
  AddressType type;
  uint16_t address_port;
  uint16_t target_port;
  const char* peer;  // null: refused with -2
};

TEST(V3SessionRecord, PeerNamesByAddressTypeAndPort) {
  const std::vector<PeerCase> cases = {
      {"IPv4 with its port", "192.0.2.1", kAddressIPv4, 161, 0, "192.0.2.1:161"},
      {"IPv4, the target's port", "127.0.0.1", kAddressIPv4, 0, 10161, "127.0.0.1:10161"},
      {"IPv4 without a port", "127.0.0.1", kAddressIPv4, 0, 0, "127.0.0.1"},
      {"IPv6 without a port", "fe80::1", kAddressIPv6, 0, 0, "udp6:[fe80::1]"},
      {"IPv6 with its port", "::1", kAddressIPv6, 1161, 0, "udp6:[::1]:1161"},
      {"IPX, the target's port", "00000001:00a0c9123456", kAddressIPX, 0, 36879,
       "ipx:00000001:00a0c9123456/36879"},
      {"no type", "127.0.0.1", kAddressNone, 0, 0, nullptr},
  };
  for (const PeerCase& c : cases) {
    SCOPED_TRACE(c.what);
    UsmTarget target;
    target.set_address(c.text, c.type, c.address_port);
    // The target's port is set after the address, so both ports are present when the session is
    // prepared.
    target.target->set_port(c.target_port);
    SessionRecord session;
    int status = NetSnmpRequestBuilder::prepare_session(target.usm, target.target, &session.record);
    if (c.peer == nullptr) {
      EXPECT_EQ(status, kErrBadArgument);
      continue;
    }
    ASSERT_EQ(status, kOk);
    EXPECT_STREQ(session.record.peername, c.peer);
  }
}

TEST(V3SessionRecord, VersionTimeoutUserContextAndEngineId) {
  UsmTarget target;
  target.set_address("127.0.0.1", kAddressIPv4, 161);
  target.target->set_timeout(1500);
  target.target->set_retries(3);
  ASSERT_EQ(target.usm->set_user_name("noauthuser"), kOk);
  ASSERT_EQ(target.usm->set_context_name("ctx"), kOk);
  {
    SessionRecord session;
    ASSERT_EQ(NetSnmpRequestBuilder::prepare_session(target.usm, target.target, &session.record),
              kOk);
    EXPECT_EQ(session.record.version, SNMP_VERSION_3);
    // The target's 1500 becomes 1500000 in the record, a factor of 1000.
    EXPECT_EQ(session.record.timeout, 1500000);
    EXPECT_EQ(session.record.retries, 3);
    EXPECT_EQ(std::string(session.record.securityName, session.record.securityNameLen),
              "noauthuser");
    EXPECT_EQ(std::string(session.record.contextName, session.record.contextNameLen), "ctx");
    // No security level was set, so the user is noAuthNoPriv.
    EXPECT_EQ(session.record.securityLevel, SNMP_SEC_LEVEL_NOAUTH);
    // Without an engine id set on the target, the record carries none.
    EXPECT_EQ(session.record.securityEngineIDLen, 0u);
  }
  const unsigned char engine[] = {0x80, 0x00, 0x1f, 0x88, 0x80, 0x00, 0x01};
  ASSERT_EQ(target.usm->set_engine_id(engine, sizeof engine), kOk);
  {
    SessionRecord session;
    ASSERT_EQ(NetSnmpRequestBuilder::prepare_session(target.usm, target.target, &session.record),
              kOk);
    ASSERT_EQ(session.record.securityEngineIDLen, sizeof engine);
    EXPECT_EQ(std::memcmp(session.record.securityEngineID, engine, sizeof engine), 0);
  }
  // SNMPv1 and SNMPv2c targets are refused, since this builder prepares SNMPv3 sessions.
  for (int version : {kVersion1, kVersion2c}) {
    target.target->set_version(version);
    SessionRecord session;
    EXPECT_EQ(NetSnmpRequestBuilder::prepare_session(target.usm, target.target, &session.record),
              kErrBadArgument);
  }
}

struct SecurityCase {
  const char* what;
  int level;
  int auth;
  int priv;
  const char* auth_pass;
  const char* priv_pass;
  int status;
  int library_level;
  size_t auth_key_length;
  size_t priv_key_length;
};

// Key lengths follow the authentication protocol: 16 for MD5, 20 for SHA, for the privacy key as
// well. "short" (5 characters) and "1234567" (7) are refused while "authpass123" (11) is taken, so
// a pass phrase needs at least 8 characters. Protocol number 3 is unknown for both kinds.
TEST(V3SessionRecord, SecurityLevelsProtocolsAndKeys) {
  // clang-format off
  const std::vector<SecurityCase> cases = {
      {"noAuthNoPriv", kNoAuthNoPriv, 0, 0, nullptr, nullptr, kOk, SNMP_SEC_LEVEL_NOAUTH, 0, 0},
      {"MD5", kAuthNoPriv, kAuthMd5, 0, "authpass123", nullptr, kOk, SNMP_SEC_LEVEL_AUTHNOPRIV, 16, 0},
      {"MD5 and DES", kAuthPriv, kAuthMd5, kPrivDes, "authpass123", "privpass123", kOk, SNMP_SEC_LEVEL_AUTHPRIV, 16, 16},
      {"SHA and AES", kAuthPriv, kAuthSha, kPrivAes, "authpass123", "privpass123", kOk, SNMP_SEC_LEVEL_AUTHPRIV, 20, 20},
      {"short auth pass phrase", kAuthNoPriv, kAuthMd5, 0, "short", nullptr, kErrBadArgument, 0, 0, 0},
      {"empty auth pass phrase", kAuthNoPriv, kAuthSha, 0, "", nullptr, kErrBadArgument, 0, 0, 0},
      {"short priv pass phrase", kAuthPriv, kAuthSha, kPrivAes, "authpass123", "1234567", kErrBadArgument, 0, 0, 0},
      {"empty priv pass phrase", kAuthPriv, kAuthSha, kPrivAes, "authpass123", "", kErrBadArgument, 0, 0, 0},
      {"unknown auth protocol", kAuthNoPriv, 3, 0, "authpass123", nullptr, kErrBadArgument, 0, 0, 0},
      {"unknown priv protocol", kAuthPriv, kAuthSha, 3, "authpass123", "privpass123", kErrBadArgument, 0, 0, 0},
  };
  // clang-format on
  NetSnmpLibraryScope scope;
  for (const SecurityCase& c : cases) {
    SCOPED_TRACE(c.what);
    UsmTarget target;
    target.set_address("127.0.0.1", kAddressIPv4, 161);
    target.usm->set_user_name("user");
    target.usm->set_security_level(c.level);
    target.usm->set_auth_protocol(c.auth);
    target.usm->set_priv_protocol(c.priv);
    target.usm->set_auth_pass_phrase(c.auth_pass);
    target.usm->set_priv_pass_phrase(c.priv_pass);
    SessionRecord session;
    ASSERT_EQ(NetSnmpRequestBuilder::prepare_session(target.usm, target.target, &session.record),
              c.status);
    // A refused row checks only the status; the record's fields are not looked at.
    if (c.status != kOk) continue;
    EXPECT_EQ(session.record.securityLevel, c.library_level);
    EXPECT_EQ(session.record.securityAuthKeyLen, c.auth_key_length);
    EXPECT_EQ(session.record.securityPrivKeyLen, c.priv_key_length);
    if (c.level >= kAuthNoPriv) {
      const oid* expected = c.auth == kAuthMd5 ? usmHMACMD5AuthProtocol : usmHMACSHA1AuthProtocol;
      // The expected protocol OIDs are compared over ten sub-identifiers, their full length.
      EXPECT_EQ(snmp_oid_compare(session.record.securityAuthProto,
                                 session.record.securityAuthProtoLen, expected, 10),
                0);
    }
    if (c.level == kAuthPriv) {
      const oid* expected = c.priv == kPrivDes ? usmDESPrivProtocol : usmAESPrivProtocol;
      EXPECT_EQ(snmp_oid_compare(session.record.securityPrivProto,
                                 session.record.securityPrivProtoLen, expected, 10),
                0);
    }
  }
}

// A PDU with one binding per (OID text, value) pair.
Owned<IQasPdu> make_pdu(int type, const std::vector<std::pair<const char*, IQasValue*>>& bindings) {
  int err = 1;
  Owned<IQasPdu> pdu(qas_create_pdu(&err));
  pdu->set_type(type);
  for (const auto& [text, value] : bindings) {
    IQasOid* name = qas_create_oid_from_string(text, &err);
    // EXPECT rather than ASSERT, because this helper returns a value.
    EXPECT_EQ(pdu->add_var_bind(name, value), kOk) << text;
  }
  return pdu;
}

// Creates a value of the tag and, when text is given, sets it through set_string so each value
// class parses its own text form. With null text the value stays as created.
IQasValue* value_of(int tag, const char* text) {
  int err = 1;
  IQasValue* value = qas_create_value(tag, &err);
  if (text != nullptr) {
    EXPECT_EQ(value->set_string(text), kOk) << text;
  }
  return value;
}

TEST(V3RequestBuilder, EveryValueClassBecomesItsLibraryVariable) {
  NetSnmpLibraryScope scope;
  int err = 1;
  IQasValue* octets = qas_create_value(kOctetString, &err);
  // Embedded NULs make sure the full four bytes are copied, not a NUL-terminated string.
  const unsigned char bytes[] = {'a', 0, 'b', 0};
  ASSERT_EQ(octets->set_bytes(bytes, sizeof bytes), kOk);
  Owned<IQasPdu> pdu =
      make_pdu(kSet, {{"1.3.6.1.2.1.1.6.0", octets},
                      {"1.3.6.1.4.1.1.2", value_of(kInteger, "-5")},
                      {"1.3.6.1.4.1.1.3", value_of(kCounter32, "4000000000")},
                      {"1.3.6.1.4.1.1.4", value_of(kUnsigned32, "7")},
                      {"1.3.6.1.4.1.1.5", value_of(kTimeTicks, "1234")},
                      {"1.3.6.1.4.1.1.6", qas_create_counter64(1, 7, &err)},
                      {"1.3.6.1.4.1.1.7", value_of(kIpAddress, "10.1.2.3")},
                      {"1.3.6.1.4.1.1.8", value_of(kObjectId, "1.3.6.1.4294967295")},
                      {"1.3.6.1.4.1.1.9", value_of(kNull, nullptr)}});
  // false builds a normal request rather than a probe.
  NetSnmpRequestBuilder builder(false);
  ASSERT_EQ(builder.convert_pdu(pdu.get()), kOk);
  // The test owns the request it takes and frees it at the end.
  netsnmp_pdu* request = builder.take_request();
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->command, SNMP_MSG_SET);

  const oid first_name[] = {1, 3, 6, 1, 2, 1, 1, 6, 0};
  std::vector<netsnmp_variable_list*> vars;
  for (netsnmp_variable_list* v = request->variables; v != nullptr; v = v->next_variable)
    vars.push_back(v);
  ASSERT_EQ(vars.size(), 9u);
  EXPECT_EQ(snmp_oid_compare(vars[0]->name, vars[0]->name_length, first_name, 9), 0);
  EXPECT_EQ(vars[0]->type, ASN_OCTET_STR);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(vars[0]->val.string), vars[0]->val_len),
            std::string("a\0b\0", 4));
  // "1.3.6.1.4.1.1.2" has eight sub-identifiers.
  EXPECT_EQ(vars[1]->name_length, 8u);
  EXPECT_EQ(vars[1]->type, ASN_INTEGER);
  EXPECT_EQ(*vars[1]->val.integer, -5);
  EXPECT_EQ(vars[2]->type, ASN_COUNTER);
  // 4000000000 is above the 32-bit signed maximum, so it is compared as unsigned.
  EXPECT_EQ(static_cast<unsigned long>(*vars[2]->val.integer), 4000000000UL);
  EXPECT_EQ(vars[3]->type, ASN_UNSIGNED);
  EXPECT_EQ(*vars[3]->val.integer, 7);
  EXPECT_EQ(vars[4]->type, ASN_TIMETICKS);
  EXPECT_EQ(*vars[4]->val.integer, 1234);
  EXPECT_EQ(vars[5]->type, ASN_COUNTER64);
  EXPECT_EQ(vars[5]->val.counter64->high, 1u);
  EXPECT_EQ(vars[5]->val.counter64->low, 7u);
  EXPECT_EQ(vars[6]->type, ASN_IPADDRESS);
  ASSERT_EQ(vars[6]->val_len, 4u);
  EXPECT_EQ(std::memcmp(vars[6]->val.string, "\x0a\x01\x02\x03", 4), 0);
  EXPECT_EQ(vars[7]->type, ASN_OBJECT_ID);
  const oid value_oid[] = {1, 3, 6, 1, 4294967295UL};
  // val_len counts bytes, so dividing by sizeof(oid) gives the five sub-identifiers.
  EXPECT_EQ(snmp_oid_compare(vars[7]->val.objid, vars[7]->val_len / sizeof(oid), value_oid, 5), 0);
  EXPECT_EQ(vars[8]->type, ASN_NULL);
  snmp_free_pdu(request);
}

TEST(V3RequestBuilder, RefusedValuesTypesAndNames) {
  NetSnmpLibraryScope scope;
  int err = 1;
  struct Case {
    const char* what;
    int type;
    IQasValue* value;
    const char* name;
    int status;
  };
  // IPv6 address and endOfMibView values, and GETBULK and RESPONSE PDUs, are not supported; an OID
  // with no sub-identifier is a bad argument.
  const std::vector<Case> cases = {
      {"IPv6 address", kGet, value_of(kIpv6Address, nullptr), "1.3.6.1", kErrNotSupported},
      {"endOfMibView", kGet, value_of(kEndOfMibView, nullptr), "1.3.6.1", kErrNotSupported},
      {"GETBULK", kGetBulk, value_of(kNull, nullptr), "1.3.6.1", kErrNotSupported},
      {"RESPONSE", kResponse, value_of(kNull, nullptr), "1.3.6.1", kErrNotSupported},
      {"no sub-identifier", kGet, value_of(kNull, nullptr), "", kErrBadArgument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Owned<IQasPdu> pdu(qas_create_pdu(&err));
    pdu->set_type(c.type);
    ASSERT_EQ(pdu->add_var_bind(qas_create_oid_from_string(c.name, &err), c.value), kOk);
    // A fresh builder per case, so one refusal leaves nothing behind for the next case.
    NetSnmpRequestBuilder builder(false);
    EXPECT_EQ(builder.convert_pdu(pdu.get()), c.status);
  }
}

TEST(V3RequestBuilder, ProbeIsAnEmptyUnauthenticatedGet) {
  NetSnmpLibraryScope scope;
  int err = 1;
  // A SET with one binding: the probe must drop both the type and the binding.
  Owned<IQasPdu> pdu = make_pdu(kSet, {{"1.3.6.1.2.1.1.5.0", value_of(kOctetString, "ignored")}});
  // true asks for a probe: an empty noAuthNoPriv GET with no user name.
  NetSnmpRequestBuilder builder(true);
  ASSERT_EQ(builder.convert_pdu(pdu.get()), kOk);
  netsnmp_pdu* probe = builder.take_request();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->command, SNMP_MSG_GET);
  EXPECT_EQ(probe->version, SNMP_VERSION_3);
  EXPECT_EQ(probe->variables, nullptr);
  EXPECT_EQ(probe->securityLevel, SNMP_SEC_LEVEL_NOAUTH);
  EXPECT_EQ(probe->securityModel, SNMP_SEC_MODEL_USM);
  EXPECT_EQ(probe->securityNameLen, 0u);
  snmp_free_pdu(probe);
  (void)err;
}

// The library frees its copy of the session record, keys included, when the builder closes the
// session: no freed block may still hold a key.
TEST(V3RequestBuilder, NoFreedBlockHoldsTheSessionKeys) {
  // Detecting freed secrets needs AddressSanitizer's free hook; without it the test is skipped.
  if (!FreedSecrets::available()) GTEST_SKIP() << "needs AddressSanitizer's free hook";
  NetSnmpLibraryScope scope;
  // Derived SHA-1 keys are searched for as well as the pass phrases.
  auto ku_of = [](const char* pass) {
    u_char key[USM_AUTH_KU_LEN];
    size_t length = sizeof key;
    EXPECT_EQ(generate_Ku(usmHMACSHA1AuthProtocol, 10, reinterpret_cast<const u_char*>(pass),
                          std::strlen(pass), key, &length),
              SNMPERR_SUCCESS);
    return std::string(reinterpret_cast<const char*>(key), length);
  };
  // Pass phrases longer than any string keeps inline; they and the keys are looked for in pieces
  // too.
  const std::string auth = "converter-auth-phrase-longer-than-inline";
  const std::string priv = "the-converter-privacy-phrase-4711";
  // Pieces of each secret are searched for too, so a partial copy left in freed memory is found.
  const std::vector<std::string> keys = secret_pieces({auth, priv, ku_of(auth.c_str()), ku_of(priv.c_str())});
  // Runs once without and once with an engine id set on the target.
  for (bool engine_id : {false, true}) {
    SCOPED_TRACE(engine_id ? "with an engine id" : "without an engine id");
    UsmTarget target;
    target.set_address("127.0.0.1", kAddressIPv4, 161);
    target.set_sha_aes_user();
    ASSERT_EQ(target.usm->set_auth_pass_phrase(auth.c_str()), kOk);
    ASSERT_EQ(target.usm->set_priv_pass_phrase(priv.c_str()), kOk);
    const unsigned char engine[] = {0x80, 0x00, 0x1f, 0x88, 0x04, 0x74, 0x65, 0x73, 0x74};
    if (engine_id) {
      ASSERT_EQ(target.usm->set_engine_id(engine, sizeof engine), kOk);
    }
    Owned<IQasPdu> pdu = make_pdu(kGet, {{"1.3.6.1.2.1.1.5.0", value_of(kNull, nullptr)}});
    auto builder = std::make_unique<NetSnmpRequestBuilder>(false);
    int status = kErrFailed;
    std::vector<size_t> found;
    {
      // The watch spans both build and the builder's destruction, since the session is closed and
      // its record freed when the builder goes.
      FreedSecrets watch(keys);
      status = builder->build(pdu.get(), target.target);
      // Destroys the builder while the watch is still running.
      builder.reset();
      watch.stop();
      // Offsets at which a secret piece was found in freed blocks; an empty list passes.
      found = watch.found();
    }
    EXPECT_EQ(status, kOk);
    EXPECT_EQ(found, std::vector<size_t>{}) << "positions of the secrets found in freed blocks";
  }
}

// A library reply with the given variables, sent by `sender`:`port`.
struct ReplyVar {
  std::vector<oid> name;
  u_char type;
  std::string bytes;  // the value as the library holds it
};

// Builds an SNMPv3 authPriv RESPONSE with request id 4711, user shaaes, an empty context and a
// nine-byte engine id. Values go in as raw bytes through snmp_pdu_add_variable. Each test hands
// the result to read, which takes it.
netsnmp_pdu* make_reply(const std::vector<ReplyVar>& vars, long error_status = 0,
                        long error_index = 0, const char* sender = "127.0.0.1",
                        uint16_t port = 10161) {
  netsnmp_pdu* reply = snmp_pdu_create(SNMP_MSG_RESPONSE);
  reply->version = SNMP_VERSION_3;
  reply->reqid = 4711;
  reply->errstat = error_status;
  reply->errindex = error_index;
  reply->securityLevel = SNMP_SEC_LEVEL_AUTHPRIV;
  reply->securityName = strdup("shaaes");
  reply->securityNameLen = 6;
  reply->contextName = strdup("");
  reply->contextNameLen = 0;
  const u_char engine[] = {0x80, 0x00, 0x1f, 0x88, 0x04, 0x74, 0x65, 0x73, 0x74};
  reply->securityEngineID = static_cast<u_char*>(malloc(sizeof engine));
  std::memcpy(reply->securityEngineID, engine, sizeof engine);
  reply->securityEngineIDLen = sizeof engine;
  for (const ReplyVar& v : vars) {
    snmp_pdu_add_variable(reply, v.name.data(), v.name.size(), v.type, v.bytes.data(),
                          v.bytes.size());
  }
  int length = 0;
  // The sender's address and port go in transport_data, which is where the reader takes the
  // agent's address from.
  reply->transport_data = qas_make_source_address_block(sender, kAddressIPv4, port, &length);
  reply->transport_data_length = length;
  return reply;
}

// The value's bytes in memory order, which is how the library holds integers, Counter64 values and
// OIDs.
template <typename T>
std::string raw(T value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

struct ReadFixture : testing::Test {
  void SetUp() override {
    target.set_address("127.0.0.1", kAddressIPv4, 10161);
    target.set_sha_aes_user();
  }
  // A GET with `count` Null bindings to sysDescr.0, so a test can see bindings replaced or
  // removed.
  Owned<IQasPdu> request_of(size_t count) {
    std::vector<std::pair<const char*, IQasValue*>> bindings;
    for (size_t i = 0; i < count; ++i)
      bindings.push_back({"1.3.6.1.2.1.1.1.0", value_of(kNull, nullptr)});
    return make_pdu(kGet, bindings);
  }
  NetSnmpLibraryScope scope;
  UsmTarget target;
};

std::string oid_text(IQasVarBind* var_bind) { return QasOid::from(var_bind->get_oid())->text(); }

TEST_F(ReadFixture, ReplyOverwritesTheRequestAndTheTargetKeepsTheAgentsPort) {
  const std::vector<ReplyVar> vars = {
      {{1, 3, 6, 1, 2, 1, 1, 1, 0}, ASN_OCTET_STR, std::string("x\0y", 3)},
      {{1, 3, 6, 1, 2, 1, 1, 3, 0}, ASN_TIMETICKS, raw<long>(99)},
      {{1, 3, 6, 1, 2, 1, 1, 2, 0}, ASN_OBJECT_ID, raw<oid>(1) + raw<oid>(3) + raw<oid>(6)},
  };
  Owned<IQasPdu> pdu = request_of(1);
  // Set to 17 so the reply's 4711 is seen to replace it.
  pdu->set_request_id(17);
  NetSnmpResponseReader reader;
  ASSERT_EQ(reader.read(make_reply(vars), pdu.get(), target.target, kSnmpLibraryTransport), kOk);
  EXPECT_EQ(pdu->get_type(), kResponse);
  EXPECT_EQ(pdu->get_request_id(), 4711);
  EXPECT_EQ(pdu->get_error_status(), 0);
  IQasVarBindList* list = pdu->get_var_bind_list();
  ASSERT_EQ(list->get_count(), 3u);
  EXPECT_EQ(oid_text(list->get_at(0)), "1.3.6.1.2.1.1.1.0");
  size_t length = 0;
  const unsigned char* bytes = list->get_at(0)->get_value()->get_bytes(&length, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length), std::string("x\0y", 3));
  EXPECT_EQ(list->get_at(1)->get_value()->get_type(), kTimeTicks);
  EXPECT_EQ(list->get_at(1)->get_value()->get_uint32(nullptr), 99u);
  // Three raw sub-identifiers become the OID value 1.3.6.
  EXPECT_STREQ(QasOid::from(list->get_at(2)->get_value()->as_oid())->text(), "1.3.6");
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(list->get_at(i)->get_status(), 0);

  EXPECT_EQ(target.target->get_version(), kVersion3);
  EXPECT_STREQ(target.usm->get_user_name(), "shaaes");
  EXPECT_EQ(target.usm->get_security_level(), kAuthPriv);
  // Nine bytes: the length of make_reply's engine id.
  EXPECT_EQ(target.usm->get_engine_id()->get_length(), 9u);
  ASSERT_NE(target.target->get_address(), nullptr);
  EXPECT_STREQ(target.target->get_address()->get_text(), "127.0.0.1");
  EXPECT_EQ(target.target->get_address()->get_port(), 10161)
      << "the next request goes to the agent's port";
  // Reading the reply leaves the pass phrase as it was.
  EXPECT_STREQ(target.usm->get_auth_pass_phrase(), "authpass123");
}

TEST_F(ReadFixture, SurplusBindingsAreRemoved) {
  Owned<IQasPdu> pdu = request_of(3);
  NetSnmpResponseReader reader;
  // Three request bindings and one reply binding leave one binding.
  ASSERT_EQ(reader.read(make_reply({{{1, 3, 6, 1}, ASN_INTEGER, raw<long>(-3)}}), pdu.get(),
                        target.target, 1),
            kOk);
  IQasVarBindList* list = pdu->get_var_bind_list();
  ASSERT_EQ(list->get_count(), 1u);
  EXPECT_EQ(list->get_at(0)->get_value()->get_int32(nullptr), -3);
}

TEST_F(ReadFixture, ErrorStatusesMarkTheBindings) {
  struct Case {
    long error_status;
    long error_index;
    int pdu_status;
    std::vector<int> statuses;
  };
  const std::vector<Case> cases = {
      {2, 2, 2, {100, 2, 100}}, {40, 1, 100, {100, 100, 100}}, {0, 0, 0, {0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error_status);
    Owned<IQasPdu> pdu = request_of(3);
    std::vector<ReplyVar> vars(3, ReplyVar{{1, 3, 6, 1, 2, 1, 1, 1, 0}, ASN_NULL, ""});
    NetSnmpResponseReader reader;
    ASSERT_EQ(
        reader.read(make_reply(vars, c.error_status, c.error_index), pdu.get(), target.target, 1),
        kOk);
    EXPECT_EQ(pdu->get_error_status(), c.pdu_status);
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(pdu->get_var_bind_list()->get_at(i)->get_status(), c.statuses[i]) << i;
  }
}

TEST_F(ReadFixture, LibraryTypesSelectTheValueClass) {
  counter64 big{1, 7};
  struct Case {
    u_char type;
    std::string bytes;
    int tag;  // -10: refused
  };
  // ASN_UINTEGER and ASN_GAUGE both become Unsigned32; ASN_NSAP has no value class and is refused.
  const std::vector<Case> cases = {
      {ASN_PRIV_IMPLIED_OCTET_STR, "abc", kOctetString},
      {ASN_UINTEGER, raw<long>(5), kUnsigned32},
      {ASN_GAUGE, raw<long>(6), kUnsigned32},
      {ASN_COUNTER64, raw(big), kCounter64},
      {ASN_IPADDRESS, std::string("\x7f\0\0\x01", 4), kIpAddress},
      {ASN_OPAQUE, "op", kOpaque},
      {SNMP_ENDOFMIBVIEW, "", kEndOfMibView},
      {SNMP_NOSUCHINSTANCE, "", kNoSuchInstance},
      {ASN_NSAP, "\x01\x02", kErrUnknownType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    Owned<IQasPdu> pdu = request_of(1);
    NetSnmpResponseReader reader;
    int status =
        reader.read(make_reply({{{1, 3, 6, 1}, c.type, c.bytes}}), pdu.get(), target.target, 1);
    if (c.tag == kErrUnknownType) {
      EXPECT_EQ(status, kErrUnknownType);
      continue;
    }
    ASSERT_EQ(status, kOk);
    IQasValue* value = pdu->get_var_bind_list()->get_at(0)->get_value();
    EXPECT_EQ(value->get_type(), c.tag);
    if (c.tag == kCounter64) {
      EXPECT_EQ(value->get_high(nullptr), 1u);
      EXPECT_EQ(value->get_low(nullptr), 7u);
    }
  }
}

TEST_F(ReadFixture, WrappedOpaqueValuesKeepTheirEncoding) {
  // The library unwraps an Opaque that holds a float, a double or a 64-bit integer; the value read
  // is the Opaque the agent sent, as the SNMPv1 decoder keeps it.
  struct Case {
    u_char type;
    std::string held;     // as the library holds the unwrapped value
    std::string content;  // the Opaque's content; empty: refused with -10
  };
  // A Counter64 held as high and low halves, as the library keeps it.
  auto c64 = [](unsigned long high, unsigned long low) { return raw(counter64{high, low}); };
  // A plain ASN_OPAQUE keeps its bytes unchanged, and ASN_BIT_STR is refused.
  const std::vector<Case> cases = {
      {ASN_OPAQUE_FLOAT, raw(1.5f), std::string("\x9f\x78\x04\x3f\xc0\x00\x00", 7)},
      {ASN_OPAQUE_DOUBLE, raw(-2.0),
       std::string("\x9f\x79\x08\xc0\x00\x00\x00\x00\x00\x00\x00", 11)},
      {ASN_OPAQUE_I64, c64(0xFFFFFFFF, 0xFFFFFFFF), std::string("\x9f\x7a\x01\xff", 4)},
      {ASN_OPAQUE_I64, c64(0, 0x80), std::string("\x9f\x7a\x02\x00\x80", 5)},
      {ASN_OPAQUE_I64, c64(0xFFFFFFFF, 0xFFFFFF7F), std::string("\x9f\x7a\x02\xff\x7f", 5)},
      {ASN_OPAQUE_I64, c64(0x80000000, 0),
       std::string("\x9f\x7a\x08\x80\x00\x00\x00\x00\x00\x00\x00", 11)},
      {ASN_OPAQUE_U64, c64(0, 0), std::string("\x9f\x7b\x01\x00", 4)},
      {ASN_OPAQUE_U64, c64(0xFFFFFFFF, 0xFFFFFFFF),
       std::string("\x9f\x7b\x09\x00\xff\xff\xff\xff\xff\xff\xff\xff", 12)},
      {ASN_OPAQUE_COUNTER64, c64(1, 7), std::string("\x9f\x76\x05\x01\x00\x00\x00\x07", 8)},
      {ASN_OPAQUE, std::string("\x9f\x20\x01\x05", 4), std::string("\x9f\x20\x01\x05", 4)},
      {ASN_BIT_STR, "\x80", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    Owned<IQasPdu> pdu = request_of(1);
    // The library adds no Opaque Counter64 of its own: the value goes in as a Counter64.
    netsnmp_pdu* reply = make_reply(
        {{{1, 3, 6, 1}, c.type == ASN_OPAQUE_COUNTER64 ? u_char{ASN_COUNTER64} : c.type, c.held}});
    ASSERT_NE(reply->variables, nullptr);
    // Only the type tag is changed after the add, so the held bytes stay exactly as added.
    reply->variables->type = c.type;
    NetSnmpResponseReader reader;
    int status = reader.read(reply, pdu.get(), target.target, 1);
    if (c.content.empty()) {
      EXPECT_EQ(status, kErrUnknownType);
      continue;
    }
    ASSERT_EQ(status, kOk);
    IQasValue* value = pdu->get_var_bind_list()->get_at(0)->get_value();
    EXPECT_EQ(value->get_type(), kOpaque);
    size_t length = 0;
    const unsigned char* bytes = value->get_bytes(&length, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length), c.content);
  }
}

TEST_F(ReadFixture, RefusedRepliesAndArguments) {
  Owned<IQasPdu> pdu = request_of(1);
  netsnmp_pdu* v2 = make_reply({});
  v2->version = SNMP_VERSION_2c;
  NetSnmpResponseReader first;
  // A SNMPv2c reply is refused.
  EXPECT_EQ(first.read(v2, pdu.get(), target.target, 1), kErrBadArgument);
  NetSnmpResponseReader second;
  // A null request PDU is refused.
  EXPECT_EQ(second.read(make_reply({}), nullptr, target.target, 1), kErrBadArgument)
      << "and the reply is freed";
  NetSnmpResponseReader third;
  // A null reply leaves nothing to read and is not an error.
  EXPECT_EQ(third.read(nullptr, pdu.get(), target.target, 1), kOk);
}

class V3ErrorLog : public FreshLogManager {};

TEST_F(V3ErrorLog, FailingOpenLogsWithoutSecrets) {
  CaptureOutput output("capture");
  IQarLogger* logger = snmp_logger.get();
  ASSERT_EQ(logger->add_output(&output), kOk);
  logger->set_level_mask(kLogAll);
  {
    NetSnmpLibraryScope scope;
    netsnmp_session record{};
    // A zeroed record gives "unknown" as its reason.
    log_snmp_error(&record, "snmp_open");
    record.s_snmp_errno = SNMPERR_TIMEOUT;
    record.s_errno = 111;
    // Error 111 is printed as given, and SNMPERR_TIMEOUT as -24 with its text.
    log_snmp_error(&record, "snmp_synch_response");
  }
  std::vector<std::string> lines = output.lines();
  // Other lines may have been logged first, so only the last two are checked.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[lines.size() - 2].find("snmp_open(): unknown"), std::string::npos)
      << lines[lines.size() - 2];
  EXPECT_NE(lines.back().find("snmp_synch_response(): ErrNo = 111, SnmpErrNo = -24, Timeout"),
            std::string::npos)
      << lines.back();
}

}  // namespace
