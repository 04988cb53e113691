// CryptoAPI names, types and constants used by corvane.
// On Windows the real SDK provides them; elsewhere the stand-in layer (platform/crypto) declares
// the same names and implements them on OpenSSL libcrypto.
#pragma once

#include "platform/windows.h"

#ifdef _WIN32
#include <wincrypt.h>
#else

using ALG_ID = UINT;
using HCRYPTPROV = ULONG_PTR;
using HCRYPTKEY = ULONG_PTR;
using HCRYPTHASH = ULONG_PTR;

inline constexpr DWORD PROV_RSA_FULL = 1;
inline constexpr DWORD PROV_RSA_SCHANNEL = 12;
inline constexpr DWORD PROV_DH_SCHANNEL = 18;
inline constexpr DWORD PROV_RSA_AES = 24;

#define MS_DEF_PROV_A "Microsoft Base Cryptographic Provider v1.0"
#define MS_ENHANCED_PROV_A "Microsoft Enhanced Cryptographic Provider v1.0"
#define MS_DEF_RSA_SCHANNEL_PROV_A "Microsoft RSA SChannel Cryptographic Provider"
#define MS_DEF_DH_SCHANNEL_PROV_A "Microsoft DH SChannel Cryptographic Provider"
#define MS_ENH_RSA_AES_PROV_A "Microsoft Enhanced RSA and AES Cryptographic Provider"

// CryptAcquireContext flags.
inline constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000u;
inline constexpr DWORD CRYPT_NEWKEYSET = 0x8;
inline constexpr DWORD CRYPT_DELETEKEYSET = 0x10;
inline constexpr DWORD CRYPT_MACHINE_KEYSET = 0x20;
inline constexpr DWORD CRYPT_SILENT = 0x40;

// CryptGenKey / CryptImportKey flags and key specs.
inline constexpr DWORD CRYPT_EXPORTABLE = 0x1;
inline constexpr DWORD AT_KEYEXCHANGE = 1;
inline constexpr DWORD AT_SIGNATURE = 2;

inline constexpr ALG_ID CALG_MD5 = 0x8003;
inline constexpr ALG_ID CALG_SHA1 = 0x8004;
inline constexpr ALG_ID CALG_DES = 0x6601;
inline constexpr ALG_ID CALG_AES_128 = 0x660E;
inline constexpr ALG_ID CALG_RSA_KEYX = 0xA400;

// Hash, key and provider parameters.
inline constexpr DWORD HP_ALGID = 0x1;
inline constexpr DWORD HP_HASHVAL = 0x2;
inline constexpr DWORD HP_HASHSIZE = 0x4;
inline constexpr DWORD KP_IV = 1;
inline constexpr DWORD KP_MODE = 4;
inline constexpr DWORD CRYPT_MODE_CBC = 1;
inline constexpr DWORD CRYPT_MODE_ECB = 2;
inline constexpr DWORD PP_NAME = 4;

// Key blobs.
inline constexpr BYTE SIMPLEBLOB = 0x1;
// BLOBHEADER, the key's length in bytes (DWORD), the raw key.
inline constexpr BYTE PLAINTEXTKEYBLOB = 0x8;
inline constexpr BYTE CUR_BLOB_VERSION = 2;

struct BLOBHEADER {
  BYTE bType;
  BYTE bVersion;
  WORD reserved;
  ALG_ID aiKeyAlg;
};
using PUBLICKEYSTRUC = BLOBHEADER;
static_assert(sizeof(BLOBHEADER) == 8);

// Provider error codes, as GetLastError reports them.
inline constexpr HRESULT NTE_BAD_UID = static_cast<HRESULT>(0x80090001u);
inline constexpr HRESULT NTE_BAD_HASH = static_cast<HRESULT>(0x80090002u);
inline constexpr HRESULT NTE_BAD_KEY = static_cast<HRESULT>(0x80090003u);
inline constexpr HRESULT NTE_BAD_LEN = static_cast<HRESULT>(0x80090004u);
inline constexpr HRESULT NTE_BAD_DATA = static_cast<HRESULT>(0x80090005u);
inline constexpr HRESULT NTE_BAD_VER = static_cast<HRESULT>(0x80090007u);
inline constexpr HRESULT NTE_BAD_ALGID = static_cast<HRESULT>(0x80090008u);
inline constexpr HRESULT NTE_BAD_FLAGS = static_cast<HRESULT>(0x80090009u);
inline constexpr HRESULT NTE_BAD_TYPE = static_cast<HRESULT>(0x8009000Au);
inline constexpr HRESULT NTE_BAD_HASH_STATE = static_cast<HRESULT>(0x8009000Cu);
inline constexpr HRESULT NTE_NO_KEY = static_cast<HRESULT>(0x8009000Du);
inline constexpr HRESULT NTE_NO_MEMORY = static_cast<HRESULT>(0x8009000Eu);
inline constexpr HRESULT NTE_EXISTS = static_cast<HRESULT>(0x8009000Fu);
inline constexpr HRESULT NTE_BAD_PROV_TYPE = static_cast<HRESULT>(0x80090014u);
inline constexpr HRESULT NTE_BAD_KEYSET = static_cast<HRESULT>(0x80090016u);
inline constexpr HRESULT NTE_PROV_TYPE_NOT_DEF = static_cast<HRESULT>(0x80090017u);
inline constexpr HRESULT NTE_KEYSET_NOT_DEF = static_cast<HRESULT>(0x80090019u);
inline constexpr HRESULT NTE_PROV_TYPE_NO_MATCH = static_cast<HRESULT>(0x8009001Bu);
inline constexpr HRESULT NTE_FAIL = static_cast<HRESULT>(0x80090020u);

BOOL CryptAcquireContextA(HCRYPTPROV* provider, LPCSTR container, LPCSTR provider_name,
                          DWORD provider_type, DWORD flags);
BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags);
BOOL CryptGetProvParam(HCRYPTPROV provider, DWORD param, BYTE* data, DWORD* data_len, DWORD flags);
BOOL CryptGenRandom(HCRYPTPROV provider, DWORD length, BYTE* buffer);

BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags,
                     HCRYPTHASH* hash);
BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags);
BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD param, BYTE* data, DWORD* data_len, DWORD flags);
BOOL CryptDestroyHash(HCRYPTHASH hash);

BOOL CryptGenKey(HCRYPTPROV provider, ALG_ID algorithm, DWORD flags, HCRYPTKEY* key);
BOOL CryptGetUserKey(HCRYPTPROV provider, DWORD key_spec, HCRYPTKEY* key);
BOOL CryptImportKey(HCRYPTPROV provider, const BYTE* blob, DWORD blob_len, HCRYPTKEY unwrap_key,
                    DWORD flags, HCRYPTKEY* key);
BOOL CryptSetKeyParam(HCRYPTKEY key, DWORD param, const BYTE* data, DWORD flags);
BOOL CryptEncrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data,
                  DWORD* data_len, DWORD buffer_len);
BOOL CryptDecrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data,
                  DWORD* data_len);
BOOL CryptDestroyKey(HCRYPTKEY key);

#endif  // _WIN32
