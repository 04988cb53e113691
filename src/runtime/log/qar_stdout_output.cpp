#include "runtime/log/qar_stdout_output.h"

#include <cstdio>

#include "corvane/qar_status.h"
#include "runtime/log/qar_log_interface_id.h"

int QarStdoutOutput::set_name(const char* name) {
  if (name == nullptr) return kErrBadArgument;
  name_ = name;
  return name_ == name ? kOk : kErrNoMemory;
}

int QarStdoutOutput::query_interface(const char* id, void** out) {
  return qar_log_query(id, out,
                       {{kIidQarLogOutput, static_cast<IQarLogOutput*>(this)},
                        {kIidQarLogObject, static_cast<IQarLogObject*>(this)}});
}

int QarStdoutOutput::query_interface_again(const char* id, void** out) {
  return query_interface(id, out);
}

int QarStdoutOutput::reserved() { return kErrNotSupported; }

void QarStdoutOutput::destroy() { delete this; }

int QarStdoutOutput::write(const char* line) {
  if (line == nullptr) return kErrBadArgument;
  // One stdio call per line: stdio locks the stream for it, so lines of several threads do not mix.
  std::printf("%s\n", line);
  std::fflush(stdout);
  return kOk;
}
