/*
 * Exercises the net-snmp security calls (key generation and localisation, keyed hashes and their
 * checks, DES and AES privacy, random bytes, proper lengths) as served by NQasCrypto over the
 * platform crypt layer, which the tests steer through the qarplat_crypt_* controls. Results are
 * checked against published vectors and against OpenSSL computed directly. Each SnmpCrypto test
 * starts and ends with the platform layer and the cached crypto contexts reset, so provider
 * removals, forced failures and refused plain keys armed by one test never reach the next.
 * Counters and open-handle counts show which path a call took, and one test searches freed heap
 * blocks for key material.
 */
#include "platform/crypto/crypt_control.h"
#include "support/crypto_control.h"
#include "support/failing_heap.h"
#include "support/freed_secrets.h"
#include "support/secret_pieces.h"
#include "worker/crypto/nqas_crypto.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/library/keytools.h>
#include <net-snmp/library/scapi.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<u_char>;

// Each protocol OID has kOidLen elements; several tests pass kOidLen - 1 to show that an OID one
// element short is refused.
oid kMd5[] = {1, 3, 6, 1, 6, 3, 10, 1, 1, 2};
oid kSha1[] = {1, 3, 6, 1, 6, 3, 10, 1, 1, 3};
oid kDes[] = {1, 3, 6, 1, 6, 3, 10, 1, 2, 2};
oid kAes[] = {1, 3, 6, 1, 6, 3, 10, 1, 2, 4};
constexpr u_int kOidLen = 10;

// Reads two hex digits per byte and drops a trailing odd digit, so "0a1" gives {0x0a}; a pair that
// is not hex makes std::stoi throw, which fails the test.
Bytes hex(const std::string& text) {
  Bytes out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<u_char>(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  return out;
}

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The reference results come from OpenSSL directly.
Bytes reference_digest(bool md5, const Bytes& data) {
  // Sized for the largest digest OpenSSL knows, then cut to the length EVP_Digest reports: 16
  // bytes for MD5, 20 for SHA-1.
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &len, md5 ? EVP_md5() : EVP_sha1(), nullptr);
  out.resize(len);
  return out;
}

// Gives the full, untruncated HMAC, used where a keyed-hash case carries no published MAC.
Bytes reference_hmac(bool md5, const Bytes& key, const Bytes& message) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int len = 0;
  HMAC(md5 ? EVP_md5() : EVP_sha1(), key.data(), static_cast<int>(key.size()), message.data(),
       message.size(), out.data(), &len);
  out.resize(len);
  return out;
}

class SnmpCrypto : public ::testing::Test {
 protected:
  // Resetting both the platform layer and the cached contexts makes each test acquire providers
  // and keys afresh.
  void SetUp() override {
    qarplat_crypt_reset();
    NQasCryptoControl::reset_contexts();
  }
  // TearDown also calls qar_memory_reset, so a heap failure armed with qar_memory_fail_after does
  // not carry into later tests.
  void TearDown() override {
    qar_memory_reset();
    qarplat_crypt_reset();
    NQasCryptoControl::reset_contexts();
  }
};

// ku and kul hold the expected hex of the key from the pass phrase and of that key localised to
// the engine.
struct KeyCase {
  oid* protocol;
  std::string ku;
  std::string kul;
};

// RFC 3414 A.3.1 and A.3.2: "maplesyrup" localised to engine 00...02, through the library's own
// key tools, which reach the digests through sc_hash.
TEST_F(SnmpCrypto, KeyLocalisationMatchesRfc3414) {
  const KeyCase cases[] = {
      {kMd5, "9faf3283884e92834ebc9847d8edd963", "526f5eed9fcce26f8964c2930787d82b"},
      {kSha1, "9fb5cc0381497b3793528939ff788d5d79145211",
       "6695febc9288e36282235fc7151f128497b38f3f"},
  };
  Bytes pass = text_bytes("maplesyrup");
  Bytes engine = hex("000000000000000000000002");
  for (const auto& c : cases) {
    // Capacity goes in through ku_len and the written length comes back through it, so the vector
    // is cut to what generate_Ku reported.
    Bytes ku(USM_AUTH_KU_LEN);
    size_t ku_len = ku.size();
    ASSERT_EQ(generate_Ku(c.protocol, kOidLen, pass.data(), pass.size(), ku.data(), &ku_len),
              SNMPERR_SUCCESS);
    ku.resize(ku_len);
    EXPECT_EQ(ku, hex(c.ku));

    // The counter is sampled after generate_Ku, so the check below shows that generate_kul itself
    // went through NQasCrypto.
    uint64_t calls = NQasCrypto::entry_point_calls();
    Bytes kul(USM_AUTH_KU_LEN);
    size_t kul_len = kul.size();
    ASSERT_EQ(generate_kul(c.protocol, kOidLen, engine.data(), engine.size(), ku.data(), ku.size(),
                           kul.data(), &kul_len),
              SNMPERR_SUCCESS);
    kul.resize(kul_len);
    EXPECT_EQ(kul, hex(c.kul));
    EXPECT_GT(NQasCrypto::entry_point_calls(), calls)
        << "the library's key tools did not reach sc_hash";
  }
}

