// The process-wide log manager: creates loggers and outputs by name and owns them.
// Every logger joins the group "All", which passes its settings and outputs on.
#pragma once

#include <cstdarg>
#include <vector>

#include "platform/windows.h"

#include "runtime/log/iqar_log_manager.h"
#include "runtime/log/qar_file_output_factory.h"
#include "runtime/log/qar_logger.h"
#include "runtime/log/qar_logger_group.h"
#include "runtime/log/qar_stdout_output_factory.h"

class QarLogManager final : public IQarLogManager {
 public:
  // Built on first use and destroyed at the library's end when that is clean
  // (platform/module_life.h); null only when it cannot be built (status -3) or has been destroyed.
  static QarLogManager* instance(int* status = nullptr);
  // Changes whenever loggers are destroyed, so that cached logger pointers can be recognised as
  // stale.
  static unsigned generation();

  QarLogManager(const QarLogManager&) = delete;
  QarLogManager& operator=(const QarLogManager&) = delete;

  // get_logger, also telling the generation in which the logger was handed out.
  IQarLogger* get_logger_for_cache(const char* name, unsigned* generation);

  IQarLogger* get_logger_with_output(const char* name, IQarLogOutput* output, int* status) override;
  IQarLoggerGroup* get_group(const char* name, int* status) override;
  IQarLogger* get_logger(const char* name, int* status) override;
  IQarLoggerGroup* get_group_again(const char* name, int* status) override;
  IQarLogOutput* get_output(const char* type, const char* name) override;
  IQarLogOutput* find_output(const char* name, int* status) override;
  int add_output_factory(IQarOutputFactory* factory) override;
  void reset() override;

 private:
  struct Entry {
    IQarLogger* logger;
    QarLogger* impl;  // compared by name under its own lock
  };

  friend class QarLogManagerControl;

  QarLogManager();
  ~QarLogManager();

  // Destroys the manager with every logger and output; the next use builds a fresh one unless the
  // library has ended.
  static void destroy();
  static void destroy_at_exit();

  void clear();
  IQarOutputFactory* find_factory(const char* type);
  IQarLogOutput* null_output_of(const char* type);

  CRITICAL_SECTION section_;
  std::vector<Entry> loggers_;
  std::vector<IQarLogOutput*> outputs_;
  std::vector<IQarOutputFactory*> factories_;
  QarStdoutOutputFactory stdout_factory_;
  QarFileOutputFactory file_factory_;
  QarLoggerGroup all_;
};

// The manager, or null when it cannot be built.
IQarLogManager* qar_get_log_manager();
// Never null: the null session when no logger can be given.
IQarLogger* qar_log_get_logger(const char* name);
// Set the value on the named logger; the status of the look-up.
int qar_log_set_level_mask(const char* name, int mask);
int qar_log_set_header_flags(const char* name, int flags);
// The look-up status when it fails, else the log status.
int qar_log_printf(const char* name, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int qar_log_call_reserved(const char* name, int first, int second);
