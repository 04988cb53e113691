#include "worker/crypto/nqas_crypto.h"

#include "runtime/sync/qar_scoped_lock.h"
#include "runtime/text/qar_scoped_buffer.h"
#include "worker/crypto/nqas_crypto_contexts.h"
#include "worker/crypto/qas_library_lock.h"
#include "worker/crypto/qas_wipe.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace NQasCrypto {

const ProviderRow kProviderTable[] = {
    {1, PROV_RSA_FULL, MS_ENHANCED_PROV_A},
    {1, PROV_RSA_FULL, MS_DEF_PROV_A},
    {1, PROV_RSA_FULL, nullptr},
    {1, PROV_RSA_SCHANNEL, MS_DEF_RSA_SCHANNEL_PROV_A},
    {1, PROV_RSA_SCHANNEL, nullptr},
    {1, PROV_DH_SCHANNEL, nullptr},
    {0, PROV_RSA_AES, nullptr},
    {0, PROV_RSA_AES, MS_ENH_RSA_AES_PROV_A},
    {0, 0, nullptr},
};

QasCryptoContext hash_context;
QasCryptoContext des_context;
QasCryptoContext aes_context;

namespace {

constexpr size_t kHmacBlock = 64;
constexpr size_t kDesBlock = 8;
constexpr size_t kAesBlock = 16;
// Feedback blocks decrypted in one call: a reply of about 1 KB in one run.
constexpr size_t kAesRun = 64 * kAesBlock;

std::atomic<uint64_t> g_entry_calls{0};
std::atomic<uint64_t> g_random_calls{0};
std::atomic<int> g_salt_share{-1};
std::atomic<bool> g_salt_seeding{false};

ALG_ID digest_algorithm(int md5) { return md5 != 0 ? CALG_MD5 : CALG_SHA1; }

bool fits_dword(size_t length) { return length <= std::numeric_limits<DWORD>::max(); }

int acquire_hash_context() { return hash_context.acquire(nullptr, nullptr, PROV_RSA_FULL); }

// One digest on hash_context; `digest_len` is the capacity in and the digest length out.
int digest(int md5, const BYTE* data, size_t length, BYTE* digest, size_t* digest_len) {
  if (!fits_dword(length) || !acquire_hash_context()) return 0;
  DWORD len =
      digest_len != nullptr ? static_cast<DWORD>(std::min<size_t>(*digest_len, 0xFFFFFFFFu)) : 0;
  if (!hash_context.hash_data(digest_algorithm(md5), data, static_cast<DWORD>(length), digest,
                              &len))
    return 0;
  if (digest != nullptr && digest_len != nullptr) *digest_len = len;
  return 1;
}

// Tries the providers of one kind in table order until one runs `body` through; a failed row
// drops the context's provider and the next row starts the whole input again.
template <typename Body>
long with_privacy_provider(QasCryptoContext& context, bool des, Body body) {
  if (kProviderTable[0].type == 0) return -1;
  for (const ProviderRow* row = kProviderTable; row->type != 0; ++row) {
    if ((row->des_flag != 0) != des) continue;
    if (!context.acquire(nullptr, row->name, row->type)) continue;
    long written = body();
    if (written >= 0) return written;
    context.reset();
  }
  return -1;
}

long des_cbc(bool encrypt, const BYTE* input, BYTE* output, size_t length, const BYTE* key,
             const BYTE* iv) {
  if (!encrypt && length % kDesBlock != 0) return -1;
  // A partial last block is padded with bytes that each hold the pad count.
  size_t padded = (length + kDesBlock - 1) / kDesBlock * kDesBlock;
  if (!fits_dword(padded)) return -1;
  return with_privacy_provider(des_context, true, [&]() -> long {
    if (!des_context.import_raw_key(CALG_DES, key, kDesBlock)) return -1;
    if (padded == 0) return 0;
    // The key chains from the IV through every block of one call without Final.
    std::memmove(output, input, length);
    std::memset(output + length, static_cast<int>(padded - length), padded - length);
    DWORD n = static_cast<DWORD>(padded);
    int ok = encrypt ? des_context.encrypt_block(output, &n, n, iv, CRYPT_MODE_CBC)
                     : des_context.decrypt_block(output, &n, iv);
    return ok && n == padded ? static_cast<long>(padded) : -1;
  });
}

// Decryption: every feedback block is a ciphertext block known in advance (the IV, then each
// block but the last), so a run of them goes through the cipher in one call.
long aes_cfb128_decrypt_runs(const BYTE* input, BYTE* output, size_t length, const BYTE* iv) {
  BYTE stream[kAesRun];
  QasWipeOnExit wipe_stream(stream, sizeof(stream));
  BYTE feedback[kAesBlock];
  std::memcpy(feedback, iv, kAesBlock);
  for (size_t at = 0; at < length;) {
    const size_t take = std::min(sizeof(stream), length - at);
    const size_t blocks = (take + kAesBlock - 1) / kAesBlock;
    std::memcpy(stream, feedback, kAesBlock);
    std::memcpy(stream + kAesBlock, input + at, (blocks - 1) * kAesBlock);
    // Kept before the output is written: it may be the input.
    if (take == blocks * kAesBlock) std::memcpy(feedback, input + at + take - kAesBlock, kAesBlock);
    DWORD n = static_cast<DWORD>(blocks * kAesBlock);
    if (!aes_context.encrypt_block(stream, &n, n, nullptr, 0) || n != blocks * kAesBlock) return -1;
    for (size_t i = 0; i < take; ++i) output[at + i] = static_cast<BYTE>(input[at + i] ^ stream[i]);
    at += take;
  }
  return static_cast<long>(length);
}

long aes_cfb128(bool encrypt, const BYTE* input, BYTE* output, size_t length, const BYTE* key,
                const BYTE* iv) {
  if (length == 0) return 0;
  return with_privacy_provider(aes_context, false, [&]() -> long {
    // One import per call: in ECB mode each block without Final is the raw AES encryption.
    static constexpr BYTE kNoIv[kAesBlock] = {};
    if (!aes_context.import_raw_key(CALG_AES_128, key, kAesBlock) ||
        !aes_context.set_mode(CRYPT_MODE_ECB, kNoIv))
      return -1;
    if (!encrypt) return aes_cfb128_decrypt_runs(input, output, length, iv);
    // Encryption feeds each ciphertext block back: one block at a time.
    BYTE feedback[kAesBlock];
    QasWipeOnExit wipe_feedback(feedback, sizeof(feedback));
    std::memcpy(feedback, iv, kAesBlock);
    size_t written = 0;
    for (size_t at = 0; at < length; at += kAesBlock) {
      DWORD n = kAesBlock;
      if (!aes_context.encrypt_block(feedback, &n, kAesBlock, nullptr, 0) || n != kAesBlock)
        return -1;
      size_t take = std::min(kAesBlock, length - at);
      for (size_t i = 0; i < take; ++i)
        output[at + i] = static_cast<BYTE>(input[at + i] ^ feedback[i]);
      written += take;
      if (take == kAesBlock) std::memcpy(feedback, output + at, kAesBlock);
    }
    return static_cast<long>(written);
  });
}

}  // namespace

