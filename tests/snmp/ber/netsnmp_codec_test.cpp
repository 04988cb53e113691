// The codec against Net-SNMP as an independent peer: the same PDUs encode to the same bytes as
// snmp_build writes, and snmp_parse accepts and refuses the same datagrams of the corpus apart
// from the deviations listed here.
#include "codec_support.h"
#include "corpus_support.h"

#include "corvane/qar_status.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <map>

namespace {

class NetSnmp : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    snmp_disable_log();
    netsnmp_session dummy;
    snmp_sess_init(&dummy);
  }

  // snmp_build of the PDU (which this call frees) for the version and community.
  static Bytes build(netsnmp_pdu* pdu, long version, const char* community) {
    netsnmp_session session;
    snmp_sess_init(&session);
    session.version = version;
    session.community = reinterpret_cast<u_char*>(const_cast<char*>(community));
    session.community_len = std::strlen(community);
    pdu->version = version;
    size_t size = 2048;
    size_t offset = 0;
    auto* packet = static_cast<u_char*>(std::malloc(size));
    int rc = snmp_build(&packet, &size, &offset, &session, pdu);
    Bytes out;
    // Reverse encoding: the message ends at the end of the buffer.
    if (rc == 0) out.assign(packet + size - offset, packet + size);
    std::free(packet);
    snmp_free_pdu(pdu);
    EXPECT_EQ(rc, 0);
    return out;
  }

  static std::vector<oid> numbers(const char* text) {
    std::vector<oid> out;
    for (const char* p = text; p != nullptr && *p != '\0';) {
      out.push_back(std::strtoul(p, nullptr, 10));
      p = std::strchr(p, '.');
      if (p != nullptr) ++p;
    }
    return out;
  }

  static void add_null(netsnmp_pdu* pdu, const char* name) {
    std::vector<oid> n = numbers(name);
    snmp_add_null_var(pdu, n.data(), n.size());
  }

  static void add_integer(netsnmp_pdu* pdu, const char* name, long value) {
    std::vector<oid> n = numbers(name);
    snmp_pdu_add_variable(pdu, n.data(), n.size(), ASN_INTEGER, &value, sizeof value);
  }

  // Accepted by snmp_parse.
  static bool parses(const Bytes& bytes) {
    netsnmp_session session;
    snmp_sess_init(&session);
    netsnmp_pdu* pdu = snmp_pdu_create(0);
    Bytes copy = bytes;
    int rc = snmp_parse(nullptr, &session, pdu, copy.data(), copy.size());
    snmp_free_pdu(pdu);
    return rc == 0;
  }
};

struct GoldenCase {
  const char* name;
  netsnmp_pdu* (*theirs)();
  PduPtr (*ours)();
  long version;
};

