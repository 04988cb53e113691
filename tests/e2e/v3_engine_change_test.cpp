// An agent reinstalled on the same address with a new engine id: the data-access object that
// knew the old engine id reaches the new engine, for every security level.
#include "support/v3_suite.h"

#include <string>

namespace {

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
};

TEST_F(V3EngineChange, AnObjectReachesItsAgentAgainAfterTheAgentIsReinstalled) {
  int reinstalls = 0;
  for (const User* user : {&kNoAuth, &kMd5Only, &kShaAes}) {
    SCOPED_TRACE(user->name);
    Device d;
    QarUsmParams usm = params_of(*user);
    ASSERT_EQ(open_v3(d, families()[0], &usm, 1000, 1), kOk);
    std::string text;
    ASSERT_EQ(get_location(d, &text), kOk);

    PrivateAgentOptions options;
    options.engine_id = "reinstalled-" + std::to_string(++reinstalls);
    ASSERT_TRUE(agent_->restart(options)) << agent_->why();
    text.clear();
    EXPECT_EQ(get_location(d, &text), kOk);
    EXPECT_EQ(text, PrivateAgent::location_text());
    // The engine id learnt again serves the next operation too.
    EXPECT_EQ(get_location(d, &text), kOk);
  }
}

}  // namespace
