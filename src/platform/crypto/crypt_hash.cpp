// CryptoAPI hash objects (MD5 and SHA-1).
#include "platform/crypto/crypt_store.h"

#include <cstring>

namespace {

// Writes a DWORD or byte result with the Windows size protocol: a null buffer asks for the size.
BOOL put_result(const void* value, DWORD size, BYTE* data, DWORD* data_len) {
  // The needed size is stored before the buffer is checked, so a caller that passed 2 bytes for
  // HP_HASHSIZE gets ERROR_MORE_DATA with *data_len set to 4 and can retry.
  DWORD capacity = *data_len;
  *data_len = size;
  if (data == nullptr) return TRUE;
  if (capacity < size) return crypt_fail_win32(ERROR_MORE_DATA);
  std::memcpy(data, value, size);
  return TRUE;
}

}  // namespace

BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags,
                     HCRYPTHASH* hash) {
  auto& store = CryptStore::instance();
  auto guard = store.lock();
  // A forced failure has already set the error, so the call returns FALSE with nothing else done.
  if (store.forced_failure(__func__)) return FALSE;
  if (hash == nullptr) return crypt_fail_win32(ERROR_INVALID_PARAMETER);
  *hash = 0;
  if (store.provider(provider) == nullptr) return crypt_fail(NTE_BAD_UID);
  if (flags != 0) return crypt_fail(NTE_BAD_FLAGS);
  const EVP_MD* md = store.digest(algorithm);
  if (md == nullptr) return crypt_fail(NTE_BAD_ALGID);
  // MD5 and SHA-1 are not keyed.
  if (key != 0) return crypt_fail(NTE_BAD_KEY);

  // A spare of the same algorithm already has its digest started by CryptStore::remove_hash, so
  // only a new object needs a context and an init; if either fails, the new object is dropped and
  // *hash stays 0.
  std::shared_ptr<CryptHashObject> object = store.spare_hash(algorithm);
  if (object == nullptr) {
    object = std::make_shared<CryptHashObject>();
    object->algorithm = algorithm;
    object->context.reset(EVP_MD_CTX_new());
    if (!object->context || EVP_DigestInit_ex2(object->context.get(), md, nullptr) != 1) {
      return crypt_fail(NTE_NO_MEMORY);
    }
  }
  *hash = store.add(std::move(object));
  return TRUE;
}

BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags) {
  auto& store = CryptStore::instance();
  auto guard = store.lock();
  if (store.forced_failure(__func__)) return FALSE;
  CryptHashObject* object = store.hash(hash);
  if (object == nullptr) return crypt_fail(NTE_BAD_HASH);
  if (flags != 0) return crypt_fail(NTE_BAD_FLAGS);
  // The finished check comes before the zero-length shortcut, so even an empty update on a hash
  // whose value was read fails.
  if (object->finished) return crypt_fail(NTE_BAD_HASH_STATE);
  if (length == 0) return TRUE;
  if (data == nullptr) return crypt_fail_win32(ERROR_INVALID_PARAMETER);
  if (EVP_DigestUpdate(object->context.get(), data, length) != 1) return crypt_fail(NTE_FAIL);
  return TRUE;
}

BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD param, BYTE* data, DWORD* data_len, DWORD flags) {
  auto& store = CryptStore::instance();
  auto guard = store.lock();
  if (store.forced_failure(__func__)) return FALSE;
  CryptHashObject* object = store.hash(hash);
  if (object == nullptr) return crypt_fail(NTE_BAD_HASH);
  if (flags != 0) return crypt_fail(NTE_BAD_FLAGS);
  if (data_len == nullptr) return crypt_fail_win32(ERROR_INVALID_PARAMETER);
  // The digest length decides every size here: 16 for MD5, 20 for SHA-1.
  DWORD size = static_cast<DWORD>(EVP_MD_CTX_get_size(object->context.get()));
  switch (param) {
    case HP_ALGID: return put_result(&object->algorithm, sizeof(ALG_ID), data, data_len);
    case HP_HASHSIZE: return put_result(&size, sizeof(DWORD), data, data_len);
    case HP_HASHVAL: {
      // HP_HASHVAL follows the same size protocol as put_result but must finalise the digest
      // before it can copy.
      DWORD capacity = *data_len;
      *data_len = size;
      if (data == nullptr) return TRUE;
      if (capacity < size) return crypt_fail_win32(ERROR_MORE_DATA);
      if (!object->finished) {
        // Reading the value closes the hash: later CryptHashData calls fail.
        object->value.resize(size);
        unsigned int written = 0;
        if (EVP_DigestFinal_ex(object->context.get(), object->value.data(), &written) != 1) {
          return crypt_fail(NTE_FAIL);
        }
        object->finished = true;
      }
      // The value is kept in `value` after the first read, so later reads return the same bytes
      // without touching the finished context.
      std::memcpy(data, object->value.data(), size);
      return TRUE;
    }
    default: return crypt_fail(NTE_BAD_TYPE);
  }
}

BOOL CryptDestroyHash(HCRYPTHASH hash) {
  auto& store = CryptStore::instance();
  auto guard = store.lock();
  // remove_hash may keep the object as a spare for the next CryptCreateHash instead of freeing it;
  // no forced failure is consulted, so a test cannot make this call fail.
  if (!store.remove_hash(hash)) return crypt_fail(NTE_BAD_HASH);
  return TRUE;
}
