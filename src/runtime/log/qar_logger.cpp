/*
 * Implements a named logger holding a list of outputs, a level mask, header flags, a radix and an
 * indent; name, output and indent changes and every write take the logger's critical section,
 * while the level mask is also read without it on the fast path. write_line composes one line with
 * qar_compose_log_line and passes it to each output in order. The static *_as helpers rename a
 * given logger before logging through it, so one object can speak for several names.
 */
#include "runtime/log/qar_logger.h"

#include <cstring>
#include <new>

#include "corvane/qar_status.h"
#include "runtime/container/qar_element_policies.h"
#include "runtime/container/qar_ptr_list.h"
#include "runtime/log/log_level.h"
#include "runtime/log/qar_log_interface_id.h"
#include "runtime/log/qar_log_line.h"
#include "runtime/sync/qar_scoped_lock.h"

namespace {
// Source of blanks copied in chunks of up to kBlankCount when building the indent prefix.
constexpr char kBlanks[] =
    "                                                                                                    "
    "                                                                                                    ";
constexpr size_t kBlankCount = sizeof(kBlanks) - 1;
}  // namespace

QarLogger::QarLogger(const char* name) : name_(name) { InitializeCriticalSection(&section_); }

QarLogger::~QarLogger() { DeleteCriticalSection(&section_); }

void QarLogger::reset() {
  QarScopedLock lock(&section_);
  outputs_.clear();
  // A mask of 0 silences the logger until a new mask is set.
  level_mask_ = 0;
  store_indent(0);
  header_flags_ = kLogHeaderDefault;
  radix_ = 10;
}

int QarLogger::query_interface(const char* id, void** out) {
  return qar_log_query(
      id, out,
      {{kIidQarLogger, static_cast<IQarLogger*>(this)},
       {kIidQarLogObject, static_cast<IQarLogObject*>(static_cast<IQarLogger*>(this))},
       {kIidQarLoggerImpl, this}});
}

int QarLogger::query_interface_again(const char* id, void** out) {
  return query_interface(id, out);
}

int QarLogger::reserved() { return kErrNotSupported; }

void QarLogger::destroy() { delete this; }

const char* QarLogger::get_name() { return name_.c_str(); }

int QarLogger::add_output(IQarLogOutput* output) {
  if (output == nullptr) return kErrBadArgument;
  QarScopedLock lock(&section_);
  // Outputs are deduplicated by name, so a second output with the same name is ignored and still
  // reports success.
  if (has_output_named(output->get_name())) return kOk;
  return append_output(output);
}

// Stored without the lock; write_line reads it again under the lock before writing.
void QarLogger::set_level_mask(int mask) { level_mask_ = mask; }

int QarLogger::get_level_mask() { return level_mask_; }

void QarLogger::set_indent(uint32_t count) {
  QarScopedLock lock(&section_);
  store_indent(count);
}

uint32_t QarLogger::get_indent() { return indent_; }

int QarLogger::set_header_flags(int flags) {
  header_flags_ = flags;
  return kOk;
}

int QarLogger::get_header_flags() { return header_flags_; }

int QarLogger::set_radix(int radix) {
  if (radix != 10 && radix != 16) return kErrBadArgument;
  radix_ = radix;
  return kOk;
}

int QarLogger::get_radix() { return radix_; }

int QarLogger::reserved_logger(int, int) { return kErrNotFound; }

int QarLogger::log(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int status = vlog(level, format, args);
  va_end(args);
  return status;
}

int QarLogger::vlog(int level, const char* format, va_list args) {
  return write_line(level, header_flags_, format, args);
}

int QarLogger::set_name(const char* name) {
  if (name == nullptr) return kErrBadArgument;
  QarScopedLock lock(&section_);
  name_ = name;
  return kOk;
}

bool QarLogger::has_name(const char* name) {
  QarScopedLock lock(&section_);
  // Locked because set_name may rename the logger from another thread.
  return name_ == name;
}

