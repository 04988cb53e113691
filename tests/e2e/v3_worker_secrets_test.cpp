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

class V3WorkerSecrets : public V3Suite<V3WorkerSecrets> {};

TEST_F(V3WorkerSecrets, AnIdleWorkerHoldsNoSecretAndIsNotReadable) {
  V3WorkerPool& pool = V3WorkerPool::instance();
  pool.use_program("", "");
  pool.retire_idle();
  // One worker serves an authPriv and then an authNoPriv operation.
  for (const User* user : {&kMd5Des, &kMd5Only}) {
    Device d;
    QarUsmParams usm = params_of(*user);
    ASSERT_EQ(open_v3(d, families()[0], &usm), kOk) << user->name;
    std::string text;
    ASSERT_EQ(get_string(d, "1.3.6.1.2.1.1.6", &text), kOk) << user->name;
  }
  std::vector<int> idle = pool.idle_process_ids();
  ASSERT_EQ(idle.size(), 1u);
  const pid_t worker = idle[0];

  std::string why;
  // The scan sees the worker's own stack: its program name is there.
  long seen = count_in_process_memory(worker, "corvane-v3-worker", &why);
  ASSERT_GE(seen, 0) << why;
  EXPECT_GT(seen, 0);
  for (const char* pass : {kAuthPass, kPrivPass}) {
    EXPECT_EQ(count_in_process_memory(worker, pass, &why), 0) << pass << why;
    // Its key (both users hash with MD5), which the library localises to the agent's engine.
    BYTE key[16];
    size_t key_len = sizeof key;
    ASSERT_EQ(NQasCrypto::password_to_key(1, NQasCrypto::kPassPhraseExpansion,
                                          reinterpret_cast<const BYTE*>(pass), std::strlen(pass),
                                          key, &key_len),
              1);
    EXPECT_EQ(count_in_process_memory(
                  worker, std::string(reinterpret_cast<const char*>(key), key_len), &why),
              0)
        << "the key of " << pass << why;
  }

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
