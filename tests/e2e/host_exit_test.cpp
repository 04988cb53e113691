// A host that exits while operations of its other threads run, every line logged: whatever the
// operation, it ends with a status, later ones are refused, and nothing of the library runs on
// what the exit has destroyed (the sanitizers end the host with an error if it does).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "corvane/iqas_var_bind.h"
#include "corvane/iqas_var_bind_list.h"
#include "corvane/qar_status.h"
#include "snmp/value/qas_oid.h"
#include "snmp/value/qas_value_factory.h"
#include "support/file_text.h"
#include "support/piped_program.h"
#include "support/private_agent.h"
#include "support/scripted_responder.h"
#include "support/wait_until.h"

namespace {

// Answers every request, but not before the test lets it: the host's exit has begun by then.
class HeldAnswers {
 public:
  bool await_request() {
    std::unique_lock hold(lock_);
    return changed_.wait_for(hold, kHangLimit, [this] { return asked_; });
  }
  void release() {
    std::lock_guard hold(lock_);
    released_ = true;
    changed_.notify_all();
  }
  std::vector<ScriptedReply> answer(IQasPdu* request) {
    {
      std::unique_lock hold(lock_);
      asked_ = true;
      changed_.notify_all();
      changed_.wait(hold, [this] { return released_; });
    }
    IQasVarBindList* asked = request->get_var_bind_list();
    // A walk of the system group gets one answer, then the end of the view.
    if (request->get_type() == kGetNext &&
        (asked->get_count() == 0 ||
         std::string(QasOid::from(asked->get_at(0)->get_oid())->text()) != "1.3.6.1.2.1.1")) {
      return {{ScriptedResponder::reply(request, 2, 1)}};
    }
    return {{ScriptedResponder::reply(request, 0, 0, [](IQasPdu* reply) {
      reply->pop_front_var_bind_parts(nullptr, nullptr);
      reply->add_var_bind(qas_create_oid_from_string("1.3.6.1.2.1.1.6.0", nullptr),
                          qas_create_value_from_string("lab", kOctetString, nullptr));
    })}};
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool asked_ = false;
  bool released_ = false;
};

TEST(HostExit, OperationsOfOtherThreadsEndWithAStatusAndLaterOnesAreRefused) {
  struct Case {
    const char* kind;
    // An SNMPv1 agent that answers once the exit has begun, else a port that never answers.
    bool answered;
    const char* timeout_ms;
    int first;
  };
  // The answered operations have time-outs far longer than the exit takes, so that they end on
  // their answer; a broadcast collects answers for the whole of its time-out. The SNMPv3
  // operation's worker is ended at the exit.
  const std::vector<Case> cases = {
      {"get", true, "60000", kOk},
      {"walk", true, "60000", kOk},
      {"set", true, "60000", kOk},
      {"broadcast", true, "15000", kOk},
      {"v3-get", false, "60000", kErrSnmpLibrary},
  };
  char folder[] = "/tmp/corvane-exit-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    HeldAnswers held;
    ScriptedResponder agent([&](IQasPdu* request, int) { return held.answer(request); });
    // Lets a responder that is still held go before it is stopped.
    struct Release {
      HeldAnswers& held;
      ~Release() { held.release(); }
    } release{held};
    SilentPort silent;
    ASSERT_TRUE(agent.ok() && silent.ok());
    const std::string log = std::string(folder) + "/" + c.kind + ".log";
    PipedProgram host({EXITING_HOST, c.kind,
                       std::to_string(c.answered ? agent.port() : silent.port()), c.timeout_ms,
                       log});
    ASSERT_GT(host.pid, 0);
    // The first operation has sent its request (an SNMPv3 worker its engine-id probe).
    ASSERT_TRUE(c.answered ? held.await_request() : silent.await_datagram(kHangLimit.count()));

    ASSERT_TRUE(host.say("exit\n"));
    EXPECT_EQ(host.line(), "exiting");
    held.release();
    EXPECT_EQ(host.line(), std::to_string(c.first) + " " + std::to_string(kErrFailed))
        << "the first operation, in flight as the host exited, and a second begun after";
    // A sanitizer's report takes its time to write.
    int status = host.wait_within(2 * kHangLimit);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(file_text(log).empty()) << "the operations logged";
  }
  std::system((std::string("rm -rf ") + folder).c_str());
}

}  // namespace
