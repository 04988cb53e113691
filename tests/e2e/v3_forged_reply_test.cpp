// SNMPv3 replies changed, replaced, lost or sent again on their way back from the agent, by a
// relay in this process between corvane and the private agent: a GET ends with the agent's true
// value, or with the time-out status when no try got a genuine reply; never with another value,
// and never with a status that a datagram made. The engine-id probe of a new object, the time
// report of an object that knows the engine, the reply itself and the discovery of a broadcast
// request all go through the relay.
#include "api/qar_broadcast_get_data.h"
#include "corvane/iqas_var_bind.h"
#include "corvane/iqas_var_bind_list.h"
#include "snmp/pdu/iqas_snmp_packet.h"
#include "snmp/pdu/qas_snmp_packet_list.h"
#include "support/ber_tlv.h"
#include "support/udp_relay.h"
#include "support/v3_message_fields.h"
#include "support/v3_suite.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/library/keytools.h>
#include <net-snmp/library/scapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// An INTEGER the agent is told to hold, and another object for replies to other requests.
constexpr const char* kSupplyLevel = "1.3.6.1.2.1.43.11.1.1.9.1";
constexpr int kTrueLevel = 1116;

// A forged datagram ahead of the genuine one costs no wait; a try that gets only forged ones runs
// to its end, so those cases have short tries.
constexpr int kLongTryMs = 2000;
constexpr int kShortTryMs = 150;
constexpr int kThreads = 6;

using Rule = UdpRelay::Rule;
using Out = UdpRelay::Out;

enum class Outcome {
  // A genuine datagram came after each forged one: it must be taken.
  kTrueValue,
  // Every try drew only forged datagrams.
  kTimeout,
  // A forged datagram took a try's place: the next try may or may not get through in time.
  kTrueValueOrTimeout,
};

struct Case {
  std::string what;
  const User* user;
  bool engine_known;  // the object has learnt the engine id in an operation before
  int try_ms;
  Rule rule;
  Outcome outcome;
  bool broadcast = false;  // a broadcast GET (discovery, then the request), one try each
};

// Every `stride`th position below `end`, and the last one.
std::vector<size_t> positions(size_t end, size_t stride) {
  std::vector<size_t> out;
  for (size_t at = 0; at < end; at += stride) out.push_back(at);
  if (end > 0 && out.back() != end - 1) out.push_back(end - 1);
  return out;
}

// A position is taken from a reference exchange; a later exchange may differ (a try that timed
// out draws another report), and a datagram shorter than the position goes on as it came.
std::string with_byte(std::string m, size_t at, unsigned char value) {
  if (at < m.size()) m[at] = static_cast<char>(value);
  return m;
}
std::string flipped(const std::string& m, size_t at) {
  return at < m.size() ? with_byte(m, at, static_cast<unsigned char>(m[at]) ^ 0x01) : m;
}

// The agent's datagram `index` of an exchange goes to the client as `change` makes it, ahead of
// the genuine one (`keep`) or in its place.
Rule change_one(int index, std::function<std::string(const std::string&)> change, bool keep) {
  return [=](const std::string& datagram, int i) {
    std::vector<Out> out;
    if (i == index) out.push_back({change(datagram), false});
    if (i != index || keep) out.push_back({datagram, false});
    return out;
  };
}
// Every datagram of the agent from `index` on is changed; none goes on as it was.
Rule change_from(int index, std::function<Out(const std::string&)> change) {
  return [=](const std::string& datagram, int i) {
    return std::vector<Out>{i >= index ? change(datagram) : Out{datagram, false}};
  };
}
// A recorded datagram goes to the client ahead of (or in place of) the agent's datagram `index`.
Rule insert_at(int index, std::string recorded, bool keep) {
  return change_one(
      index, [recorded](const std::string&) { return recorded; }, keep);
}

// Whether the datagram is a Report in clear (an encrypted scopedPDU is no Report: the agent
// encrypts only responses).
bool is_report(const std::string& m) {
  V3MessageFields f = v3_message_fields(m);
  return f.pdu < m.size() && static_cast<unsigned char>(m[f.scoped_pdu]) == 0x30 &&
         static_cast<unsigned char>(m[f.pdu]) == 0xA8;
}

