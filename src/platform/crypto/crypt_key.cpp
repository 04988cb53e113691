// CryptoAPI keys: the container's RSA key-exchange pair, imported DES and AES session keys,
// encryption and decryption.
#include "platform/crypto/crypt_store.h"

#include <openssl/rsa.h>

#include <algorithm>
#include <cstring>

namespace {

// Modulus size used by CryptGenKey when the upper 16 bits of its flags are zero.
constexpr DWORD kDefaultExchangeBits = 1024;
// PKCS #1 v1.5 padding takes at least 11 bytes of the modulus: a 1024-bit key (128 bytes) encrypts
// at most 117 bytes.
constexpr size_t kPkcs1Overhead = 11;

// Any algorithm other than CALG_DES is treated as AES-128 here; callers have already limited keys
// to those two through supports().
size_t block_size(ALG_ID algorithm) { return algorithm == CALG_DES ? 8 : 16; }

// Key length in bytes, which both import paths require exactly: 8 for DES, 16 for AES-128.
size_t secret_size(ALG_ID algorithm) { return algorithm == CALG_DES ? 8 : 16; }

// Session keys exist only for DES and AES-128, and each provider's table entry says which of the
// two it offers.
bool supports(const CryptProviderInfo* info, ALG_ID algorithm) {
  if (algorithm == CALG_DES) return info->des;
  if (algorithm == CALG_AES_128) return info->aes;
  return false;
}

using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)>;

// RSA with PKCS #1 v1.5 padding; CryptoAPI keeps RSA values little-endian, OpenSSL big-endian.
bool rsa_encrypt(EVP_PKEY* pair, const BYTE* in, size_t in_len, SecretBytes* out) {
  // A fresh context per call against the store's library context; the first EVP_PKEY_encrypt with
  // a null output only reports the maximum length.
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(CryptStore::instance().libctx(), pair, nullptr),
                 EVP_PKEY_CTX_free);
  size_t out_len = 0;
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_encrypt(ctx.get(), nullptr, &out_len, in, in_len) != 1) {
    return false;
  }
  out->resize(out_len);
  if (EVP_PKEY_encrypt(ctx.get(), out->data(), &out_len, in, in_len) != 1) return false;
  out->resize(out_len);
  // The ciphertext is turned little-endian in place so callers see it in CryptoAPI order.
  std::reverse(out->begin(), out->end());
  return true;
}

bool rsa_decrypt(EVP_PKEY* pair, const BYTE* in, size_t in_len, SecretBytes* out) {
  // The input is copied and reversed into OpenSSL's big-endian order, leaving the caller's buffer
  // untouched; the plaintext that comes out is not reversed.
  SecretBytes big_endian(in, in + in_len);
  std::reverse(big_endian.begin(), big_endian.end());
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(CryptStore::instance().libctx(), pair, nullptr),
                 EVP_PKEY_CTX_free);
  size_t out_len = 0;
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_decrypt(ctx.get(), nullptr, &out_len, big_endian.data(), big_endian.size()) != 1) {
    return false;
  }
  out->resize(out_len);
  if (EVP_PKEY_decrypt(ctx.get(), out->data(), &out_len, big_endian.data(), big_endian.size()) != 1)
    return false;
  out->resize(out_len);
  return true;
}

