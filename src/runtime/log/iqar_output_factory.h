// Makes log outputs of one type ("file", "stdout").
#pragma once

#include "runtime/container/iqar_property_section.h"
#include "runtime/log/iqar_log_output.h"

class IQarOutputFactory {
 public:
  // Never null: a null name, or an output that cannot be made, yields the type's null output.
  virtual IQarLogOutput* create(const char* name, IQarPropertySection* section) = 0;
  virtual const char* get_type() = 0;

 protected:
  ~IQarOutputFactory() = default;
};
