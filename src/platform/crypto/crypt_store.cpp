/*
 * Holds the process-wide state behind the CryptoAPI functions: a fixed provider table, key
 * containers keyed by provider and name, and three handle maps fed by one counter, so provider,
 * hash and key handles never share a value. The constructor fetches the digests and ciphers once
 * from a private OpenSSL library context, and digest and cipher hand them out, null where a fetch
 * failed. Destroyed hash objects go to a short spare list that CryptCreateHash draws from by
 * algorithm. The test controls keep their state here, and each qarplat_crypt_* entry takes the
 * store lock before touching it.
 */
#include "platform/crypto/crypt_store.h"

#include "platform/crypto/crypt_control.h"

#include <openssl/crypto.h>
#include <openssl/provider.h>

#include <strings.h>
#include <cstring>

namespace {

// The providers of this machine. The default of a type is the first present one of that type.
const CryptProviderInfo kProviders[] = {
    {MS_DEF_PROV_A, PROV_RSA_FULL, true, false, true},
    {MS_ENHANCED_PROV_A, PROV_RSA_FULL, true, false, true},
    {MS_DEF_RSA_SCHANNEL_PROV_A, PROV_RSA_SCHANNEL, true, false, true},
    {MS_DEF_DH_SCHANNEL_PROV_A, PROV_DH_SCHANNEL, true, false, false},
    {MS_ENH_RSA_AES_PROV_A, PROV_RSA_AES, true, true, true},
};

}  // namespace

CryptStore& CryptStore::instance() {
  // Never destroyed: handles may still be released by exit handlers of other components.
  static CryptStore* store = new CryptStore();
  return *store;
}

CryptStore::CryptStore() {
  // Handles are released by exit handlers registered before this runs; OpenSSL must not have
  // cleaned up by then, so no clean-up of its own is registered here.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
  // If the context cannot be made, every digest and cipher pointer stays null and the functions
  // that need them fail with NTE_BAD_ALGID or NTE_BAD_DATA.
  libctx_ = OSSL_LIB_CTX_new();
  if (libctx_ != nullptr) {
    // Both loads are needed: the default provider for MD5, SHA-1 and AES, and legacy for DES.
    OSSL_PROVIDER_load(libctx_, "default");
    OSSL_PROVIDER_load(libctx_, "legacy");
    md5_ = EVP_MD_fetch(libctx_, "MD5", nullptr);
    sha1_ = EVP_MD_fetch(libctx_, "SHA1", nullptr);
    des_cbc_ = EVP_CIPHER_fetch(libctx_, "DES-CBC", nullptr);
    des_ecb_ = EVP_CIPHER_fetch(libctx_, "DES-ECB", nullptr);
    aes_cbc_ = EVP_CIPHER_fetch(libctx_, "AES-128-CBC", nullptr);
    aes_ecb_ = EVP_CIPHER_fetch(libctx_, "AES-128-ECB", nullptr);
  }
}

const EVP_MD* CryptStore::digest(ALG_ID algorithm) const {
  if (algorithm == CALG_MD5) return md5_;
  if (algorithm == CALG_SHA1) return sha1_;
  return nullptr;
}

const EVP_CIPHER* CryptStore::cipher(ALG_ID algorithm, DWORD mode) const {
  // An unknown mode yields null, which makes run_blocks fail.
  if (mode != CRYPT_MODE_CBC && mode != CRYPT_MODE_ECB) return nullptr;
  bool cbc = mode == CRYPT_MODE_CBC;
  if (algorithm == CALG_DES) return cbc ? des_cbc_ : des_ecb_;
  if (algorithm == CALG_AES_128) return cbc ? aes_cbc_ : aes_ecb_;
  return nullptr;
}

bool CryptStore::provider_present(const CryptProviderInfo* info) const {
  return removed_.count(info->name) == 0;
}

const CryptProviderInfo* CryptStore::find_provider(const char* name, DWORD type) {
  // A null name picks the first present entry of the type in table order, so removing the base
  // RSA_FULL provider makes the enhanced one the default.
  if (name == nullptr) {
    for (const auto& info : kProviders) {
      if (info.type == type && provider_present(&info)) return &info;
    }
    crypt_fail(NTE_PROV_TYPE_NOT_DEF);
    return nullptr;
  }
  for (const auto& info : kProviders) {
    // Names match regardless of case, and a removed provider is skipped, so its name fails like an
    // unknown one.
    if (strcasecmp(info.name, name) != 0 || !provider_present(&info)) continue;
    // A known name asked for with the wrong type fails at once rather than searching further.
    if (info.type != type) {
      crypt_fail(NTE_PROV_TYPE_NO_MATCH);
      return nullptr;
    }
    return &info;
  }
  crypt_fail(NTE_KEYSET_NOT_DEF);
  return nullptr;
}

std::shared_ptr<CryptContainer>& CryptStore::container(const CryptProviderInfo* info,
                                                       const std::string& name, bool* exists) {
  auto key = std::make_pair(info, name);
  *exists = containers_.count(key) != 0;
  // operator[] inserts a null slot when the name is missing; a caller that does not fill it must
  // call delete_container.
  return containers_[key];
}