// Runs whole blocks through the key's cipher in its mode, in place, chaining from the key's
// feedback value. The key schedule is made once for a mode and direction; CBC then only takes
// the chaining value again.
bool run_blocks(CryptKeyObject* key, bool encrypt, BYTE* data, size_t length) {
  // A mode other than CBC or ECB has no cipher, so the call fails even for empty data.
  const EVP_CIPHER* cipher = CryptStore::instance().cipher(key->algorithm, key->mode);
  if (cipher == nullptr) return false;
  if (length == 0) return true;
  const bool cbc = key->mode == CRYPT_MODE_CBC;
  // ECB ignores chaining, so it gets no IV at all.
  const BYTE* iv = cbc ? key->feedback.data() : nullptr;
  // A kept context is reused only for the same mode and direction; switching from encrypt to
  // decrypt, or CBC to ECB, builds a new one from the secret.
  bool fresh = !key->cipher || key->cipher_mode != key->mode || key->cipher_encrypts != encrypt;
  if (fresh) {
    key->cipher.reset(EVP_CIPHER_CTX_new());
    // Padding is off because CryptEncrypt adds its own and CryptDecrypt checks it; with it off,
    // the output length equals the input length.
    if (!key->cipher ||
        EVP_CipherInit_ex2(key->cipher.get(), cipher, key->secret.data(), iv, encrypt ? 1 : 0,
                           nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(key->cipher.get(), 0) != 1) {
      key->cipher.reset();
      return false;
    }
    // Recorded so the next call can tell whether this context still fits; a reused CBC context is
    // re-keyed with only the feedback value, since Final or a KP_IV or KP_MODE change resets
    // feedback to the IV while the context still holds the old chain.
    key->cipher_mode = key->mode;
    key->cipher_encrypts = encrypt;
  } else if (cbc && EVP_CipherInit_ex2(key->cipher.get(), nullptr, nullptr, iv, encrypt ? 1 : 0,
                                       nullptr) != 1) {
    return false;
  }
  size_t block = block_size(key->algorithm);
  BYTE last_input[16];
  // Saved before the in-place update overwrites it: when decrypting, the next chaining value is
  // the last ciphertext block, which is gone afterwards.
  std::memcpy(last_input, data + length - block, block);
  int written = 0;
  // Every byte must come out at once; with padding off and whole blocks in, anything else counts
  // as a failure.
  if (EVP_CipherUpdate(key->cipher.get(), data, &written, data, static_cast<int>(length)) != 1 ||
      static_cast<size_t>(written) != length) {
    return false;
  }
  // The next CBC chain starts from the last ciphertext block, the output when encrypting and the
  // saved input when decrypting; decrypting 32 AES bytes leaves bytes 16 to 31 of the ciphertext
  // as feedback.
  std::memcpy(key->feedback.data(), encrypt ? data + length - block : last_input, block);
  return true;
}

// Each handle gets its own key object that shares the container's pair, so destroying the handle
// leaves the pair in the container.
std::shared_ptr<CryptKeyObject> exchange_key_object(const CryptProvObject& provider) {
  auto object = std::make_shared<CryptKeyObject>();
  object->algorithm = CALG_RSA_KEYX;
  object->provider = provider.info;
  object->pair = provider.container->exchange_key;
  return object;
}

}  // namespace

BOOL CryptGenKey(HCRYPTPROV provider, ALG_ID algorithm, DWORD flags, HCRYPTKEY* key) {
  auto& store = CryptStore::instance();
  auto guard = store.lock();
  if (store.forced_failure(__func__)) return FALSE;
  if (key == nullptr) return crypt_fail_win32(ERROR_INVALID_PARAMETER);
  *key = 0;
  CryptProvObject* object = store.provider(provider);
  if (object == nullptr) return crypt_fail(NTE_BAD_UID);
  // AT_KEYEXCHANGE and CALG_RSA_KEYX both name the same exchange pair.
  if (algorithm != AT_KEYEXCHANGE && algorithm != CALG_RSA_KEYX) return crypt_fail(NTE_BAD_ALGID);
  if (!object->info->rsa_key_exchange) return crypt_fail(NTE_BAD_ALGID);
  // The upper 16 bits carry the modulus size in bits.
  DWORD bits = flags >> 16;
  if (bits == 0) bits = kDefaultExchangeBits;
  // Flags 0x08000001 give 2048 bits with CRYPT_EXPORTABLE; any other low bit, or a size outside
  // 512 to 16384 or not a whole number of bytes, fails.
  if ((flags & 0xFFFFu & ~CRYPT_EXPORTABLE) != 0 || bits < 512 || bits > 16384 || bits % 8 != 0) {
    return crypt_fail(NTE_BAD_FLAGS);
  }
  EVP_PKEY* pair = EVP_PKEY_Q_keygen(store.libctx(), nullptr, "RSA", static_cast<size_t>(bits));
  if (pair == nullptr) return crypt_fail(NTE_FAIL);
  // The new pair replaces the container's; key handles made earlier keep the old pair through
  // their own shared pointer.
  object->container->exchange_key = EvpPkeyPtr(pair, EVP_PKEY_free);
  *key = store.add(exchange_key_object(*object));
  return TRUE;
}

