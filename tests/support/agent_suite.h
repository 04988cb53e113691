// A test suite that shares one private agent: started before its first test, stopped by its
// process id after its last. `Suite` is the deriving fixture, so each suite has its own agent,
// started with the options of Suite::agent_options().
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/private_agent.h"

template <typename Suite>
class AgentSuite : public ::testing::Test {
 protected:
  // A suite that needs more of its agent declares its own.
  static PrivateAgentOptions agent_options() { return {}; }

  static void SetUpTestSuite() {
    agent_ = new PrivateAgent();
    if (!agent_->start(Suite::agent_options())) {
      why_ = agent_->why();
      delete agent_;
      agent_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete agent_;
    agent_ = nullptr;
  }
  void SetUp() override {
    if (agent_ == nullptr) GTEST_FAIL() << "no private agent: " << why_;
  }

  static inline PrivateAgent* agent_ = nullptr;
  static inline std::string why_;
};
