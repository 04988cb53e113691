// The SNMPv3 user parameters a host passes when it opens a device. The record belongs to the
// host; a target copies the texts. Field order is part of the host interface.
#pragma once

struct QarUsmParams {
  const char* user_name;
  int security_level;  // QasSecurityLevel
  int auth_protocol;   // QasAuthProtocol
  int priv_protocol;   // QasPrivProtocol
  const char* auth_pass_phrase;
  const char* priv_pass_phrase;
  const char* context_name;
};
