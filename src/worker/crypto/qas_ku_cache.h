// Keys from pass phrases (Ku, RFC 3414 A.2) that a worker keeps between its operations: the
// 1 MB hash of a pass phrase then runs once, not at every operation. An entry is found by a keyed
// digest of the pass phrase under a random key of the cache, never by the pass phrase itself; at
// most kCapacity entries, the least recently used one makes room, and an entry unused for the
// keep time is wiped. Localised keys are not kept: they depend on the agent's engine.
// Not locked: callers hold QasLibraryLock.
#pragma once

#include "platform/wincrypt.h"

#include <array>
#include <cstddef>
#include <cstdint>

class QasKuCache {
 public:
  static constexpr size_t kCapacity = 64;
  using Clock = int64_t (*)();

  // `clock` gives milliseconds on a steady clock.
  QasKuCache(int64_t keep_ms, Clock clock = steady_ms);
  ~QasKuCache() { clear(); }
  QasKuCache(const QasKuCache&) = delete;
  QasKuCache& operator=(const QasKuCache&) = delete;

  // As NQasCrypto::password_to_key with the full expansion: the key from the cache, or derived
  // and kept.
  int key_of(int md5, const BYTE* pass_phrase, size_t pass_phrase_len, BYTE* key,
             size_t* key_len);
  // Wipes every entry unused for the keep time.
  void forget_unused();
  // Milliseconds until the next entry is due to be forgotten; -1 when none is kept.
  int64_t ms_to_next_forget() const;
  void clear();
  size_t size() const;

  // The cache that generate_Ku uses while it is installed (none: every key is derived).
  static QasKuCache* installed() { return installed_; }
  static void install(QasKuCache* cache) { installed_ = cache; }

  static int64_t steady_ms();

 private:
  static constexpr size_t kDigest = 20;
  static constexpr size_t kKey = 20;
  static constexpr size_t kDigestKey = 64;

  struct Entry {
    bool used = false;
    int md5 = 0;
    BYTE digest[kDigest] = {};
    BYTE key[kKey] = {};
    size_t key_len = 0;
    int64_t last_used = 0;
    uint64_t order = 0;  // higher: used more recently
  };

  bool keyed_digest(const BYTE* pass_phrase, size_t length, BYTE* digest);
  Entry* find(int md5, const BYTE* digest);
  Entry* room();
  static void wipe(Entry* entry);

  int64_t keep_ms_;
  Clock clock_;
  bool digest_key_ready_ = false;
  BYTE digest_key_[kDigestKey] = {};
  uint64_t next_order_ = 0;
  std::array<Entry, kCapacity> entries_;

  static QasKuCache* installed_;
};
