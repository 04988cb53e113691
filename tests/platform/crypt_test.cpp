/*
 * Exercises the platform's CryptoAPI functions: provider and container lookup, hashes, exchange
 * key pairs, SIMPLEBLOB and PLAINTEXTKEYBLOB import, block ciphers with padding and chaining,
 * random bytes, and forced failures. The Crypt fixture resets the crypto layer and records the
 * open handle count. Keys and contexts made through acquire, exchange_key and import are collected
 * in keys_ and providers_. Tests that make handles directly push them onto the same vectors.
 * TearDown destroys the keys, releases the contexts and expects the count to be back at the
 * baseline. Expected outputs are compared through hex().
 */
#include "platform/crypto/crypt_control.h"
#include "platform/wincrypt.h"

#include <gtest/gtest.h>

#include "support/freed_secrets.h"
#include "support/reachable_bytes.h"
#include "support/secret_pieces.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Reads two hex digits per byte; a trailing odd digit is dropped, e.g. "0a1" gives {0x0a}.
Bytes hex(const std::string& text) {
  Bytes out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<BYTE>(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  return out;
}

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Casts an HRESULT to the DWORD that GetLastError returns, so the comparison is between like
// types.
DWORD error(HRESULT code) { return static_cast<DWORD>(code); }

class Crypt : public ::testing::Test {
 protected:
  void SetUp() override {
    qarplat_crypt_reset();
    // Later handles are counted against this baseline in TearDown.
    baseline_ = qarplat_crypt_open_handles();
  }
  void TearDown() override {
    // Keys are destroyed before the contexts that made them are released.
    for (HCRYPTKEY key : keys_) CryptDestroyKey(key);
    for (HCRYPTPROV provider : providers_) CryptReleaseContext(provider, 0);
    EXPECT_EQ(qarplat_crypt_open_handles(), baseline_) << "a handle was left open";
    qarplat_crypt_reset();
  }

  // The default container, created when it does not exist yet.
  HCRYPTPROV acquire(LPCSTR name, DWORD type) {
    HCRYPTPROV provider = 0;
    // Tries the existing container first and creates it only if that fails; 0 means both failed,
    // and nothing is recorded.
    if (!CryptAcquireContextA(&provider, nullptr, name, type, 0) &&
        !CryptAcquireContextA(&provider, nullptr, name, type, CRYPT_NEWKEYSET)) {
      return 0;
    }
    providers_.push_back(provider);
    return provider;
  }

  HCRYPTKEY exchange_key(HCRYPTPROV provider) {
    HCRYPTKEY key = 0;
    // Uses the container's exchange pair, or generates an exportable one if none exists yet.
    if (!CryptGetUserKey(provider, AT_KEYEXCHANGE, &key) &&
        !CryptGenKey(provider, AT_KEYEXCHANGE, CRYPT_EXPORTABLE, &key)) {
      return 0;
    }
    keys_.push_back(key);
    return key;
  }

  // A raw key wrapped with the container's exchange key, as SIMPLEBLOB.
  Bytes simple_blob(HCRYPTKEY exchange, ALG_ID algorithm, const Bytes& raw) {
    DWORD size = static_cast<DWORD>(raw.size());
    // A null buffer only asks for the output size; the second call encrypts in place with that
    // capacity and sets len to the wrapped length.
    EXPECT_TRUE(CryptEncrypt(exchange, 0, TRUE, 0, nullptr, &size, 0));
    Bytes wrapped(size);
    std::memcpy(wrapped.data(), raw.data(), raw.size());
    DWORD len = static_cast<DWORD>(raw.size());
    EXPECT_TRUE(CryptEncrypt(exchange, 0, TRUE, 0, wrapped.data(), &len, size));
    // The blob is laid out as header, then the wrapping algorithm, then the wrapped key bytes.
    BLOBHEADER header{SIMPLEBLOB, CUR_BLOB_VERSION, 0, algorithm};
    ALG_ID wrapping = CALG_RSA_KEYX;
    Bytes blob(sizeof(header) + sizeof(wrapping));
    std::memcpy(blob.data(), &header, sizeof(header));
    std::memcpy(blob.data() + sizeof(header), &wrapping, sizeof(wrapping));
    blob.insert(blob.end(), wrapped.begin(), wrapped.begin() + len);
    return blob;
  }

  HCRYPTKEY import(HCRYPTPROV provider, ALG_ID algorithm, const Bytes& raw) {
    // Wraps raw with the exchange key, then imports it, unwrapping with that same key.
    HCRYPTKEY exchange = exchange_key(provider);
    Bytes blob = simple_blob(exchange, algorithm, raw);
    HCRYPTKEY key = 0;
    if (!CryptImportKey(provider, blob.data(), static_cast<DWORD>(blob.size()), exchange,
                        CRYPT_EXPORTABLE, &key)) {
      return 0;
    }
    keys_.push_back(key);
    return key;
  }

  std::vector<HCRYPTPROV> providers_;
  std::vector<HCRYPTKEY> keys_;
  size_t baseline_ = 0;
};

struct DigestCase {
  ALG_ID algorithm;
  std::string input;
  // The input is hashed this many times, e.g. 1000 'a' × 1000 is one million bytes.
  int repeat;
  std::string digest;
};

TEST_F(Crypt, DigestsMatchPublishedVectors) {
  const DigestCase cases[] = {
      {CALG_MD5, "", 1, "d41d8cd98f00b204e9800998ecf8427e"},
      {CALG_MD5, "abc", 1, "900150983cd24fb0d6963f7d28e17f72"},
      {CALG_MD5, "1234567890", 8, "57edf4a22be3c955ac49da2e2107b67a"},
      {CALG_SHA1, "abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {CALG_SHA1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {CALG_SHA1, std::string(1000, 'a'), 1000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  HCRYPTPROV provider = acquire(nullptr, PROV_RSA_FULL);
  ASSERT_NE(provider, 0u);
  for (const auto& c : cases) {
    // Hashes destroyed before, one in the middle of its input and one closed, leave nothing to
    // the next one.
    for (bool close : {false, true}) {
      HCRYPTHASH before = 0;
      ASSERT_TRUE(CryptCreateHash(provider, c.algorithm, 0, 0, &before));
      // 9 is the length of "left over".
      ASSERT_TRUE(CryptHashData(before, reinterpret_cast<const BYTE*>("left over"), 9, 0));
      BYTE ignored[20];
      DWORD ignored_len = sizeof ignored;
      if (close) {
        ASSERT_TRUE(CryptGetHashParam(before, HP_HASHVAL, ignored, &ignored_len, 0));
      }
      ASSERT_TRUE(CryptDestroyHash(before));
    }
    HCRYPTHASH hash = 0;
    ASSERT_TRUE(CryptCreateHash(provider, c.algorithm, 0, 0, &hash));
    for (int i = 0; i < c.repeat; ++i) {
      auto* data = reinterpret_cast<const BYTE*>(c.input.data());
      ASSERT_TRUE(CryptHashData(hash, data, static_cast<DWORD>(c.input.size()), 0));
    }
    // 20 bytes holds a SHA-1 digest; for MD5 len comes back as 16 and the resize trims the vector.
    Bytes value(20);
    DWORD len = static_cast<DWORD>(value.size());
    ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, value.data(), &len, 0));
    value.resize(len);
    EXPECT_EQ(value, hex(c.digest)) << c.input.substr(0, 20) << " x" << c.repeat;
    EXPECT_TRUE(CryptDestroyHash(hash));
  }
}

TEST_F(Crypt, HashParametersFollowTheSizeProtocolAndCloseTheHash) {
  HCRYPTPROV provider = acquire(nullptr, PROV_RSA_FULL);
  HCRYPTHASH hash = 0;
  ASSERT_TRUE(CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash));
  // HP_HASHSIZE of SHA-1 is 20.
  DWORD size = 0;
  DWORD len = sizeof(size);
  ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &len, 0));
  EXPECT_EQ(size, 20u);
  ALG_ID algorithm = 0;
  len = sizeof(algorithm);
  ASSERT_TRUE(CryptGetHashParam(hash, HP_ALGID, reinterpret_cast<BYTE*>(&algorithm), &len, 0));
  EXPECT_EQ(algorithm, CALG_SHA1);

  len = 0;
  // A null buffer asks only for the size.
  ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, nullptr, &len, 0));
  EXPECT_EQ(len, 20u);
  Bytes small(16);
  len = 16;
  // A 16-byte buffer is too small: the call fails with ERROR_MORE_DATA and the needed size, and
  // the hash still takes more data.
  EXPECT_FALSE(CryptGetHashParam(hash, HP_HASHVAL, small.data(), &len, 0));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  EXPECT_EQ(len, 20u);
  EXPECT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>("abc"), 3, 0))
      << "a failed read leaves the hash open";

  Bytes first(20), second(20);
  len = 20;
  ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, first.data(), &len, 0));
  // Once read, the value can be read again, but the hash refuses more data with
  // NTE_BAD_HASH_STATE.
  ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, second.data(), &len, 0));
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, hex("a9993e364706816aba3e25717850c26c9cd0d89d"));
  EXPECT_FALSE(CryptHashData(hash, first.data(), 1, 0));
  EXPECT_EQ(GetLastError(), error(NTE_BAD_HASH_STATE));
  EXPECT_TRUE(CryptDestroyHash(hash));

  // A destroyed handle reports NTE_BAD_HASH.
  EXPECT_FALSE(CryptHashData(hash, first.data(), 1, 0));
  EXPECT_EQ(GetLastError(), error(NTE_BAD_HASH));
  // This provider rejects this algorithm id with NTE_BAD_ALGID.
  EXPECT_FALSE(CryptCreateHash(provider, 0x8005, 0, 0, &hash));
  EXPECT_EQ(GetLastError(), error(NTE_BAD_ALGID));
  // provider + 1000 is expected not to be an open context, so it gives NTE_BAD_UID.
  EXPECT_FALSE(CryptCreateHash(provider + 1000, CALG_MD5, 0, 0, &hash));
  EXPECT_EQ(GetLastError(), error(NTE_BAD_UID));
}