// No heap block goes back with key material in it: every block freed while a key is derived,
// localised or used, and while the contexts are released afterwards, is searched.
TEST_F(SnmpCrypto, NoFreedBlockHoldsKeyMaterial) {
  if (!FreedSecrets::available()) GTEST_SKIP() << "needs AddressSanitizer's free hook";
  // Longer than any string keeps inline; every secret is looked for in pieces too.
  const Bytes pass = text_bytes("a pass phrase to wipe, longer than inline");
  const Bytes engine = hex("80001f8880e9bd0c1d12667a5100000000");
  Bytes ku(USM_AUTH_KU_LEN);
  size_t ku_len = ku.size();
  ASSERT_EQ(generate_Ku(kSha1, kOidLen, pass.data(), pass.size(), ku.data(), &ku_len),
            SNMPERR_SUCCESS);
  ku.resize(ku_len);
  Bytes kul(USM_AUTH_KU_LEN);
  size_t kul_len = kul.size();
  ASSERT_EQ(generate_kul(kSha1, kOidLen, engine.data(), engine.size(), ku.data(), ku.size(),
                         kul.data(), &kul_len),
            SNMPERR_SUCCESS);
  kul.resize(kul_len);
  // HMAC XORs the key with 0x36 for its inner block and 0x5c for its outer one; a freed copy of
  // either padded key would expose the key as surely as the key itself, so both are searched for
  // in the keyed-hash case.
  Bytes inner_pad(kul), outer_pad(kul);
  for (u_char& b : inner_pad) b ^= 0x36;
  for (u_char& b : outer_pad) b ^= 0x5c;
  const Bytes iv = hex("000102030405060708090a0b0c0d0e0f");
  const Bytes message = text_bytes("a message of some forty bytes, or so....");
  // out is shared by every case and has room for the message plus padding.
  Bytes out(message.size() + 64);
  auto text = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
  // key refers to kul itself. Decryption feeds the first 32 message bytes as ciphertext, four DES
  // blocks or two AES blocks, so the length is whole blocks for both ciphers; only the return code
  // and the freed blocks are checked, not the output.
  auto cipher = [&](oid* protocol, bool encrypt) {
    size_t len = out.size();
    Bytes& key = kul;
    return encrypt
               ? sc_encrypt(protocol, kOidLen, key.data(), static_cast<u_int>(key.size()),
                            const_cast<u_char*>(iv.data()), static_cast<u_int>(iv.size()),
                            message.data(), static_cast<u_int>(message.size()), out.data(), &len)
               : sc_decrypt(protocol, kOidLen, key.data(), static_cast<u_int>(key.size()),
                            const_cast<u_char*>(iv.data()), static_cast<u_int>(iv.size()),
                            const_cast<u_char*>(message.data()), 32, out.data(), &len);
  };

  // Each case names an operation, runs it, and lists the secrets whose bytes must not appear in
  // any block freed while it runs.
  struct Case {
    const char* what;
    std::function<int()> call;
    std::vector<std::string> secrets;
  };
  // DES keys take the first 8 bytes of kul and AES keys the first 16, so only those slices are
  // searched for in the cipher cases.
  const std::vector<Case> cases = {
      {"key from a pass phrase",
       [&] {
         Bytes key(USM_AUTH_KU_LEN);
         size_t len = key.size();
         int rc = generate_Ku(kSha1, kOidLen, pass.data(), pass.size(), key.data(), &len);
         // The result is zeroed before the vector frees its block inside the watch, so the test's
         // own copy of the key is not reported.
         std::fill(key.begin(), key.end(), 0);
         return rc;
       },
       {text(pass), text(ku)}},
      {"key localised to an engine",
       [&] {
         Bytes key(USM_AUTH_KU_LEN);
         size_t len = key.size();
         int rc = generate_kul(kSha1, kOidLen, engine.data(), engine.size(), ku.data(), ku.size(),
                               key.data(), &len);
         std::fill(key.begin(), key.end(), 0);
         return rc;
       },
       {text(ku), text(kul)}},
      {"keyed hash",
       [&] {
         size_t len = out.size();
         return sc_generate_keyed_hash(kSha1, kOidLen, kul.data(), static_cast<u_int>(kul.size()),
                                       message.data(), static_cast<u_int>(message.size()),
                                       out.data(), &len);
       },
       {text(kul), text(inner_pad), text(outer_pad)}},
      {"DES encryption",
       [&] { return cipher(kDes, true); },
       {text(Bytes(kul.begin(), kul.begin() + 8))}},
      {"DES decryption",
       [&] { return cipher(kDes, false); },
       {text(Bytes(kul.begin(), kul.begin() + 8))}},
      {"AES encryption",
       [&] { return cipher(kAes, true); },
       {text(Bytes(kul.begin(), kul.begin() + 16))}},
      {"AES decryption",
       [&] { return cipher(kAes, false); },
       {text(Bytes(kul.begin(), kul.begin() + 16))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int rc = SNMPERR_GENERR;
    std::vector<size_t> found;
    // The patterns are built before the watch starts, so the temporary strings holding secret
    // pieces that this frees are not searched.
    const std::vector<std::string> patterns = secret_pieces(c.secrets);
    {
      FreedSecrets watch(patterns);
      // The call and the release of the contexts both run under the watch.
      rc = c.call();
      // The last digest, key and blob are released with the contexts.
      NQasCryptoControl::reset_contexts();
      watch.stop();
      // found is copied out before the watch leaves its scope, so the expectations below run with
      // no watch active.
      found = watch.found();
    }
    // rc is checked only after the search, so a failing call still reports any secrets found.
    EXPECT_EQ(rc, SNMPERR_SUCCESS);
    EXPECT_EQ(found, std::vector<size_t>{}) << "positions of the secrets found in freed blocks";
  }
}

TEST_F(SnmpCrypto, PassPhraseExpansionAndRefusals) {
  Bytes key(USM_AUTH_KU_LEN);
  size_t len = key.size();
  Bytes one = text_bytes("x");
  // A one-byte pass phrase is repeated to fill kPassPhraseExpansion bytes before hashing, so the
  // key equals the MD5 of that many copies of 'x'.
  ASSERT_EQ(generate_Ku(kMd5, kOidLen, one.data(), one.size(), key.data(), &len), SNMPERR_SUCCESS);
  EXPECT_EQ(Bytes(key.begin(), key.begin() + len),
            reference_digest(true, Bytes(NQasCrypto::kPassPhraseExpansion, 'x')));

  // A pass phrase longer than the expansion is cut.
  Bytes longer(NQasCrypto::kPassPhraseExpansion, 'p');
  longer.insert(longer.end(), {'t', 'a', 'i', 'l'});
  len = key.size();
  ASSERT_EQ(generate_Ku(kSha1, kOidLen, longer.data(), longer.size(), key.data(), &len),
            SNMPERR_SUCCESS);
  // The key equals the SHA-1 of the 'p' run alone, so the four-byte tail never reaches the digest,
  // and SHA-1 keys are 20 bytes whatever the pass phrase length.
  EXPECT_EQ(len, 20u);
  EXPECT_EQ(Bytes(key.begin(), key.begin() + len),
            reference_digest(false, Bytes(NQasCrypto::kPassPhraseExpansion, 'p')));

  Bytes pass = text_bytes("maplesyrup");
  size_t small = 16;
  EXPECT_EQ(generate_Ku(kSha1, kOidLen, pass.data(), pass.size(), key.data(), &small),
            SNMPERR_GENERR)
      << "a SHA-1 key needs 20 bytes";
  // len still holds 20 from the SHA-1 call and is restored to the full room, so the refusals below
  // turn on their inputs, not on capacity.
  len = key.size();
  // An empty pass phrase, a cipher OID in place of a hash OID, and an OID one element short are
  // each refused with SNMPERR_GENERR.
  EXPECT_EQ(generate_Ku(kMd5, kOidLen, pass.data(), 0, key.data(), &len), SNMPERR_GENERR);
  EXPECT_EQ(generate_Ku(kDes, kOidLen, pass.data(), pass.size(), key.data(), &len), SNMPERR_GENERR);
  EXPECT_EQ(generate_Ku(kMd5, kOidLen - 1, pass.data(), pass.size(), key.data(), &len),
            SNMPERR_GENERR);

  // Arms the failing heap so allocation fails from the next request on; TearDown's
  // qar_memory_reset clears it again.
  qar_memory_fail_after(0);
  EXPECT_EQ(generate_Ku(kMd5, kOidLen, pass.data(), pass.size(), key.data(), &len), SNMPERR_GENERR)
      << "no memory for the expansion";
}

struct HmacCase {
  oid* protocol;
  Bytes key;
  Bytes message;
  std::string mac;  // empty: compare with OpenSSL
};

TEST_F(SnmpCrypto, KeyedHashesMatchRfc2202AndTruncateToTheAskedLength) {
  // The first eight cases are published HMAC vectors; the last two sit on either side of the
  // 64-byte block, where a key is used as it is or digested first, and are compared with OpenSSL.
  const HmacCase cases[] = {
      {kMd5, Bytes(16, 0x0b), text_bytes("Hi There"), "9294727a3638bb1c13f48ef8158bfc9d"},
      {kMd5, text_bytes("Jefe"), text_bytes("what do ya want for nothing?"),
       "750c783e6ab0b503eaa86e310a5db738"},
      {kMd5, Bytes(16, 0xaa), Bytes(50, 0xdd), "56be34521d144c88dbb8c733f0e8b3f6"},
      {kMd5, Bytes(80, 0xaa), text_bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
       "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      {kSha1, Bytes(20, 0x0b), text_bytes("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
      {kSha1, text_bytes("Jefe"), text_bytes("what do ya want for nothing?"),
       "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {kSha1, Bytes(20, 0xaa), Bytes(50, 0xdd), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {kSha1, Bytes(80, 0xaa), text_bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {kSha1, Bytes(64, 0x5a), text_bytes("a key of exactly one block is used as it is"), ""},
      {kMd5, Bytes(65, 0x5a), text_bytes("a key one byte longer is digested first"), ""},
  };
  for (const auto& c : cases) {
    // Cases hold pointers to kMd5 or kSha1, so comparing addresses tells which hash a case uses.
    bool md5 = c.protocol == kMd5;
    Bytes expected = c.mac.empty() ? reference_hmac(md5, c.key, c.message) : hex(c.mac);
    Bytes mac(64);
    size_t len = mac.size();
    ASSERT_EQ(sc_generate_keyed_hash(c.protocol, kOidLen, c.key.data(),
                                     static_cast<u_int>(c.key.size()), c.message.data(),
                                     static_cast<u_int>(c.message.size()), mac.data(), &len),
              SNMPERR_SUCCESS);
    // Given 64 bytes of room, the whole digest is written: 16 bytes for MD5, 20 for SHA-1.
    EXPECT_EQ(len, md5 ? 16u : 20u);
    EXPECT_EQ(Bytes(mac.begin(), mac.begin() + len), expected) << c.mac;

    Bytes truncated(12);
    // Asking for 12 bytes yields exactly the first 12 bytes of the full MAC.
    len = 12;
    ASSERT_EQ(sc_generate_keyed_hash(c.protocol, kOidLen, c.key.data(),
                                     static_cast<u_int>(c.key.size()), c.message.data(),
                                     static_cast<u_int>(c.message.size()), truncated.data(), &len),
              SNMPERR_SUCCESS);
    EXPECT_EQ(len, 12u);
    EXPECT_EQ(truncated, Bytes(expected.begin(), expected.begin() + 12));
    // The check refuses a MAC longer than the message ("Hi There").
    EXPECT_EQ(sc_check_keyed_hash(c.protocol, kOidLen, c.key.data(),
                                  static_cast<u_int>(c.key.size()), c.message.data(),
                                  static_cast<u_int>(c.message.size()), truncated.data(), 12),
              c.message.size() >= 12 ? SNMPERR_SUCCESS : SNMPERR_SC_GENERAL_FAILURE);
  }
}

TEST_F(SnmpCrypto, CheckOfAKeyedHashRefusesWhatDoesNotMatch) {
  Bytes key(16, 0x0b);
  Bytes message = text_bytes("Hi There, a message of some length");
  Bytes mac(12);
  size_t len = 12;
  ASSERT_EQ(sc_generate_keyed_hash(kMd5, kOidLen, key.data(), 16, message.data(),
                                   static_cast<u_int>(message.size()), mac.data(), &len),
            SNMPERR_SUCCESS);
  // check fixes the 16-byte key, so each call below changes one thing: protocol, OID length, MAC
  // bytes, MAC length or message length.
  auto check = [&](oid* protocol, size_t oid_len, const Bytes& given, u_int given_len,
                   u_int message_len) {
    return sc_check_keyed_hash(protocol, oid_len, key.data(), 16, message.data(), message_len,
                               given.data(), given_len);
  };
  u_int msg_len = static_cast<u_int>(message.size());
  Bytes flipped = mac;
  // Flips the low bit of the last of the 12 bytes, so only the final compared byte differs.
  flipped[11] ^= 1;
  Bytes padded = mac;
  Bytes full(64, 0);
  size_t full_len = full.size();
  // full receives the untruncated 16-byte MD5 MAC; checking all 16 bytes of it matches, while 24
  // reaches past the digest.
  sc_generate_keyed_hash(kMd5, kOidLen, key.data(), 16, message.data(), msg_len, full.data(),
                         &full_len);
  EXPECT_EQ(check(kMd5, kOidLen, mac, 12, msg_len), SNMPERR_SUCCESS);
  EXPECT_EQ(check(kMd5, kOidLen, flipped, 12, msg_len), SNMPERR_SC_GENERAL_FAILURE);
  // The same MAC checked under SHA-1 differs, so a wrong protocol fails.
  EXPECT_EQ(check(kSha1, kOidLen, mac, 12, msg_len), SNMPERR_SC_GENERAL_FAILURE);
  EXPECT_EQ(check(kMd5, kOidLen - 1, mac, 12, msg_len), SNMPERR_SC_GENERAL_FAILURE);
  EXPECT_EQ(check(kMd5, kOidLen, mac, 12, 11), SNMPERR_SC_GENERAL_FAILURE)
      << "MAC longer than the message";
  // A MAC of length zero is refused rather than matching trivially.
  EXPECT_EQ(check(kMd5, kOidLen, mac, 0, msg_len), SNMPERR_SC_GENERAL_FAILURE);
  EXPECT_EQ(check(kMd5, kOidLen, full, 16, msg_len), SNMPERR_SUCCESS);
  EXPECT_EQ(check(kMd5, kOidLen, full, 24, msg_len), SNMPERR_SC_GENERAL_FAILURE)
      << "bytes beyond the digest never match";

  // Makes CryptHashData fail with NTE_FAIL; while this stays armed, both the check and a plain
  // sc_hash report failure.
  qarplat_crypt_fail_call("CryptHashData", static_cast<DWORD>(NTE_FAIL));
  EXPECT_EQ(check(kMd5, kOidLen, mac, 12, msg_len), SNMPERR_SC_GENERAL_FAILURE);
  Bytes digest(64);
  size_t digest_len = digest.size();
  EXPECT_EQ(sc_hash(kMd5, kOidLen, message.data(), message.size(), digest.data(), &digest_len),
            SNMPERR_GENERR);
}

struct PrivacyCase {
  const char* what;
  oid* protocol;
  std::string key;
  std::string iv;
  std::string plain;
  std::string cipher;
};

// FIPS 81 (DES CBC; the privacy key's second half is the library's pre-IV and unused here) and
// SP 800-38A F.3.13 (CFB128-AES128).
const PrivacyCase kPrivacyCases[] = {
    {"DES-CBC", kDes, "0123456789abcdeffedcba9876543210", "1234567890abcdef",
     "4e6f77206973207468652074696d6520666f7220616c6c20",
     "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6"},
    {"AES-128-CFB", kAes, "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
     "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52ef"
     "f69f2445df4f9b17ad2b417be66c3710",
     "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b26751f67a3cbb140b1808cf187a4f4df"
     "c04b05357c5d1c0eeac4c66f9ff7f2e6"},
};

// Keys go in as they are where the provider takes plain keys, else wrapped with the container's
// key-exchange pair; both give the same bytes.
TEST_F(SnmpCrypto, PrivacyMatchesPublishedVectorsOnBothKeyImports) {
  // The same vectors run twice, first with plain key import allowed, then with it refused so keys
  // go the wrapped way; the resets at the top of each pass keep the first pass's providers and
  // keys from being reused.
  for (bool plain_keys : {true, false}) {
    SCOPED_TRACE(plain_keys ? "plain keys" : "wrapped keys");
    qarplat_crypt_reset();
    NQasCryptoControl::reset_contexts();
    if (!plain_keys) qarplat_crypt_refuse_plaintext_keys();
    for (const auto& c : kPrivacyCases) {
      Bytes key = hex(c.key), iv = hex(c.iv), plain = hex(c.plain);
      // Sixteen spare bytes cover DES padding; both vectors are already whole blocks, so len comes
      // back equal to the plaintext length.
      Bytes cipher(plain.size() + 16);
      size_t len = cipher.size();
      ASSERT_EQ(sc_encrypt(c.protocol, kOidLen, key.data(), static_cast<u_int>(key.size()),
                           iv.data(), static_cast<u_int>(iv.size()), plain.data(),
                           static_cast<u_int>(plain.size()), cipher.data(), &len),
                SNMPERR_SUCCESS)
          << c.what;
      cipher.resize(len);
      EXPECT_EQ(cipher, hex(c.cipher)) << c.what;

      Bytes back(cipher.size());
      len = back.size();
      ASSERT_EQ(sc_decrypt(c.protocol, kOidLen, key.data(), static_cast<u_int>(key.size()),
                           iv.data(), static_cast<u_int>(iv.size()), cipher.data(),
                           static_cast<u_int>(cipher.size()), back.data(), &len),
                SNMPERR_SUCCESS)
          << c.what;
      EXPECT_EQ(back, plain) << c.what;
    }
    // Only the wrapped road leaves a key-exchange pair in the user's container.
    HCRYPTPROV provider = 0;
    // A null container name opens the default container of this provider type, the one whose
    // key-exchange pair is looked for below.
    ASSERT_TRUE(CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, 0));
    HCRYPTKEY pair = 0;
    EXPECT_EQ(CryptGetUserKey(provider, AT_KEYEXCHANGE, &pair) != FALSE, !plain_keys);
    // The pair is released only when a handle was returned.
    if (pair != 0) CryptDestroyKey(pair);
    CryptReleaseContext(provider, 0);
  }
}

// Messages of many blocks, whole or with a partial last one, shorter and longer than what AES
// decrypts in one call: AES-128-CFB as OpenSSL computes it, decrypted in place too; DES-CBC the
// same on both key imports.
TEST_F(SnmpCrypto, LongMessagesMatchTheReference) {
  // Key bytes run 0x91, 0x98, 0x9f, ... and IV bytes 0x05, 0x18, 0x2b, ..., each wrapping at 256.
  Bytes key(16), iv(16);
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<u_char>(0x91 + 7 * i);
  for (size_t i = 0; i < iv.size(); ++i) iv[i] = static_cast<u_char>(0x13 * i + 5);
  auto message = [](size_t length) {
    Bytes plain(length);
    // Because 31 is odd, i * 31 alone repeats every 256 bytes; the i >> 8 term moves the pattern
    // on, so plain[0] is 0 but plain[256] is 1.
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<u_char>(i * 31 + (i >> 8));
    return plain;
  };
  // CFB128 is a stream mode, so one EVP_EncryptUpdate yields all plain.size() bytes and no final
  // call is needed.
  auto reference_aes = [&](const Bytes& plain) {
    Bytes out(plain.size());
    int out_len = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_128_cfb128(), nullptr, key.data(), iv.data()), 1);
    EXPECT_EQ(
        EVP_EncryptUpdate(ctx, out.data(), &out_len, plain.data(), static_cast<int>(plain.size())),
        1);
    EVP_CIPHER_CTX_free(ctx);
    return out;
  };

  auto run = [&](bool encrypt, oid* protocol, const Bytes& in) {
    // Eight spare bytes give DES room to pad up to the next block; AES output is exactly as long
    // as its input.
    Bytes out(in.size() + 8);
    size_t len = out.size();
    int rc = encrypt ? sc_encrypt(protocol, kOidLen, key.data(), 16, iv.data(), 16, in.data(),
                                  static_cast<u_int>(in.size()), out.data(), &len)
                     : sc_decrypt(protocol, kOidLen, key.data(), 16, iv.data(), 16,
                                  const_cast<u_char*>(in.data()), static_cast<u_int>(in.size()),
                                  out.data(), &len);
    EXPECT_EQ(rc, SNMPERR_SUCCESS);
    out.resize(len);
    return out;
  };
  const Bytes plain = message(1301);
  Bytes des_plain_keys;
  for (bool plain_keys : {true, false}) {
    SCOPED_TRACE(plain_keys ? "plain keys" : "wrapped keys");
    qarplat_crypt_reset();
    NQasCryptoControl::reset_contexts();
    if (!plain_keys) qarplat_crypt_refuse_plaintext_keys();
    // Lengths cover one byte, one block and one block plus one, and lie on and on either side of
    // 1024, then past 2048, so both whole and partial last blocks are covered.
    for (size_t length : {1, 16, 17, 1023, 1024, 1025, 1301, 2048, 2100}) {
      SCOPED_TRACE("AES, " + std::to_string(length) + " bytes");
      const Bytes clear = message(length);
      const Bytes expected = reference_aes(clear);
      EXPECT_EQ(run(true, kAes, clear), expected);
      EXPECT_EQ(run(false, kAes, expected), clear);
      Bytes in_place = expected;
      // Input and output are the same pointer, and the return value is the number of bytes
      // handled.
      EXPECT_EQ(NQasCrypto::aes_cfb128_decrypt(in_place.data(), in_place.data(), length, key.data(),
                                               iv.data()),
                static_cast<long>(length));
      EXPECT_EQ(in_place, clear) << "decrypted in place";
    }
    // 1301 bytes is 162 DES blocks and 5 bytes, so the ciphertext grows to 163 blocks, 1304 bytes.
    Bytes des = run(true, kDes, plain);
    ASSERT_EQ(des.size(), 1304u);
    // The plain-key pass comes first and records its ciphertext; the wrapped pass must give the
    // very same bytes.
    if (plain_keys) des_plain_keys = des;
    EXPECT_EQ(des, des_plain_keys);
    // Decryption returns all 1304 bytes with the padding left in, so the plaintext is the first
    // 1301 of them.
    Bytes back = run(false, kDes, des);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 1301), plain);
    EXPECT_EQ(Bytes(back.begin() + 1301, back.end()), Bytes(3, 3)) << "three pad bytes of 3";
  }
}

