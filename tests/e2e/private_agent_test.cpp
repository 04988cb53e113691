/*
 * Checks the PrivateAgent harness that the other end-to-end tests rely on. The agent must start,
 * answer snmpget over IPv4 and over IPv6 when it has ::1, and leave no process behind when
 * stopped. Its scratch directories, a restart's included, must be gone once the object goes out of
 * scope. SilentPort must count each datagram a tool sends to it.
 */
#include "support/private_agent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// The harness itself: the agent starts, answers the tools, serves both families and stops.
TEST(PrivateAgent, StartsAnswersAndStops) {
  PrivateAgent agent;
  ASSERT_TRUE(agent.start()) << agent.why();
  std::string port = std::to_string(agent.port());
  int code = -1;
  std::string out = PrivateAgent::run_tool(
      "snmpget", {"-v1", "-c", "public", "-On", "-Oqv", "127.0.0.1:" + port, ".1.3.6.1.2.1.1.6.0"},
      &code);
  EXPECT_EQ(code, 0);
  // -Oqv prints only the value, so the output is searched for the location text.
  EXPECT_NE(out.find("print room"), std::string::npos) << out;
  if (agent.has_ipv6()) {
    PrivateAgent::run_tool(
        "snmpget", {"-v1", "-c", "public", "-On", "udp6:[::1]:" + port, ".1.3.6.1.2.1.1.5.0"},
        &code);
    EXPECT_EQ(code, 0);
  }
  // The pid is taken before stop; kill with signal 0 only probes, and its failure shows the
  // process no longer exists.
  pid_t pid = agent.pid();
  agent.stop();
  EXPECT_NE(kill(pid, 0), 0) << "the agent is gone";
}

// Its scratch directories, a restart's included, go with it.
TEST(PrivateAgent, LeavesNoDirectoryBehind) {
  std::vector<std::string> directories;
  {
    PrivateAgent agent;
    ASSERT_TRUE(agent.start()) << agent.why();
    directories.push_back(agent.directory());
    ASSERT_TRUE(agent.restart({})) << agent.why();
    directories.push_back(agent.directory());
  }
  for (const std::string& directory : directories) {
    EXPECT_FALSE(std::filesystem::exists(directory)) << directory;
  }
}

TEST(PrivateAgent, SilentPortCountsDatagrams) {
  SilentPort silent;
  ASSERT_TRUE(silent.ok());
  int code = -1;
  PrivateAgent::run_tool("snmpget",
                         {"-v1", "-c", "public", "-r1", "-t0.1",
                          "127.0.0.1:" + std::to_string(silent.port()), ".1.3.6.1.2.1.1.5.0"},
                         &code);
  EXPECT_NE(code, 0);
  // -r1 allows one retry after a 0.1 s timeout, so 2 datagrams arrive.
  EXPECT_EQ(silent.drain().size(), 2u) << "one try and one retry";
}