// What the stand-in keeps for reuse once handles are gone, with the memory it points to.
ReachableBytes kept_memory() {
  ReachableBytes kept;
  // The visitor reports each kept object with its length; the callback adds it to the
  // ReachableBytes passed as into.
  qarplat_crypt_visit_kept(
      [](const void* object, size_t length, void* into) {
        static_cast<ReachableBytes*>(into)->add(object, length);
      },
      &kept);
  return kept;
}

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A destroyed hash is kept for the next one, a destroyed key is not: nothing a hash took in or
// gave out, nor a key's bytes, stays in what the stand-in keeps, or goes back to the heap unwiped.
TEST_F(Crypt, DestroyedHashesAndKeysLeaveNoSecretBehind) {
  // Without AddressSanitizer's hooks, neither freed nor kept memory can be searched.
  if (!FreedSecrets::available() || !ReachableBytes::available())
    GTEST_SKIP() << "needs AddressSanitizer's hooks";
  HCRYPTPROV provider = acquire(MS_ENH_RSA_AES_PROV_A, PROV_RSA_AES);
  ASSERT_NE(provider, 0u);
  struct Case {
    std::string what;
    std::function<Bytes(const Bytes& secret)> use;  // what it gives out, also secret
    size_t secret_length;
  };
  std::vector<Case> cases;
  for (ALG_ID algorithm : {CALG_MD5, CALG_SHA1}) {
    // Inside one block of the digest, and across blocks: the state holds the input's tail.
    for (size_t length : {40u, 150u}) {
      for (bool closed : {false, true}) {
        cases.push_back(
            {std::to_string(algorithm) + " hash of " + std::to_string(length) +
                 (closed ? " bytes, read" : " bytes, open"),
             [provider, algorithm, closed](const Bytes& secret) {
               HCRYPTHASH hash = 0;
               Bytes value(20);
               // For an open hash value_length stays 0, so the returned value is empty and only
               // the secret itself is searched for.
               DWORD value_length = closed ? static_cast<DWORD>(value.size()) : 0;
               EXPECT_TRUE(CryptCreateHash(provider, algorithm, 0, 0, &hash));
               EXPECT_TRUE(
                   CryptHashData(hash, secret.data(), static_cast<DWORD>(secret.size()), 0));
               if (closed) {
                 EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, value.data(), &value_length, 0));
               }
               EXPECT_TRUE(CryptDestroyHash(hash));
               value.resize(value_length);
               return value;
             },
             length});
      }
    }
  }
  for (ALG_ID algorithm : {CALG_DES, CALG_AES_128}) {
    for (DWORD mode : {DWORD{CRYPT_MODE_CBC}, DWORD{CRYPT_MODE_ECB}}) {
      for (bool encrypt : {true, false}) {
        cases.push_back(
            {std::to_string(algorithm) + (mode == CRYPT_MODE_CBC ? " CBC" : " ECB") +
                 (encrypt ? " encryption" : " decryption"),
             [provider, algorithm, mode, encrypt](const Bytes& secret) {
               // The secret is imported as a PLAINTEXTKEYBLOB key. The local copy is zeroed right
               // after, so key bytes found later can only come from the crypto layer.
               BLOBHEADER header{PLAINTEXTKEYBLOB, CUR_BLOB_VERSION, 0, algorithm};
               Bytes blob(sizeof header + sizeof(DWORD));
               std::memcpy(blob.data(), &header, sizeof header);
               const DWORD key_length = static_cast<DWORD>(secret.size());
               std::memcpy(blob.data() + sizeof header, &key_length, sizeof key_length);
               blob.insert(blob.end(), secret.begin(), secret.end());
               HCRYPTKEY key = 0;
               EXPECT_TRUE(CryptImportKey(provider, blob.data(), static_cast<DWORD>(blob.size()),
                                          0, 0, &key));
               std::fill(blob.begin(), blob.end(), 0);
               EXPECT_TRUE(CryptSetKeyParam(key, KP_MODE, reinterpret_cast<const BYTE*>(&mode), 0));
               Bytes data(64, 0x5A);
               // 48 bytes is a whole number of DES and AES blocks in a 64-byte buffer; the call is
               // not final, so no padding is added.
               DWORD length = 48;
               EXPECT_TRUE(encrypt ? CryptEncrypt(key, 0, FALSE, 0, data.data(), &length, 64)
                                   : CryptDecrypt(key, 0, FALSE, 0, data.data(), &length));
               EXPECT_TRUE(CryptDestroyKey(key));
               return Bytes();
             },
             algorithm == CALG_DES ? 8u : 16u});
      }
    }
  }
  uint8_t next = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes secret(c.secret_length);
    // Secrets are filled from a running counter with the top bit set; next keeps counting across
    // cases.
    for (BYTE& byte : secret) byte = static_cast<BYTE>(0x80 | next++);
    std::vector<size_t> freed;
    std::vector<std::string> patterns = secret_pieces({text_of(secret)});
    Bytes given;
    {
      // Watches blocks freed while the operation runs; stop ends the watch before found is read.
      FreedSecrets watch(patterns);
      given = c.use(secret);
      watch.stop();
      freed = watch.found();
    }
    EXPECT_EQ(freed, std::vector<size_t>{}) << "pieces of the secret found in freed blocks";
    std::vector<std::string> kept_patterns = patterns;
    // What the operation gave out counts as secret for the kept-memory search.
    if (!given.empty()) kept_patterns.push_back(text_of(given));
    EXPECT_EQ(kept_memory().find(kept_patterns), std::vector<size_t>{})
        << "pieces of the secret, or what was made of it, in what the stand-in keeps";
  }
}