int random(BYTE* buffer, size_t length) {
  if (!fits_dword(length) || !acquire_hash_context()) return 0;
  if (!hash_context.gen_random(buffer, static_cast<DWORD>(length))) return 0;
  int share = g_salt_share.load();
  if (share >= 0 && length == sizeof(uint32_t) && g_salt_seeding.load()) {
    uint32_t seed = 0;
    std::memcpy(&seed, buffer, sizeof seed);
    seed = (seed & 0x07FFFFFFu) | static_cast<uint32_t>(share) << 28;
    std::memcpy(buffer, &seed, sizeof seed);
  }
  return 1;
}

void set_salt_share(int share) { g_salt_share = share; }

void salt_seeding(bool seeding) { g_salt_seeding = seeding; }

int hash(int md5, const BYTE* data, size_t length, BYTE* digest_out, size_t* digest_len) {
  QarScopedBuffer copy(length);
  if (length != 0 && copy.get() == nullptr) return 0;
  // The input may be key material (a key localisation hashes key, engine id, key).
  QasWipeOnExit wipe_copy(copy.get(), length);
  if (length != 0) std::memcpy(copy.get(), data, length);
  return digest(md5, static_cast<const BYTE*>(copy.get()), length, digest_out, digest_len);
}

int hmac(int md5, const BYTE* key, size_t key_len, const BYTE* message, size_t message_len,
         BYTE* output, size_t* output_len) {
  BYTE k0[kHmacBlock] = {};
  QasWipeOnExit wipe_k0(k0, sizeof(k0));
  if (key_len > kHmacBlock) {
    size_t k0_len = sizeof(k0);
    if (!digest(md5, key, key_len, k0, &k0_len)) return 0;
  } else if (key_len != 0) {
    std::memcpy(k0, key, key_len);
  }

  QarScopedBuffer inner(kHmacBlock + message_len);
  if (inner.get() == nullptr) return 0;
  auto* inner_bytes = static_cast<BYTE*>(inner.get());
  // The message may be key material too (a pass phrase, for the worker's cache of keys).
  QasWipeOnExit wipe_inner(inner_bytes, kHmacBlock + message_len);
  for (size_t i = 0; i < kHmacBlock; ++i) inner_bytes[i] = static_cast<BYTE>(k0[i] ^ 0x36);
  if (message_len != 0) std::memcpy(inner_bytes + kHmacBlock, message, message_len);
  size_t inner_len = *output_len;
  int ok = digest(md5, inner_bytes, kHmacBlock + message_len, output, &inner_len);
  if (!ok) return 0;

  QarScopedBuffer outer(kHmacBlock + inner_len);
  if (outer.get() == nullptr) return 0;
  auto* outer_bytes = static_cast<BYTE*>(outer.get());
  QasWipeOnExit wipe_outer(outer_bytes, kHmacBlock + inner_len);
  for (size_t i = 0; i < kHmacBlock; ++i) outer_bytes[i] = static_cast<BYTE>(k0[i] ^ 0x5c);
  std::memcpy(outer_bytes + kHmacBlock, output, inner_len);
  size_t outer_len = *output_len;
  ok = digest(md5, outer_bytes, kHmacBlock + inner_len, output, &outer_len);
  if (!ok) return 0;
  *output_len = outer_len;
  return 1;
}

