// Makes "stdout" outputs.
#pragma once

#include "runtime/log/iqar_output_factory.h"

class QarStdoutOutputFactory final : public IQarOutputFactory {
 public:
  constexpr QarStdoutOutputFactory() = default;

  // The section is ignored.
  IQarLogOutput* create(const char* name, IQarPropertySection* section) override;
  const char* get_type() override { return "stdout"; }
};