// Each case gives the plaintext length, the room offered for the ciphertext, the expected result,
// and the ciphertext length expected on success.
struct LengthCase {
  oid* protocol;
  u_int plain_len;
  size_t capacity;
  int result;
  size_t cipher_len;
};

TEST_F(SnmpCrypto, PrivacyLengthsPaddingAndCapacity) {
  // DES pads up to a multiple of 8 and adds nothing to a whole length: 7 becomes 8, 8 stays 8, 0
  // stays 0, and 13 needs 16, more than the 15 offered. AES-CFB keeps the length, so 20 fits in 64
  // but not in 19.
  const LengthCase cases[] = {
      {kDes, 7, 64, SNMPERR_SUCCESS, 8},   {kDes, 8, 64, SNMPERR_SUCCESS, 8},
      {kDes, 0, 64, SNMPERR_SUCCESS, 0},   {kDes, 13, 15, SNMPERR_GENERR, 0},
      {kAes, 20, 64, SNMPERR_SUCCESS, 20}, {kAes, 0, 64, SNMPERR_SUCCESS, 0},
      {kAes, 20, 19, SNMPERR_GENERR, 0},
  };
  // The key buffer holds 32 bytes, but every call passes 16 as its length.
  Bytes key(32, 0x17), iv(16, 0x29);
  Bytes plain(32);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<u_char>(0x40 + i);
  for (const auto& c : cases) {
    Bytes cipher(64, 0);
    size_t len = c.capacity;
    ASSERT_EQ(sc_encrypt(c.protocol, kOidLen, key.data(), 16, iv.data(), 16, plain.data(),
                         c.plain_len, cipher.data(), &len),
              c.result)
        << c.plain_len;
    // A refused encryption leaves nothing to decrypt, so the rest of the case is skipped.
    if (c.result != SNMPERR_SUCCESS) continue;
    EXPECT_EQ(len, c.cipher_len);
    Bytes back(64, 0);
    size_t back_len = back.size();
    ASSERT_EQ(sc_decrypt(c.protocol, kOidLen, key.data(), 16, iv.data(), 16, cipher.data(),
                         static_cast<u_int>(len), back.data(), &back_len),
              SNMPERR_SUCCESS);
    // Decryption keeps the pad, so back_len is the ciphertext length, not plain_len.
    EXPECT_EQ(back_len, c.cipher_len);
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + c.plain_len, back.begin()));
    if (c.protocol == kDes && c.plain_len == 7) {
      EXPECT_EQ(back[7], 0x01) << "one pad byte of value 1";
    }
  }
  // Each call below takes one input out of its working shape: a 12-byte DES ciphertext, an 8-byte
  // AES key, then an MD5 OID as the privacy protocol.
  Bytes cipher(12), back(64);
  size_t len = back.size();
  EXPECT_EQ(
      sc_decrypt(kDes, kOidLen, key.data(), 16, iv.data(), 8, cipher.data(), 12, back.data(), &len),
      SNMPERR_GENERR)
      << "a DES ciphertext is whole blocks";
  EXPECT_EQ(
      sc_encrypt(kAes, kOidLen, key.data(), 8, iv.data(), 16, plain.data(), 16, back.data(), &len),
      SNMPERR_GENERR)
      << "an AES key shorter than 16 bytes";
  EXPECT_EQ(
      sc_encrypt(kMd5, kOidLen, key.data(), 16, iv.data(), 16, plain.data(), 16, back.data(), &len),
      SNMPERR_GENERR);
}