BOOL CryptGetUserKey(HCRYPTPROV provider, DWORD key_spec, HCRYPTKEY* key) {
  auto& store = CryptStore::instance();
  auto guard = store.lock();
  if (store.forced_failure(__func__)) return FALSE;
  if (key == nullptr) return crypt_fail_win32(ERROR_INVALID_PARAMETER);
  *key = 0;
  CryptProvObject* object = store.provider(provider);
  if (object == nullptr) return crypt_fail(NTE_BAD_UID);
  if (key_spec != AT_KEYEXCHANGE && key_spec != AT_SIGNATURE) return crypt_fail(NTE_BAD_KEY);
  // AT_SIGNATURE is a valid spec but no signature pair is ever made, so it always ends in
  // NTE_NO_KEY; the exchange pair exists only after CryptGenKey on this container.
  if (key_spec == AT_SIGNATURE || !object->container->exchange_key) return crypt_fail(NTE_NO_KEY);
  *key = store.add(exchange_key_object(*object));
  return TRUE;
}

BOOL CryptImportKey(HCRYPTPROV provider, const BYTE* blob, DWORD blob_len, HCRYPTKEY unwrap_key,
                    DWORD flags, HCRYPTKEY* key) {
  auto& store = CryptStore::instance();
  auto guard = store.lock();
  if (store.forced_failure(__func__)) return FALSE;
  if (key == nullptr || blob == nullptr) return crypt_fail_win32(ERROR_INVALID_PARAMETER);
  *key = 0;
  CryptProvObject* object = store.provider(provider);
  if (object == nullptr) return crypt_fail(NTE_BAD_UID);
  if ((flags & ~CRYPT_EXPORTABLE) != 0) return crypt_fail(NTE_BAD_FLAGS);

  BLOBHEADER header{};
  // The header is copied out rather than cast, so the blob need not be aligned.
  if (blob_len < sizeof(header)) return crypt_fail(NTE_BAD_DATA);
  std::memcpy(&header, blob, sizeof(header));
  // SIMPLEBLOB is always accepted; PLAINTEXTKEYBLOB only until a test calls
  // qarplat_crypt_refuse_plaintext_keys.
  if (header.bType != SIMPLEBLOB &&
      (header.bType != PLAINTEXTKEYBLOB || store.plaintext_refused()))
    return crypt_fail(NTE_BAD_TYPE);
  if (header.bVersion != CUR_BLOB_VERSION) return crypt_fail(NTE_BAD_VER);
  if (!supports(object->info, header.aiKeyAlg)) return crypt_fail(NTE_BAD_ALGID);
  SecretBytes secret;
  if (header.bType == PLAINTEXTKEYBLOB) {
    // The raw key follows its length; nothing unwraps it.
    DWORD key_len = 0;
    if (unwrap_key != 0) return crypt_fail(NTE_BAD_KEY);
    // The layout is header, DWORD key length, key bytes; an AES-128 blob carries the length 16
    // followed by 16 key bytes.
    if (blob_len < sizeof(header) + sizeof(key_len)) return crypt_fail(NTE_BAD_DATA);
    std::memcpy(&key_len, blob + sizeof(header), sizeof(key_len));
    // The length must match the algorithm exactly, and the blob must hold at least that many bytes
    // after it; bytes beyond the key are ignored.
    if (key_len != secret_size(header.aiKeyAlg) ||
        blob_len - sizeof(header) - sizeof(key_len) < key_len)
      return crypt_fail(NTE_BAD_DATA);
    const BYTE* raw = blob + sizeof(header) + sizeof(key_len);
    secret.assign(raw, raw + key_len);
  } else {
    // SIMPLEBLOB: the ALG_ID of the wrapping key, then the wrapped key.
    ALG_ID wrapped_with = 0;
    // The layout is header, the wrapping key's ALG_ID, then the RSA ciphertext filling the rest of
    // the blob.
    if (blob_len < sizeof(header) + sizeof(ALG_ID)) return crypt_fail(NTE_BAD_DATA);
    std::memcpy(&wrapped_with, blob + sizeof(header), sizeof(ALG_ID));
    if (wrapped_with != CALG_RSA_KEYX) return crypt_fail(NTE_BAD_ALGID);
    CryptKeyObject* unwrap = store.key(unwrap_key);
    // The unwrap handle must be an RSA key handle; a session key has no pair and fails.
    if (unwrap == nullptr || !unwrap->pair) return crypt_fail(NTE_BAD_KEY);
    const BYTE* wrapped = blob + sizeof(header) + sizeof(ALG_ID);
    size_t wrapped_len = blob_len - sizeof(header) - sizeof(ALG_ID);
    // The ciphertext must be exactly one modulus long (128 bytes for a 1024-bit pair), must
    // decrypt, and must yield a key of the algorithm's size, else NTE_BAD_DATA.
    if (wrapped_len != static_cast<size_t>(EVP_PKEY_get_size(unwrap->pair.get())) ||
        !rsa_decrypt(unwrap->pair.get(), wrapped, wrapped_len, &secret) ||
        secret.size() != secret_size(header.aiKeyAlg)) {
      return crypt_fail(NTE_BAD_DATA);
    }
  }

  auto imported = std::make_shared<CryptKeyObject>();
  imported->algorithm = header.aiKeyAlg;
  imported->provider = object->info;
  imported->secret = std::move(secret);
  // An imported key starts in CBC mode with an all-zero IV of one block, and its chain starts from
  // that IV.
  imported->iv.assign(block_size(header.aiKeyAlg), 0);
  imported->feedback = imported->iv;
  *key = store.add(std::move(imported));
  return TRUE;
}