// Whether the datagram is a Report of usmStatsNotInTimeWindows (1.3.6.1.6.3.15.1.1.2.0).
bool is_time_report(const std::string& m) {
  static const std::string kCounter("\x06\x0a\x2b\x06\x01\x06\x03\x0f\x01\x01\x02\x00", 12);
  return is_report(m) && m.find(kCounter) != std::string::npos;
}

// The agent's first `count` datagrams that are no Report are lost; the rest go on.
Rule lose_replies(int count) {
  auto lost = std::make_shared<int>(0);
  return [count, lost](const std::string& datagram, int) {
    if (!is_report(datagram) && *lost < count) {
      ++*lost;
      return std::vector<Out>{};
    }
    return std::vector<Out>{{datagram, false}};
  };
}

// The Report `m` as an agent that signs its Reports sends it: authenticated (msgFlags' auth bit
// and a digest) with the key of the user's right pass phrase, localised to the agent's engine.
std::string signed_report(const std::string& m, const User& user) {
  auto span = [&m](size_t from, size_t to) { return m.substr(from, to - from); };
  size_t version = ber_value(m, 0);
  size_t global = ber_end(m, version);
  size_t security = ber_end(m, global);
  size_t scoped = ber_end(m, security);
  size_t usm = ber_value(m, security);
  size_t engine = ber_value(m, usm);
  size_t digest = ber_end(m, ber_end(m, ber_end(m, ber_end(m, engine))));
  std::string global_data = span(global, security);
  global_data[v3_message_fields(m).flags - global] |= 0x01;
  std::string usm_content = span(engine, digest) + ber_tlv(0x04, std::string(12, '\0')) +
                            span(ber_end(m, digest), ber_end(m, usm));
  std::string out = ber_tlv(0x30, span(version, global) + global_data +
                                  ber_tlv(0x04, ber_tlv(0x30, usm_content)) + span(scoped, m.size()));

  static oid md5[] = {1, 3, 6, 1, 6, 3, 10, 1, 1, 2};
  static oid sha[] = {1, 3, 6, 1, 6, 3, 10, 1, 1, 3};
  oid* protocol = user.auth == kAuthMd5 ? md5 : sha;
  V3MessageFields f = v3_message_fields(out);
  u_char ku[USM_AUTH_KU_LEN];
  size_t ku_length = sizeof ku;
  u_char kul[USM_AUTH_KU_LEN];
  size_t kul_length = sizeof kul;
  u_char mac[12];
  size_t mac_length = sizeof mac;
  const auto* bytes = reinterpret_cast<const u_char*>(out.data());
  if (generate_Ku(protocol, 10, reinterpret_cast<const u_char*>(kAuthPass), std::strlen(kAuthPass),
                  ku, &ku_length) != SNMPERR_SUCCESS ||
      generate_kul(protocol, 10, bytes + f.engine_id, f.engine_id_length, ku, ku_length, kul,
                   &kul_length) != SNMPERR_SUCCESS ||
      sc_generate_keyed_hash(protocol, 10, kul, static_cast<u_int>(kul_length), bytes,
                             static_cast<u_int>(out.size()), mac, &mac_length) != SNMPERR_SUCCESS) {
    return {};
  }
  out.replace(f.digest, mac_length, reinterpret_cast<const char*>(mac), mac_length);
  return out;
}

class V3ForgedReply : public V3Suite<V3ForgedReply> {
 public:
  static PrivateAgentOptions agent_options() {
    PrivateAgentOptions options;
    options.ipv6 = false;
    options.extra_lines = {std::string("override ") + kSupplyLevel + ".0 integer " +
                           std::to_string(kTrueLevel)};
    return options;
  }

 protected:
  static int open_through(Device& d, const User& user, const UdpRelay& relay, int try_ms,
                          int retries = 1) {
    QarUsmParams usm = params_of(user);
    return d->open("127.0.0.1", kAddressIPv4, relay.port(), 2, &usm, try_ms, retries, 0);
  }
  static int get_level(Device& d, int* value) {
    int status = d->add_oid(kSupplyLevel, true);
    return status != kOk ? status : d->get_integer(value);
  }

