// What an idle SNMPv3 worker gives away after its operations: no pass phrase, no localised key, no
// piece of one, in any of its memory; each key it keeps from a pass phrase once, and none after
// its keep time; and no look into its memory for a process of the same user without the ptrace
// capability.
#include "snmp/v3/v3_worker_pool.h"
#include "support/process_memory.h"
#include "support/v3_pool_control.h"
#include "support/v3_suite.h"
#include "support/wait_until.h"
#include "worker/crypto/nqas_crypto.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The agent's engine id is fixed, so that the keys localised to it are known.
constexpr char kEngineText[] = "secrets-test";

// Longer than any string's inline buffer, so that every copy of them is on the heap or a stack.
constexpr char kLongAuth[] = "worker-secrets-auth-7Qe2xVh9Lk4d";
constexpr char kLongPriv[] = "worker-secrets-priv-3Ma8wTz6Rb1c";

const User kLongMd5Des{"longmd5des", kAuthPriv, kAuthMd5, kPrivDes, "authPriv"};
const User kLongMd5Only{"longmd5only", kAuthNoPriv, kAuthMd5, 0, "authNoPriv"};
const User kLongShaAes{"longshaaes", kAuthPriv, kAuthSha, kPrivAes, "authPriv"};
const User* const kLongUsers[] = {&kLongMd5Des, &kLongMd5Only, &kLongShaAes};

// A secret as the scan looks for it: whole, and every 8 bytes of it at steps of 4 (and its last
// 8), so that a fragment of 11 bytes or more is found too.
struct Secret {
  std::string what;
  std::string bytes;
  bool kept;  // a key from a pass phrase, which the worker may keep once
};

constexpr size_t kPiece = 8;
constexpr size_t kStep = 4;

class V3WorkerSecrets : public V3Suite<V3WorkerSecrets> {
 protected:
  static void SetUpTestSuite() {
    agent_ = new PrivateAgent();
    PrivateAgentOptions options;
    options.engine_id = kEngineText;
    options.extra_lines = {
        std::string("createUser longmd5des MD5 \"") + kLongAuth + "\" DES \"" + kLongPriv + "\"",
        std::string("createUser longmd5only MD5 \"") + kLongAuth + "\"",
        std::string("createUser longshaaes SHA \"") + kLongAuth + "\" AES \"" + kLongPriv + "\"",
        "rwuser longmd5des priv", "rouser longmd5only auth", "rwuser longshaaes priv"};
    if (!agent_->start(options)) {
      why_ = agent_->why();
      delete agent_;
      agent_ = nullptr;
    }
  }

  // Under AddressSanitizer the worker records the stack of every allocation; its fast unwinder
  // takes whatever lies where a frame pointer should be for a return address, key bytes on the
  // library's stack included, and keeps it for good. The exact unwinder records return addresses
  // only.
  void SetUp() override {
    V3Suite::SetUp();
    const char* options = std::getenv("ASAN_OPTIONS");
    saved_options_ = options != nullptr ? std::optional<std::string>(options) : std::nullopt;
    setenv("ASAN_OPTIONS", (saved_options_.value_or("") + ":fast_unwind_on_malloc=0").c_str(), 1);
    V3WorkerPoolControl::use_program("", "");
  }
  void TearDown() override {
    if (saved_options_) {
      setenv("ASAN_OPTIONS", saved_options_->c_str(), 1);
    } else {
      unsetenv("ASAN_OPTIONS");
    }
    V3WorkerPoolControl::use_program("", "");
  }

  std::optional<std::string> saved_options_;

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

  static std::vector<Secret> secrets() {
    std::vector<Secret> out = {{"auth pass phrase", kLongAuth, false},
                               {"priv pass phrase", kLongPriv, false}};
    for (int md5 : {1, 0}) {
      const std::string hash = md5 != 0 ? "MD5 " : "SHA-1 ";
      const std::string auth = key_of(md5, kLongAuth);
      const std::string priv = key_of(md5, kLongPriv);
      out.push_back({hash + "key of the auth pass phrase", auth, true});
      out.push_back({hash + "key of the priv pass phrase", priv, true});
      out.push_back({hash + "localised auth key", localised(md5, auth), false});
      // DES and AES-128 take the first 16 bytes.
      out.push_back({hash + "localised priv key", localised(md5, priv).substr(0, 16), false});
    }
    return out;
  }

