/*
 * Keeps one lazily built manager behind a process-wide SRW lock, and inside it a registry of
 * loggers, outputs and output factories guarded by the manager's critical section, which nested
 * calls such as reset into clear re-enter. Loggers are looked up by name and created on demand as
 * members of the group "All"; outputs are made through the first factory of the requested type and
 * owned here. clear() destroys loggers and outputs and bumps a generation counter, which is how
 * cached logger pointers held elsewhere learn they are stale. The free functions at the end route
 * named-logger calls through the manager.
 */
#include "runtime/log/qar_log_manager.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/module_life.h"
#include "runtime/log/qar_log_interface_id.h"
#include "runtime/log/qar_null_output.h"
#include "runtime/log/qar_null_session.h"
#include "runtime/qar_set_status.h"
#include "runtime/sync/qar_scoped_lock.h"

namespace {

// Constant-initialised rather than a critical section: the manager may be asked for from any
// static initialiser or exit handler, before or after this file's own initialisers have run.
constinit SRWLOCK g_instance_lock = SRWLOCK_INIT;
constinit QarLogManager* g_manager = nullptr;
constinit bool g_exit_handler_registered = false;
constinit bool g_unloaded = false;
// Starts at 1 so a cache holding generation 0 never matches.
constinit std::atomic<unsigned> g_generation{1};

}  // namespace

QarLogManager::QarLogManager() : all_("All") {
  InitializeCriticalSection(&section_);
  factories_.push_back(&stdout_factory_);
  factories_.push_back(&file_factory_);
  // The group is the first entry, so looking up "All" returns the group itself rather than making
  // a logger.
  loggers_.push_back({static_cast<IQarLogger*>(&all_), all_.core()});
}

QarLogManager::~QarLogManager() {
  clear();
  DeleteCriticalSection(&section_);
}

QarLogManager* QarLogManager::instance(int* status) {
  QarScopedSrwLock lock(&g_instance_lock);
  // Once the exit handler has set g_unloaded no rebuild happens, and callers get null with status
  // -3.
  if (g_manager == nullptr && !g_unloaded) {
    try {
      g_manager = new QarLogManager;
    } catch (const std::bad_alloc&) {
      g_manager = nullptr;
    }
    // The handler is registered once even if the manager is destroyed and built again.
    if (g_manager != nullptr && !g_exit_handler_registered) {
      g_exit_handler_registered = true;
      std::atexit(&QarLogManager::destroy_at_exit);
    }
  }
  qar_set_status(status, g_manager != nullptr ? kOk : kErrNoMemory);
  return g_manager;
}

unsigned QarLogManager::generation() { return g_generation.load(std::memory_order_acquire); }

void QarLogManager::destroy() {
  QarScopedSrwLock lock(&g_instance_lock);
  delete g_manager;
  g_manager = nullptr;
}

void QarLogManager::destroy_at_exit() {
  // Operations of other threads still running log through it.
  if (!QarModuleEndsClean()) return;
  {
    // Nothing is built again once the library has ended.
    QarScopedSrwLock lock(&g_instance_lock);
    g_unloaded = true;
  }
  destroy();
}

// The generation is read under the same lock clear() takes, so it belongs to the logger returned,
// not to a later clear.
IQarLogger* QarLogManager::get_logger_for_cache(const char* name, unsigned* generation) {
  QarScopedLock lock(&section_);
  *generation = QarLogManager::generation();
  return get_logger(name, nullptr);
}

IQarLogger* QarLogManager::get_logger_with_output(const char* name, IQarLogOutput* output,
                                                  int* status) {
  // Checked before locking; a null name gets the null session's logger, never a new entry.
  if (name == nullptr) {
    qar_set_status(status, kErrBadArgument);
    return QarNullSession::instance()->as_logger();
  }
  QarScopedLock lock(&section_);
  // Names are matched against every entry, including "All".
  for (const Entry& entry : loggers_) {
    if (entry.impl->has_name(name)) {
      qar_set_status(status, kOk);
      return entry.logger;
    }
  }

  auto* logger = new (std::nothrow) QarLogger(name);
  if (logger == nullptr) {
    qar_set_status(status, kErrNoMemory);
    return QarNullSession::instance()->as_logger();
  }
  // Joining "All" first gives the new logger the group's settings and outputs; each later failure
  // undoes the steps before it and the logger is destroyed.
  int result = all_.add_logger(logger);
  if (result == kOk && output != nullptr) {
    result = logger->add_output(output);
    if (result != kOk) all_.remove_logger(logger);
  }
  if (result == kOk) {
    try {
      loggers_.push_back({static_cast<IQarLogger*>(logger), logger});
    } catch (const std::bad_alloc&) {
      all_.remove_logger(logger);
      result = kErrNoMemory;
    }
  }
  // The caller then gets the null session's logger, never null.
  if (result != kOk) {
    logger->destroy();
    qar_set_status(status, result);
    return QarNullSession::instance()->as_logger();
  }
  qar_set_status(status, kOk);
  return logger;
}