TEST_F(SnmpCrypto, PrivacyTriesTheProvidersInOrderAndKeepsTheOneThatWorked) {
  Bytes key(16, 0x33), iv(16, 0x44), plain(24, 0x55), cipher(64);
  auto encrypt = [&](oid* protocol) {
    size_t len = cipher.size();
    return sc_encrypt(protocol, kOidLen, key.data(), 16, iv.data(), 16, plain.data(), 24,
                      cipher.data(), &len);
  };
  // With the enhanced provider gone, DES settles on the default provider.
  qarplat_crypt_provider_remove(MS_ENHANCED_PROV_A);
  ASSERT_EQ(encrypt(kDes), SNMPERR_SUCCESS);
  EXPECT_EQ(NQasCryptoControl::privacy_provider_name(true), MS_DEF_PROV_A);

  // Once found, a provider stays in use even after it disappears from the machine.
  qarplat_crypt_provider_remove(MS_DEF_PROV_A);
  // DES still succeeds on the default provider after it is removed, because the provider chosen
  // earlier is held rather than looked up again.
  qarplat_crypt_provider_remove(MS_DEF_RSA_SCHANNEL_PROV_A);
  ASSERT_EQ(encrypt(kDes), SNMPERR_SUCCESS);
  EXPECT_EQ(NQasCryptoControl::privacy_provider_name(true), MS_DEF_PROV_A);

  // Without the AES provider, AES fails while DES goes on working.
  qarplat_crypt_provider_remove(MS_ENH_RSA_AES_PROV_A);
  EXPECT_EQ(encrypt(kAes), SNMPERR_GENERR);
  EXPECT_EQ(encrypt(kDes), SNMPERR_SUCCESS);

  // A failing import moves DES on to the next row that can still be acquired: none is left but
  // the DH provider, which takes plain keys but cannot unwrap wrapped ones.
  NQasCryptoControl::reset_contexts();
  // reset_contexts drops the held provider, so this call searches the rows afresh.
  ASSERT_EQ(encrypt(kDes), SNMPERR_SUCCESS);
  EXPECT_EQ(NQasCryptoControl::privacy_provider_name(true), MS_DEF_DH_SCHANNEL_PROV_A);
  NQasCryptoControl::reset_contexts();
  qarplat_crypt_refuse_plaintext_keys();
  EXPECT_EQ(encrypt(kDes), SNMPERR_GENERR);
}