BOOL CryptSetKeyParam(HCRYPTKEY key, DWORD param, const BYTE* data, DWORD flags) {
  auto& store = CryptStore::instance();
  auto guard = store.lock();
  if (store.forced_failure(__func__)) return FALSE;
  CryptKeyObject* object = store.key(key);
  if (object == nullptr) return crypt_fail(NTE_BAD_KEY);
  if (flags != 0) return crypt_fail(NTE_BAD_FLAGS);
  // RSA keys take no parameters; session keys take only KP_IV and KP_MODE.
  if (object->pair || (param != KP_IV && param != KP_MODE)) return crypt_fail(NTE_BAD_TYPE);
  if (data == nullptr) return crypt_fail_win32(ERROR_INVALID_PARAMETER);
  // `data` must hold one block: 8 bytes for DES, 16 for AES-128.
  if (param == KP_IV) {
    std::memcpy(object->iv.data(), data, object->iv.size());
  } else {
    DWORD mode = 0;
    std::memcpy(&mode, data, sizeof(mode));
    if (mode != CRYPT_MODE_CBC && mode != CRYPT_MODE_ECB) return crypt_fail(NTE_BAD_DATA);
    object->mode = mode;
  }
  // Both parameters restart the chain, so the next call begins a new message from the IV.
  object->feedback = object->iv;
  return TRUE;
}

BOOL CryptEncrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data,
                  DWORD* data_len, DWORD buffer_len) {
  auto& store = CryptStore::instance();
  auto guard = store.lock();
  if (store.forced_failure(__func__)) return FALSE;
  CryptKeyObject* object = store.key(key);
  if (object == nullptr) return crypt_fail(NTE_BAD_KEY);
  if (hash != 0) return crypt_fail(NTE_BAD_HASH);
  if (flags != 0) return crypt_fail(NTE_BAD_FLAGS);
  if (data_len == nullptr) return crypt_fail_win32(ERROR_INVALID_PARAMETER);
  DWORD in_len = *data_len;

  // RSA encrypts one whole message in a single Final call and always writes exactly one modulus of
  // output.
  if (object->pair) {
    DWORD modulus = static_cast<DWORD>(EVP_PKEY_get_size(object->pair.get()));
    if (!final) return crypt_fail(NTE_BAD_DATA);
    if (in_len > modulus - kPkcs1Overhead) return crypt_fail(NTE_BAD_LEN);
    *data_len = modulus;
    // *data_len already holds the modulus, so a null buffer turns the call into a size query.
    if (data == nullptr) return TRUE;
    if (buffer_len < modulus) return crypt_fail_win32(ERROR_MORE_DATA);
    SecretBytes out;
    // The in-place buffer is overwritten only after the whole ciphertext is ready and has the
    // modulus length.
    if (!rsa_encrypt(object->pair.get(), data, in_len, &out) || out.size() != modulus)
      return crypt_fail(NTE_FAIL);
    std::memcpy(data, out.data(), modulus);
    return TRUE;
  }

  size_t block = block_size(object->algorithm);
  // Only the Final call may take a partial block.
  if (!final && in_len % block != 0) return crypt_fail(NTE_BAD_DATA);
  // Final adds PKCS #5 padding: 1 to `block` bytes, each holding the pad length.
  DWORD out_len = final ? static_cast<DWORD>((in_len / block + 1) * block) : in_len;
  *data_len = out_len;
  // A null buffer asks only for the output size already stored in *data_len.
  if (data == nullptr) return TRUE;
  if (buffer_len < out_len) return crypt_fail_win32(ERROR_MORE_DATA);
  // The pad bytes go after the input, inside the caller's buffer: 20 AES bytes grow to 32 with
  // twelve bytes of 0x0C, and 32 bytes grow to 48 with a whole block of 0x10.
  std::memset(data + in_len, static_cast<int>(out_len - in_len), out_len - in_len);
  bool ok = run_blocks(object, true, data, out_len);
  // After Final the next message chains from the IV again, whether or not the blocks went through.
  if (final) object->feedback = object->iv;
  return ok ? TRUE : crypt_fail(NTE_BAD_DATA);
}

