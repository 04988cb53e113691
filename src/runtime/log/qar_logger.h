// A named logger: writes a line to its outputs when the line's level is in its level mask.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <vector>

#include "corvane/iqar_ptr_list.h"
#include "platform/windows.h"
#include "runtime/log/iqar_logger.h"
#include "runtime/text/qar_string.h"

class QarLoggerGroup;

class QarLogger : public virtual IQarLogger {
 public:
  // A prefix of 1,024 characters already fills a whole line.
  static constexpr uint32_t kMaxIndent = 256;

  explicit QarLogger(const char* name);
  QarLogger(const QarLogger&) = delete;
  QarLogger& operator=(const QarLogger&) = delete;
  virtual ~QarLogger();

  // Outputs dropped, mask 0, indent 0, header flags 7, radix 10.
  virtual void reset();

  int query_interface(const char* id, void** out) override;
  int query_interface_again(const char* id, void** out) override;
  int reserved() override;
  void destroy() override;
  const char* get_name() override;
  int add_output(IQarLogOutput* output) override;
  void set_level_mask(int mask) override;
  int get_level_mask() override;
  void set_indent(uint32_t count) override;
  uint32_t get_indent() override;
  int set_header_flags(int flags) override;
  int get_header_flags() override;
  int set_radix(int radix) override;
  int get_radix() override;
  int reserved_logger(int first, int second) override;
  int log(int level, const char* format, ...) override __attribute__((format(printf, 3, 4)));
  int vlog(int level, const char* format, va_list args) override
      __attribute__((format(printf, 3, 0)));

  // Renames the logger; the log manager finds it under the new name from then on.
  int set_name(const char* name);
  // Compared under the logger's lock, so a concurrent rename cannot tear the name.
  bool has_name(const char* name);
  // A new list of the attached outputs in order; the list never destroys an output.
  // Null when memory runs out.
  IQarPtrList<IQarLogOutput>* get_output_list();
  // Composes the line and hands it to every output: the last non-zero output status, or 0.
  int write_line(int level, int header_flags, const char* format, va_list args)
      __attribute__((format(printf, 4, 0)));

  // Rename, optionally set the header flags, then log.
  static int log_as(QarLogger* logger, const char* name, int level, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  static int log_as(QarLogger* logger, const char* name, int level, int header_flags,
                    const char* format, ...) __attribute__((format(printf, 5, 6)));
  static int vlog_as(QarLogger* logger, const char* name, int level, const char* format,
                     va_list args) __attribute__((format(printf, 4, 0)));
  static int vlog_as(QarLogger* logger, const char* name, int level, int header_flags,
                     const char* format, va_list args) __attribute__((format(printf, 5, 0)));
  static int call_reserved_as(QarLogger* logger, const char* name);

 private:
  friend class QarLoggerGroup;

  // The caller holds the lock.
  bool has_output_named(const char* name) const;
  int append_output(IQarLogOutput* output);
  void store_indent(uint32_t count);

  std::vector<IQarLogOutput*> outputs_;
  QarString name_;
  // Read by write_line under the lock while setters store without it.
  std::atomic<int32_t> level_mask_{0};
  std::atomic<uint32_t> indent_{0};
  QarString indent_prefix_;
  std::atomic<int32_t> header_flags_{7};
  std::atomic<int32_t> radix_{10};
  CRITICAL_SECTION section_;
};
