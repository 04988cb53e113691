// A log output that writes to a size-limited file.
#pragma once

#include <cstdint>

#include "runtime/log/iqar_log_output.h"

class IQarFileOutput : public IQarLogOutput {
 public:
  // Applies from the next write.
  virtual bool set_max_size(uint32_t bytes) = 0;
  // Takes effect when the file is next opened.
  virtual int set_path(const char* path) = 0;

 protected:
  ~IQarFileOutput() = default;
};
