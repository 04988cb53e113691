// Where a logger's lines go.
#pragma once

#include "runtime/log/iqar_log_object.h"

class IQarLogOutput : public IQarLogObject {
 public:
  virtual const char* get_type() = 0;
  virtual const char* get_name() = 0;
  // `line` carries no line end; each output adds its own.
  virtual int write(const char* line) = 0;

 protected:
  ~IQarLogOutput() = default;
};
