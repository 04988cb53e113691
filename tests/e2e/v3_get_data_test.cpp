// SNMPv3 through the engine's data-access objects against the private agent, where a host cannot
// look: a walk to the end of the MIB, the log lines of right and wrong keys, engine discovery at
// an address (the broadcast object has no export) and the error fields of the requests on the
// wire. The user matrix runs in host/.
#include "api/qar_broadcast_get_data.h"
#include "api/qar_get_data.h"
#include "corvane/iqas_var_bind.h"
#include "corvane/iqas_var_bind_list.h"
#include "corvane/qar_status.h"
#include "net/iqar_network_address.h"
#include "runtime/log/log_level.h"
#include "runtime/log/log_test_support.h"
#include "runtime/log/logger_handle.h"
#include "runtime/text/qar_byte_string.h"
#include "snmp/pdu/iqas_snmp_packet.h"
#include "snmp/pdu/qas_snmp_packet_list.h"
#include "snmp/target/iqas_snmp_target.h"
#include "snmp/target/iqas_usm_target.h"
#include "snmp/value/qas_value_ids.h"
#include "support/secret_pieces.h"
#include "support/udp_relay.h"
#include "support/v3_message_fields.h"
#include "support/v3_suite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// One row of a walk: the name, the value's tag, its text and (for byte values) its bytes.
struct Row {
  std::string oid;
  int tag;
  std::string text;
  std::string bytes;
};

std::vector<Row> walk_rows(IQarPtrList<IQasPdu>* list) {
  std::vector<Row> out;
  QarPtrListPosition<IQasPdu>* pos = list->create_position(nullptr);
  for (IQasPdu* pdu = list->get_at(pos); pdu != nullptr;
       list->move_next(pos), pdu = list->get_at(pos)) {
    IQasVarBind* var_bind = pdu->get_var_bind_list()->get_at(0);
    IQasValue* value = var_bind->get_value();
    Row row{oid_text(var_bind->get_oid()), value->get_type(), text_of(value->to_string(nullptr)),
            ""};
    size_t length = 0;
    int err = 0;
    const unsigned char* bytes = value->get_bytes(&length, &err);
    if (err == kOk && bytes != nullptr)
      row.bytes.assign(reinterpret_cast<const char*>(bytes), length);
    out.push_back(row);
  }
  list->release_position(pos);
  return out;
}

// The error status and index the relay writes into an agent's response.
struct ErrorFields {
  unsigned char status;
  unsigned char index;
};

// A relay rule for a noAuthNoPriv user, whose PDUs travel in clear: the agent's responses take
// the error fields of `replies` in turn (counted in *written), and go on as they came after the
// last; every other datagram goes on as it came.
UdpRelay::Rule responses_with(std::vector<ErrorFields> replies, std::shared_ptr<size_t> written) {
  return [replies, written](const std::string& datagram, int) {
    std::string m = datagram;
    V3MessageFields f = v3_message_fields(m);
    if (f.pdu < m.size() && static_cast<unsigned char>(m[f.pdu]) == 0xA2 &&
        *written < replies.size()) {
      const ErrorFields& e = replies[(*written)++];
      m[ber_value(m, f.request_id_end)] = static_cast<char>(e.status);
      m[ber_value(m, ber_end(m, f.request_id_end))] = static_cast<char>(e.index);
    }
    return std::vector<UdpRelay::Out>{{m, false}};
  };
}

class V3GetData : public V3Suite<V3GetData> {};

TEST_F(V3GetData, WalkToTheEndOfTheMibEnds) {
  QarUsmParams usm = params_of(kShaAes);
  Device d;
  ASSERT_EQ(open_v3(d, families()[0], &usm), kOk);
  // The agent's last subtree: the walk runs into endOfMibView.
  const char* root = "1.3.6.1.6.3.16";
  ASSERT_EQ(d->add_oid(root, false), kOk);
  PduList out;
  EXPECT_EQ(d->walk(out.list, root), kOk);
  auto theirs = PrivateAgent::tool_lines("snmpwalk", tool_args(kShaAes, peer(families()[0])), root);
  ASSERT_FALSE(theirs.empty());
  ASSERT_EQ(theirs.back().second.rfind("No more variables left", 0), 0u) << theirs.back().second;
  theirs.pop_back();
  EXPECT_EQ(walk_oids(out.list), oids_only(theirs));
}

