// A logger that passes its settings and outputs on to its member loggers.
#pragma once

#include "runtime/log/iqar_logger.h"

class IQarLoggerGroup {
 public:
  // The logger takes the group's settings and outputs, then joins.
  virtual int add_logger(IQarLogger* logger) = 0;
  // The logger, or null when it is not a member.
  virtual IQarLogger* remove_logger(IQarLogger* logger) = 0;

 protected:
  ~IQarLoggerGroup() = default;
};