struct AcquireCase {
  const char* name;
  DWORD type;
  DWORD flags;
  HRESULT error;  // 0: succeeds
};

TEST_F(Crypt, AcquireContextKnowsTheProvidersAndTheirContainers) {
  // Order matters. The first case finds no default container, the second creates it and the third
  // finds it exists. The last two delete it and then find it gone.
  const AcquireCase cases[] = {
      {nullptr, PROV_RSA_FULL, 0, NTE_BAD_KEYSET},  // the default container does not exist yet
      {nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET, 0},
      {nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET, NTE_EXISTS},
      {nullptr, PROV_RSA_FULL, 0, 0},
      {MS_DEF_PROV_A, PROV_RSA_FULL, 0, 0},  // the default of its type: same container
      {MS_ENHANCED_PROV_A, PROV_RSA_FULL, 0, NTE_BAD_KEYSET},
      {MS_ENHANCED_PROV_A, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT, 0},
      {"microsoft enhanced rsa and aes cryptographic provider", PROV_RSA_AES, CRYPT_NEWKEYSET, 0},
      {MS_ENH_RSA_AES_PROV_A, PROV_RSA_FULL, 0, NTE_PROV_TYPE_NO_MATCH},
      {MS_DEF_RSA_SCHANNEL_PROV_A, PROV_RSA_SCHANNEL, CRYPT_NEWKEYSET, 0},
      {MS_DEF_DH_SCHANNEL_PROV_A, PROV_DH_SCHANNEL, CRYPT_NEWKEYSET, 0},
      {"No Such Provider", PROV_RSA_FULL, 0, NTE_KEYSET_NOT_DEF},
      {nullptr, 99, 0, NTE_PROV_TYPE_NOT_DEF},
      {nullptr, 999, CRYPT_VERIFYCONTEXT, NTE_PROV_TYPE_NOT_DEF},
      {nullptr, 0, CRYPT_VERIFYCONTEXT, NTE_BAD_PROV_TYPE},  // types run from 1 to 999
      {nullptr, 1000, CRYPT_VERIFYCONTEXT, NTE_BAD_PROV_TYPE},
      {MS_DEF_PROV_A, 0x80000001u, CRYPT_VERIFYCONTEXT, NTE_BAD_PROV_TYPE},
      {nullptr, PROV_RSA_FULL, 0x4000, NTE_BAD_FLAGS},
      {nullptr, PROV_RSA_FULL, CRYPT_DELETEKEYSET, 0},
      {nullptr, PROV_RSA_FULL, 0, NTE_BAD_KEYSET},
  };
  for (const auto& c : cases) {
    HCRYPTPROV provider = 0;
    BOOL ok = CryptAcquireContextA(&provider, nullptr, c.name, c.type, c.flags);
    std::string what = std::string(c.name ? c.name : "(default)") + " type " +
                       std::to_string(c.type) + " flags " + std::to_string(c.flags);
    if (c.error == 0) {
      EXPECT_TRUE(ok) << what;
      // Successes are recorded so that TearDown releases them.
      if (provider != 0) providers_.push_back(provider);
    } else {
      EXPECT_FALSE(ok) << what;
      EXPECT_EQ(GetLastError(), error(c.error)) << what;
      // A failed acquire leaves the handle at 0.
      EXPECT_EQ(provider, 0u);
    }
  }
}

