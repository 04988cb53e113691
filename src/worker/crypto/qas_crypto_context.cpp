/*
 * Wraps one CryptoAPI provider handle together with the exchange key, session key and hash it last
 * used. acquire opens the provider once; reacquire and release drop every handle, while
 * forget_keys drops only the session key and the hash. A raw key is imported as a plaintext blob
 * or, once the provider has refused that, as a blob wrapped by the provider's key-exchange key.
 * The cipher and digest calls then work on session_key_ and hash_.
 */
#include "worker/crypto/qas_crypto_context.h"

#include "runtime/text/qar_scoped_buffer.h"
#include "worker/crypto/qas_wipe.h"

#include <cstring>

namespace {

// Each destroy helper zeroes the handle, so calling it twice, or on a handle never set, does
// nothing.
void destroy_key(HCRYPTKEY* key) {
  if (*key != 0) CryptDestroyKey(*key);
  *key = 0;
}

void destroy_hash(HCRYPTHASH* hash) {
  if (*hash != 0) CryptDestroyHash(*hash);
  *hash = 0;
}

}  // namespace

int QasCryptoContext::acquire(const char* container, const char* provider_name,
                              DWORD provider_type) {
  // While a provider is held the arguments are ignored, so another provider name or type takes
  // effect only after release or reacquire.
  if (acquired_ != 0) return 1;
  return reacquire(container, provider_name, provider_type);
}

int QasCryptoContext::reacquire(const char* container, const char* provider_name,
                                DWORD provider_type) {
  release();
  // A new provider gets a fresh chance at plaintext import.
  plaintext_refused_ = 0;
  // The second attempt asks for a new key container, for when the first open fails because none
  // exists yet.
  if (!CryptAcquireContextA(&provider_, container, provider_name, provider_type, 0) &&
      !CryptAcquireContextA(&provider_, container, provider_name, provider_type, CRYPT_NEWKEYSET)) {
    provider_ = 0;
    acquired_ = 0;
  } else {
    acquired_ = 1;
  }
  return acquired_;
}

void QasCryptoContext::release() {
  destroy_key(&exchange_key_);
  forget_keys();
  if (provider_ != 0) CryptReleaseContext(provider_, 0);
  provider_ = 0;
}

void QasCryptoContext::forget_keys() {
  destroy_key(&session_key_);
  destroy_hash(&hash_);
}

int QasCryptoContext::import_raw_key(ALG_ID algorithm, const BYTE* key, DWORD key_len) {
  destroy_key(&session_key_);
  // Once plaintext_refused_ is set, later imports on this provider go straight to the wrapped form
  // and skip the failing call.
  if (!plaintext_refused_ && import_plaintext_key(algorithm, key, key_len)) return 1;
  // Providers before Windows XP know only wrapped keys; they keep refusing the plain form.
  plaintext_refused_ = 1;
  return import_wrapped_key(algorithm, key, key_len);
}

int QasCryptoContext::import_plaintext_key(ALG_ID algorithm, const BYTE* key, DWORD key_len) {
  // PLAINTEXTKEYBLOB: header, the key's length, the key.
  const BLOBHEADER header{PLAINTEXTKEYBLOB, CUR_BLOB_VERSION, 0, algorithm};
  BYTE blob[sizeof(header) + sizeof(DWORD) + kLargestRawKey];
  // A key larger than kLargestRawKey fails before anything is copied into the fixed-size blob.
  if (key_len > kLargestRawKey) return 0;
  QasWipeOnExit wipe_blob(blob, sizeof(blob));
  std::memcpy(blob, &header, sizeof(header));
  std::memcpy(blob + sizeof(header), &key_len, sizeof(key_len));
  std::memcpy(blob + sizeof(header) + sizeof(key_len), key, key_len);
  DWORD blob_len = static_cast<DWORD>(sizeof(header) + sizeof(key_len)) + key_len;
  if (!CryptImportKey(provider_, blob, blob_len, 0, 0, &session_key_)) {
    session_key_ = 0;
    return 0;
  }
  return 1;
}

