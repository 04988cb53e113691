// The examples of the exported header run as they stand, over SNMPv1 and SNMPv3, against a
// private agent that holds what they say: the build copies each one out of the header, so that
// the header and the library cannot drift apart.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "corvane/corvane.h"
#include "host_versions.h"
#include "support/v3_suite.h"

namespace {

class HeaderExamples : public AgentSuite<HeaderExamples>,
                       public ::testing::WithParamInterface<Version> {
 public:
  // sysServices.0 is 72; sysLocation.0 "Room 2" and a supply level may be written.
  static PrivateAgentOptions agent_options() { return writable_agent_options(); }

  static std::string peer() { return "127.0.0.1:" + std::to_string(agent_->port()); }
  // The system group as snmpwalk reads it: (OID, value) of each object.
  static std::vector<std::pair<std::string, std::string>> system_group() {
    return PrivateAgent::tool_lines("snmpwalk", {"-v1", "-c", "public", "-On", "-Oq", peer()},
                                    "1.3.6.1.2.1.1");
  }
  static void set_with_tool(const char* oid, const char* type, const std::string& value) {
    EXPECT_TRUE(agent_->set_object(oid, type, value)) << "snmpset of " << oid;
  }

 protected:
  void SetUp() override {
    AgentSuite::SetUp();
    if (HasFatalFailure()) return;
    set_with_tool("1.3.6.1.2.1.1.6.0", "s", "Room 2");
    set_with_tool("1.3.6.1.2.1.11.30.0", "i", "1");
    set_with_tool("1.3.6.1.2.1.43.11.1.1.9.1.1", "i", "80");
    QarUsmParams usm = params_of(kMd5Des);
    device_->set_community("private");
    ASSERT_EQ(
        device_->open("127.0.0.1", kAddressIPv4, agent_->port(), GetParam().code, &usm, 2000, 1, 0),
        kOk);
  }

  Device device_;
};

void another_manager_sets(const char* oid, const char* text) {
  HeaderExamples::set_with_tool(oid, "s", text);
}
void another_manager_sets(const char* oid, int value) {
  HeaderExamples::set_with_tool(oid, "i", std::to_string(value));
}

TEST_P(HeaderExamples, ABindingLeftForTheNextRead) {
  IQarGetData* data = device_.data;
#define EXAMPLE_a_binding_left_for_the_next_read
#include "iqar_get_data_examples.inc"
#undef EXAMPLE_a_binding_left_for_the_next_read
  EXPECT_EQ(status, kOk);
  EXPECT_STREQ(contact, PrivateAgent::contact_text());
  EXPECT_EQ(next, kOk);
  EXPECT_STREQ(location, "Room 2");
  int services = 0;
  EXPECT_EQ(data->get_integer(&services), kOk) << "sysServices stayed for the next read";
  EXPECT_EQ(services, 72);
}

TEST_P(HeaderExamples, AnObjectWithNoBinding) {
  IQarGetData* data = device_.data;
#define EXAMPLE_an_object_with_no_binding
#include "iqar_get_data_examples.inc"
#undef EXAMPLE_an_object_with_no_binding
  EXPECT_EQ(status, kErrNoSuchData);
}

// The empty request of an object with no binding goes out as any request would: a silent agent
// gets it retries + 1 times (over SNMPv3, the engine-id probe that comes first) and the call
// times out.
TEST_P(HeaderExamples, AnObjectWithNoBindingTimesOutOnASilentAgent) {
  SilentPort silent;
  ASSERT_TRUE(silent.ok());
  QarUsmParams usm = params_of(kMd5Des);
  Device d;
  ASSERT_EQ(d->open("127.0.0.1", kAddressIPv4, silent.port(), GetParam().code, &usm, 200, 1, 0),
            kOk);
  char text[kQarMaxStringLength + 1];
  EXPECT_EQ(d->get_string(text), kErrTimeout);
  EXPECT_EQ(silent.drain().size(), 2u);
}

// max_message_size bounds SNMPv1 requests only: one too small for a message of one binding fails
// unsent, where SNMPv3 asks all the same.
TEST_P(HeaderExamples, TheMessageSizeBoundsSnmpV1RequestsOnly) {
  QarUsmParams usm = params_of(kMd5Des);
  Device d;
  ASSERT_EQ(d->open("127.0.0.1", kAddressIPv4, agent_->port(), GetParam().code, &usm, 2000, 1, 30),
            kOk);
  ASSERT_EQ(d->add_oid("1.3.6.1.2.1.1.6", true), kOk);
  char location[kQarMaxStringLength + 1] = "";
  bool v1 = GetParam().code != 2;
  EXPECT_EQ(d->get_string(location), v1 ? kErrCannotFragment : kOk);
  EXPECT_STREQ(location, v1 ? "" : "Room 2");
}

TEST_P(HeaderExamples, AnObjectTheAgentLacks) {
  IQarGetData* data = device_.data;
#define EXAMPLE_an_object_the_agent_lacks
#include "iqar_get_data_examples.inc"
#undef EXAMPLE_an_object_the_agent_lacks
  EXPECT_EQ(status, kOk);
  EXPECT_EQ(values[0], 72);
  EXPECT_EQ(values[1], -1);
  EXPECT_EQ(values[2], 72);
  EXPECT_EQ(text_status, kOk);
  EXPECT_EQ(number, -1);
}

TEST_P(HeaderExamples, ASetAfterARead) {
  IQarGetData* data = device_.data;
#define EXAMPLE_a_SET_after_a_read
#include "iqar_get_data_examples.inc"
#undef EXAMPLE_a_SET_after_a_read
  EXPECT_EQ(status, kOk);
  EXPECT_STREQ(contact, PrivateAgent::contact_text());
  EXPECT_EQ(agent_->object_value("1.3.6.1.2.1.11.30.0"), "2");
  EXPECT_EQ(agent_->object_value("1.3.6.1.2.1.1.6.0"), "Room 3");
}

TEST_P(HeaderExamples, ASetAfterASet) {
  IQarGetData* data = device_.data;
#define EXAMPLE_a_SET_after_a_SET
#include "iqar_get_data_examples.inc"
#undef EXAMPLE_a_SET_after_a_SET
  EXPECT_EQ(status, kOk);
  EXPECT_EQ(nothing, kErrBadArgument);
  EXPECT_EQ(agent_->object_value("1.3.6.1.2.1.43.11.1.1.9.1.1"), "50");
  EXPECT_EQ(agent_->object_value("1.3.6.1.2.1.11.30.0"), "2");
}

TEST_P(HeaderExamples, AWalkOfTheSystemGroup) {
  IQarGetData* data = device_.data;
#define EXAMPLE_a_walk_of_the_system_group
#include "iqar_get_data_examples.inc"
#undef EXAMPLE_a_walk_of_the_system_group
  EXPECT_EQ(fresh, kErrNoSuchData);
  EXPECT_EQ(status, kOk);
  EXPECT_EQ(objects, system_group().size());
}

TEST_P(HeaderExamples, AWalkAfterAReadThatLeftABinding) {
  IQarGetData* data = device_.data;
#define EXAMPLE_a_walk_after_a_read_that_left_a_binding
#include "iqar_get_data_examples.inc"
#undef EXAMPLE_a_walk_after_a_read_that_left_a_binding
  auto group = system_group();
  ASSERT_GE(group.size(), 3u);
  EXPECT_EQ(description, group[0].second);
  EXPECT_EQ(status, kOk);
  EXPECT_EQ(objects, group.size() - 3) << "sysDescr, sysObjectID and sysUpTime skipped";
}

TEST_P(HeaderExamples, AUserNameTooLong) {
  IQarGetData* data = device_.data;
#define EXAMPLE_a_user_name_too_long
#include "iqar_get_data_examples.inc"
#undef EXAMPLE_a_user_name_too_long
  EXPECT_EQ(std::string(usm.user_name).size(), 33u);
  EXPECT_EQ(status, kErrBadArgument);
  ASSERT_EQ(data->add_oid("1.3.6.1.2.1.1.6", true), kOk);
  char location[kQarMaxStringLength + 1] = "";
  EXPECT_EQ(data->get_string(location), kOk) << "still open on the agent, as it was";
  EXPECT_STREQ(location, "Room 2");
}

INSTANTIATE_TEST_SUITE_P(Versions, HeaderExamples, ::testing::ValuesIn(kVersions),
                         [](const auto& info) { return std::string(info.param.name); });

// A new example in the header needs a test above that runs it.
TEST(HeaderExampleList, EveryExampleIsRun) {
  const std::set<std::string> in_header = {
#define EXAMPLE_NAMES
#include "iqar_get_data_examples.inc"
#undef EXAMPLE_NAMES
  };
  const std::set<std::string> run = {"a_binding_left_for_the_next_read",
                                     "an_object_with_no_binding",
                                     "an_object_the_agent_lacks",
                                     "a_SET_after_a_read",
                                     "a_SET_after_a_SET",
                                     "a_walk_of_the_system_group",
                                     "a_walk_after_a_read_that_left_a_binding",
                                     "a_user_name_too_long"};
  EXPECT_EQ(in_header, run);
}

}  // namespace
