#include "runtime/log/qar_stdout_output_factory.h"

#include <new>

#include "corvane/qar_status.h"
#include "runtime/log/qar_null_output.h"
#include "runtime/log/qar_stdout_output.h"

IQarLogOutput* QarStdoutOutputFactory::create(const char* name, IQarPropertySection*) {
  if (name == nullptr) return QarNullStdoutOutput::instance();
  auto* output = new (std::nothrow) QarStdoutOutput;
  if (output == nullptr) return QarNullStdoutOutput::instance();
  if (output->set_name(name) != kOk) {
    output->destroy();
    return QarNullStdoutOutput::instance();
  }
  return output;
}
