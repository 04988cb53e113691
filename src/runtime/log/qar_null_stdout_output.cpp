#include "runtime/log/qar_null_stdout_output.h"

#include "runtime/log/qar_log_interface_id.h"
#include "runtime/qar_status.h"

namespace {
// Constant-initialised, so usable from any static initialiser or exit handler.
constinit QarNullStdoutOutput g_null_stdout_output;
}  // namespace

QarNullStdoutOutput* QarNullStdoutOutput::instance() { return &g_null_stdout_output; }

int QarNullStdoutOutput::query_interface(const char* id, void** out) {
  return qar_log_query(id, out,
                       {{kIidQarLogOutput, static_cast<IQarLogOutput*>(this)},
                        {kIidQarLogObject, static_cast<IQarLogObject*>(this)}});
}

int QarNullStdoutOutput::query_interface_again(const char* id, void** out) {
  return query_interface(id, out);
}

int QarNullStdoutOutput::reserved() { return kErrNotSupported; }