// Each round encrypts with AES and DES and hashes with SHA-1; the open-handle count after the
// first round is the baseline, and five more rounds must leave it unchanged.
TEST_F(SnmpCrypto, RepeatedCallsKeepOnlyTheLastHandles) {
  Bytes key(16, 0x33), iv(16, 0x44), plain(40, 0x55), cipher(64), digest(64);
  auto round = [&]() {
    size_t len = cipher.size();
    ASSERT_EQ(sc_encrypt(kAes, kOidLen, key.data(), 16, iv.data(), 16, plain.data(), 40,
                         cipher.data(), &len),
              0);
    len = cipher.size();
    // DES here takes an 8-byte IV while AES takes 16.
    ASSERT_EQ(sc_encrypt(kDes, kOidLen, key.data(), 16, iv.data(), 8, plain.data(), 40,
                         cipher.data(), &len),
              0);
    len = digest.size();
    ASSERT_EQ(sc_hash(kSha1, kOidLen, plain.data(), plain.size(), digest.data(), &len), 0);
  };
  round();
  size_t after_first = qarplat_crypt_open_handles();
  for (int i = 0; i < 5; ++i) round();
  EXPECT_EQ(qarplat_crypt_open_handles(), after_first);
}

TEST_F(SnmpCrypto, RandomBytesComeFromTheProvider) {
  Bytes first(32, 0), second(32, 0);
  size_t len = first.size();
  // The counter moves once per sc_random that reaches NQasCrypto, so the difference of 2 ties both
  // draws to it.
  uint64_t calls = NQasCrypto::random_calls();
  ASSERT_EQ(sc_random(first.data(), &len), SNMPERR_SUCCESS);
  // len still holds 32 from the first call, the same room the second buffer has.
  ASSERT_EQ(sc_random(second.data(), &len), SNMPERR_SUCCESS);
  EXPECT_EQ(len, 32u);
  EXPECT_NE(first, second);
  EXPECT_EQ(NQasCrypto::random_calls(), calls + 2);
  qarplat_crypt_fail_call("CryptGenRandom", static_cast<DWORD>(NTE_FAIL));
  // With CryptGenRandom failing, sc_random reports SNMPERR_GENERR.
  EXPECT_EQ(sc_random(first.data(), &len), SNMPERR_GENERR);
}