IQarPtrList<IQarLogOutput>* QarLogger::get_output_list() {
  // The list does not own the outputs; it is a snapshot taken under the lock, and any failed push
  // discards the whole list.
  IQarPtrList<IQarLogOutput>* list =
      qar_create_ptr_list<IQarLogOutput, QarNonOwningPolicy<IQarLogOutput>>(nullptr);
  if (list == nullptr) return nullptr;
  QarScopedLock lock(&section_);
  for (IQarLogOutput* output : outputs_) {
    if (list->push_back(output) != kOk) {
      list->release();
      return nullptr;
    }
  }
  return list;
}

int QarLogger::write_line(int level, int header_flags, const char* format, va_list args) {
  // Most calls are for levels nobody asked for: those cost no lock.
  if ((level & level_mask_.load(std::memory_order_relaxed)) == 0) return kOk;
  QarScopedLock lock(&section_);
  // Read again under the lock because the mask may have changed since the unlocked check.
  if ((level & level_mask_) == 0) return kOk;

  char line[kQarLogLineMax + 1];
  QarLogLineHeader header{name_.c_str(), level, header_flags, radix_, indent_prefix_.c_str()};
  // Composed once and shared by every output; the whole line is capped at kQarLogLineMax
  // characters.
  qar_compose_log_line(line, header, format, args);

  int result = kOk;
  for (IQarLogOutput* output : outputs_) {
    int status = output->write(line);
    // Every output is tried; the last failing status is returned, 0 only if all succeed.
    if (status != kOk) result = status;
  }
  return result;
}

int QarLogger::log_as(QarLogger* logger, const char* name, int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int status = vlog_as(logger, name, level, format, args);
  va_end(args);
  return status;
}

int QarLogger::log_as(QarLogger* logger, const char* name, int level, int header_flags,
                      const char* format, ...) {
  va_list args;
  va_start(args, format);
  int status = vlog_as(logger, name, level, header_flags, format, args);
  va_end(args);
  return status;
}

int QarLogger::vlog_as(QarLogger* logger, const char* name, int level, const char* format,
                       va_list args) {
  if (logger == nullptr) return kErrBadArgument;
  // The rename lasts: the logger keeps the new name after this call.
  int status = logger->set_name(name);
  if (status != kOk) return status;
  return logger->vlog(level, format, args);
}

int QarLogger::vlog_as(QarLogger* logger, const char* name, int level, int header_flags,
                       const char* format, va_list args) {
  if (logger == nullptr) return kErrBadArgument;
  int status = logger->set_name(name);
  if (status != kOk) return status;
  // Likewise the header flags stay changed for later calls.
  logger->set_header_flags(header_flags);
  return logger->vlog(level, format, args);
}

int QarLogger::call_reserved_as(QarLogger* logger, const char* name) {
  if (logger == nullptr) return kErrBadArgument;
  int status = logger->set_name(name);
  if (status != kOk) return status;
  // After a successful rename the result is kErrNotFound, the same as reserved_logger gives.
  return kErrNotFound;
}

// Caller holds section_.
bool QarLogger::has_output_named(const char* name) const {
  for (IQarLogOutput* output : outputs_) {
    if (std::strcmp(output->get_name(), name) == 0) return true;
  }
  return false;
}

int QarLogger::append_output(IQarLogOutput* output) {
  try {
    outputs_.push_back(output);
  } catch (const std::bad_alloc&) {
    return kErrNoMemory;
  }
  return kOk;
}

void QarLogger::store_indent(uint32_t count) {
  // Clamped to kMaxIndent; each level adds four blanks, so 3 gives a 12-blank prefix.
  if (count > kMaxIndent) count = kMaxIndent;
  indent_ = count;
  indent_prefix_.clear();
  // Chunks keep each append within kBlanks for counts larger than it holds.
  for (size_t blanks = size_t{count} * 4; blanks > 0;) {
    size_t step = blanks < kBlankCount ? blanks : kBlankCount;
    indent_prefix_.append(kBlanks, step);
    blanks -= step;
  }
}
