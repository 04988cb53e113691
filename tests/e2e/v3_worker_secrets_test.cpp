// What an idle SNMPv3 worker gives away after its operations: neither the pass phrases nor the
// keys derived from them in any of its memory, and no look into its memory for a process of the
// same user without the ptrace capability.
#include "snmp/v3/v3_worker_pool.h"
#include "support/process_memory.h"
#include "support/v3_suite.h"
#include "worker/crypto/nqas_crypto.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The agent's engine id is fixed, so that the keys localised to it are known.
constexpr char kEngineText[] = "secrets-test";

class V3WorkerSecrets : public V3Suite<V3WorkerSecrets> {
 protected:
  static void SetUpTestSuite() {
    agent_ = new PrivateAgent();
    PrivateAgentOptions options;
    options.engine_id = kEngineText;
    if (!agent_->start(options)) {
      why_ = agent_->why();
      delete agent_;
      agent_ = nullptr;
    }
  }

  // The key of a pass phrase (RFC 3414 A.2) and the key localised to the agent's engine (A.2.2).
  static std::string digest(int md5, const std::string& data) {
    BYTE out[20];
    size_t length = sizeof out;
    EXPECT_EQ(NQasCrypto::hash(md5, reinterpret_cast<const BYTE*>(data.data()), data.size(), out,
                               &length),
              1);
    return std::string(reinterpret_cast<const char*>(out), length);
  }
  static std::string key_of(int md5, const char* pass) {
    BYTE key[20];
    size_t length = sizeof key;
    EXPECT_EQ(NQasCrypto::password_to_key(md5, NQasCrypto::kPassPhraseExpansion,
                                          reinterpret_cast<const BYTE*>(pass), std::strlen(pass),
                                          key, &length),
              1);
    return std::string(reinterpret_cast<const char*>(key), length);
  }
  static std::string localised(int md5, const std::string& key) {
    const std::string engine = std::string("\x80\x00\x1f\x88\x04", 5) + kEngineText;
    return digest(md5, key + engine + key);
  }
};

TEST_F(V3WorkerSecrets, AnIdleWorkerHoldsNoSecretAndIsNotReadable) {
  V3WorkerPool& pool = V3WorkerPool::instance();
  pool.use_program("", "");
  pool.retire_idle();
  // One worker serves every user in turn.
  const User* users[] = {&kMd5Des, &kMd5Only, &kShaAes};
  for (const User* user : users) {
    Device d;
    QarUsmParams usm = params_of(*user);
    ASSERT_EQ(open_v3(d, families()[0], &usm), kOk) << user->name;
    std::string text;
    ASSERT_EQ(get_string(d, "1.3.6.1.2.1.1.6", &text), kOk) << user->name;
  }
  std::vector<int> idle = pool.idle_process_ids();
  ASSERT_EQ(idle.size(), 1u);
  const pid_t worker = idle[0];

  // The worker's program name shows that the scan sees its own stack.
  std::vector<std::string> what = {"program name"};
  std::vector<std::string> patterns = {"corvane-v3-worker"};
  auto add = [&](const std::string& name, const std::string& bytes) {
    what.push_back(name);
    patterns.push_back(bytes);
  };
  for (const char* pass : {kAuthPass, kPrivPass}) add(pass, pass);
  for (const User* user : users) {
    const int md5 = user->auth == kAuthMd5 ? 1 : 0;
    const std::string auth = key_of(md5, kAuthPass);
    add(std::string("auth key of ") + user->name, auth);
    add(std::string("localised auth key of ") + user->name, localised(md5, auth));
    if (user->level != kAuthPriv) continue;
    const std::string priv = key_of(md5, kPrivPass);
    add(std::string("priv key of ") + user->name, priv);
    // DES and AES-128 take the first 16 bytes.
    add(std::string("localised priv key of ") + user->name, localised(md5, priv).substr(0, 16));
  }
  std::string why;
  std::vector<long> found = count_in_process_memory(worker, patterns, &why);
  ASSERT_EQ(found.size(), patterns.size()) << why;
  EXPECT_GT(found[0], 0);
  for (size_t i = 1; i < found.size(); ++i) EXPECT_EQ(found[i], 0) << what[i];

  // A process of the same user may be read without the capability, the worker may not.
  pid_t other = -1;
  char sleep_path[] = "/bin/sleep";
  char seconds[] = "60";
  char* argv[] = {sleep_path, seconds, nullptr};
  ASSERT_EQ(posix_spawn(&other, sleep_path, nullptr, nullptr, argv, environ), 0);
  EXPECT_EQ(readable_without_ptrace_capability(other, &why), 1) << why;
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
  EXPECT_EQ(readable_without_ptrace_capability(worker, &why), 0) << why;
}

}  // namespace
