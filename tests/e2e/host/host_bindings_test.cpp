// Which bindings a request reads and writes, as a host sees it (libcorvane.so and the public
// headers), against a private snmpd, over SNMPv1 and SNMPv3 alike, with Net-SNMP's tools as the
// reference and as the other manager of the agent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "corvane/corvane.h"
#include "host_versions.h"
#include "support/v3_suite.h"

namespace {

constexpr const char* kServices = "1.3.6.1.2.1.1.7.0";
constexpr const char* kMissing = "1.3.6.1.2.1.1.99.0";
constexpr const char* kAlsoMissing = "1.3.6.1.2.1.1.98.0";
constexpr const char* kIfNumberInstance = "1.3.6.1.2.1.2.1.0";
constexpr const char* kDefaultTtl = "1.3.6.1.2.1.4.2.0";
constexpr const char* kContact = "1.3.6.1.2.1.1.4.0";
constexpr const char* kLocation = "1.3.6.1.2.1.1.6.0";
constexpr const char* kEnableAuthenTrapsInstance = "1.3.6.1.2.1.11.30.0";
constexpr const char* kSupplyLevel = "1.3.6.1.2.1.43.11.1.1.9.1.1";

// An agent with sysServices, a sysLocation and a supply level that managers may write.
class HostBindings : public V3Suite<HostBindings> {
 public:
  static PrivateAgentOptions agent_options() { return writable_agent_options(); }

