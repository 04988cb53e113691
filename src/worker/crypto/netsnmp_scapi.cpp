// The library's cryptographic entry points (5.9.3 names and prototypes). With default visibility
// they take the place of the library's own in the program that holds them (the SNMPv3 worker, a
// test program); libcorvane.so keeps them to itself, so that a host's own Net-SNMP keeps its own.
#include "runtime/sync/qar_scoped_lock.h"
#include "worker/crypto/nqas_crypto.h"
#include "worker/crypto/qas_ku_cache.h"
#include "worker/crypto/qas_library_lock.h"
#include "worker/crypto/qas_wipe.h"

#include <algorithm>
#include <cstring>

#pragma GCC visibility push(default)
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/library/keytools.h>
#include <net-snmp/library/scapi.h>

namespace {

constexpr size_t kProtocolOidLength = 10;
constexpr oid kHmacMd5[kProtocolOidLength] = {1, 3, 6, 1, 6, 3, 10, 1, 1, 2};
constexpr oid kHmacSha1[kProtocolOidLength] = {1, 3, 6, 1, 6, 3, 10, 1, 1, 3};
constexpr oid kDesPriv[kProtocolOidLength] = {1, 3, 6, 1, 6, 3, 10, 1, 2, 2};
constexpr oid kAesPriv[kProtocolOidLength] = {1, 3, 6, 1, 6, 3, 10, 1, 2, 4};
constexpr size_t kKeyedHashWork = 512;
constexpr size_t kDesKey = 8;
constexpr size_t kAesKey = 16;

// A protocol is recognised only when all ten sub-identifiers match exactly; an OID of any other
// length, even one sharing the prefix, matches none.
bool is(const oid* given, size_t given_len, const oid (&protocol)[kProtocolOidLength]) {
  return given != nullptr && given_len == kProtocolOidLength &&
         std::equal(protocol, protocol + kProtocolOidLength, given);
}

// 1 for MD5, 0 for SHA-1, -1 for anything else.
int md5_flag(const oid* protocol, size_t length) {
  if (is(protocol, length, kHmacMd5)) return 1;
  if (is(protocol, length, kHmacSha1)) return 0;
  return -1;
}

// Each entry point calls this first, before any argument is checked, so refused calls are counted
// too; only sc_random passes true.
void count(bool random = false) { NQasCrypto::count_entry_point_call(random); }

}  // namespace

