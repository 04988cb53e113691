// The library as a host sees it: libcorvane.so and the public headers only, against a private
// snmpd, with Net-SNMP's own tools as the reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "corvane/corvane.h"
#include "host_versions.h"
#include "support/agent_suite.h"
#include "support/host_objects.h"
#include "support/private_agent.h"
#include "support/v3_suite.h"

namespace {

constexpr const char* kSysDescr = "1.3.6.1.2.1.1.1";
constexpr const char* kIpDefaultTtl = "1.3.6.1.2.1.4.2";
constexpr const char* kBigExtend = "1.3.6.1.4.1.8072.1.3.2.3.1.2.3.98.105.103";

// The first OID of each PDU of a walk, with its value's text.
std::vector<std::pair<std::string, std::string>> answers(IQarPtrList<IQasPdu>* list) {
  std::vector<std::pair<std::string, std::string>> out;
  QarPtrListPosition<IQasPdu>* pos = list->create_position(nullptr);
  for (IQasPdu* pdu = list->get_at(pos); pdu != nullptr;
       list->move_next(pos), pdu = list->get_at(pos)) {
    IQasVarBind* vb = pdu->get_var_bind_list()->get_at(0);
    out.emplace_back(oid_text(vb->get_oid()), text_of(vb->get_value()->to_string(nullptr)));
  }
  list->release_position(pos);
  return out;
}

// snmpwalk -v1 -On -Oq: ".oid value" per line.
std::vector<std::pair<std::string, std::string>> reference_walk(const std::string& peer,
                                                                const std::string& community,
                                                                const std::string& root) {
  std::string out =
      PrivateAgent::run_tool("snmpwalk", {"-v1", "-c", community, "-On", "-Oq", peer, root});
  std::vector<std::pair<std::string, std::string>> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != '.') continue;
    size_t space = line.find(' ');
    lines.emplace_back(line.substr(1, space - 1),
                       space == std::string::npos ? "" : line.substr(space + 1));
  }
  return lines;
}

std::vector<std::string> oids_only(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<std::string> out;
  for (const auto& p : pairs) out.push_back(p.first);
  return out;
}

std::string tool_value(const std::string& peer, const std::string& oid) {
  std::string out =
      PrivateAgent::run_tool("snmpget", {"-v1", "-c", "public", "-On", "-Oqv", peer, oid});
  while (!out.empty() && (out.back() == '\n' || out.back() == '"')) out.pop_back();
  if (!out.empty() && out.front() == '"') out.erase(0, 1);
  return out;
}

class HostInterface : public AgentSuite<HostInterface> {
 protected:
  static std::string peer() { return "127.0.0.1:" + std::to_string(agent_->port()); }
  static int open_v4(Device& d, const char* community = nullptr, int max_size = 0) {
    if (community != nullptr) d->set_community(community);
    return d->open("127.0.0.1", kAddressIPv4, agent_->port(), 1, nullptr, 2000, 1, max_size);
  }
};

// GETs over both families give what snmpget gives.
TEST_F(HostInterface, GetsOverIpv4AndIpv6) {
  struct Family {
    const char* host;
    AddressType type;
  };
  std::vector<Family> families = {{"127.0.0.1", kAddressIPv4}};
  if (agent_->has_ipv6()) families.push_back({"::1", kAddressIPv6});
  for (const Family& f : families) {
    SCOPED_TRACE(f.host);
    Device d;
    ASSERT_EQ(d->open(f.host, f.type, agent_->port(), 1, nullptr, 2000, 1, 0), 0);
    ASSERT_EQ(d->add_oid(kIfNumber, true), 0);
    int interfaces = 0;
    ASSERT_EQ(d->get_integer(&interfaces), 0);
    EXPECT_EQ(std::to_string(interfaces), tool_value(peer(), std::string(kIfNumber) + ".0"));

    ASSERT_EQ(d->add_oid(kIpDefaultTtl, true), 0);
    ASSERT_EQ(d->add_oid(kIfNumber, true), 0);
    int both[2] = {0, 0};
    ASSERT_EQ(d->get_integers(both, 2), 0);
    EXPECT_EQ(std::to_string(both[0]), tool_value(peer(), std::string(kIpDefaultTtl) + ".0"));
    EXPECT_EQ(both[1], interfaces);

    ASSERT_EQ(d->add_oid(kSysLocation, true), 0);
    char text[kQarMaxStringLength + 1];
    ASSERT_EQ(d->get_string(text), 0);
    EXPECT_STREQ(text, PrivateAgent::location_text());
  }
}

