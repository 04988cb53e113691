// The working contexts behind NQasCrypto: one for digests and random bytes, one for each privacy
// cipher, each with the provider that last served it. Callers hold QasLibraryLock.
#pragma once

#include "worker/crypto/qas_crypto_context.h"

namespace NQasCrypto {

// Released at unload in the reverse order: AES, DES, hash.
extern QasCryptoContext hash_context;
extern QasCryptoContext des_context;
extern QasCryptoContext aes_context;

}  // namespace NQasCrypto
