// The file output handed out when no real one can be made: accepts every call, does nothing.
#pragma once

#include "runtime/log/iqar_file_output.h"

class QarNullFileOutput final : public IQarFileOutput {
 public:
  constexpr QarNullFileOutput() = default;

  // The one process-wide instance; it is never destroyed, so it is safe at any time.
  static QarNullFileOutput* instance();

  int query_interface(const char* id, void** out) override;
  int query_interface_again(const char* id, void** out) override;
  int reserved() override;
  void destroy() override {}
  const char* get_type() override { return "null_file"; }
  const char* get_name() override { return "null_file"; }
  int write(const char*) override { return 0; }
  bool set_max_size(uint32_t) override { return true; }
  int set_path(const char*) override { return 0; }
};