BOOL CryptDecrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data,
                  DWORD* data_len) {
  auto& store = CryptStore::instance();
  auto guard = store.lock();
  if (store.forced_failure(__func__)) return FALSE;
  CryptKeyObject* object = store.key(key);
  if (object == nullptr) return crypt_fail(NTE_BAD_KEY);
  if (hash != 0) return crypt_fail(NTE_BAD_HASH);
  if (flags != 0) return crypt_fail(NTE_BAD_FLAGS);
  // A null buffer is allowed only with zero length; a non-final empty call then succeeds without
  // changing anything.
  if (data_len == nullptr || (data == nullptr && *data_len != 0))
    return crypt_fail_win32(ERROR_INVALID_PARAMETER);
  DWORD in_len = *data_len;

  if (object->pair) {
    SecretBytes out;
    if (!final) return crypt_fail(NTE_BAD_DATA);
    // The ciphertext must be exactly one modulus long; the shorter plaintext is copied to the
    // front of the same buffer.
    if (in_len != static_cast<DWORD>(EVP_PKEY_get_size(object->pair.get())))
      return crypt_fail(NTE_BAD_LEN);
    if (!rsa_decrypt(object->pair.get(), data, in_len, &out)) return crypt_fail(NTE_BAD_DATA);
    std::memcpy(data, out.data(), out.size());
    *data_len = static_cast<DWORD>(out.size());
    return TRUE;
  }

  size_t block = block_size(object->algorithm);
  // Ciphertext always comes in whole blocks, and a Final call must have at least the padding
  // block.
  if (in_len % block != 0 || (final && in_len == 0)) return crypt_fail(NTE_BAD_DATA);
  bool ok = run_blocks(object, false, data, in_len);
  if (final) object->feedback = object->iv;
  if (!ok) return crypt_fail(NTE_BAD_DATA);
  // Non-final calls return whole blocks with nothing stripped; only Final checks and removes the
  // padding.
  if (final) {
    // The last byte gives the pad length, 1 to one block; a block ending 04 04 04 04 shortens
    // *data_len by 4, and any differing byte among those fails.
    BYTE pad = data[in_len - 1];
    if (pad == 0 || pad > block) return crypt_fail(NTE_BAD_DATA);
    for (DWORD i = in_len - pad; i < in_len; ++i) {
      if (data[i] != pad) return crypt_fail(NTE_BAD_DATA);
    }
    *data_len = in_len - pad;
  }
  return TRUE;
}

BOOL CryptDestroyKey(HCRYPTKEY key) {
  auto& store = CryptStore::instance();
  auto guard = store.lock();
  // Removing the handle frees the key object unless it is still referenced; its secret, IV and
  // feedback are cleansed on release by their allocator, and the RSA pair stays with its
  // container.
  if (!store.remove_key(key)) return crypt_fail(NTE_BAD_KEY);
  return TRUE;
}
