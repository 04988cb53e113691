#include "runtime/log/qar_null_output.h"

#include "corvane/qar_status.h"
#include "runtime/log/qar_log_interface_id.h"

#include <type_traits>

namespace {
// Constant-initialised, so usable from any static initialiser or exit handler.
constinit QarNullStdoutOutput g_null_stdout_output;
constinit QarNullFileOutput g_null_file_output;
}  // namespace

QarNullStdoutOutput* QarNullStdoutOutput::instance() { return &g_null_stdout_output; }
QarNullFileOutput* QarNullFileOutput::instance() { return &g_null_file_output; }

template <typename Output>
int QarNullOutput<Output>::query_interface(const char* id, void** out) {
  if constexpr (std::is_same_v<Output, IQarFileOutput>) {
    return qar_log_query(id, out,
                         {{kIidQarLogOutput, static_cast<IQarLogOutput*>(this)},
                          {kIidQarFileOutput, static_cast<IQarFileOutput*>(this)},
                          {kIidQarLogObject, static_cast<IQarLogObject*>(this)}});
  } else {
    return qar_log_query(id, out,
                         {{kIidQarLogOutput, static_cast<IQarLogOutput*>(this)},
                          {kIidQarLogObject, static_cast<IQarLogObject*>(this)}});
  }
}

template <typename Output>
int QarNullOutput<Output>::reserved() {
  return kErrNotSupported;
}

template class QarNullOutput<IQarLogOutput>;
template class QarNullOutput<IQarFileOutput>;
