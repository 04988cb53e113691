#include "runtime/log/qar_null_file_output.h"

#include "runtime/log/qar_log_interface_id.h"
#include "runtime/qar_status.h"

namespace {
// Constant-initialised, so usable from any static initialiser or exit handler.
constinit QarNullFileOutput g_null_file_output;
}  // namespace

QarNullFileOutput* QarNullFileOutput::instance() { return &g_null_file_output; }

int QarNullFileOutput::query_interface(const char* id, void** out) {
  return qar_log_query(id, out,
                       {{kIidQarLogOutput, static_cast<IQarLogOutput*>(this)},
                        {kIidQarFileOutput, static_cast<IQarFileOutput*>(this)},
                        {kIidQarLogObject, static_cast<IQarLogObject*>(this)}});
}

int QarNullFileOutput::query_interface_again(const char* id, void** out) {
  return query_interface(id, out);
}

int QarNullFileOutput::reserved() { return kErrNotSupported; }
