// SNMPv3 cryptography on CryptoAPI: digests, keyed digests, keys from pass phrases, DES-CBC,
// AES-128-CFB and random bytes. Callers hold QasLibraryLock. The md5 flag is 1 for MD5, 0 for
// SHA-1; results are 1 on success and 0 on failure unless said otherwise.
#pragma once

#include "platform/wincrypt.h"

#include <cstddef>
#include <cstdint>

namespace NQasCrypto {

struct ProviderRow {
  uint8_t des_flag;  // 1: the row serves DES, 0: AES
  DWORD type;        // 0 ends the table
  const char* name;  // null: the default provider of the type
};
extern const ProviderRow kProviderTable[];

inline constexpr size_t kPassPhraseExpansion = 0x100000;

int random(BYTE* buffer, size_t length);
int hash(int md5, const BYTE* data, size_t length, BYTE* digest, size_t* digest_len);
// RFC 2104 with the full digest as output.
int hmac(int md5, const BYTE* key, size_t key_len, const BYTE* message, size_t message_len,
         BYTE* output, size_t* output_len);
// RFC 3414 A.2: the digest of `expansion` bytes of the pass phrase repeated.
int password_to_key(int md5, size_t expansion, const BYTE* pass_phrase, size_t pass_phrase_len,
                    BYTE* key, size_t* key_len);

// The number of bytes written, or -1.
long des_cbc_encrypt(const BYTE* input, BYTE* output, size_t length, const BYTE* key,
                     const BYTE* iv);
long des_cbc_decrypt(const BYTE* input, BYTE* output, size_t length, const BYTE* key,
                     const BYTE* iv);
long aes_cfb128_encrypt(const BYTE* input, BYTE* output, size_t length, const BYTE* key,
                        const BYTE* iv);
long aes_cfb128_decrypt(const BYTE* input, BYTE* output, size_t length, const BYTE* key,
                        const BYTE* iv);

// Destroys the keys and digests that the contexts keep from the last calls (a session key is the
// user's localised privacy key); an operation that has finished calls it.
void forget_keys();

// A worker process's share of the library's salt counters (0 to 15; -1, the default: none).
// While the library seeds its counters (salt_seeding true), every 4-byte random value gets the
// share in its top four bits and a clear bit below them, so that counters of different workers
// never meet, however far each advances below 2^27 messages.
void set_salt_share(int share);
void salt_seeding(bool seeding);

// Calls of the library-facing entry points, and of sc_random alone, since load.
uint64_t entry_point_calls();
uint64_t random_calls();
void count_entry_point_call(bool random);

}  // namespace NQasCrypto
