#include "runtime/log/qar_logger_group.h"

#include <algorithm>
#include <new>

#include "corvane/qar_status.h"
#include "runtime/log/qar_log_interface_id.h"
#include "runtime/sync/qar_scoped_lock.h"

QarLoggerGroup::QarLoggerGroup(const char* name, bool on_heap)
    : core_(this, name), on_heap_(on_heap) {}

QarLoggerGroup::~QarLoggerGroup() = default;

void QarLoggerGroup::reset() {
  QarScopedLock lock(&core_.section_);
  members_.clear();
  core_.QarLogger::reset();
}

int QarLoggerGroup::copy_settings_to(IQarLogger* logger) {
  if (logger == nullptr) return kErrBadArgument;
  QarScopedLock lock(&core_.section_);
  logger->set_level_mask(core_.level_mask_);
  logger->set_header_flags(core_.header_flags_);
  // Members keep only 10 or 16; a radix the group stored beyond that is refused by them.
  logger->set_radix(core_.radix_);
  logger->set_indent(core_.indent_);
  for (IQarLogOutput* output : core_.outputs_) {
    int status = logger->add_output(output);
    if (status != kOk) return status;
  }
  return kOk;
}

int QarLoggerGroup::add_logger(IQarLogger* logger) {
  // A group among its own members would pass every setting on to itself without end.
  if (logger == nullptr || logger == static_cast<IQarLogger*>(this)) return kErrBadArgument;
  QarScopedLock lock(&core_.section_);
  if (is_member(logger)) return kOk;
  int status = copy_settings_to(logger);
  if (status != kOk) return status;
  try {
    members_.push_back(logger);
  } catch (const std::bad_alloc&) {
    return kErrNoMemory;
  }
  return kOk;
}

IQarLogger* QarLoggerGroup::remove_logger(IQarLogger* logger) {
  QarScopedLock lock(&core_.section_);
  auto found = std::find(members_.begin(), members_.end(), logger);
  if (logger == nullptr || found == members_.end()) return nullptr;
  members_.erase(found);
  return logger;
}

int QarLoggerGroup::query_interface(const char* id, void** out) {
  return qar_log_query(
      id, out,
      {{kIidQarLoggerGroup, static_cast<IQarLoggerGroup*>(this)},
       {kIidQarLoggerGroupImpl, static_cast<IQarLoggerGroup*>(this)},
       {kIidQarLogger, static_cast<IQarLogger*>(this)},
       {kIidQarLogObject, static_cast<IQarLogObject*>(static_cast<IQarLogger*>(this))},
       {kIidQarLoggerImpl, static_cast<QarLogger*>(&core_)}});
}

int QarLoggerGroup::query_interface_again(const char* id, void** out) {
  return query_interface(id, out);
}

int QarLoggerGroup::reserved() { return kErrNotSupported; }

void QarLoggerGroup::destroy() {
  if (on_heap_) delete this;
}

const char* QarLoggerGroup::get_name() { return core_.get_name(); }

int QarLoggerGroup::add_output(IQarLogOutput* output) {
  if (output == nullptr) return kErrBadArgument;
  QarScopedLock lock(&core_.section_);
  if (core_.has_output_named(output->get_name())) return kOk;
  int result = core_.append_output(output);
  if (result != kOk) return result;
  for (IQarLogger* member : members_) {
    int status = member->add_output(output);
    if (status != kOk) result = status;
  }
  return result;
}

void QarLoggerGroup::set_level_mask(int mask) {
  QarScopedLock lock(&core_.section_);
  core_.set_level_mask(mask);
  for (IQarLogger* member : members_) member->set_level_mask(mask);
}

int QarLoggerGroup::get_level_mask() { return core_.get_level_mask(); }

void QarLoggerGroup::set_indent(uint32_t count) {
  QarScopedLock lock(&core_.section_);
  core_.store_indent(count);
  for (IQarLogger* member : members_) member->set_indent(count);
}

uint32_t QarLoggerGroup::get_indent() { return core_.get_indent(); }

int QarLoggerGroup::set_header_flags(int flags) {
  QarScopedLock lock(&core_.section_);
  core_.set_header_flags(flags);
  for (IQarLogger* member : members_) member->set_header_flags(flags);
  return kOk;
}

int QarLoggerGroup::get_header_flags() { return core_.get_header_flags(); }

int QarLoggerGroup::set_radix(int radix) {
  QarScopedLock lock(&core_.section_);
  core_.radix_ = radix;
  for (IQarLogger* member : members_) member->set_radix(radix);
  return kOk;
}

int QarLoggerGroup::get_radix() { return core_.get_radix(); }

int QarLoggerGroup::reserved_logger(int, int) { return kErrNotFound; }

int QarLoggerGroup::log(int, const char*, ...) { return kErrNotFound; }

int QarLoggerGroup::vlog(int, const char*, va_list) { return kErrNotFound; }

bool QarLoggerGroup::is_member(IQarLogger* logger) const {
  return std::find(members_.begin(), members_.end(), logger) != members_.end();
}
