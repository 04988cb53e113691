#include "runtime/log/qar_trace_scope.h"

#include "runtime/log/log_level.h"

QarTraceScope::QarTraceScope(LoggerHandle& handle, const char* qualified_name)
    : name_(qualified_name), logger_(handle.get()) {
  logger_->log(kLogTrace, "[%s] enter.", name_);
}

QarTraceScope::~QarTraceScope() { logger_->log(kLogTrace, "[%s] exit.", name_); }
