#include "worker/crypto/qas_ku_cache.h"

#include "worker/crypto/nqas_crypto.h"
#include "worker/crypto/qas_wipe.h"

#include <chrono>
#include <cstring>

QasKuCache* QasKuCache::installed_ = nullptr;

QasKuCache::QasKuCache(int64_t keep_ms, Clock clock) : keep_ms_(keep_ms), clock_(clock) {}

int64_t QasKuCache::steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool QasKuCache::keyed_digest(const BYTE* pass_phrase, size_t length, BYTE* digest) {
  // The digest key is made on first use, when the provider is there to give random bytes.
  if (!digest_key_ready_) digest_key_ready_ = NQasCrypto::random(digest_key_, kDigestKey) != 0;
  size_t digest_len = kDigest;
  return digest_key_ready_ &&
         NQasCrypto::hmac(0, digest_key_, kDigestKey, pass_phrase, length, digest, &digest_len) &&
         digest_len == kDigest;
}

QasKuCache::Entry* QasKuCache::find(int md5, const BYTE* digest) {
  for (Entry& entry : entries_) {
    if (entry.used && entry.md5 == md5 && std::memcmp(entry.digest, digest, kDigest) == 0)
      return &entry;
  }
  return nullptr;
}

QasKuCache::Entry* QasKuCache::room() {
  Entry* oldest = &entries_[0];
  for (Entry& entry : entries_) {
    if (!entry.used) return &entry;
    if (entry.order < oldest->order) oldest = &entry;
  }
  wipe(oldest);
  return oldest;
}

void QasKuCache::wipe(Entry* entry) {
  qar_wipe(entry, sizeof(*entry));
  entry->used = false;
}

int QasKuCache::key_of(int md5, const BYTE* pass_phrase, size_t pass_phrase_len, BYTE* key,
                       size_t* key_len) {
  forget_unused();
  BYTE digest[kDigest];
  QasWipeOnExit wipe_digest(digest, sizeof(digest));
  if (pass_phrase == nullptr || pass_phrase_len == 0 || key == nullptr || key_len == nullptr ||
      !keyed_digest(pass_phrase, pass_phrase_len, digest)) {
    return NQasCrypto::password_to_key(md5, NQasCrypto::kPassPhraseExpansion, pass_phrase,
                                       pass_phrase_len, key, key_len);
  }
  // A key buffer too small for the digest fails before anything is derived or kept.
  if (*key_len < (md5 != 0 ? 16u : 20u)) return 0;
  Entry* entry = find(md5, digest);
  if (entry == nullptr) {
    BYTE derived[kKey];
    QasWipeOnExit wipe_derived(derived, sizeof(derived));
    size_t derived_len = sizeof(derived);
    if (!NQasCrypto::password_to_key(md5, NQasCrypto::kPassPhraseExpansion, pass_phrase,
                                     pass_phrase_len, derived, &derived_len))
      return 0;
    entry = room();
    entry->used = true;
    entry->md5 = md5;
    std::memcpy(entry->digest, digest, kDigest);
    std::memcpy(entry->key, derived, derived_len);
    entry->key_len = derived_len;
  }
  entry->last_used = clock_();
  entry->order = ++next_order_;
  std::memcpy(key, entry->key, entry->key_len);
  *key_len = entry->key_len;
  return 1;
}

void QasKuCache::forget_unused() {
  int64_t now = clock_();
  for (Entry& entry : entries_) {
    if (entry.used && now - entry.last_used >= keep_ms_) wipe(&entry);
  }
}

int64_t QasKuCache::ms_to_next_forget() const {
  int64_t next = -1;
  int64_t now = clock_();
  for (const Entry& entry : entries_) {
    if (!entry.used) continue;
    int64_t left = entry.last_used + keep_ms_ - now;
    if (left < 0) left = 0;
    if (next < 0 || left < next) next = left;
  }
  return next;
}

void QasKuCache::clear() {
  for (Entry& entry : entries_) wipe(&entry);
  qar_wipe(digest_key_, sizeof(digest_key_));
  digest_key_ready_ = false;
}

size_t QasKuCache::size() const {
  size_t count = 0;
  for (const Entry& entry : entries_) count += entry.used ? 1 : 0;
  return count;
}