TEST_F(NetSnmp, EncodesTheSameBytesAsSnmpBuild) {
  const GoldenCase cases[] = {
      {"get of the example",
       [] {
         netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
         pdu->reqid = 1;
         add_null(pdu, "1.3.6.1.2.1.1.1.0");
         return pdu;
       },
       [] {
         PduPtr pdu = new_pdu(kGet);
         pdu->set_request_id(1);
         add_var(pdu.get(), "1.3.6.1.2.1.1.1.0");
         return pdu;
       },
       SNMP_VERSION_1},
      {"get of three",
       [] {
         netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
         pdu->reqid = 0x12345678;
         for (const char* name : {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.3.0", "1.3.6.1.2.1.1.5.0"})
           add_null(pdu, name);
         return pdu;
       },
       [] {
         PduPtr pdu = new_pdu(kGet);
         pdu->set_request_id(0x12345678);
         for (const char* name : {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.3.0", "1.3.6.1.2.1.1.5.0"})
           add_var(pdu.get(), name);
         return pdu;
       },
       SNMP_VERSION_1},
      {"getnext v2c",
       [] {
         netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GETNEXT);
         pdu->reqid = 200;
         add_null(pdu, "1.3.6.1.2.1.2.2.1.2");
         add_null(pdu, "1.3.6.1.4.1.8072.1.3.2.3.1.2.3.98.105.103");
         return pdu;
       },
       [] {
         PduPtr pdu = new_pdu(kGetNext);
         pdu->set_request_id(200);
         add_var(pdu.get(), "1.3.6.1.2.1.2.2.1.2");
         add_var(pdu.get(), "1.3.6.1.4.1.8072.1.3.2.3.1.2.3.98.105.103");
         return pdu;
       },
       SNMP_VERSION_2c},
      {"set integer",
       [] {
         netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_SET);
         pdu->reqid = -5;
         add_integer(pdu, "1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1", 128);
         add_integer(pdu, "1.3.6.1.4.1.2699.1.2.1.2.1.1.4.1", -129);
         add_integer(pdu, "1.3.6.1.4.1.2699.1.2.1.2.1.1.5.1", 2147483647);
         return pdu;
       },
       [] {
         PduPtr pdu = new_pdu(kSet);
         pdu->set_request_id(-5);
         add_var(pdu.get(), "1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1", int_value(128));
         add_var(pdu.get(), "1.3.6.1.4.1.2699.1.2.1.2.1.1.4.1", int_value(-129));
         add_var(pdu.get(), "1.3.6.1.4.1.2699.1.2.1.2.1.1.5.1", int_value(2147483647));
         return pdu;
       },
       SNMP_VERSION_1},
      {"getbulk v2c",
       [] {
         netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GETBULK);
         pdu->reqid = 77;
         pdu->non_repeaters = 1;
         pdu->max_repetitions = 300;
         add_null(pdu, "1.3.6.1.2.1.1.3");
         add_null(pdu, "1.3.6.1.2.1.2.2.1");
         return pdu;
       },
       [] {
         PduPtr pdu = new_pdu(kGetBulk);
         pdu->set_request_id(77);
         pdu->set_error_status(1);
         pdu->set_error_index(300);
         add_var(pdu.get(), "1.3.6.1.2.1.1.3");
         add_var(pdu.get(), "1.3.6.1.2.1.2.2.1");
         return pdu;
       },
       SNMP_VERSION_2c},
      {"v1 trap",
       [] {
         netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_TRAP);
         std::vector<oid> enterprise = numbers("1.3.6.1.4.1.99");
         pdu->enterprise = static_cast<oid*>(std::malloc(enterprise.size() * sizeof(oid)));
         std::memcpy(pdu->enterprise, enterprise.data(), enterprise.size() * sizeof(oid));
         pdu->enterprise_length = enterprise.size();
         std::memset(pdu->agent_addr, 0, sizeof pdu->agent_addr);
         pdu->trap_type = 6;
         pdu->specific_type = 17;
         pdu->time = 12345;
         add_integer(pdu, "1.3.6.1.2.1.2.2.1.1.2", 2);
         return pdu;
       },
       [] {
         PduPtr pdu = new_pdu(kTrap);
         pdu->set_enterprise(text_value("1.3.6.1.4.1.99.0.17", kObjectId));
         pdu->set_time_stamp(uint_value(12345, kTimeTicks));
         add_var(pdu.get(), "1.3.6.1.2.1.2.2.1.1.2", int_value(2));
         return pdu;
       },
       SNMP_VERSION_1},
      {"v1 trap linkUp",
       [] {
         netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_TRAP);
         std::vector<oid> enterprise = numbers("1.3.6.1.6.3.1.1.5");
         pdu->enterprise = static_cast<oid*>(std::malloc(enterprise.size() * sizeof(oid)));
         std::memcpy(pdu->enterprise, enterprise.data(), enterprise.size() * sizeof(oid));
         pdu->enterprise_length = enterprise.size();
         std::memset(pdu->agent_addr, 0, sizeof pdu->agent_addr);
         pdu->trap_type = 3;
         pdu->specific_type = 0;
         pdu->time = 7;
         return pdu;
       },
       [] {
         PduPtr pdu = new_pdu(kTrap);
         pdu->set_enterprise(text_value("1.3.6.1.6.3.1.1.5.0.4", kObjectId));
         pdu->set_time_stamp(uint_value(7, kTimeTicks));
         return pdu;
       },
       SNMP_VERSION_1},
  };
  for (const auto& c : cases) {
    Bytes theirs = build(c.theirs(), c.version, "public");
    PduPtr pdu = c.ours();
    Bytes ours = encode(
        pdu.get(),
        community_target("public", c.version == SNMP_VERSION_1 ? kVersion1 : kVersion2c).get());
    EXPECT_EQ(to_hex(ours), to_hex(theirs)) << c.name;
  }
}

