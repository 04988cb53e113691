#include "runtime/log/qar_null_session.h"

#include "corvane/qar_status.h"
#include "runtime/log/qar_log_interface_id.h"

namespace {
// Constant-initialised, so usable from any static initialiser or exit handler.
constinit QarNullSession g_null_session;
}  // namespace

QarNullSession* QarNullSession::instance() { return &g_null_session; }

int QarNullSession::query_interface(const char* id, void** out) {
  return qar_log_query(id, out,
                       {{kIidQarLoggerGroup, static_cast<IQarLoggerGroup*>(this)},
                        {kIidQarLogger, static_cast<IQarLogger*>(this)},
                        {kIidQarLogObject, static_cast<IQarLogObject*>(this)}});
}

int QarNullSession::query_interface_again(const char* id, void** out) {
  return query_interface(id, out);
}

int QarNullSession::reserved() { return kErrNotSupported; }