IQarLoggerGroup* QarLogManager::get_group(const char* name, int* status) {
  if (name == nullptr) {
    qar_set_status(status, kErrBadArgument);
    return QarNullSession::instance()->as_group();
  }
  QarScopedLock lock(&section_);
  for (const Entry& entry : loggers_) {
    if (!entry.impl->has_name(name)) continue;
    void* group = nullptr;
    // A name that belongs to a plain logger rather than a group fails here with a null result.
    if (entry.logger->query_interface(kIidQarLoggerGroup, &group) != kOk) {
      qar_set_status(status, kErrFailed);
      return nullptr;
    }
    qar_set_status(status, kOk);
    return static_cast<IQarLoggerGroup*>(group);
  }
  // An unknown name gives null with kErrNotFound; no group is created on demand.
  qar_set_status(status, kErrNotFound);
  return nullptr;
}

IQarLogger* QarLogManager::get_logger(const char* name, int* status) {
  return get_logger_with_output(name, nullptr, status);
}

IQarLoggerGroup* QarLogManager::get_group_again(const char* name, int* status) {
  return get_group(name, status);
}

IQarLogOutput* QarLogManager::get_output(const char* type, const char* name) {
  QarScopedLock lock(&section_);
  // A missing type or name yields a null output, taken from the stdout factory when the type is
  // missing.
  if (type == nullptr || name == nullptr) return null_output_of(type != nullptr ? type : "stdout");

  for (IQarLogOutput* output : outputs_) {
    if (std::strcmp(output->get_name(), name) != 0) continue;
    // A name already used by another type gives that type's null output rather than a second
    // output of the same name.
    if (std::strcmp(output->get_type(), type) == 0) return output;
    return null_output_of(type);
  }

  IQarOutputFactory* factory = find_factory(type);
  if (factory == nullptr) return nullptr;
  IQarLogOutput* output = factory->create(name, nullptr);
  // The factory's null output stands in for one it could not make; it belongs to nobody.
  if (output == nullptr || output == factory->create(nullptr, nullptr)) return output;
  try {
    outputs_.push_back(output);
  } catch (const std::bad_alloc&) {
    output->destroy();
    return factory->create(nullptr, nullptr);
  }
  return output;
}

IQarLogOutput* QarLogManager::find_output(const char* name, int* status) {
  if (name == nullptr) {
    qar_set_status(status, kErrBadArgument);
    return QarNullStdoutOutput::instance();
  }
  qar_set_status(status, kOk);
  QarScopedLock lock(&section_);
  for (IQarLogOutput* output : outputs_) {
    if (std::strcmp(output->get_name(), name) == 0) return output;
  }
  return QarNullStdoutOutput::instance();
}

int QarLogManager::add_output_factory(IQarOutputFactory* factory) {
  if (factory == nullptr) return kErrBadArgument;
  QarScopedLock lock(&section_);
  try {
    // find_factory takes the first match, so a factory added for a built-in type never replaces
    // it.
    factories_.push_back(factory);
  } catch (const std::bad_alloc&) {
    return kErrNoMemory;
  }
  return kOk;
}

void QarLogManager::reset() {
  QarScopedLock lock(&section_);
  clear();
  // clear() keeps the capacity, so this cannot fail.
  loggers_.push_back({static_cast<IQarLogger*>(&all_), all_.core()});
}

void QarLogManager::clear() {
  QarScopedLock lock(&section_);
  // "All" lets go of its members and outputs before they are destroyed.
  all_.reset();
  for (const Entry& entry : loggers_) entry.logger->destroy();
  loggers_.clear();
  for (IQarLogOutput* output : outputs_) output->destroy();
  outputs_.clear();
  // Bumping the generation makes every LoggerHandle refetch on its next get().
  ++g_generation;
}

IQarOutputFactory* QarLogManager::find_factory(const char* type) {
  for (IQarOutputFactory* factory : factories_) {
    // Type comparison is exact and case-sensitive.
    if (std::strcmp(factory->get_type(), type) == 0) return factory;
  }
  return nullptr;
}

IQarLogOutput* QarLogManager::null_output_of(const char* type) {
  IQarOutputFactory* factory = find_factory(type);
  return factory != nullptr ? factory->create(nullptr, nullptr) : nullptr;
}

// Builds the manager on first call.
IQarLogManager* qar_get_log_manager() { return QarLogManager::instance(); }

IQarLogger* qar_log_get_logger(const char* name) {
  IQarLogManager* manager = qar_get_log_manager();
  if (manager == nullptr) return QarNullSession::instance()->as_logger();
  return manager->get_logger(name, nullptr);
}

namespace {
IQarLogger* look_up(const char* name, int* status) {
  IQarLogManager* manager = qar_get_log_manager();
  if (manager == nullptr) {
    *status = kErrNoMemory;
    return QarNullSession::instance()->as_logger();
  }
  return manager->get_logger(name, status);
}
}  // namespace

int qar_log_set_level_mask(const char* name, int mask) {
  int status = kOk;
  // When the look-up fails the null session's logger takes the call, and the status tells the
  // caller.
  look_up(name, &status)->set_level_mask(mask);
  return status;
}

int qar_log_set_header_flags(const char* name, int flags) {
  int status = kOk;
  look_up(name, &status)->set_header_flags(flags);
  return status;
}

int qar_log_printf(const char* name, int level, const char* format, ...) {
  int status = kOk;
  IQarLogger* logger = look_up(name, &status);
  // A failed look-up is returned before any formatting.
  if (status != kOk) return status;
  va_list args;
  va_start(args, format);
  status = logger->vlog(level, format, args);
  va_end(args);
  return status;
}

int qar_log_call_reserved(const char* name, int first, int second) {
  int status = kOk;
  IQarLogger* logger = look_up(name, &status);
  if (status != kOk) return status;
  return logger->reserved_logger(first, second);
}