void CryptStore::delete_container(const CryptProviderInfo* info, const std::string& name) {
  containers_.erase(std::make_pair(info, name));
}

ULONG_PTR CryptStore::add(std::shared_ptr<CryptProvObject> object) {
  // Pre-increment makes the first handle 0x1001 and keeps 0, the failure value written to callers,
  // from ever being issued.
  providers_[++next_handle_] = std::move(object);
  return next_handle_;
}

ULONG_PTR CryptStore::add(std::shared_ptr<CryptHashObject> object) {
  hashes_[++next_handle_] = std::move(object);
  return next_handle_;
}

ULONG_PTR CryptStore::add(std::shared_ptr<CryptKeyObject> object) {
  keys_[++next_handle_] = std::move(object);
  return next_handle_;
}

bool CryptStore::remove_hash(ULONG_PTR handle) {
  auto found = hashes_.find(handle);
  if (found == hashes_.end()) return false;
  // The entry is moved out first so the use count below sees only this reference.
  std::shared_ptr<CryptHashObject> object = std::move(found->second);
  hashes_.erase(found);
  // Spares are capped at kSpareHashes, and an object still referenced elsewhere is not recycled;
  // either way it is freed when `object` goes.
  if (spare_hashes_.size() >= kSpareHashes || object.use_count() != 1) return true;
  // Starting the digest again clears what it held of its input.
  OPENSSL_cleanse(object->value.data(), object->value.size());
  object->value.clear();
  object->finished = false;
  // If the digest cannot be started again, the object is simply dropped.
  const EVP_MD* md = digest(object->algorithm);
  if (md != nullptr && EVP_DigestInit_ex2(object->context.get(), md, nullptr) == 1)
    spare_hashes_.push_back(std::move(object));
  return true;
}

std::shared_ptr<CryptHashObject> CryptStore::spare_hash(ALG_ID algorithm) {
  // The first spare with the algorithm wins; erase keeps the rest in order.
  for (auto it = spare_hashes_.begin(); it != spare_hashes_.end(); ++it) {
    if ((*it)->algorithm != algorithm) continue;
    std::shared_ptr<CryptHashObject> object = std::move(*it);
    spare_hashes_.erase(it);
    return object;
  }
  return nullptr;
}

CryptProvObject* CryptStore::provider(ULONG_PTR handle) {
  auto found = providers_.find(handle);
  return found == providers_.end() ? nullptr : found->second.get();
}

CryptHashObject* CryptStore::hash(ULONG_PTR handle) {
  auto found = hashes_.find(handle);
  return found == hashes_.end() ? nullptr : found->second.get();
}

CryptKeyObject* CryptStore::key(ULONG_PTR handle) {
  auto found = keys_.find(handle);
  return found == keys_.end() ? nullptr : found->second.get();
}

bool CryptStore::forced_failure(const char* function) {
  // Asked by every call: without a failure set, no look-up (a name may not fit a short string).
  if (failures_.empty()) return false;
  // Names match the CryptoAPI function's exact spelling, as passed in __func__.
  auto found = failures_.find(function);
  if (found == failures_.end()) return false;
  SetLastError(found->second);
  return true;
}

void CryptStore::remove_provider_named(const std::string& name) {
  for (const auto& info : kProviders) {
    // The table's own spelling is stored, so provider_present's exact lookup matches whatever case
    // the test used; unknown names change nothing.
    if (strcasecmp(info.name, name.c_str()) == 0) removed_.insert(info.name);
  }
}

void CryptStore::reset() {
  removed_.clear();
  failures_.clear();
  plaintext_refused_ = false;
  // Handles and spare hashes are left alone; open provider handles keep their containers through
  // their shared pointers even though the map no longer lists them.
  containers_.clear();
}

void qarplat_crypt_provider_remove(const char* provider_name) {
  auto& store = CryptStore::instance();
  auto guard = store.lock();
  store.remove_provider_named(provider_name);
}

void qarplat_crypt_fail_call(const char* function, DWORD error) {
  auto& store = CryptStore::instance();
  auto guard = store.lock();
  store.fail_call(function, error);
}

void qarplat_crypt_refuse_plaintext_keys() {
  auto& store = CryptStore::instance();
  auto guard = store.lock();
  store.refuse_plaintext_keys();
}

void qarplat_crypt_reset() {
  auto& store = CryptStore::instance();
  auto guard = store.lock();
  store.reset();
}

std::size_t qarplat_crypt_open_handles() {
  auto& store = CryptStore::instance();
  auto guard = store.lock();
  return store.open_handles();
}

void qarplat_crypt_visit_kept(void (*visit)(const void* object, std::size_t length, void* context),
                              void* context) {
  auto& store = CryptStore::instance();
  auto guard = store.lock();
  // The lambda adapts the C callback, passing the test's context along with each spare object's
  // bytes.
  store.visit_kept([&](const void* object, std::size_t length) { visit(object, length, context); });
}
