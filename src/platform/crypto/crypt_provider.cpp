// CryptoAPI provider contexts and random bytes.
#include "platform/crypto/crypt_store.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace {

// Any flag bit outside these fails with NTE_BAD_FLAGS before anything else is checked.
constexpr DWORD kKnownAcquireFlags = CRYPT_VERIFYCONTEXT | CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET |
                                     CRYPT_MACHINE_KEYSET | CRYPT_SILENT;

// The kernel's generator directly: each SNMPv3 operation draws random bytes a few times, and the
// crypto library's generator cost some 20 thousand instructions an operation more.
bool system_random(BYTE* buffer, DWORD length) {
  // getrandom may return fewer bytes than asked, so the loop keeps asking for the rest.
  size_t done = 0;
  while (done < length) {
    const ssize_t got = getrandom(buffer + done, length - done, 0);
    if (got < 0) {
      // A signal interrupting the call is retried; any other error fails the whole request.
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

BOOL CryptAcquireContextA(HCRYPTPROV* provider, LPCSTR container, LPCSTR provider_name,
                          DWORD provider_type, DWORD flags) {
  auto& store = CryptStore::instance();
  auto guard = store.lock();
  if (store.forced_failure(__func__)) return FALSE;
  if (provider == nullptr) return crypt_fail_win32(ERROR_INVALID_PARAMETER);
  *provider = 0;
  if ((flags & ~kKnownAcquireFlags) != 0) return crypt_fail(NTE_BAD_FLAGS);
  // A verify context has no named container, so it may neither name, create nor delete one.
  bool verify = (flags & CRYPT_VERIFYCONTEXT) == CRYPT_VERIFYCONTEXT;
  if (verify && (flags & (CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET)) != 0)
    return crypt_fail(NTE_BAD_FLAGS);
  if (verify && container != nullptr) return crypt_fail(NTE_BAD_FLAGS);

  // Types outside 1 to 999 fail before any provider is looked up.
  if (provider_type < 1 || provider_type > 999) return crypt_fail(NTE_BAD_PROV_TYPE);

  const CryptProviderInfo* info = store.find_provider(provider_name, provider_type);
  // find_provider has already set the error.
  if (info == nullptr) return FALSE;

  auto object = std::make_shared<CryptProvObject>();
  object->info = info;
  // A verify context gets a private empty container outside the store's map, so a key generated
  // there lives only while handles hold it.
  if (verify) {
    object->container = std::make_shared<CryptContainer>();
  } else {
    // A null name is the user's default container; machine containers are a separate namespace.
    std::string name = (flags & CRYPT_MACHINE_KEYSET) != 0 ? "machine:" : "user:";
    // With the provider itself part of the container's key, the same name under two providers
    // names two containers.
    if (container != nullptr) name += container;
    if ((flags & CRYPT_DELETEKEYSET) != 0) {
      bool exists = false;
      // The lookup inserts an empty slot when the name is missing, so deleting right after removes
      // that slot too; success depends on whether it existed before, and *provider stays 0.
      store.container(info, name, &exists);
      store.delete_container(info, name);
      return exists ? TRUE : crypt_fail(NTE_BAD_KEYSET);
    }
    bool exists = false;
    // Missing names get an empty slot here; CRYPT_NEWKEYSET fills it and the plain open removes it
    // again.
    auto& slot = store.container(info, name, &exists);
    if ((flags & CRYPT_NEWKEYSET) != 0) {
      if (exists) return crypt_fail(NTE_EXISTS);
      slot = std::make_shared<CryptContainer>();
    } else if (!exists) {
      // The slot container() just inserted is removed so a failed open leaves no container behind.
      store.delete_container(info, name);
      return crypt_fail(NTE_BAD_KEYSET);
    }
    object->container = slot;
  }
  *provider = store.add(std::move(object));
  return TRUE;
}

BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags) {
  auto& store = CryptStore::instance();
  auto guard = store.lock();
  if (flags != 0) return crypt_fail(NTE_BAD_FLAGS);
  // Only the handle goes: the container stays in the store, and hash and key handles made through
  // this provider keep working.
  if (!store.remove_provider(provider)) return crypt_fail(NTE_BAD_UID);
  return TRUE;
}

BOOL CryptGetProvParam(HCRYPTPROV provider, DWORD param, BYTE* data, DWORD* data_len, DWORD flags) {
  auto& store = CryptStore::instance();
  auto guard = store.lock();
  CryptProvObject* object = store.provider(provider);
  if (object == nullptr) return crypt_fail(NTE_BAD_UID);
  if (flags != 0) return crypt_fail(NTE_BAD_FLAGS);
  if (param != PP_NAME) return crypt_fail(NTE_BAD_TYPE);
  if (data_len == nullptr) return crypt_fail_win32(ERROR_INVALID_PARAMETER);
  // The size includes the terminating null, so a 30-character name needs 31 bytes.
  DWORD needed = static_cast<DWORD>(std::strlen(object->info->name) + 1);
  DWORD capacity = *data_len;
  *data_len = needed;
  if (data == nullptr) return TRUE;
  if (capacity < needed) return crypt_fail_win32(ERROR_MORE_DATA);
  std::memcpy(data, object->info->name, needed);
  return TRUE;
}

BOOL CryptGenRandom(HCRYPTPROV provider, DWORD length, BYTE* buffer) {
  auto& store = CryptStore::instance();
  auto guard = store.lock();
  // The handle is checked before any forced failure, so a bad handle still fails with NTE_BAD_UID
  // while CryptGenRandom is told to fail.
  if (store.provider(provider) == nullptr) return crypt_fail(NTE_BAD_UID);
  if (store.forced_failure(__func__)) return FALSE;
  // A zero-length request succeeds even with a null buffer.
  if (length == 0) return TRUE;
  if (buffer == nullptr) return crypt_fail_win32(ERROR_INVALID_PARAMETER);
  if (!system_random(buffer, length)) return crypt_fail(NTE_FAIL);
  return TRUE;
}