  // The agent's datagrams of one GET through the relay unchanged, by a new object or by one that
  // knows the engine; `oid` is the object asked for.
  static std::vector<std::string> exchange(UdpRelay& relay, const User& user, bool engine_known,
                                           const char* oid = kSupplyLevel) {
    Device d;
    int value = 0;
    char text[kQarMaxStringLength + 1] = {};
    relay.set_rule(nullptr);
    if (open_through(d, user, relay, kLongTryMs) != kOk) return {};
    if (engine_known && get_level(d, &value) != kOk) return {};
    relay.set_rule(nullptr);
    int status = d->add_oid(oid, true);
    if (status == kOk) status = oid == kSupplyLevel ? d->get_integer(&value) : d->get_string(text);
    return status == kOk ? relay.from_agent() : std::vector<std::string>{};
  }

  // Runs every case on a few threads, each with its own relay; the cases that ended otherwise
  // than they must, as lines.
  static std::vector<std::string> run(const std::vector<Case>& cases) {
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::vector<std::string> wrong;
    auto worker = [&] {
      UdpRelay relay(agent_->port());
      for (size_t i = next++; i < cases.size(); i = next++) {
        std::string line = run_one(relay, cases[i]);
        if (!line.empty()) {
          std::lock_guard<std::mutex> lock(mutex);
          wrong.push_back(line);
        }
      }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker);
    for (std::thread& t : threads) t.join();
    return wrong;
  }

  // One broadcast GET through the relay: its status and the values of its packets, or -1 when
  // it could not be made.
  static int broadcast_get(UdpRelay& relay, const User& user, int try_ms,
                           std::vector<std::string>* values) {
    QarUsmParams usm = params_of(user);
    IQarBroadcastGetData* data = qar_create_broadcast_get_data(nullptr);
    if (data == nullptr) return -1;
    IQasSnmpPacketList* packets = nullptr;
    int status = data->open("127.0.0.1", kAddressIPv4, relay.port(), 2, &usm, try_ms, 0, 0);
    if (status == kOk) status = data->add_oid(kSupplyLevel);
    if (status == kOk) status = data->get_broadcast(&packets);
    if (packets != nullptr) {
      QarPtrListPosition<IQasSnmpPacket>* pos = packets->create_position(nullptr);
      for (IQasSnmpPacket* packet = packets->get_at(pos); packet != nullptr;
           packets->move_next(pos), packet = packets->get_at(pos)) {
        IQasVarBindList* list = packet->get_pdu()->get_var_bind_list();
        IQasVarBind* var_bind = list != nullptr ? list->get_at(0) : nullptr;
        IQasValue* value = var_bind != nullptr ? var_bind->get_value() : nullptr;
        values->push_back(value != nullptr ? text_of(value->to_string(nullptr)) : "(none)");
      }
      packets->release_position(pos);
      packets->release();
    }
    data->release();
    return status;
  }

  // A broadcast GET's case: the agent answers as one responder, with its true value; a responder
  // may only be missing where the case allows a time-out.
  static std::string run_broadcast(UdpRelay& relay, const Case& c, const std::string& head) {
    relay.set_rule(c.rule);
    std::vector<std::string> values;
    int status = broadcast_get(relay, *c.user, c.try_ms, &values);
    relay.set_rule(nullptr);
    const std::vector<std::string> found = {std::to_string(kTrueLevel)};
    bool right =
        status == kOk && (values == found || (values.empty() && c.outcome != Outcome::kTrueValue));
    if (right) return "";
    std::string line = head + "status " + std::to_string(status) + ", values";
    for (const std::string& value : values) line += " " + value;
    return line;
  }