// snmpEnableAuthenTraps is writable as long as the configuration does not set it.
TEST_F(HostInterface, SetAndReadBack) {
  struct Case {
    const char* community;
    const char* oid;
    int value;
    int result;
    int read_back;
  };
  std::vector<Case> cases = {
      {"private", kEnableAuthenTraps, 1, 0, 1},  {"private", kEnableAuthenTraps, 2, 0, 2},
      {"private", kEnableAuthenTraps, 7, -1, 2},  // badValue: the agent refused it
      {"public", kEnableAuthenTraps, 1, -7, 2},   // read-only community: noSuchName
      {"private", kIfNumber, 9, -7, 0},           // read-only object: noSuchName
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.community) + " " + c.oid + " " + std::to_string(c.value));
    Device writer;
    ASSERT_EQ(open_v4(writer, c.community), 0);
    ASSERT_EQ(writer->add_oid_integer(c.oid, "0", c.value), 0);
    EXPECT_EQ(writer->set(), c.result);
    if (c.read_back == 0) continue;
    Device reader;
    ASSERT_EQ(open_v4(reader), 0);
    ASSERT_EQ(reader->add_oid(c.oid, true), 0);
    int value = 0;
    ASSERT_EQ(reader->get_integer(&value), 0);
    EXPECT_EQ(value, c.read_back);
    EXPECT_EQ(tool_value(peer(), std::string(c.oid) + ".0"), std::to_string(c.read_back));
  }
}

TEST_F(HostInterface, WalkOfTheSystemGroupEqualsSnmpwalk) {
  Device d;
  ASSERT_EQ(open_v4(d), 0);
  ASSERT_EQ(d->add_oid(kSystem, false), 0);
  PduList out;
  ASSERT_EQ(d->walk(out.list, kSystem), 0);
  auto mine = answers(out.list);
  auto theirs = reference_walk(peer(), "public", kSystem);
  ASSERT_FALSE(theirs.empty());
  EXPECT_EQ(oids_only(mine), oids_only(theirs));
  for (size_t i = 0; i < mine.size() && i < theirs.size(); ++i) {
    if (theirs[i].second.front() == '"') {
      EXPECT_EQ("\"" + mine[i].second + "\"", theirs[i].second) << mine[i].first;
    }
  }
}

// The end of a view (noSuchName for the sysonly community) and the end of the MIB end a walk.
TEST_F(HostInterface, WalkEndsAtTheEndOfAViewAndOfTheMib) {
  {
    Device d;
    ASSERT_EQ(open_v4(d, "sysonly"), 0);
    ASSERT_EQ(d->add_oid("1.3.6.1", false), 0);
    PduList out;
    ASSERT_EQ(d->walk(out.list, "1.3.6.1"), 0);
    EXPECT_EQ(oids_only(answers(out.list)),
              oids_only(reference_walk(peer(), "sysonly", "1.3.6.1")));
    EXPECT_GT(out.list->get_count(), 5u);
  }
  auto tail = reference_walk(peer(), "public", "1.3.6.1.6.3.16");
  ASSERT_GE(tail.size(), 2u);
  Device d;
  ASSERT_EQ(open_v4(d), 0);
  ASSERT_EQ(d->add_oid(tail[tail.size() - 2].first.c_str(), false), 0);
  PduList out;
  ASSERT_EQ(d->walk(out.list, "1.3.6.1"), 0);
  auto mine = answers(out.list);
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].first, tail.back().first);
}

