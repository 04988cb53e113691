// An agent reinstalled on the same address with a new engine id, and a report from another engine
// forged on the way: the data-access object that knew the old engine id reaches the agent's
// engine again, for every security level, and no worker crashes on what the library held of the
// operation that the report ended.
#include "support/ber_tlv.h"
#include "support/udp_relay.h"
#include "support/v3_message_fields.h"
#include "support/v3_suite.h"

#include <string>
#include <vector>

namespace {

constexpr const char* kEngineIdOid = "1.3.6.1.6.3.10.2.1.1.0";

// An INTEGER from 0 to 127.
std::string small_integer(int value) {
  return ber_tlv(0x02, std::string(1, static_cast<char>(value)));
}

// An unauthenticated report of an unknown engine id from another engine than the one that sent
// `answer`, with the message id and user of `answer`: what an agent reinstalled in the meantime
// answers, and what anyone on the path can send.
std::string other_engine_report(const std::string& answer) {
  const V3MessageFields f = v3_message_fields(answer);
  const std::string user = answer.substr(f.user_name, f.user_name_length);
  std::string engine = answer.substr(f.engine_id, f.engine_id_length);
  engine.back() = static_cast<char>(engine.back() ^ 0x01);
  const std::string unknown_engine_ids("\x2b\x06\x01\x06\x03\x0f\x01\x01\x04\x00", 10);
  const std::string header = ber_tlv(0x02, answer.substr(f.msg_id, f.msg_id_length)) +
                             ber_tlv(0x02, std::string("\x00\xff\xe3", 3)) +
                             ber_tlv(0x04, std::string(1, '\0')) + small_integer(3);
  const std::string security =
      ber_tlv(0x30, ber_tlv(0x04, engine) + small_integer(1) + small_integer(1) +
                        ber_tlv(0x04, user) + ber_tlv(0x04, "") + ber_tlv(0x04, ""));
  const std::string bindings =
      ber_tlv(0x30, ber_tlv(0x30, ber_tlv(0x06, unknown_engine_ids) + ber_tlv(0x41, "\x01")));
  const std::string report =
      ber_tlv(0xa8, small_integer(0) + small_integer(0) + small_integer(0) + bindings);
  return ber_tlv(0x30, small_integer(3) + ber_tlv(0x30, header) + ber_tlv(0x04, security) +
                           ber_tlv(0x30, ber_tlv(0x04, engine) + ber_tlv(0x04, "") + report));
}

class V3EngineChange : public V3Suite<V3EngineChange> {
 protected:
  // A GET of sysLocation.0 through the object.
  static int get_location(Device& d, std::string* text) {
    int status = d->add_oid("1.3.6.1.2.1.1.6", true);
    if (status != kOk) return status;
    char buffer[kQarMaxStringLength + 1] = {};
    status = d->get_string(buffer);
    *text = buffer;
    return status;
  }
  // The agent's engine id, as Net-SNMP's snmpget reads it.
  static std::string engine_id() {
    auto lines =
        PrivateAgent::tool_lines("snmpget", tool_args(kNoAuth, peer(families()[0])), kEngineIdOid);
    return lines.size() == 1 ? lines[0].second : "";
  }
};

TEST_F(V3EngineChange, AnObjectReachesItsAgentAgainAfterTheAgentIsReinstalled) {
  int reinstalls = 0;
  for (const User* user : {&kNoAuth, &kMd5Only, &kShaAes}) {
    // An engine id the configuration names, and the random one an agent makes on its first start.
    for (bool named : {true, false}) {
      SCOPED_TRACE(std::string(user->name) + (named ? ", named engine id" : ", random engine id"));
      Device d;
      QarUsmParams usm = params_of(*user);
      ASSERT_EQ(open_v3(d, families()[0], &usm, 1000, 1), kOk);
      std::string text;
      ASSERT_EQ(get_location(d, &text), kOk);

      const std::string before = engine_id();
      PrivateAgentOptions options;
      if (named) options.engine_id = "reinstalled-" + std::to_string(++reinstalls);
      ASSERT_TRUE(agent_->restart(options)) << agent_->why();
      ASSERT_NE(engine_id(), before) << "the agent kept its engine id";
      text.clear();
      EXPECT_EQ(get_location(d, &text), kOk);
      EXPECT_EQ(text, PrivateAgent::location_text());
      // The engine id learnt again serves the next operations too.
      for (int again = 0; again < 2; ++again) {
        text.clear();
        EXPECT_EQ(get_location(d, &text), kOk);
        EXPECT_EQ(text, PrivateAgent::location_text());
      }
    }
  }
}

// The forged report answers the request's message id ahead of the agent's answer. Ahead of the
// first answer only, the engine is discovered again and the request then reads the value; ahead
// of every answer, the discovery takes the forged engine id too and the operation ends with a
// status. Either way the object reads the value once the reports stop.
TEST_F(V3EngineChange, AReportFromAnotherEngineEndsInRediscoveryOrAStatus) {
  UdpRelay relay(agent_->port());
  ASSERT_TRUE(relay.ok());
  struct Case {
    const char* what;
    bool every_answer;
    int status;
  };
  const Case cases[] = {{"ahead of the first answer", false, kOk},
                        {"ahead of every answer", true, kErrNoResponse}};
  for (const User* user : {&kNoAuth, &kMd5Only, &kShaAes}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(user->name) + ", " + c.what);
      relay.set_rule(nullptr);
      Device d;
      QarUsmParams usm = params_of(*user);
      ASSERT_EQ(d->open("127.0.0.1", kAddressIPv4, relay.port(), 2, &usm, 1000, 1, 0), kOk);
      std::string text;
      ASSERT_EQ(get_location(d, &text), kOk);

      relay.set_rule([&c](const std::string& datagram, int index) {
        std::vector<UdpRelay::Out> out;
        if (c.every_answer || index == 0) out.push_back({other_engine_report(datagram)});
        out.push_back({datagram});
        return out;
      });
      text.clear();
      EXPECT_EQ(get_location(d, &text), c.status);
      if (c.status == kOk) {
        EXPECT_EQ(text, PrivateAgent::location_text());
      }

      relay.set_rule(nullptr);
      text.clear();
      EXPECT_EQ(get_location(d, &text), kOk);
      EXPECT_EQ(text, PrivateAgent::location_text());
    }
  }
}

}  // namespace
