// The process-wide owner of loggers and outputs.
#pragma once

#include "runtime/log/iqar_log_output.h"
#include "runtime/log/iqar_logger.h"
#include "runtime/log/iqar_logger_group.h"
#include "runtime/log/iqar_output_factory.h"

class IQarLogManager {
 public:
  // Never null: the null session stands in when no logger can be given.
  virtual IQarLogger* get_logger_with_output(const char* name, IQarLogOutput* output,
                                             int* status) = 0;
  virtual IQarLoggerGroup* get_group(const char* name, int* status) = 0;
  virtual IQarLogger* get_logger(const char* name, int* status) = 0;
  // Second group slot kept for binary layout; the same as get_group.
  virtual IQarLoggerGroup* get_group_again(const char* name, int* status) = 0;
  // The output of that name and type, made on first request; null for a type without factory.
  virtual IQarLogOutput* get_output(const char* type, const char* name) = 0;
  // The output of that name, or the null "stdout" output.
  virtual IQarLogOutput* find_output(const char* name, int* status) = 0;
  virtual int add_output_factory(IQarOutputFactory* factory) = 0;
  // Destroys every logger and output; only "All" remains, with default settings.
  virtual void reset() = 0;

 protected:
  ~IQarLogManager() = default;
};