  static std::string run_one(UdpRelay& relay, const Case& c) {
    const std::string head = std::string(c.user->name) + ", " + c.what + ": ";
    if (!relay.ok()) return head + "no relay";
    if (c.broadcast) return run_broadcast(relay, c, head);
    Device d;
    if (open_through(d, *c.user, relay, c.try_ms) != kOk) return head + "open failed";
    int value = 0;
    relay.set_rule(nullptr);
    if (c.engine_known && get_level(d, &value) != kOk) return head + "no engine id learnt";
    relay.set_rule(c.rule);
    value = 0;
    int status = get_level(d, &value);
    relay.set_rule(nullptr);
    bool true_value = status == kOk && value == kTrueLevel;
    bool timeout = status == kErrTimeout;
    bool right = c.outcome == Outcome::kTrueValue ? true_value
                 : c.outcome == Outcome::kTimeout ? timeout
                                                  : true_value || timeout;
    if (right) return "";
    return head + "status " + std::to_string(status) + ", value " + std::to_string(value);
  }
};

std::string listing(const std::vector<std::string>& wrong) {
  std::string text = std::to_string(wrong.size()) + " cases ended wrongly";
  for (size_t i = 0; i < wrong.size() && i < 60; ++i) text += "\n  " + wrong[i];
  return text;
}

const std::vector<const User*> kUsers = {&kNoAuth, &kMd5Only, &kMd5Des, &kShaAes};

// Each byte of each datagram the agent sends in a GET, changed in turn and sent ahead of the
// genuine datagram: the engine-id report to a new object's probe, the time report an object that
// knows the engine gets with authentication, and the reply. A noAuthNoPriv reply is changed only
// up to its request id: what follows has no protection to test.
TEST_F(V3ForgedReply, EveryChangedByteIsDroppedAndTheGenuineReplyTaken) {
  std::vector<Case> cases;
  UdpRelay relay(agent_->port());
  ASSERT_TRUE(relay.ok());
  for (const User* user : kUsers) {
    for (bool engine_known : {false, true}) {
      std::vector<std::string> seen = exchange(relay, *user, engine_known);
      ASSERT_FALSE(seen.empty()) << user->name;
      for (size_t index = 0; index < seen.size(); ++index) {
        const std::string& datagram = seen[index];
        bool reply = index + 1 == seen.size();
        // The reply of an object that knows the engine is the same as a new object's.
        if (reply && engine_known) continue;
        size_t end = reply && user == &kNoAuth ? v3_message_fields(datagram).request_id_end
                                               : datagram.size();
        for (size_t at = 0; at < end; ++at) {
          cases.push_back({"datagram " + std::to_string(index) + (engine_known ? " (known)" : "") +
                               ", byte " + std::to_string(at),
                           user, engine_known, kLongTryMs,
                           change_one(
                               static_cast<int>(index),
                               [at](const std::string& m) { return flipped(m, at); }, true),
                           Outcome::kTrueValue});
        }
      }
    }
  }
  std::vector<std::string> wrong = run(cases);
  EXPECT_TRUE(wrong.empty()) << listing(wrong);
}

// Whole datagrams of other exchanges ahead of the genuine reply, and in its place: an older reply
// to the same request, a reply to another request, a reply signed for another user, and reports
// of earlier exchanges. Bytes changed in a try's only reply (a sample of every field): that try
// runs to its end and the next one may still get the genuine reply.
TEST_F(V3ForgedReply, DatagramsOfOtherExchangesAreDropped) {
  UdpRelay relay(agent_->port());
  ASSERT_TRUE(relay.ok());
  std::map<const User*, std::vector<std::string>> fresh, known;
  for (const User* user : kUsers) {
    fresh[user] = exchange(relay, *user, false);
    known[user] = exchange(relay, *user, true);
    ASSERT_FALSE(fresh[user].empty() || known[user].empty()) << user->name;
  }
  std::vector<Case> cases;
  for (const User* user : kUsers) {
    const User* other = user == &kShaAes ? &kMd5Only : &kShaAes;
    std::vector<std::pair<std::string, std::string>> strangers = {
        {"an older reply", fresh[user].back()},
        {"a reply to another request", exchange(relay, *user, false, kSysLocation).back()},
        {"a reply for another user", fresh[other].back()},
        {"an older engine-id report", fresh[user].front()},
        {"an older time report", known[user].front()},
    };
    const int reply = static_cast<int>(fresh[user].size()) - 1;
    for (const auto& [what, datagram] : strangers) {
      cases.push_back({what + " ahead", user, false, kLongTryMs, insert_at(reply, datagram, true),
                       Outcome::kTrueValue});
      cases.push_back({what + " in its place", user, false, kShortTryMs,
                       insert_at(reply, datagram, false), Outcome::kTrueValueOrTimeout});
    }
    const std::string& genuine = fresh[user].back();
    size_t end = user == &kNoAuth ? v3_message_fields(genuine).request_id_end : genuine.size();
    for (size_t at : positions(end, 7)) {
      cases.push_back({"byte " + std::to_string(at) + " in its place", user, false, kShortTryMs,
                       change_one(
                           reply, [at](const std::string& m) { return flipped(m, at); }, false),
                       Outcome::kTrueValueOrTimeout});
    }
  }
  std::vector<std::string> wrong = run(cases);
  EXPECT_TRUE(wrong.empty()) << listing(wrong);
}