// Lengths and sub-identifiers at the steps of their encodings. A value that grows a byte at a
// time takes the value, its binding, the binding list, the PDU and the message each across 127/128
// and 255/256; names carry sub-identifiers at each step of their 7-bit groups, the first one (which
// holds two components) too. Net-SNMP writes the same bytes, and each side reads what the other
// wrote.
TEST_F(NetSnmp, LengthsAndSubIdentifiersAtEveryEncodingStep) {
  struct Case {
    std::string name;
    size_t value_length;
  };
  std::vector<Case> cases;
  for (size_t length = 90; length <= 300; ++length) cases.push_back({"1.3.6.1.2.1.1.5.0", length});
  for (const char* arc : {"127", "128", "255", "256", "16383", "16384", "2097151", "2097152",
                          "268435455", "268435456", "4294967295"}) {
    cases.push_back({std::string("1.3.6.1.4.1.") + arc + ".1", 4});
  }
  for (const char* name : {"1.39.1", "2.47.1", "2.48.1", "2.16303.1", "2.16304.1"})
    cases.push_back({name, 4});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " with a value of " + std::to_string(c.value_length));
    const std::string text(c.value_length, 'v');
    netsnmp_pdu* theirs = snmp_pdu_create(SNMP_MSG_SET);
    theirs->reqid = 9;
    std::vector<oid> n = numbers(c.name.c_str());
    snmp_pdu_add_variable(theirs, n.data(), n.size(), ASN_OCTET_STR, text.data(), text.size());
    Bytes built = build(theirs, SNMP_VERSION_2c, "public");
    PduPtr pdu = new_pdu(kSet);
    pdu->set_request_id(9);
    add_var(pdu.get(), c.name.c_str(), text_value(text.c_str()));
    TargetPtr target = community_target("public", kVersion2c);
    Bytes ours = encode(pdu.get(), target.get());
    ASSERT_EQ(to_hex(ours), to_hex(built));
    EXPECT_TRUE(parses(ours));
    PduPtr read = new_pdu();
    ASSERT_EQ(decode(built, read.get(), target.get()), kOk);
    EXPECT_TRUE(read->equals(pdu.get()));
  }
}

// Datagrams on which the two decoders knowingly disagree, and why.
const std::map<std::string, const char*> kDeviations = {
    {"edge_error_status_19", "an error status outside 0..18 is refused"},
    {"edge_getbulk_nonrepeaters_19", "GetBulk's non-repeaters travel as the error status (0..18)"},
    {"trap_v2c_trap", "SNMPv2c traps are not decoded by this codec"},
    {"edge_bit_string_value", "only the value tags of the system's value model are accepted"},
    {"edge_nsap_value", "only the value tags of the system's value model are accepted"},
    {"edge_uinteger_value", "only the value tags of the system's value model are accepted"},
    {"edge_integer_5_bytes_positive", "4294967295 does not fit INTEGER's 32 signed bits"},
    {"edge_integer_5_bytes_large", "2^32 does not fit INTEGER's 32 signed bits"},
    {"edge_integer_empty", "an INTEGER without content octets reads as 0"},
    {"edge_null_with_content", "a NULL must be empty"},
    {"edge_v1_trap_agent_3_bytes", "an agent address is 4 bytes"},
    {"edge_v1_trap_generic_7", "generic-trap numbers above 6 have no trap OID"},
};

TEST_F(NetSnmp, AcceptsAndRefusesTheSameDatagrams) {
  std::vector<CorpusFile> corpus = load_corpus();
  ASSERT_GE(corpus.size(), 40u);
  for (const CorpusFile& file : corpus) {
    PduPtr pdu = new_pdu();
    TargetPtr target = community_target("");
    bool ours = decode(file.bytes, pdu.get(), target.get()) == kOk;
    bool theirs = parses(file.bytes);
    auto deviation = kDeviations.find(file.name);
    if (deviation == kDeviations.end()) {
      EXPECT_EQ(ours, theirs) << file.name
                              << (ours ? ": accepted here, refused by snmp_parse"
                                       : ": refused here, accepted by snmp_parse");
    } else {
      EXPECT_NE(ours, theirs) << file.name << ": no longer deviates (" << deviation->second << ")";
    }
  }
}

}  // namespace