extern "C" {

int generate_Ku(const oid* hashtype, u_int hashtype_len, const u_char* P, size_t pplen, u_char* Ku,
                size_t* kulen) {
  count();
  // Only MD5 and SHA-1 are accepted; another hash type, an empty pass phrase or a null output
  // fails before the lock is taken.
  int md5 = md5_flag(hashtype, hashtype_len);
  if (md5 < 0 || P == nullptr || pplen == 0 || Ku == nullptr || kulen == nullptr)
    return SNMPERR_GENERR;
  QarScopedLock lock(QasLibraryLock::section());
  // An installed key cache produces the key. Without one, the pass phrase is expanded to
  // kPassPhraseExpansion bytes and digested. Either way this runs under the library lock.
  QasKuCache* cache = QasKuCache::installed();
  int ok = cache != nullptr ? cache->key_of(md5, P, pplen, Ku, kulen)
                            : NQasCrypto::password_to_key(md5, NQasCrypto::kPassPhraseExpansion, P,
                                                          pplen, Ku, kulen);
  return ok ? SNMPERR_SUCCESS : SNMPERR_GENERR;
}

int sc_get_properlength(const oid* hashtype, u_int hashtype_len) {
  DEBUGTRACE;
  count();
  int md5 = md5_flag(hashtype, hashtype_len);
  if (md5 < 0) return SNMPERR_GENERR;
  // The key length is the digest length: 16 bytes for MD5, 20 for SHA-1.
  return md5 != 0 ? 16 : 20;
}

int sc_get_proper_priv_length(const oid* privtype, u_int privtype_len) {
  count();
  if (is(privtype, privtype_len, kAesPriv)) return 16;
  if (is(privtype, privtype_len, kDesPriv)) return 8;
  // An unknown privacy protocol gives 0 rather than an error code.
  return 0;
}

// Nothing is set up here; the contexts are acquired on first use by the digest and cipher code.
int sc_init(void) {
  count();
  return SNMPERR_SUCCESS;
}

int sc_random(u_char* buf, size_t* buflen) {
  DEBUGTRACE;
  count(true);
  if (buf == nullptr || buflen == nullptr) return SNMPERR_GENERR;
  QarScopedLock lock(QasLibraryLock::section());
  // *buflen is only read, never written back. While a salt share is set and seeding is on, a
  // 4-byte request comes back with the share in its top bits.
  return NQasCrypto::random(buf, *buflen) ? SNMPERR_SUCCESS : SNMPERR_GENERR;
}

int sc_generate_keyed_hash(const oid* authtype, size_t authtypelen, const u_char* key, u_int keylen,
                           const u_char* message, u_int msglen, u_char* MAC, size_t* maclen) {
  count();
  int md5 = md5_flag(authtype, authtypelen);
  if (md5 < 0 || key == nullptr || message == nullptr || MAC == nullptr || maclen == nullptr)
    return SNMPERR_GENERR;
  // The digest goes first into this local buffer, which is wiped on every exit. The caller's MAC
  // then receives at most *maclen bytes: with *maclen 12 and a 20-byte SHA-1 HMAC, the first 12
  // bytes are copied and *maclen stays 12.
  u_char work[kKeyedHashWork];
  QasWipeOnExit wipe_work(work, sizeof(work));
  size_t work_len = sizeof(work);
  int ok = 0;
  {
    QarScopedLock lock(QasLibraryLock::section());
    ok = NQasCrypto::hmac(md5, key, keylen, message, msglen, work, &work_len);
  }
  if (ok) {
    *maclen = std::min(*maclen, work_len);
    std::memcpy(MAC, work, *maclen);
  }
  return ok ? SNMPERR_SUCCESS : SNMPERR_GENERR;
}

int sc_check_keyed_hash(const oid* authtype, size_t authtypelen, const u_char* key, u_int keylen,
                        const u_char* message, u_int msglen, const u_char* MAC, u_int maclen) {
  DEBUGTRACE;
  count();
  // Unlike the generator, the checker refuses an empty key, message or MAC, and a MAC longer than
  // the message, with SNMPERR_SC_GENERAL_FAILURE. Only the protocol's length is tested here; the
  // nested call tests its value.
  if (authtype == nullptr || key == nullptr || message == nullptr || MAC == nullptr ||
      keylen == 0 || msglen == 0 || maclen == 0 || authtypelen != kProtocolOidLength ||
      maclen > msglen) {
    return SNMPERR_SC_GENERAL_FAILURE;
  }
  u_char work[kKeyedHashWork];
  QasWipeOnExit wipe_work(work, sizeof(work));
  size_t work_len = sizeof(work);
  // The nested call counts a second entry-point call. On success work_len comes back as the full
  // digest length.
  int rc =
      sc_generate_keyed_hash(authtype, authtypelen, key, keylen, message, msglen, work, &work_len);
  // Only the digest's own bytes may be compared: a longer MAC never matches.
  bool match = rc == SNMPERR_SUCCESS && maclen <= work_len && std::memcmp(work, MAC, maclen) == 0;
  return match ? SNMPERR_SUCCESS : SNMPERR_SC_GENERAL_FAILURE;
}

int sc_hash(const oid* hashtype, size_t hashtypelen, const u_char* buf, size_t buf_len, u_char* MAC,
            size_t* MAC_len) {
  count();
  int md5 = md5_flag(hashtype, hashtypelen);
  // A null buffer is accepted only with length 0, which hashes the empty input.
  if (md5 < 0 || (buf == nullptr && buf_len != 0)) return SNMPERR_GENERR;
  QarScopedLock lock(QasLibraryLock::section());
  return NQasCrypto::hash(md5, buf, buf_len, MAC, MAC_len) ? SNMPERR_SUCCESS : SNMPERR_GENERR;
}

int sc_encrypt(const oid* privtype, size_t privtypelen, u_char* key, u_int keylen, u_char* iv,
               u_int ivlen, const u_char* plaintext, u_int ptlen, u_char* ciphertext,
               size_t* ctlen) {
  count();
  bool des = is(privtype, privtypelen, kDesPriv);
  bool aes = is(privtype, privtypelen, kAesPriv);
  // DES needs room for the padded length, so 13 plaintext bytes need 16. AES-CFB writes exactly
  // ptlen bytes.
  size_t needed = des ? (ptlen + kDesKey - 1) / kDesKey * kDesKey : ptlen;
  size_t key_size = des ? kDesKey : kAesKey;
  // The key and IV are read at their full block sizes, whatever lengths the caller claims.
  if ((!des && !aes) || key == nullptr || iv == nullptr || ciphertext == nullptr ||
      ctlen == nullptr || (plaintext == nullptr && ptlen != 0) || keylen < key_size ||
      ivlen < key_size || *ctlen < needed) {
    return SNMPERR_GENERR;
  }
  // The cipher contexts are shared by the whole process, so the whole encryption runs under the
  // library lock.
  QarScopedLock lock(QasLibraryLock::section());
  long written = des ? NQasCrypto::des_cbc_encrypt(plaintext, ciphertext, ptlen, key, iv)
                     : NQasCrypto::aes_cfb128_encrypt(plaintext, ciphertext, ptlen, key, iv);
  if (written < 0) return SNMPERR_GENERR;
  *ctlen = static_cast<size_t>(written);
  return SNMPERR_SUCCESS;
}

int sc_decrypt(const oid* privtype, size_t privtypelen, u_char* key, u_int keylen, u_char* iv,
               u_int ivlen, u_char* ciphertext, u_int ctlen, u_char* plaintext, size_t* ptlen) {
  count();
  bool des = is(privtype, privtypelen, kDesPriv);
  bool aes = is(privtype, privtypelen, kAesPriv);
  // Any type that is not DES takes the AES size here; a type that is neither is refused just
  // below.
  size_t key_size = des ? kDesKey : kAesKey;
  if ((!des && !aes) || key == nullptr || iv == nullptr || plaintext == nullptr ||
      ptlen == nullptr || (ciphertext == nullptr && ctlen != 0) || keylen < key_size ||
      ivlen < key_size || *ptlen < ctlen) {
    return SNMPERR_GENERR;
  }
  QarScopedLock lock(QasLibraryLock::section());
  long written = des ? NQasCrypto::des_cbc_decrypt(ciphertext, plaintext, ctlen, key, iv)
                     : NQasCrypto::aes_cfb128_decrypt(ciphertext, plaintext, ctlen, key, iv);
  // DES decryption refuses a length that is not a multiple of 8 and strips no padding, so in both
  // modes *ptlen becomes ctlen.
  if (written < 0) return SNMPERR_GENERR;
  *ptlen = static_cast<size_t>(written);
  return SNMPERR_SUCCESS;
}

}  // extern "C"

#pragma GCC visibility pop
