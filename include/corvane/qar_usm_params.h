// The SNMPv3 user parameters a host passes to IQarGetData::open; the field order is the
// library's. The record stays the host's: the library copies the texts.
#pragma once

enum QasSecurityLevel : int {
  kNoAuthNoPriv = 0,
  kAuthNoPriv = 1,
  kAuthPriv = 2,
};

enum QasAuthProtocol : int {
  kAuthMd5 = 1,
  kAuthSha = 2,
};

enum QasPrivProtocol : int {
  kPrivDes = 1,
  kPrivAes = 2,
};

struct QarUsmParams {
  const char* user_name;
  int security_level;  // QasSecurityLevel
  int auth_protocol;   // QasAuthProtocol
  int priv_protocol;   // QasPrivProtocol
  const char* auth_pass_phrase;
  const char* priv_pass_phrase;
  const char* context_name;
};