TEST_F(V3GetData, WalkReadsWhatAnSnmpV1WalkReads) {
  // The load table holds an Opaque float (laLoadFloat), which the library unwraps.
  const char* root = "1.3.6.1.4.1.2021.10";
  Device v1;
  ASSERT_EQ(v1->open("127.0.0.1", kAddressIPv4, agent_->port(), 0, nullptr, 2000, 1, 0), kOk);
  ASSERT_EQ(v1->add_oid(root, false), kOk);
  PduList theirs_list;
  ASSERT_EQ(v1->walk(theirs_list.list, root), kOk);
  QarUsmParams usm = params_of(kShaAes);
  Device v3;
  ASSERT_EQ(open_v3(v3, families()[0], &usm), kOk);
  ASSERT_EQ(v3->add_oid(root, false), kOk);
  PduList mine_list;
  ASSERT_EQ(v3->walk(mine_list.list, root), kOk);

  std::vector<Row> theirs = walk_rows(theirs_list.list);
  std::vector<Row> mine = walk_rows(mine_list.list);
  ASSERT_EQ(mine.size(), theirs.size());
  ASSERT_FALSE(mine.empty());
  size_t opaque_rows = 0;
  for (size_t i = 0; i < mine.size(); ++i) {
    SCOPED_TRACE(theirs[i].oid);
    EXPECT_EQ(mine[i].oid, theirs[i].oid);
    EXPECT_EQ(mine[i].tag, theirs[i].tag);
    // Only the index, name and threshold columns hold still: the load, and the error flag and
    // message that quote it, may move between the two walks.
    bool fixed = theirs[i].oid.rfind("1.3.6.1.4.1.2021.10.1.1.", 0) == 0 ||
                 theirs[i].oid.rfind("1.3.6.1.4.1.2021.10.1.2.", 0) == 0 ||
                 theirs[i].oid.rfind("1.3.6.1.4.1.2021.10.1.4.", 0) == 0;
    if (theirs[i].tag == kOpaque) {
      ++opaque_rows;
      EXPECT_EQ(mine[i].bytes.size(), theirs[i].bytes.size());
      EXPECT_EQ(mine[i].bytes.substr(0, 3), theirs[i].bytes.substr(0, 3))
          << "the wrapped float's tag and length";
    }
    if (fixed) {
      EXPECT_EQ(mine[i].text, theirs[i].text);
      EXPECT_EQ(mine[i].bytes, theirs[i].bytes);
    }
  }
  EXPECT_GT(opaque_rows, 0u);
}

