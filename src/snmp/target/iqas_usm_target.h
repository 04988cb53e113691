// The SNMPv3 user of a target (user-based security model).
#pragma once

#include <cstddef>

#include "corvane/qar_usm_params.h"

class IQarByteString;

inline constexpr size_t kMaxUserNameLength = 32;

class IQasUsmTarget {
 public:
  virtual const char* get_user_name() = 0;
  virtual int get_security_level() = 0;
  virtual int get_auth_protocol() = 0;
  virtual int get_priv_protocol() = 0;
  virtual const char* get_auth_pass_phrase() = 0;
  virtual const char* get_priv_pass_phrase() = 0;
  virtual const char* get_context_name() = 0;
  virtual IQarByteString* get_engine_id() = 0;
  // Null is the empty name; more than 32 characters: -2 and the name stays.
  virtual int set_user_name(const char* text) = 0;
  virtual int set_security_level(int level) = 0;
  virtual int set_auth_protocol(int protocol) = 0;
  virtual int set_priv_protocol(int protocol) = 0;
  virtual int set_auth_pass_phrase(const char* text) = 0;
  virtual int set_priv_pass_phrase(const char* text) = 0;
  virtual int set_context_name(const char* text) = 0;
  // Null bytes or length 0 empty the engine id.
  virtual int set_engine_id(const void* bytes, size_t length) = 0;
  virtual void release() = 0;

 protected:
  ~IQasUsmTarget() = default;
};

IQasUsmTarget* qas_create_usm_target(int* err);