TEST_F(Crypt, RemovedProvidersAreGoneAndTheDefaultMovesOn) {
  // Returns an empty string when PP_NAME cannot be read.
  auto name_of = [](HCRYPTPROV provider) {
    char name[128] = {};
    DWORD len = sizeof(name);
    return CryptGetProvParam(provider, PP_NAME, reinterpret_cast<BYTE*>(name), &len, 0)
               ? std::string(name)
               : "";
  };
  HCRYPTPROV before = acquire(nullptr, PROV_RSA_FULL);
  EXPECT_EQ(name_of(before), MS_DEF_PROV_A);

  // Removing the default RSA full provider makes acquiring it by name fail, and makes the enhanced
  // provider the default for the type. A context already open keeps its provider.
  qarplat_crypt_provider_remove(MS_DEF_PROV_A);
  HCRYPTPROV provider = 0;
  EXPECT_FALSE(
      CryptAcquireContextA(&provider, nullptr, MS_DEF_PROV_A, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  EXPECT_EQ(GetLastError(), error(NTE_KEYSET_NOT_DEF));
  EXPECT_EQ(name_of(acquire(nullptr, PROV_RSA_FULL)), MS_ENHANCED_PROV_A);
  EXPECT_EQ(name_of(before), MS_DEF_PROV_A) << "an acquired context keeps working";

  qarplat_crypt_provider_remove(MS_ENH_RSA_AES_PROV_A);
  // With the AES provider removed, PROV_RSA_AES has no provider, so the type itself is undefined.
  EXPECT_FALSE(
      CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT));
  EXPECT_EQ(GetLastError(), error(NTE_PROV_TYPE_NOT_DEF));
}

TEST_F(Crypt, ExchangeKeyLivesInTheContainer) {
  HCRYPTPROV provider = acquire(nullptr, PROV_RSA_FULL);
  HCRYPTKEY key = 0;
  // A new container has no exchange pair yet.
  EXPECT_FALSE(CryptGetUserKey(provider, AT_KEYEXCHANGE, &key));
  EXPECT_EQ(GetLastError(), error(NTE_NO_KEY));
  ASSERT_TRUE(CryptGenKey(provider, AT_KEYEXCHANGE, CRYPT_EXPORTABLE, &key));
  keys_.push_back(key);

  // A second context on the same container finds the pair, and can unwrap what the first wrapped.
  HCRYPTPROV again = acquire(nullptr, PROV_RSA_FULL);
  HCRYPTKEY found = exchange_key(again);
  ASSERT_NE(found, 0u);
  Bytes message = text_bytes("wrapped secret");
  DWORD len = static_cast<DWORD>(message.size());
  DWORD size = 0;
  ASSERT_TRUE(CryptEncrypt(key, 0, TRUE, 0, nullptr, &size, 0));
  // The size query gives 128 bytes, the wrapped size with this key.
  EXPECT_EQ(size, 128u) << "1024-bit modulus";
  Bytes buffer(size);
  std::memcpy(buffer.data(), message.data(), message.size());
  // A capacity one byte short is refused with ERROR_MORE_DATA.
  EXPECT_FALSE(CryptEncrypt(key, 0, TRUE, 0, buffer.data(), &len, size - 1));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  // len is set again because the failed call may have rewritten it.
  len = static_cast<DWORD>(message.size());
  ASSERT_TRUE(CryptEncrypt(key, 0, TRUE, 0, buffer.data(), &len, size));
  ASSERT_TRUE(CryptDecrypt(found, 0, TRUE, 0, buffer.data(), &len));
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + len), message);

  HCRYPTPROV dh = acquire(nullptr, PROV_DH_SCHANNEL);
  // The DH SChannel provider refuses to generate an exchange pair, with NTE_BAD_ALGID.
  EXPECT_FALSE(CryptGenKey(dh, AT_KEYEXCHANGE, 0, &key));
  EXPECT_EQ(GetLastError(), error(NTE_BAD_ALGID));
}

