// Log output that prints each line to standard output.
#pragma once

#include "runtime/log/iqar_log_output.h"
#include "runtime/text/qar_string.h"

class QarStdoutOutput final : public IQarLogOutput {
 public:
  QarStdoutOutput() = default;
  QarStdoutOutput(const QarStdoutOutput&) = delete;
  QarStdoutOutput& operator=(const QarStdoutOutput&) = delete;

  // -2 for null, -3 when the name cannot be stored.
  int set_name(const char* name);

  int query_interface(const char* id, void** out) override;
  int query_interface_again(const char* id, void** out) override;
  int reserved() override;
  void destroy() override;
  const char* get_type() override { return "stdout"; }
  const char* get_name() override { return name_.c_str(); }
  int write(const char* line) override;

 private:
  ~QarStdoutOutput() = default;

  QarString name_;
};