// A request carries no error over SNMPv3 either: whatever error the agent's replies named, every
// request on the wire (the engine-id probe, GET, each part of a split, each GETNEXT round, SET)
// has error status and index 0. A relay writes the error fields of the agent's responses.
TEST_F(V3GetData, EveryRequestGoesOutWithoutErrorStatusOrIndex) {
  struct Case {
    const char* name;
    std::vector<ErrorFields> replies;  // the error fields of the agent's responses, in turn
    std::function<void(Device&)> calls;
    std::set<int> types;  // the PDU tags of the requests
  };
  auto read = [](Device& d, std::vector<const char*> names, int times) {
    for (const char* name : names) ASSERT_EQ(d->add_oid(name, true), kOk);
    for (int i = 0; i < times; ++i) {
      char text[kQarMaxStringLength + 1];
      d->get_string(text);
    }
  };
  auto read_both_twice = [&](Device& d) { read(d, {kSysLocation, kSysContact}, 2); };
  auto write = [](Device& d, int times) {
    for (int i = 0; i < times; ++i) {
      ASSERT_EQ(d->add_oid_integer(kEnableAuthenTraps, "0", 1), kOk);
      d->set();
    }
  };
  const std::vector<Case> cases = {
      {"GETs after noSuchName", {{2, 1}, {2, 2}}, read_both_twice, {0xA0}},
      {"GETs after genErr", {{5, 1}, {5, 2}}, read_both_twice, {0xA0}},
      {"the parts of a split after genErr and tooBig", {{5, 2}, {1, 0}}, read_both_twice, {0xA0}},
      {"the rounds of a walk after genErr, and a GET after its last",
       {{5, 1}, {0, 0}, {0, 0}, {2, 1}},
       [&](Device& d) {
         read(d, {kSysLocation}, 1);
         ASSERT_EQ(d->add_oid(kSystem, false), kOk);
         PduList out;
         d->walk(out.list, kSystem);
         read(d, {}, 1);
       },
       {0xA0, 0xA1}},
      {"SETs after noAccess, genErr and tooBig",
       {{6, 1}, {5, 1}, {1, 0}},
       [&](Device& d) { write(d, 4); },
       {0xA0, 0xA3}},
  };
  UdpRelay relay(agent_->port());
  ASSERT_TRUE(relay.ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto responses = std::make_shared<size_t>(0);
    relay.set_rule(responses_with(c.replies, responses));
    QarUsmParams usm = params_of(kNoAuth);
    Device d;
    ASSERT_EQ(d->open("127.0.0.1", kAddressIPv4, relay.port(), 2, &usm, 2000, 1, 0), kOk);
    c.calls(d);
    EXPECT_EQ(*responses, c.replies.size()) << "every error was sent";
    std::set<int> types;
    std::vector<std::string> with_errors;
    for (const std::string& m : relay.from_client()) {
      size_t pdu = v3_message_fields(m).pdu;
      ASSERT_LT(pdu, m.size());
      types.insert(static_cast<unsigned char>(m[pdu]));
      BerErrorFields errors = ber_error_fields(m, pdu);
      if (errors.status != 0 || errors.index != 0) {
        with_errors.push_back("tag " + std::to_string(static_cast<unsigned char>(m[pdu])) + ": " +
                              std::to_string(errors.status) + "/" + std::to_string(errors.index));
      }
    }
    EXPECT_EQ(types, c.types);
    EXPECT_EQ(with_errors, std::vector<std::string>{});
  }
}

// Over SNMPv3 an error status outside 0 to 18 (a negative one too) is a refusal, as every error
// status but noError is: nothing is read or taken out. (An SNMPv1 one does not decode.)
TEST_F(V3GetData, AnErrorStatusOutsideTheProtocolIsARefusal) {
  UdpRelay relay(agent_->port());
  ASSERT_TRUE(relay.ok());
  for (unsigned char status : {0xFF, 0x13, 0x80}) {
    SCOPED_TRACE(static_cast<int>(status));
    auto written = std::make_shared<size_t>(0);
    relay.set_rule(responses_with({{status, 1}}, written));
    QarUsmParams usm = params_of(kNoAuth);
    Device d;
    ASSERT_EQ(d->open("127.0.0.1", kAddressIPv4, relay.port(), 2, &usm, 2000, 1, 0), kOk);
    std::string location = "untouched";
    EXPECT_EQ(get_string(d, kSysLocation, &location), kErrFailed);
    EXPECT_EQ(*written, 1u);
    relay.set_rule(nullptr);
    EXPECT_EQ(get_string(d, kSysContact, &location), kOk) << "sysLocation stayed, read first";
    EXPECT_EQ(location, PrivateAgent::location_text());
  }
}