int password_to_key(int md5, size_t expansion, const BYTE* pass_phrase, size_t pass_phrase_len,
                    BYTE* key, size_t* key_len) {
  if (pass_phrase == nullptr || pass_phrase_len == 0 || expansion == 0) return 0;
  QarScopedBuffer buffer(expansion);
  if (buffer.get() == nullptr) return 0;
  auto* bytes = static_cast<BYTE*>(buffer.get());
  QasWipeOnExit wipe_bytes(bytes, expansion);
  // The pass phrase repeated end to end: one copy, then doubling, then the tail from the start.
  size_t filled = std::min(pass_phrase_len, expansion);
  std::memcpy(bytes, pass_phrase, filled);
  while (filled <= expansion - filled) {
    std::memcpy(bytes + filled, bytes, filled);
    filled *= 2;
  }
  std::memcpy(bytes + filled, bytes, expansion - filled);
  return digest(md5, bytes, expansion, key, key_len);
}

long des_cbc_encrypt(const BYTE* input, BYTE* output, size_t length, const BYTE* key,
                     const BYTE* iv) {
  return des_cbc(true, input, output, length, key, iv);
}

long des_cbc_decrypt(const BYTE* input, BYTE* output, size_t length, const BYTE* key,
                     const BYTE* iv) {
  return des_cbc(false, input, output, length, key, iv);
}

long aes_cfb128_encrypt(const BYTE* input, BYTE* output, size_t length, const BYTE* key,
                        const BYTE* iv) {
  return aes_cfb128(true, input, output, length, key, iv);
}

long aes_cfb128_decrypt(const BYTE* input, BYTE* output, size_t length, const BYTE* key,
                        const BYTE* iv) {
  return aes_cfb128(false, input, output, length, key, iv);
}

uint64_t entry_point_calls() { return g_entry_calls.load(); }

uint64_t random_calls() { return g_random_calls.load(); }

void count_entry_point_call(bool random) {
  ++g_entry_calls;
  if (random) ++g_random_calls;
}

void forget_keys() {
  QarScopedLock lock(QasLibraryLock::section());
  for (QasCryptoContext* context : {&hash_context, &des_context, &aes_context})
    context->forget_keys();
}

}  // namespace NQasCrypto
