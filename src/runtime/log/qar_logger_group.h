// A logger that passes its level mask, indent, header flags, radix and outputs on to its members.
// The only group the system makes is "All", which every logger joins.
#pragma once

#include <vector>

#include "runtime/log/iqar_logger_group.h"
#include "runtime/log/qar_logger.h"

class QarLoggerGroup : public IQarLoggerGroup, public virtual IQarLogger {
 public:
  // A group on the heap deletes itself on destroy(); "All" lives inside the log manager.
  explicit QarLoggerGroup(const char* name, bool on_heap = false);
  QarLoggerGroup(const QarLoggerGroup&) = delete;
  QarLoggerGroup& operator=(const QarLoggerGroup&) = delete;
  virtual ~QarLoggerGroup();

  // Members and outputs dropped, settings back to their defaults.
  void reset();
  // Sets the group's settings and outputs on `logger`: the first non-zero status, else 0.
  int copy_settings_to(IQarLogger* logger);

  int add_logger(IQarLogger* logger) override;
  IQarLogger* remove_logger(IQarLogger* logger) override;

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
  // A group writes no lines: -6.
  int log(int level, const char* format, ...) override;
  int vlog(int level, const char* format, va_list args) override;

  // The logger that carries the group's name, settings and outputs; its lock is the group's lock.
  QarLogger* core() { return &core_; }

 private:
  // Reached through the logger implementation id; its reset and destroy act on the group.
  class Core final : public QarLogger {
   public:
    Core(QarLoggerGroup* group, const char* name) : QarLogger(name), group_(group) {}
    void reset() override { group_->reset(); }
    void destroy() override { group_->destroy(); }

   private:
    QarLoggerGroup* group_;
  };

  bool is_member(IQarLogger* logger) const;

  Core core_;
  std::vector<IQarLogger*> members_;
  bool on_heap_;
};