struct ImportCase {
  const char* what;
  DWORD type;
  ALG_ID algorithm;
  size_t key_size;
  BYTE blob_type;
  BYTE version;
  HRESULT error;
};

TEST_F(Crypt, ImportChecksTheBlobAndTheProvidersAlgorithms) {
  const ImportCase cases[] = {
      {"DES in the RSA full provider", PROV_RSA_FULL, CALG_DES, 8, SIMPLEBLOB, 2, 0},
      {"AES in the RSA full provider", PROV_RSA_FULL, CALG_AES_128, 16, SIMPLEBLOB, 2,
       NTE_BAD_ALGID},
      {"AES in the AES provider", PROV_RSA_AES, CALG_AES_128, 16, SIMPLEBLOB, 2, 0},
      {"DES in the SChannel provider", PROV_RSA_SCHANNEL, CALG_DES, 8, SIMPLEBLOB, 2, 0},
      {"key of the wrong size", PROV_RSA_AES, CALG_AES_128, 8, SIMPLEBLOB, 2, NTE_BAD_DATA},
      {"a public-key blob", PROV_RSA_FULL, CALG_DES, 8, 0x6, 2, NTE_BAD_TYPE},
      {"wrong version", PROV_RSA_FULL, CALG_DES, 8, SIMPLEBLOB, 1, NTE_BAD_VER},
  };
  for (const auto& c : cases) {
    HCRYPTPROV provider = acquire(nullptr, c.type);
    HCRYPTKEY exchange = exchange_key(provider);
    Bytes blob = simple_blob(exchange, c.algorithm, Bytes(c.key_size, 0x42));
    // The first two BLOBHEADER bytes are the blob type and version, overwritten per case.
    blob[0] = c.blob_type;
    blob[1] = c.version;
    HCRYPTKEY key = 0;
    BOOL ok =
        CryptImportKey(provider, blob.data(), static_cast<DWORD>(blob.size()), exchange, 0, &key);
    if (c.error == 0) {
      EXPECT_TRUE(ok) << c.what;
      keys_.push_back(key);
    } else {
      EXPECT_FALSE(ok) << c.what;
      EXPECT_EQ(GetLastError(), error(c.error)) << c.what;
    }
  }
  HCRYPTPROV provider = acquire(nullptr, PROV_RSA_FULL);
  HCRYPTKEY exchange = exchange_key(provider);
  Bytes blob = simple_blob(exchange, CALG_DES, Bytes(8, 1));
  HCRYPTKEY key = 0;
  // A blob cut by one byte gives NTE_BAD_DATA; a SIMPLEBLOB without an unwrapping key gives
  // NTE_BAD_KEY.
  EXPECT_FALSE(CryptImportKey(provider, blob.data(), static_cast<DWORD>(blob.size() - 1), exchange,
                              0, &key));
  EXPECT_EQ(GetLastError(), error(NTE_BAD_DATA));
  EXPECT_FALSE(CryptImportKey(provider, blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &key));
  EXPECT_EQ(GetLastError(), error(NTE_BAD_KEY));
}

