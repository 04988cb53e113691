// Test control of the CryptoAPI stand-in (test-only; every change stays until qarplat_crypt_reset).
#pragma once

#include "platform/wincrypt.h"

#include <cstddef>

// The provider disappears: CryptAcquireContextA fails for its name and it is no longer the default
// of its type. Contexts already acquired keep working.
void qarplat_crypt_provider_remove(const char* provider_name);
// Every later call of the named CryptoAPI function (e.g. "CryptGenRandom") fails with `error`.
void qarplat_crypt_fail_call(const char* function, DWORD error);
// Providers refuse PLAINTEXTKEYBLOB imports with NTE_BAD_TYPE, as they did before Windows XP.
void qarplat_crypt_refuse_plaintext_keys();
// Restores every provider, clears the failures and deletes every key container.
void qarplat_crypt_reset();
// Providers, hashes and keys currently open (handles not yet released or destroyed).
std::size_t qarplat_crypt_open_handles();
// Calls `visit` with each object the stand-in keeps for reuse after its handle was destroyed (the
// spare hash objects), as the bytes of the object itself: a test looks there, and in the memory
// the object points to, for what should have been wiped.
void qarplat_crypt_visit_kept(void (*visit)(const void* object, std::size_t length, void* context),
                              void* context);
