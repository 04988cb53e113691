/*
 * Checks QasKuCache, which hands out the key derived from a pass phrase for MD5 or SHA-1, keeps it
 * for later calls, forgets it once it has gone unused for the keep time, makes room by dropping
 * the least recently used entry, and wipes the keys it drops. Each cache reads its time from
 * g_now, so time moves only when a test sets it. Cache results are compared with
 * NQasCrypto::password_to_key called directly. Whether a key is still held is judged by searching
 * the cache object's own bytes.
 */
#include "platform/crypto/crypt_control.h"
#include "support/crypto_control.h"
#include "worker/crypto/nqas_crypto.h"
#include "worker/crypto/qas_ku_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr int64_t kKeepMs = 1000;
int64_t g_now = 0;
// The cache reads the time in milliseconds from here, so only the test moves it.
int64_t fake_clock() { return g_now; }

// md5 is 1 for MD5 and 0 for SHA-1, as the 16-byte buffer refused for SHA-1 below shows; 20 bytes
// fits either key.
std::string ku(int md5, const std::string& pass) {
  BYTE key[20];
  size_t len = sizeof key;
  EXPECT_EQ(NQasCrypto::password_to_key(md5, NQasCrypto::kPassPhraseExpansion,
                                        reinterpret_cast<const BYTE*>(pass.data()), pass.size(),
                                        key, &len),
            1);
  return std::string(reinterpret_cast<const char*>(key), len);
}

// An empty string stands for a refused lookup, which never equals a real key.
std::string cached(QasKuCache& cache, int md5, const std::string& pass) {
  BYTE key[20];
  size_t len = sizeof key;
  if (!cache.key_of(md5, reinterpret_cast<const BYTE*>(pass.data()), pass.size(), key, &len))
    return "";
  return std::string(reinterpret_cast<const char*>(key), len);
}

// Only the sizeof bytes of the object are searched, so a key found here is held inline in the
// cache, not behind a pointer.
bool holds(const void* object, size_t size, const std::string& bytes) {
  return memmem(object, size, bytes.data(), bytes.size()) != nullptr;
}

class KuCache : public ::testing::Test {
 protected:
  void SetUp() override {
    qarplat_crypt_reset();
    NQasCryptoControl::reset_contexts();
    g_now = 0;
  }
};

TEST_F(KuCache, GivesTheDerivedKeyOncePerPassPhraseAndHash) {
  QasKuCache cache(kKeepMs, fake_clock);
  const std::string pass = "a pass phrase of some length";
  // The second round is served from the cache: six lookups leave three entries.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(cached(cache, 1, pass), ku(1, pass));
    EXPECT_EQ(cached(cache, 0, pass), ku(0, pass));
    EXPECT_EQ(cached(cache, 0, pass + "!"), ku(0, pass + "!"));
  }
  EXPECT_EQ(cache.size(), 3u) << "one entry for each hash and pass phrase";
  EXPECT_FALSE(holds(&cache, sizeof cache, pass)) << "entries are found by a keyed digest";

  BYTE small[16];
  size_t len = sizeof small;
  EXPECT_EQ(cache.key_of(0, reinterpret_cast<const BYTE*>(pass.data()), pass.size(), small, &len),
            0)
      << "a SHA-1 key needs 20 bytes";
  EXPECT_EQ(cache.key_of(0, nullptr, 0, small, &len), 0);
}

TEST_F(KuCache, ForgetsKeysUnusedForTheKeepTime) {
  QasKuCache cache(kKeepMs, fake_clock);
  EXPECT_EQ(cache.ms_to_next_forget(), -1);
  const std::string early = ku(0, "used early"), late = ku(0, "used late");
  cached(cache, 0, "used early");
  g_now = 400;
  cached(cache, 0, "used late");
  // The early key was used at 0 and is due at 1000, 600 ms after the current time of 400.
  EXPECT_EQ(cache.ms_to_next_forget(), 600);
  g_now = 999;
  cache.forget_unused();
  EXPECT_EQ(cache.size(), 2u);
  g_now = 1000;
  // At 999 both keys stay; at exactly 1000 the early one goes. The late key, used at 400, is then
  // due at 1400, 400 ms on.
  cache.forget_unused();
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.ms_to_next_forget(), 400);
  EXPECT_FALSE(holds(&cache, sizeof cache, early)) << "a forgotten key is wiped";
  EXPECT_TRUE(holds(&cache, sizeof cache, late));
  g_now = 1400;
  cache.forget_unused();
  EXPECT_EQ(cache.size(), 0u);
}

TEST_F(KuCache, TheLeastRecentlyUsedKeyMakesRoom) {
  // A keep time of 100 s keeps expiry out of the way, so only capacity decides what goes.
  QasKuCache cache(100 * kKeepMs, fake_clock);
  auto pass = [](size_t i) { return "pass phrase number " + std::to_string(i); };
  for (size_t i = 0; i < QasKuCache::kCapacity; ++i) {
    // Each entry is used at its own time i, so the first is used at 0 and the second at 1.
    g_now = static_cast<int64_t>(i);
    cached(cache, 1, pass(i));
  }
  // The first is used again, so the second is the least recently used.
  g_now = 100;
  cached(cache, 1, pass(0));
  cached(cache, 1, pass(QasKuCache::kCapacity));
  EXPECT_EQ(cache.size(), QasKuCache::kCapacity);
  EXPECT_TRUE(holds(&cache, sizeof cache, ku(1, pass(0))));
  EXPECT_FALSE(holds(&cache, sizeof cache, ku(1, pass(1))));
  EXPECT_TRUE(holds(&cache, sizeof cache, ku(1, pass(2))));
}

TEST_F(KuCache, EndsWiped) {
  // Its bytes are looked at once it has ended, so it lives in memory of the test's own.
  void* storage = std::malloc(sizeof(QasKuCache));
  ASSERT_NE(storage, nullptr);
  auto* cache = new (storage) QasKuCache(kKeepMs, fake_clock);
  const std::string key = cached(*cache, 0, "a pass phrase to forget");
  ASSERT_TRUE(holds(storage, sizeof(QasKuCache), key));
  // The destructor is run by hand so the storage can be searched before it is freed.
  cache->~QasKuCache();
  EXPECT_FALSE(holds(storage, sizeof(QasKuCache), key));
  std::free(storage);
}

}  // namespace
