// A named logger: formats lines and hands them to its outputs.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "runtime/log/iqar_log_object.h"
#include "runtime/log/iqar_log_output.h"

class IQarLogger : public IQarLogObject {
 public:
  virtual const char* get_name() = 0;
  virtual int add_output(IQarLogOutput* output) = 0;
  virtual void set_level_mask(int mask) = 0;
  virtual int get_level_mask() = 0;
  virtual void set_indent(uint32_t count) = 0;
  virtual uint32_t get_indent() = 0;
  virtual int set_header_flags(int flags) = 0;
  virtual int get_header_flags() = 0;
  // 10 or 16.
  virtual int set_radix(int radix) = 0;
  virtual int get_radix() = 0;
  virtual int reserved_logger(int first, int second) = 0;
  // A line is written only when `level` and the level mask share a bit.
  virtual int log(int level, const char* format, ...) __attribute__((format(printf, 3, 4))) = 0;
  virtual int vlog(int level, const char* format, va_list args)
      __attribute__((format(printf, 3, 0))) = 0;

 protected:
  ~IQarLogger() = default;
};