  // Runs a GET for every user on one worker and returns its process id (or -1).
  static pid_t serve_every_user() {
    for (const User* user : kLongUsers) {
      Device d;
      QarUsmParams usm = params_of(*user, kLongAuth, kLongPriv);
      EXPECT_EQ(open_v3(d, families()[0], &usm), kOk) << user->name;
      std::string text;
      EXPECT_EQ(get_string(d, "1.3.6.1.2.1.1.6", &text), kOk) << user->name;
    }
    std::vector<int> idle = V3WorkerPoolControl::idle_process_ids();
    EXPECT_EQ(idle.size(), 1u);
    return idle.size() == 1 ? idle[0] : -1;
  }

  // The most copies of any piece of the secret in the worker's memory, for each secret; the
  // first entry counts the worker's program name, which shows that the scan sees its memory.
  static std::vector<long> copies(pid_t worker, const std::vector<Secret>& all, std::string* why) {
    std::vector<std::string> patterns = {"corvane-v3-worker"};
    std::vector<size_t> first_of;
    for (const Secret& s : all) {
      first_of.push_back(patterns.size());
      patterns.push_back(s.bytes);
      for (size_t at = 0; at + kPiece <= s.bytes.size(); at += kStep)
        patterns.push_back(s.bytes.substr(at, kPiece));
      patterns.push_back(s.bytes.substr(s.bytes.size() - kPiece));
    }
    first_of.push_back(patterns.size());
    std::vector<long> found = count_in_process_memory(worker, patterns, why);
    if (found.size() != patterns.size()) return {};
    std::vector<long> out = {found[0]};
    for (size_t i = 0; i < all.size(); ++i) {
      long most = 0;
      for (size_t p = first_of[i]; p < first_of[i + 1]; ++p) most = std::max(most, found[p]);
      out.push_back(most);
    }
    return out;
  }
};

struct KeepCase {
  const char* what;
  const char* program;  // "" for the shipped worker
  const char* argument;
  long kept_copies;  // of each key from a pass phrase, once the worker is idle
};

TEST_F(V3WorkerSecrets, AnIdleWorkerKeepsEachKeyFromAPassPhraseOnceAndNothingElse) {
  const KeepCase cases[] = {
      {"within the keep time", "", "", 1},
      {"after the keep time", KEY_KEEP_V3_WORKER, "--keep-keys-ms=300", 0},
  };
  const std::vector<Secret> all = secrets();
  for (const KeepCase& c : cases) {
    SCOPED_TRACE(c.what);
    V3WorkerPoolControl::use_program(c.program, c.argument);
    const pid_t worker = serve_every_user();
    ASSERT_GT(worker, 0);
    std::string why;
    std::vector<long> found;
    if (c.kept_copies == 0) {
      // The worker forgets on its own, while it waits for the next request.
      EXPECT_TRUE(wait_until(
          [&] {
            found = copies(worker, all, &why);
            if (found.empty()) return true;
            for (size_t i = 0; i < all.size(); ++i) {
              if (found[i + 1] != 0) return false;
            }
            return true;
          },
          kHangLimit));
    } else {
      found = copies(worker, all, &why);
    }
    ASSERT_EQ(found.size(), all.size() + 1) << why;
    EXPECT_GT(found[0], 0) << "the scan did not see the worker's memory";
    for (size_t i = 0; i < all.size(); ++i) {
      EXPECT_EQ(found[i + 1], all[i].kept ? c.kept_copies : 0) << all[i].what;
    }
  }
  V3WorkerPoolControl::use_program("", "");
}

TEST_F(V3WorkerSecrets, AnIdleWorkerIsNotReadable) {
  V3WorkerPoolControl::use_program("", "");
  const pid_t worker = serve_every_user();
  ASSERT_GT(worker, 0);

  // A process of the same user may be read without the capability, the worker may not.
  std::string why;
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