// When every try draws only changed replies, the GET times out: with the last byte (the value's)
// one higher, with msgVersion 1 or 4, or with every datagram from another port than the one the
// request went to.
TEST_F(V3ForgedReply, OnlyForgedRepliesTimeOut) {
  std::vector<Case> cases;
  for (const User* user : kUsers) {
    auto plus_one = [](const std::string& m) {
      return Out{with_byte(m, m.size() - 1, static_cast<unsigned char>(m.back()) + 1), false};
    };
    // After the engine-id report, which the replies of every try follow. Nothing protects the
    // value of a noAuthNoPriv reply.
    if (user != &kNoAuth) {
      cases.push_back({"value + 1 in every reply", user, false, kShortTryMs,
                       change_from(1, plus_one), Outcome::kTimeout});
    }
    for (unsigned char version : {1, 4}) {
      auto versioned = [version](const std::string& m) {
        return Out{with_byte(m, v3_message_fields(m).version, version), false};
      };
      cases.push_back({"msgVersion " + std::to_string(version) + " in every reply", user, false,
                       kShortTryMs, change_from(1, versioned), Outcome::kTimeout});
      cases.push_back({"msgVersion " + std::to_string(version) + " in every datagram", user, false,
                       kShortTryMs, change_from(0, versioned), Outcome::kTimeout});
    }
    auto other_port = [](const std::string& m) { return Out{m, true}; };
    cases.push_back({"every datagram from another port", user, false, kShortTryMs,
                     change_from(0, other_port), Outcome::kTimeout});
    cases.push_back({"every reply from another port", user, true, kShortTryMs,
                     change_from(0, other_port), Outcome::kTimeout});
  }
  std::vector<std::string> wrong = run(cases);
  EXPECT_TRUE(wrong.empty()) << listing(wrong);
}

// A broadcast request takes every engine's report to its probe, then asks each responder. Each
// byte of the discovery report, and a sample of every field of the responder's datagrams,
// changed and sent ahead of the genuine datagram: the agent stays one responder with its value
// (or, where the short discovery saw nothing in time, none), and the request never fails.
TEST_F(V3ForgedReply, BroadcastRequestsKeepTheGenuineResponderAndValue) {
  UdpRelay relay(agent_->port());
  ASSERT_TRUE(relay.ok());
  std::vector<std::string> values;
  relay.set_rule(nullptr);
  ASSERT_EQ(broadcast_get(relay, kMd5Only, kLongTryMs, &values), kOk);
  ASSERT_EQ(values, std::vector<std::string>{std::to_string(kTrueLevel)});
  const std::vector<std::string> seen = relay.from_agent();
  ASSERT_GE(seen.size(), 2u);
  std::vector<Case> cases;
  for (size_t index = 0; index < seen.size(); ++index) {
    for (size_t at : positions(seen[index].size(), index == 0 ? 1 : 5)) {
      cases.push_back({"datagram " + std::to_string(index) + ", byte " + std::to_string(at),
                       &kMd5Only, false, kShortTryMs,
                       change_one(
                           static_cast<int>(index),
                           [at](const std::string& m) { return flipped(m, at); }, true),
                       Outcome::kTrueValueOrTimeout, true});
    }
  }
  std::vector<std::string> wrong = run(cases);
  EXPECT_TRUE(wrong.empty()) << listing(wrong);
}