 protected:
  // SNMPv1 with the community that may write, or SNMPv3 as a user that may.
  static int open(Device& d, const Version& v, int max_message_size = 0) {
    d->set_community("private");
    QarUsmParams usm = params_of(kMd5Des);
    return d->open("127.0.0.1", kAddressIPv4, agent_->port(), v.code, &usm, 2000, 1,
                   max_message_size);
  }
  static std::vector<std::string> tool_args_of(const Version& v) {
    if (v.code == 2) return tool_args(kMd5Des, peer(families()[0]));
    return {"-v1", "-c", "private", "-On", "-Oq", "-r1", "-t2", peer(families()[0])};
  }
  // What Net-SNMP's snmpget reads of each object, -1 for one the agent lacks.
  static std::vector<int> reference(const Version& v, const std::vector<std::string>& oids) {
    std::vector<std::string> args = tool_args_of(v);
    args.insert(args.end(), oids.begin(), oids.end() - 1);
    auto lines = PrivateAgent::tool_lines("snmpget", args, oids.back());
    std::vector<int> values;
    for (const std::string& oid : oids) {
      int value = -1;
      for (const auto& [name, text] : lines) {
        char* end = nullptr;
        long number = std::strtol(text.c_str(), &end, 10);
        if (name == oid && !text.empty() && *end == '\0') value = static_cast<int>(number);
      }
      values.push_back(value);
    }
    return values;
  }
  // Another manager writes an object of the agent.
  static void another_manager_sets(const char* oid, const char* type, const std::string& value) {
    ASSERT_TRUE(agent_->set_object(oid, type, value)) << "snmpset of " << oid;
  }
};

// An object the agent lacks reads as missing; every other object of the request reads what the
// agent holds, as Net-SNMP's snmpget reads it, also when the request is split.
TEST_F(HostBindings, MissingObjectsLeaveTheOthersTheirValues) {
  struct Case {
    const char* name;
    std::vector<std::string> oids;
    int max_message_size;  // 0: the cap
  };
  const std::vector<Case> cases = {
      {"one missing between two", {kServices, kMissing, kServices}, 0},
      {"two missing", {kMissing, kIfNumberInstance, kAlsoMissing, kDefaultTtl}, 0},
      {"all missing", {kMissing, kAlsoMissing}, 0},
      {"none missing", {kIfNumberInstance, kDefaultTtl}, 0},
      {"split, missing objects in the parts",
       {kServices, kMissing, kIfNumberInstance, kAlsoMissing, kDefaultTtl, kMissing, kServices,
        kIfNumberInstance},
       110},
  };
  for (const Version& v : kVersions) {
    for (const Case& c : cases) {
      // An SNMPv3 message's own header leaves no room for a binding in so few bytes.
      if (v.code == 2 && c.max_message_size != 0) continue;
      SCOPED_TRACE(std::string(v.name) + ", " + c.name);
      Device d;
      ASSERT_EQ(open(d, v, c.max_message_size), kOk);
      for (const std::string& oid : c.oids) ASSERT_EQ(d->add_oid(oid.c_str(), false), kOk);
      std::vector<int> values(c.oids.size(), -5);
      EXPECT_EQ(d->get_integers(values.data(), static_cast<int>(values.size())), kOk);
      EXPECT_EQ(values, reference(v, c.oids));
    }
  }
}

// A SET writes what the host added with add_oid_integer since its last request, and never again
// what a read or an earlier SET left in the object, whatever another manager wrote meanwhile.
TEST_F(HostBindings, ASetWritesOnlyWhatTheHostGave) {
  struct Case {
    const char* name;
    std::function<void(Device&)> host;
    std::vector<std::pair<const char*, std::string>> agent_holds;
  };
  const std::vector<Case> cases = {
      {"after a read that left a binding",
       [](Device& d) {
         ASSERT_EQ(d->add_oid(kContact, false), kOk);
         ASSERT_EQ(d->add_oid(kLocation, false), kOk);
         char contact[kQarMaxStringLength + 1];
         ASSERT_EQ(d->get_string(contact), kOk);
         another_manager_sets(kLocation, "s", "Room 3");
         ASSERT_EQ(d->add_oid_integer(kEnableAuthenTrapsInstance, "", 1), kOk);
         EXPECT_EQ(d->set(), kOk);
       },
       {{kLocation, "Room 3"}, {kEnableAuthenTrapsInstance, "1"}}},
      {"after a SET",
       [](Device& d) {
         ASSERT_EQ(d->add_oid_integer(kEnableAuthenTrapsInstance, "", 1), kOk);
         ASSERT_EQ(d->set(), kOk);
         another_manager_sets(kEnableAuthenTrapsInstance, "i", "2");
         ASSERT_EQ(d->add_oid_integer(kSupplyLevel, "", 50), kOk);
         EXPECT_EQ(d->set(), kOk);
       },
       {{kEnableAuthenTrapsInstance, "2"}, {kSupplyLevel, "50"}}},
      {"after a read that left a missing object",
       [](Device& d) {
         ASSERT_EQ(d->add_oid(kIfNumberInstance, false), kOk);
         ASSERT_EQ(d->add_oid(kMissing, false), kOk);
         int interfaces = 0;
         ASSERT_EQ(d->get_integer(&interfaces), kOk);
         ASSERT_EQ(d->add_oid_integer(kSupplyLevel, "", 40), kOk);
         EXPECT_EQ(d->set(), kOk);
       },
       {{kSupplyLevel, "40"}}},
      {"nothing added since the last request",
       [](Device& d) {
         ASSERT_EQ(d->add_oid_integer(kSupplyLevel, "", 30), kOk);
         ASSERT_EQ(d->set(), kOk);
         another_manager_sets(kSupplyLevel, "i", "70");
         EXPECT_EQ(d->set(), kErrBadArgument);
       },
       {{kSupplyLevel, "70"}}},
  };
  for (const Version& v : kVersions) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(v.name) + ", " + c.name);
      another_manager_sets(kLocation, "s", "Room 2");
      another_manager_sets(kEnableAuthenTrapsInstance, "i", "2");
      another_manager_sets(kSupplyLevel, "i", "80");
      Device d;
      ASSERT_EQ(open(d, v), kOk);
      c.host(d);
      for (const auto& [oid, value] : c.agent_holds)
        EXPECT_EQ(agent_->object_value(oid), value) << oid;
    }
  }
}

}  // namespace