TEST_F(V3GetData, NoPassPhraseReachesTheLog) {
  // A fresh log manager before and after, so that no logger keeps the test's output.
  struct FreshManager {
    FreshManager() { QarLogManagerControl::reset(); }
    ~FreshManager() { QarLogManagerControl::reset(); }
  };
  CaptureOutput output("capture");
  FreshManager fresh;
  IQarLogger* logger = snmp_logger.get();
  ASSERT_EQ(logger->add_output(&output), kOk);
  logger->set_level_mask(kLogAll);
  // Wrong ones longer than any string keeps inline; all are looked for in pieces too.
  const std::string wrong_auth = "wrong-auth-phrase-longer-than-inline";
  const std::string wrong_priv = "another-wrong-privacy-phrase-4711";
  const std::vector<std::pair<const char*, const char*>> rounds = {
      {kAuthPass, kPrivPass}, {wrong_auth.c_str(), kPrivPass}, {kAuthPass, wrong_priv.c_str()}};
  for (const auto& [auth, priv] : rounds) {
    QarUsmParams usm = params_of(kMd5Des, auth, priv);
    Device d;
    ASSERT_EQ(open_v3(d, families()[0], &usm, 300, 0), kOk);
    std::string location;
    get_string(d, kSysLocation, &location);
  }
  std::vector<std::string> lines = output.lines();
  EXPECT_FALSE(lines.empty()) << "the operations are traced";
  const std::vector<std::string> secrets =
      secret_pieces({kAuthPass, kPrivPass, wrong_auth, wrong_priv});
  for (const std::string& line : lines) {
    for (const std::string& secret : secrets) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

TEST_F(V3GetData, EngineDiscoveryAtAnAddressFindsTheAgent) {
  QarUsmParams usm = params_of(kShaAes);
  IQarBroadcastGetData* data = qar_create_broadcast_get_data(nullptr);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->open("127.0.0.1", kAddressIPv4, agent_->port(), 2, &usm, 300, 1, 0), kOk);
  ASSERT_EQ(data->add_oid(kSysLocation), kOk);
  IQasSnmpPacketList* packets = nullptr;
  ASSERT_EQ(data->get_broadcast(&packets), kOk);
  ASSERT_NE(packets, nullptr);
  ASSERT_EQ(packets->get_count(), 1u);
  QarPtrListPosition<IQasSnmpPacket>* pos = packets->create_position(nullptr);
  IQasSnmpPacket* packet = packets->get_at(pos);
  packets->release_position(pos);
  IQasSnmpTarget* target = packet->get_target();
  IQasUsmTarget* usm_target = nullptr;
  target->query_interface(kIidUsmTargetA, reinterpret_cast<void**>(&usm_target));
  ASSERT_NE(usm_target, nullptr);
  EXPECT_STREQ(target->get_address()->get_text(), "127.0.0.1");
  EXPECT_EQ(target->get_address()->get_port(), agent_->port());
  // The agent's engine id, as its own tool reports it.
  auto engine = PrivateAgent::tool_lines("snmpget", tool_args(kShaAes, peer(families()[0])),
                                         "1.3.6.1.6.3.10.2.1.1.0");
  ASSERT_EQ(engine.size(), 1u);
  std::string theirs;
  for (char c : engine[0].second) {
    if (std::isxdigit(static_cast<unsigned char>(c))) theirs += c;
  }
  std::string mine;
  IQarByteString* id = usm_target->get_engine_id();
  char digits[3];
  for (uint64_t i = 0; i < id->get_length(); ++i) {
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(id->get_data()[i]));
    mine += digits;
  }
  EXPECT_EQ(mine, theirs);
  IQasValue* value = packet->get_pdu()->get_var_bind_list()->get_at(0)->get_value();
  EXPECT_EQ(text_of(value->to_string(nullptr)), PrivateAgent::location_text());
  packets->release();
  data->release();
}

TEST_F(V3GetData, EngineDiscoveryWithoutAnswerGivesAnEmptyList) {
  SilentPort silent;
  ASSERT_TRUE(silent.ok());
  QarUsmParams usm = params_of(kShaAes);
  IQarBroadcastGetData* data = qar_create_broadcast_get_data(nullptr);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->open("127.0.0.1", kAddressIPv4, silent.port(), 2, &usm, 200, 1, 0), kOk);
  ASSERT_EQ(data->add_oid(kSysLocation), kOk);
  IQasSnmpPacketList* packets = nullptr;
  ASSERT_EQ(data->get_broadcast(&packets), kOk);
  ASSERT_NE(packets, nullptr);
  EXPECT_EQ(packets->get_count(), 0u);
  EXPECT_EQ(silent.drain().size(), 2u) << "the probe and its one retry";
  packets->release();
  data->release();
}

}  // namespace