// The layout is header, then declared length, then raw bytes; declared may differ from raw.size()
// to test mismatches.
Bytes plaintext_blob(ALG_ID algorithm, const Bytes& raw, DWORD declared) {
  BLOBHEADER header{PLAINTEXTKEYBLOB, CUR_BLOB_VERSION, 0, algorithm};
  Bytes blob(sizeof(header) + sizeof(declared));
  std::memcpy(blob.data(), &header, sizeof(header));
  std::memcpy(blob.data() + sizeof(header), &declared, sizeof(declared));
  blob.insert(blob.end(), raw.begin(), raw.end());
  return blob;
}

struct PlainImportCase {
  const char* what;
  DWORD type;
  ALG_ID algorithm;
  size_t key_size;
  DWORD declared;  // the length the blob states
  bool with_unwrap_key;
  HRESULT error;
};

TEST_F(Crypt, PlaintextKeyImportNeedsNoKeyExchangePair) {
  const PlainImportCase cases[] = {
      {"DES in the RSA full provider", PROV_RSA_FULL, CALG_DES, 8, 8, false, 0},
      {"DES in the DH SChannel provider", PROV_DH_SCHANNEL, CALG_DES, 8, 8, false, 0},
      {"AES in the AES provider", PROV_RSA_AES, CALG_AES_128, 16, 16, false, 0},
      {"AES in the RSA full provider", PROV_RSA_FULL, CALG_AES_128, 16, 16, false, NTE_BAD_ALGID},
      {"length of another algorithm", PROV_RSA_AES, CALG_AES_128, 16, 8, false, NTE_BAD_DATA},
      {"fewer bytes than stated", PROV_RSA_AES, CALG_AES_128, 15, 16, false, NTE_BAD_DATA},
      {"an unwrapping key given", PROV_RSA_FULL, CALG_DES, 8, 8, true, NTE_BAD_KEY},
  };
  for (const auto& c : cases) {
    HCRYPTPROV provider = acquire(nullptr, c.type);
    HCRYPTKEY unwrap = c.with_unwrap_key ? exchange_key(provider) : 0;
    Bytes blob = plaintext_blob(c.algorithm, Bytes(c.key_size, 0x42), c.declared);
    HCRYPTKEY key = 0;
    BOOL ok =
        CryptImportKey(provider, blob.data(), static_cast<DWORD>(blob.size()), unwrap, 0, &key);
    if (c.error == 0) {
      EXPECT_TRUE(ok) << c.what;
      keys_.push_back(key);
      HCRYPTKEY pair = 0;
      // Importing a plain key creates no exchange pair in the container.
      EXPECT_FALSE(CryptGetUserKey(provider, AT_KEYEXCHANGE, &pair)) << c.what;
      EXPECT_EQ(GetLastError(), error(NTE_NO_KEY)) << "no pair was made: " << c.what;
    } else {
      EXPECT_FALSE(ok) << c.what;
      EXPECT_EQ(GetLastError(), error(c.error)) << c.what;
    }
  }

  // An imported plain key is the key itself: ECB of SP 800-38A F.1.1. Providers before Windows
  // XP refuse the form.
  const Bytes raw = hex("2b7e151628aed2a6abf7158809cf4f3c");
  Bytes blob = plaintext_blob(CALG_AES_128, raw, 16);
  HCRYPTPROV provider = acquire(nullptr, PROV_RSA_AES);
  HCRYPTKEY key = 0;
  ASSERT_TRUE(CryptImportKey(provider, blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &key));
  keys_.push_back(key);
  DWORD mode = CRYPT_MODE_ECB;
  ASSERT_TRUE(CryptSetKeyParam(key, KP_MODE, reinterpret_cast<BYTE*>(&mode), 0));
  Bytes data = hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
  DWORD len = static_cast<DWORD>(data.size());
  ASSERT_TRUE(CryptEncrypt(key, 0, FALSE, 0, data.data(), &len, len));
  EXPECT_EQ(data, hex("3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"));
  // After plaintext blobs are refused, the same blob fails with NTE_BAD_TYPE.
  qarplat_crypt_refuse_plaintext_keys();
  EXPECT_FALSE(CryptImportKey(provider, blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &key));
  EXPECT_EQ(GetLastError(), error(NTE_BAD_TYPE));
}

