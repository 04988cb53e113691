// Internal state of the CryptoAPI stand-in: providers, key containers and the handle table.
// Every CryptoAPI function holds CryptStore::lock() for its whole call.
#pragma once

#include "platform/wincrypt.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct CryptProviderInfo {
  const char* name;
  DWORD type;
  bool des;
  bool aes;
  bool rsa_key_exchange;
};

using EvpPkeyPtr = std::shared_ptr<EVP_PKEY>;

// Keys, digests and key blobs: cleansed before their memory goes back to the heap, also when a
// vector grows or is destroyed.
template <typename T>
struct CleansingAllocator {
  using value_type = T;
  CleansingAllocator() = default;
  template <typename U>
  CleansingAllocator(const CleansingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    OPENSSL_cleanse(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  template <typename U>
  bool operator==(const CleansingAllocator<U>&) const noexcept {
    return true;
  }
  template <typename U>
  bool operator!=(const CleansingAllocator<U>&) const noexcept {
    return false;
  }
};
using SecretBytes = std::vector<BYTE, CleansingAllocator<BYTE>>;

struct CryptContainer {
  EvpPkeyPtr exchange_key;
};

struct CryptProvObject {
  const CryptProviderInfo* info = nullptr;
  std::shared_ptr<CryptContainer> container;
};

struct CryptHashObject {
  ALG_ID algorithm = 0;
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context{nullptr, EVP_MD_CTX_free};
  bool finished = false;
  SecretBytes value;
};

struct CryptKeyObject {
  ALG_ID algorithm = 0;
  const CryptProviderInfo* provider = nullptr;
  // Block ciphers.
  SecretBytes secret;
  DWORD mode = CRYPT_MODE_CBC;
  SecretBytes iv;        // as last set with KP_IV
  SecretBytes feedback;  // chaining value between calls without Final
  // The cipher with the key's schedule, kept between calls for the mode and direction it was
  // made for; freeing it cleanses the schedule.
  std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> cipher{nullptr, EVP_CIPHER_CTX_free};
  DWORD cipher_mode = 0;
  bool cipher_encrypts = false;
  // Key-exchange pair, shared with its container.
  EvpPkeyPtr pair;
};

class CryptStore {
 public:
  static CryptStore& instance();

  std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mutex_); }

  // Library context with the default and the legacy provider (single DES lives in the latter).
  OSSL_LIB_CTX* libctx() const { return libctx_; }
  const EVP_MD* digest(ALG_ID algorithm) const;
  // Block cipher for a symmetric algorithm and CryptoAPI mode; null when not supported.
  const EVP_CIPHER* cipher(ALG_ID algorithm, DWORD mode) const;

  // Lookups of providers; null with the Windows error set when there is none.
  const CryptProviderInfo* find_provider(const char* name, DWORD type);
  bool provider_present(const CryptProviderInfo* info) const;
  std::shared_ptr<CryptContainer>& container(const CryptProviderInfo* info, const std::string& name,
                                             bool* exists);
  void delete_container(const CryptProviderInfo* info, const std::string& name);

  ULONG_PTR add(std::shared_ptr<CryptProvObject> object);
  ULONG_PTR add(std::shared_ptr<CryptHashObject> object);
  ULONG_PTR add(std::shared_ptr<CryptKeyObject> object);
  CryptProvObject* provider(ULONG_PTR handle);
  CryptHashObject* hash(ULONG_PTR handle);
  CryptKeyObject* key(ULONG_PTR handle);
  bool remove_provider(ULONG_PTR handle) { return providers_.erase(handle) == 1; }
  // A destroyed hash object is kept for the next CryptCreateHash, its state wiped and its digest
  // started again: each SNMPv3 message takes a dozen hashes, and a new digest context each time
  // cost more than a short digest itself.
  bool remove_hash(ULONG_PTR handle);
  std::shared_ptr<CryptHashObject> spare_hash(ALG_ID algorithm);
  bool remove_key(ULONG_PTR handle) { return keys_.erase(handle) == 1; }
  // Test control: each object kept for reuse.
  template <typename Visit>
  void visit_kept(Visit visit) const {
    for (const auto& object : spare_hashes_) visit(object.get(), sizeof(*object));
  }
  std::size_t open_handles() const { return providers_.size() + hashes_.size() + keys_.size(); }

  // Test control; true when `function` was told to fail (the error is then set).
  bool forced_failure(const char* function);
  void remove_provider_named(const std::string& name);
  void fail_call(const std::string& function, DWORD error) { failures_[function] = error; }
  void refuse_plaintext_keys() { plaintext_refused_ = true; }
  bool plaintext_refused() const { return plaintext_refused_; }
  void reset();

 private:
  CryptStore();

  std::mutex mutex_;
  OSSL_LIB_CTX* libctx_ = nullptr;
  EVP_MD* md5_ = nullptr;
  EVP_MD* sha1_ = nullptr;
  EVP_CIPHER* des_cbc_ = nullptr;
  EVP_CIPHER* des_ecb_ = nullptr;
  EVP_CIPHER* aes_cbc_ = nullptr;
  EVP_CIPHER* aes_ecb_ = nullptr;
  std::set<std::string> removed_;
  std::map<std::string, DWORD> failures_;
  bool plaintext_refused_ = false;
  std::map<std::pair<const CryptProviderInfo*, std::string>, std::shared_ptr<CryptContainer>>
      containers_;
  ULONG_PTR next_handle_ = 0x1000;
  std::map<ULONG_PTR, std::shared_ptr<CryptProvObject>> providers_;
  std::map<ULONG_PTR, std::shared_ptr<CryptHashObject>> hashes_;
  static constexpr size_t kSpareHashes = 4;
  std::vector<std::shared_ptr<CryptHashObject>> spare_hashes_;
  std::map<ULONG_PTR, std::shared_ptr<CryptKeyObject>> keys_;
};

// Sets the thread's last error from a provider error code and returns FALSE.
inline BOOL crypt_fail(HRESULT error) {
  SetLastError(static_cast<DWORD>(error));
  return FALSE;
}
inline BOOL crypt_fail_win32(DWORD error) {
  SetLastError(error);
  return FALSE;
}
