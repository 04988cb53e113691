// The console output handed out when no real one can be made: accepts every line, does nothing.
#pragma once

#include "runtime/log/iqar_log_output.h"

class QarNullStdoutOutput final : public IQarLogOutput {
 public:
  constexpr QarNullStdoutOutput() = default;

  // The one process-wide instance; it is never destroyed, so it is safe at any time.
  static QarNullStdoutOutput* instance();

  int query_interface(const char* id, void** out) override;
  int query_interface_again(const char* id, void** out) override;
  int reserved() override;
  void destroy() override {}
  const char* get_type() override { return "null_standard"; }
  const char* get_name() override { return "null_standard"; }
  int write(const char*) override { return 0; }
};