int QasCryptoContext::import_wrapped_key(ALG_ID algorithm, const BYTE* key, DWORD key_len) {
  destroy_key(&exchange_key_);
  if (!CryptGetUserKey(provider_, AT_KEYEXCHANGE, &exchange_key_) &&
      !CryptGenKey(provider_, AT_KEYEXCHANGE, CRYPT_EXPORTABLE, &exchange_key_)) {
    exchange_key_ = 0;
    return 0;
  }

  DWORD wrapped_size = key_len;
  // A null buffer only asks for the size the encryption needs; a size below the key's own length
  // is refused.
  if (!CryptEncrypt(exchange_key_, 0, TRUE, 0, nullptr, &wrapped_size, 0) || wrapped_size < key_len)
    return 0;
  QarScopedBuffer wrapped(wrapped_size);
  if (wrapped.get() == nullptr) return 0;
  auto* wrapped_bytes = static_cast<BYTE*>(wrapped.get());
  // The raw key, until it is encrypted in place (and on every failure).
  QasWipeOnExit wipe_wrapped(wrapped_bytes, wrapped_size);
  std::memcpy(wrapped_bytes, key, key_len);
  DWORD wrapped_len = key_len;
  // With Final TRUE, the exchange key encrypts the whole raw key in place in one call; wrapped_len
  // then holds the encrypted length.
  if (!CryptEncrypt(exchange_key_, 0, TRUE, 0, wrapped_bytes, &wrapped_len, wrapped_size)) return 0;

  // SIMPLEBLOB: header, the wrapping algorithm, the wrapped key.
  const BLOBHEADER header{SIMPLEBLOB, CUR_BLOB_VERSION, 0, algorithm};
  const ALG_ID wrapping = CALG_RSA_KEYX;
  DWORD blob_len = static_cast<DWORD>(sizeof(header) + sizeof(wrapping)) + wrapped_len;
  QarScopedBuffer blob(blob_len);
  if (blob.get() == nullptr) return 0;
  auto* blob_bytes = static_cast<BYTE*>(blob.get());
  QasWipeOnExit wipe_blob(blob_bytes, blob_len);
  std::memcpy(blob_bytes, &header, sizeof(header));
  std::memcpy(blob_bytes + sizeof(header), &wrapping, sizeof(wrapping));
  std::memcpy(blob_bytes + sizeof(header) + sizeof(wrapping), wrapped_bytes, wrapped_len);

  // The provider unwraps the key with exchange_key_; session_key_ replaces the key destroyed at
  // the start of import_raw_key.
  BOOL imported = CryptImportKey(provider_, blob_bytes, blob_len, exchange_key_, CRYPT_EXPORTABLE,
                                 &session_key_);
  if (!imported) session_key_ = 0;
  return imported ? 1 : 0;
}

int QasCryptoContext::hash_data(ALG_ID algorithm, const BYTE* data, DWORD length, BYTE* digest,
                                DWORD* digest_len) {
  // Each digest starts a new hash object, and the previous one is destroyed first, so hash_ holds
  // only the latest.
  destroy_hash(&hash_);
  if (!CryptCreateHash(provider_, algorithm, 0, 0, &hash_)) {
    hash_ = 0;
    return 0;
  }
  if (!CryptHashData(hash_, data, length, 0)) return 0;
  // A null digest hashes without reading the value. digest_len is the buffer's capacity on the way
  // in and the digest length on the way out.
  if (digest != nullptr && !CryptGetHashParam(hash_, HP_HASHVAL, digest, digest_len, 0)) return 0;
  return 1;
}

int QasCryptoContext::set_mode(DWORD mode, const BYTE* iv) {
  // Both parameters are set on session_key_. If setting the mode fails, the IV is not set.
  return CryptSetKeyParam(session_key_, KP_MODE, reinterpret_cast<const BYTE*>(&mode), 0) &&
                 CryptSetKeyParam(session_key_, KP_IV, iv, 0)
             ? 1
             : 0;
}

int QasCryptoContext::encrypt_block(BYTE* data, DWORD* length, DWORD capacity, const BYTE* iv,
                                    DWORD mode) {
  // A null IV keeps the key's current mode and state; that is how aes_cfb128, after one set_mode
  // to ECB, encrypts block after block. Final FALSE adds no padding.
  if (iv != nullptr && !set_mode(mode, iv)) return 0;
  return CryptEncrypt(session_key_, 0, FALSE, 0, data, length, capacity) ? 1 : 0;
}

int QasCryptoContext::decrypt_block(BYTE* data, DWORD* length, const BYTE* iv) {
  // Decryption always sets CBC when an IV is given.
  if (iv != nullptr && !set_mode(CRYPT_MODE_CBC, iv)) return 0;
  return CryptDecrypt(session_key_, 0, FALSE, 0, data, length) ? 1 : 0;
}

int QasCryptoContext::gen_random(BYTE* buffer, DWORD length) {
  // The random bytes come from the held provider, so acquire must have succeeded first.
  return CryptGenRandom(provider_, length, buffer) ? 1 : 0;
}
