// The logger and group handed out where none can be given: does nothing and reports success.
#pragma once

#include "runtime/log/iqar_logger.h"
#include "runtime/log/iqar_logger_group.h"

class QarNullSession final : public IQarLogger, public IQarLoggerGroup {
 public:
  constexpr QarNullSession() = default;

  // The one process-wide instance; it is never destroyed, so it is safe at any time.
  static QarNullSession* instance();
  IQarLogger* as_logger() { return this; }
  IQarLoggerGroup* as_group() { return this; }

  int query_interface(const char* id, void** out) override;
  int query_interface_again(const char* id, void** out) override;
  int reserved() override;
  void destroy() override {}
  const char* get_name() override { return "null_session"; }
  int add_output(IQarLogOutput*) override { return 0; }
  void set_level_mask(int) override {}
  int get_level_mask() override { return 0; }
  void set_indent(uint32_t) override {}
  uint32_t get_indent() override { return 0; }
  int set_header_flags(int) override { return 0; }
  int get_header_flags() override { return 0; }
  int set_radix(int) override { return 0; }
  int get_radix() override { return 10; }
  int reserved_logger(int, int) override { return 0; }
  int log(int, const char*, ...) override { return 0; }
  int vlog(int, const char*, va_list) override { return 0; }

  int add_logger(IQarLogger*) override { return 0; }
  IQarLogger* remove_logger(IQarLogger*) override { return nullptr; }
};