// Each operation starts the library without the engine's boots and time, which only the engine-id
// probe of an object's first operation brings: an authenticated user's later operation spends its
// first try on the agent's notInTimeWindow Report, and with retries r outlasts r - 1 lost replies,
// where the first outlasts r. A noAuthNoPriv user is never out of its time window.
TEST_F(V3ForgedReply, ALaterAuthenticatedOperationSpendsATryOnTheTimeReport) {
  struct LossCase {
    const User* user;
    bool engine_known;
    int retries;
    int lost;
    int status;
    bool time_report;  // the agent's first datagram is its notInTimeWindow Report
  };
  const std::vector<LossCase> cases = {
      {&kMd5Only, true, 1, 0, kOk, true}, {&kMd5Only, true, 1, 1, kErrTimeout, true},
      {&kMd5Only, true, 2, 1, kOk, true}, {&kShaAes, true, 1, 1, kErrTimeout, true},
      {&kShaAes, true, 2, 1, kOk, true},  {&kMd5Only, false, 1, 1, kOk, false},
      {&kNoAuth, true, 1, 1, kOk, false},
  };
  UdpRelay relay(agent_->port());
  ASSERT_TRUE(relay.ok());
  for (const LossCase& c : cases) {
    SCOPED_TRACE(std::string(c.user->name) + (c.engine_known ? ", engine known" : ", new") +
                 ", retries " + std::to_string(c.retries) + ", lost " + std::to_string(c.lost));
    Device d;
    relay.set_rule(nullptr);
    ASSERT_EQ(open_through(d, *c.user, relay, kLongTryMs, c.retries), kOk);
    int value = 0;
    if (c.engine_known) {
      ASSERT_EQ(get_level(d, &value), kOk);
    }
    relay.set_rule(lose_replies(c.lost));
    value = 0;
    EXPECT_EQ(get_level(d, &value), c.status);
    EXPECT_EQ(value, c.status == kOk ? kTrueLevel : 0);
    std::vector<std::string> seen = relay.from_agent();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(is_time_report(seen.front()), c.time_report);
  }
  relay.set_rule(nullptr);
}

// An agent that signs the Report it sends a wrong pass phrase: the Report does not verify with
// that pass phrase's key, and is dropped as a forgery would be; the GET times out. Unsigned, as
// snmpd sends it, it ends the GET with kErrSecurity.
TEST_F(V3ForgedReply, AReportSignedToAWrongPassPhraseLooksLikeATimeOut) {
  UdpRelay relay(agent_->port());
  ASSERT_TRUE(relay.ok());
  for (const User* user : {&kMd5Only, &kShaAes}) {
    for (bool sign : {false, true}) {
      SCOPED_TRACE(std::string(user->name) + (sign ? ", signed" : ", unsigned"));
      const User& signer = *user;
      auto signed_all = std::make_shared<bool>(true);
      relay.set_rule([sign, &signer, signed_all](const std::string& datagram, int index) {
        // The first is the report to the engine-id probe, which the agent cannot sign.
        if (!sign || index == 0 || !is_report(datagram)) return std::vector<Out>{{datagram, false}};
        std::string report = signed_report(datagram, signer);
        if (report.empty()) *signed_all = false;
        return std::vector<Out>{{report, false}};
      });
      QarUsmParams usm = params_of(*user, "wrongpass123");
      Device d;
      // Only the signed case waits its tries out.
      int try_ms = sign ? kShortTryMs : kLongTryMs;
      ASSERT_EQ(d->open("127.0.0.1", kAddressIPv4, relay.port(), 2, &usm, try_ms, 1, 0), kOk);
      int value = 0;
      EXPECT_EQ(get_level(d, &value), sign ? kErrTimeout : kErrSecurity);
      EXPECT_TRUE(*signed_all);
      EXPECT_GE(relay.from_agent().size(), 2u) << "the probe's report and the digest's";
    }
  }
  relay.set_rule(nullptr);
}

}  // namespace
