// Logs "[name] enter." when made and "[name] exit." when destroyed, at trace level.
#pragma once

#include "runtime/log/iqar_logger.h"
#include "runtime/log/logger_handle.h"

class QarTraceScope {
 public:
  // `qualified_name` must outlive the scope (a string literal).
  QarTraceScope(LoggerHandle& handle, const char* qualified_name);
  ~QarTraceScope();
  QarTraceScope(const QarTraceScope&) = delete;
  QarTraceScope& operator=(const QarTraceScope&) = delete;

 private:
  const char* name_;
  IQarLogger* logger_;
};
