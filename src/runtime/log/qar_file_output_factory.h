// Makes "file" outputs; the path comes from the key "ExtentionName" of a property section.
#pragma once

#include "runtime/log/iqar_output_factory.h"

class QarFileOutputFactory final : public IQarOutputFactory {
 public:
  constexpr QarFileOutputFactory() = default;

  // Without a section the output has no path yet; a section without a usable path gives the
  // null file output.
  IQarLogOutput* create(const char* name, IQarPropertySection* section) override;
  const char* get_type() override { return "file"; }
};