TEST_F(HostInterface, SilentPortGetsRetriesPlusOneIdenticalRequests) {
  SilentPort silent;
  ASSERT_TRUE(silent.ok());
  Device d;
  ASSERT_EQ(d->open("127.0.0.1", kAddressIPv4, silent.port(), 1, nullptr, 200, 2, 0), 0);
  ASSERT_EQ(d->add_oid(kSysDescr, true), 0);
  int value = 0;
  EXPECT_EQ(d->get_integer(&value), -203);
  const std::vector<std::string>& seen = silent.drain();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[1], seen[2]);
}

TEST_F(HostInterface, TwoThreadsWithTheirOwnObjects) {
  std::vector<int> failures(2, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([t, &failures] {
      Device d;
      if (open_v4(d) != 0) {
        failures[t] = 1000;
        return;
      }
      for (int i = 0; i < 50; ++i) {
        char text[kQarMaxStringLength + 1];
        d->add_oid(t == 0 ? kSysLocation : kSysContact, true);
        if (d->get_string(text) != 0 ||
            std::string(text) !=
                (t == 0 ? PrivateAgent::location_text() : PrivateAgent::contact_text())) {
          ++failures[t];
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures, (std::vector<int>{0, 0}));
}

// An agent that sends at most 484 bytes answers tooBig: the library splits the request.
class SmallMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    PrivateAgentOptions options;
    options.small_messages = true;
    options.ipv6 = false;
    ASSERT_TRUE(agent_.start(options)) << "no private agent: " << agent_.why();
  }
  PrivateAgent agent_;
};

int open_small(Device& d, const PrivateAgent& agent, int version) {
  QarUsmParams usm = {"shaaes",      kAuthPriv,     kAuthSha, kPrivAes,
                      "authpass123", "privpass123", nullptr};
  return d->open("127.0.0.1", kAddressIPv4, agent.port(), version, &usm, 2000, 1, 0);
}

// Even two of the long objects are too big for this agent: three are split down to single
// objects. A read leaves the other answers in the object's PDU, and they are asked again, with
// NULL values, by the next read, which is split again.
TEST_F(SmallMessages, LongObjectsAreSplitAndAnswered) {
  for (const Version& v : kVersions) {
    SCOPED_TRACE(v.name);
    Device d;
    ASSERT_EQ(open_small(d, agent_, v.code), 0);
    const char* oids[] = {kSysLocation, kSysContact, kSysLocation, kSysContact, kSysLocation};
    for (const char* oid : oids) ASSERT_EQ(d->add_oid(oid, true), 0);
    for (const char* oid : oids) {
      char text[kQarMaxStringLength + 1] = {};
      ASSERT_EQ(d->get_string(text), 0) << oid;
      EXPECT_STREQ(
          text, oid == kSysLocation ? PrivateAgent::location_text() : PrivateAgent::contact_text());
    }
    char text[kQarMaxStringLength + 1];
    EXPECT_EQ(d->get_string(text), -7) << "nothing left to read";
  }
}

// One object whose answer alone is too big cannot be split; a SET is never split. Either fails
// and stays in the object: the next request carries it and fails the same way.
TEST_F(SmallMessages, WhatCannotBeSplitFailsAndStays) {
  struct Case {
    const Version& version;
    int result;
  };
  const Case cases[] = {{kVersions[0], -212}, {kVersions[1], -210}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version.name);
    Device d;
    ASSERT_EQ(open_small(d, agent_, c.version.code), 0);
    ASSERT_EQ(d->add_oid(kBigExtend, false), 0);
    char text[kQarMaxStringLength + 1];
    EXPECT_EQ(d->get_string(text), c.result);
    EXPECT_EQ(d->get_string(text), c.result);
  }
}

}  // namespace
