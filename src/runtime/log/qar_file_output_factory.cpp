/*
 * Makes a named file output and, given a property section, sets its path from it; any failure
 * destroys the half-made output and returns the shared null file output instead.
 */
#include "runtime/log/qar_file_output_factory.h"

#include <new>

#include "corvane/qar_status.h"
#include "runtime/log/qar_file_output.h"
#include "runtime/log/qar_null_output.h"

IQarLogOutput* QarFileOutputFactory::create(const char* name, IQarPropertySection* section) {
  if (name == nullptr) return QarNullFileOutput::instance();
  auto* output = new (std::nothrow) QarFileOutput;
  if (output == nullptr) return QarNullFileOutput::instance();
  if (output->set_name(name) != kOk) {
    output->destroy();
    return QarNullFileOutput::instance();
  }
  if (section == nullptr) return output;

  // The first value stored under the key is taken as the path.
  const char* path = section->find_key("ExtentionName") ? section->first_value() : nullptr;
  if (path == nullptr || output->set_path(path) != kOk) {
    output->destroy();
    return QarNullFileOutput::instance();
  }
  return output;
}
