// Test controls of the worker's CryptoAPI contexts, which the shipped worker leaves out. Header
// only: the support library is linked by programs that have no worker code.
#pragma once

#include "worker/crypto/nqas_crypto_contexts.h"

#include <string>

namespace NQasCryptoControl {

// Releases the three contexts and clears their flags, as at load.
inline void reset_contexts() {
  for (QasCryptoContext* context :
       {&NQasCrypto::hash_context, &NQasCrypto::des_context, &NQasCrypto::aes_context}) {
    context->release();
    context->reset();
  }
}

// Name of the provider that the DES or AES context holds ("" when none).
inline std::string privacy_provider_name(bool des) {
  const QasCryptoContext& context = des ? NQasCrypto::des_context : NQasCrypto::aes_context;
  char name[128] = {};
  DWORD len = sizeof(name);
  if (context.provider() == 0 ||
      !CryptGetProvParam(context.provider(), PP_NAME, reinterpret_cast<BYTE*>(name), &len, 0)) {
    return "";
  }
  return name;
}

}  // namespace NQasCryptoControl