struct CipherCase {
  const char* what;
  DWORD type;
  ALG_ID algorithm;
  std::string key;
  std::string iv;
  std::string plain;
  std::string cipher;
};

// FIPS 81 (DES CBC) and SP 800-38A F.2.1 (AES-128 CBC).
const CipherCase kCbcCases[] = {
    {"DES-CBC", PROV_RSA_FULL, CALG_DES, "0123456789abcdef", "1234567890abcdef",
     "4e6f77206973207468652074696d6520666f7220616c6c20",
     "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6"},
    {"AES-128-CBC", PROV_RSA_AES, CALG_AES_128, "2b7e151628aed2a6abf7158809cf4f3c",
     "000102030405060708090a0b0c0d0e0f",
     "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51",
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"},
};

TEST_F(Crypt, CbcMatchesPublishedVectorsInOneCallAndBlockByBlock) {
  for (const auto& c : kCbcCases) {
    // Imported through a SIMPLEBLOB wrapped with the container's exchange pair.
    HCRYPTKEY key = import(acquire(nullptr, c.type), c.algorithm, hex(c.key));
    ASSERT_NE(key, 0u) << c.what;
    Bytes iv = hex(c.iv);
    DWORD mode = CRYPT_MODE_CBC;
    ASSERT_TRUE(CryptSetKeyParam(key, KP_MODE, reinterpret_cast<BYTE*>(&mode), 0));
    ASSERT_TRUE(CryptSetKeyParam(key, KP_IV, iv.data(), 0));
    Bytes data = hex(c.plain);
    DWORD len = static_cast<DWORD>(data.size());
    // The capacity equals the length: whole blocks and no final call, so no padding is added.
    ASSERT_TRUE(CryptEncrypt(key, 0, FALSE, 0, data.data(), &len, len)) << c.what;
    EXPECT_EQ(data, hex(c.cipher)) << c.what;

    // Without Final the key chains across calls; KP_IV starts the chain again.
    ASSERT_TRUE(CryptSetKeyParam(key, KP_IV, iv.data(), 0));
    size_t block = c.algorithm == CALG_DES ? 8 : 16;
    for (size_t at = 0; at < data.size(); at += block) {
      DWORD n = static_cast<DWORD>(block);
      // Each block-sized call continues the chain from the previous one.
      ASSERT_TRUE(CryptDecrypt(key, 0, FALSE, 0, data.data() + at, &n));
    }
    EXPECT_EQ(data, hex(c.plain)) << c.what;
  }
}

TEST_F(Crypt, FreshAesKeyEncryptsOneBlockRaw) {
  // A freshly imported key is CBC with a zero IV: one block equals AES-128 ECB (SP 800-38A F.1.1).
  HCRYPTKEY key =
      import(acquire(nullptr, PROV_RSA_AES), CALG_AES_128, hex("2b7e151628aed2a6abf7158809cf4f3c"));
  Bytes block = hex("6bc1bee22e409f96e93d7e117393172a");
  DWORD len = 16;
  ASSERT_TRUE(CryptEncrypt(key, 0, FALSE, 0, block.data(), &len, 16));
  EXPECT_EQ(block, hex("3ad77bb40d7a3660a89ecaf32466ef97"));
}

TEST_F(Crypt, FinalPadsAndUnpadsAndPartialBlocksNeedIt) {
  HCRYPTKEY key = import(acquire(nullptr, PROV_RSA_FULL), CALG_DES, hex("0123456789abcdef"));
  // The needed size is (length / 8 + 1) * 8, so 0, 7, 8 and 13 give 8, 8, 16 and 16; an aligned
  // length gains a whole block of padding.
  for (DWORD length : {0u, 7u, 8u, 13u}) {
    Bytes data(24, 0);
    for (DWORD i = 0; i < length; ++i) data[i] = static_cast<BYTE>(i + 1);
    DWORD len = length;
    DWORD needed = length;
    ASSERT_TRUE(CryptEncrypt(key, 0, TRUE, 0, nullptr, &needed, 0));
    EXPECT_EQ(needed, (length / 8 + 1) * 8);
    ASSERT_TRUE(CryptEncrypt(key, 0, TRUE, 0, data.data(), &len, static_cast<DWORD>(data.size())));
    EXPECT_EQ(len, needed);
    // Decrypting with Final strips the padding and restores the original length.
    ASSERT_TRUE(CryptDecrypt(key, 0, TRUE, 0, data.data(), &len));
    EXPECT_EQ(len, length);
    for (DWORD i = 0; i < length; ++i) EXPECT_EQ(data[i], i + 1);
  }
  Bytes data(16, 0);
  DWORD len = 7;
  // A partial block without Final gives NTE_BAD_DATA.
  EXPECT_FALSE(CryptEncrypt(key, 0, FALSE, 0, data.data(), &len, 16));
  EXPECT_EQ(GetLastError(), error(NTE_BAD_DATA));
  len = 7;
  // With Final, 7 bytes pad to 8, which does not fit a capacity of 7; len reports the 8 needed.
  EXPECT_FALSE(CryptEncrypt(key, 0, TRUE, 0, data.data(), &len, 7));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  EXPECT_EQ(len, 8u);
  len = 12;
  // 12 bytes is not a whole number of DES blocks.
  EXPECT_FALSE(CryptDecrypt(key, 0, FALSE, 0, data.data(), &len));
  EXPECT_EQ(GetLastError(), error(NTE_BAD_DATA));
  DWORD mode = 4;  // CFB is not offered
  EXPECT_FALSE(CryptSetKeyParam(key, KP_MODE, reinterpret_cast<BYTE*>(&mode), 0));
  EXPECT_EQ(GetLastError(), error(NTE_BAD_DATA));
}

TEST_F(Crypt, RandomBytesAndForcedFailures) {
  HCRYPTPROV provider = acquire(nullptr, PROV_RSA_FULL);
  Bytes first(32, 0), second(32, 0);
  ASSERT_TRUE(CryptGenRandom(provider, 32, first.data()));
  ASSERT_TRUE(CryptGenRandom(provider, 32, second.data()));
  // Two draws must differ, and neither may be all zeros.
  EXPECT_NE(first, second);
  EXPECT_NE(first, Bytes(32, 0));
  // A zero provider handle gives NTE_BAD_UID.
  EXPECT_FALSE(CryptGenRandom(0, 32, first.data()));
  EXPECT_EQ(GetLastError(), error(NTE_BAD_UID));

  // The next CryptGenRandom call fails with NTE_FAIL; after the reset, the same provider handle
  // works again.
  qarplat_crypt_fail_call("CryptGenRandom", error(NTE_FAIL));
  EXPECT_FALSE(CryptGenRandom(provider, 32, first.data()));
  EXPECT_EQ(GetLastError(), error(NTE_FAIL));
  qarplat_crypt_reset();
  EXPECT_TRUE(CryptGenRandom(provider, 32, first.data()));
}

}  // namespace