TEST_F(SnmpCrypto, ProperLengths) {
  // Hash OIDs give their digest length, and privacy OIDs give the key length of their cipher, 16
  // for AES and 8 for DES. A hash OID asked as a privacy protocol gives 0, while an unknown or
  // short auth OID gives SNMPERR_GENERR.
  EXPECT_EQ(sc_get_properlength(kMd5, kOidLen), 16);
  EXPECT_EQ(sc_get_properlength(kSha1, kOidLen), 20);
  EXPECT_EQ(sc_get_properlength(kSha1, kOidLen - 1), SNMPERR_GENERR);
  EXPECT_EQ(sc_get_properlength(kDes, kOidLen), SNMPERR_GENERR);
  EXPECT_EQ(sc_get_proper_priv_length(kAes, kOidLen), 16);
  EXPECT_EQ(sc_get_proper_priv_length(kDes, kOidLen), 8);
  EXPECT_EQ(sc_get_proper_priv_length(kMd5, kOidLen), 0);
  EXPECT_EQ(sc_init(), SNMPERR_SUCCESS);
}

// A worker's salts carry its place in the pool.
TEST(V3WorkerSalts, SeedsCarryTheWorkersShare) {
  // TEST outside the fixture gets no reset, so the share and seeding set here are undone by hand
  // at the end with -1 and seeding off.
  NQasCrypto::set_salt_share(11);
  for (bool seeding : {true, false}) {
    NQasCrypto::salt_seeding(seeding);
    for (int i = 0; i < 32; ++i) {
      uint32_t seed = 0;
      // random returns 1 on success and fills the four bytes of seed.
      ASSERT_EQ(NQasCrypto::random(reinterpret_cast<BYTE*>(&seed), sizeof seed), 1);
      if (seeding) {
        // With seeding on, the top five bits are 22: the share 11 fills bits 31 to 28 and bit 27
        // is zero, so every seed lies from 0xB0000000 to 0xB7FFFFFF. With seeding off, the same
        // calls run but their bytes are not checked.
        EXPECT_EQ(seed >> 27, 11u << 1) << std::hex << seed;
      }
    }
  }
  NQasCrypto::salt_seeding(false);
  NQasCrypto::set_salt_share(-1);
}

}  // namespace
