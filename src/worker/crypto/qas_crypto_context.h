// One CryptoAPI working context: a provider with its last hash object, key-exchange key and
// imported session key. Not locked: callers hold QasLibraryLock.
#pragma once

#include "platform/wincrypt.h"

#include <cstddef>

class QasCryptoContext {
 public:
  QasCryptoContext() = default;
  QasCryptoContext(const QasCryptoContext&) = delete;
  QasCryptoContext& operator=(const QasCryptoContext&) = delete;
  ~QasCryptoContext() { release(); }

  // 1 at once while acquired; otherwise acquires the provider (default key container, created
  // when it does not exist yet) and returns 1, or 0 on failure.
  int acquire(const char* container, const char* provider_name, DWORD provider_type);
  // Releases whatever the context holds and acquires again, whatever the flag says.
  int reacquire(const char* container, const char* provider_name, DWORD provider_type);
  // Makes `key` the session key: imported as it is where the provider takes plain keys, else
  // wrapped with the container's key-exchange key (which creates that key pair if needed).
  int import_raw_key(ALG_ID algorithm, const BYTE* key, DWORD key_len);
  // Destroys keys and hash object and releases the provider; the acquired flag stays.
  void release();
  // The next use acquires a provider again.
  void reset() { acquired_ = 0; }
  // Destroys the session key and the hash object, which hold key material between calls; the
  // provider and its key-exchange key stay.
  void forget_keys();

  // Replaces the hash object and hashes `data`; reads the value when `digest` is given.
  int hash_data(ALG_ID algorithm, const BYTE* data, DWORD length, BYTE* digest, DWORD* digest_len);
  // One CryptEncrypt/CryptDecrypt on the session key without Final; with an IV the mode and IV
  // are set first.
  int encrypt_block(BYTE* data, DWORD* length, DWORD capacity, const BYTE* iv, DWORD mode);
  int decrypt_block(BYTE* data, DWORD* length, const BYTE* iv);
  // Sets the session key's mode, then its IV.
  int set_mode(DWORD mode, const BYTE* iv);
  int gen_random(BYTE* buffer, DWORD length);

  bool acquired() const { return acquired_ != 0; }
  HCRYPTPROV provider() const { return provider_; }

 private:
  static constexpr DWORD kLargestRawKey = 16;

  int import_plaintext_key(ALG_ID algorithm, const BYTE* key, DWORD key_len);
  int import_wrapped_key(ALG_ID algorithm, const BYTE* key, DWORD key_len);

  HCRYPTPROV provider_ = 0;
  HCRYPTHASH hash_ = 0;
  HCRYPTKEY exchange_key_ = 0;
  HCRYPTKEY session_key_ = 0;
  int acquired_ = 0;
  // The provider refused a plain key once; it is not asked again until acquired anew.
  int plaintext_refused_ = 0;
};
