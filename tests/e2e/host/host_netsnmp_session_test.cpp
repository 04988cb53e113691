// A host that uses Net-SNMP itself: its own session stays open and usable across SNMPv3
// operations of the library, and its own settings stay as it made them.
#include "corvane/corvane.h"
#include "support/v3_suite.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class HostNetSnmp : public V3Suite<HostNetSnmp> {
 protected:
  // sysName.0 over the host's own SNMPv2c session.
  static bool host_get(netsnmp_session* session) {
    static const oid kSysName[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};
    netsnmp_pdu* request = snmp_pdu_create(SNMP_MSG_GET);
    snmp_add_null_var(request, kSysName, OID_LENGTH(kSysName));
    netsnmp_pdu* reply = nullptr;
    bool ok = snmp_synch_response(session, request, &reply) == STAT_SUCCESS && reply != nullptr &&
              reply->errstat == SNMP_ERR_NOERROR && reply->variables != nullptr &&
              reply->variables->type == ASN_OCTET_STR;
    if (reply != nullptr) snmp_free_pdu(reply);
    return ok;
  }
};

TEST_F(HostNetSnmp, HostSessionWorksBeforeAndAfterLibraryOperations) {
  netsnmp_session settings;
  snmp_sess_init(&settings);
  netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_HEX_OUTPUT_LENGTH, 24);
  std::string peer = "udp:127.0.0.1:" + std::to_string(agent_->port());
  std::string community = "public";
  settings.peername = peer.data();
  settings.version = SNMP_VERSION_2c;
  settings.community = reinterpret_cast<u_char*>(community.data());
  settings.community_len = community.size();
  settings.timeout = 2000000;
  settings.retries = 1;
  netsnmp_session* session = snmp_open(&settings);
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(host_get(session));

  for (const User* user : {&kShaAes, &kMd5Des}) {
    QarUsmParams usm = params_of(*user);
    Device d;
    ASSERT_EQ(d->open("127.0.0.1", kAddressIPv4, agent_->port(), 2, &usm, 2000, 1, 0), kOk);
    std::string location;
    ASSERT_EQ(get_string(d, "1.3.6.1.2.1.1.6", &location), kOk) << user->name;
    EXPECT_TRUE(host_get(session)) << "after an SNMPv3 GET of " << user->name;
  }
  EXPECT_EQ(netsnmp_ds_get_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_HEX_OUTPUT_LENGTH), 24)
      << "the host's own setting";
  snmp_close(session);
}

// The library's cryptography stays in its workers: the host's own Net-SNMP derives keys with its
// own code, including for hashes the library has no use for.
TEST_F(HostNetSnmp, HostKeepsItsOwnCryptography) {
  const char pass[] = "authpass123";
  u_char key[SNMP_MAXBUF_SMALL];
  size_t key_length = sizeof key;
  ASSERT_EQ(generate_Ku(usmHMAC192SHA256AuthProtocol, OID_LENGTH(usmHMAC192SHA256AuthProtocol),
                        reinterpret_cast<const u_char*>(pass), std::strlen(pass), key, &key_length),
            SNMPERR_SUCCESS);
  EXPECT_EQ(key_length, 32u);
}

}  // namespace
