/*
 * Gives each named handle a cached logger pointer, fetched from the log manager under the handle's
 * own lock and reused only while the manager's generation, bumped whenever loggers are destroyed,
 * still equals the one stored with it.
 */
#include "runtime/log/logger_handle.h"

#include "runtime/log/qar_log_manager.h"
#include "runtime/log/qar_null_session.h"
#include "runtime/sync/qar_scoped_lock.h"

constinit LoggerHandle socket_logger("socket");
constinit LoggerHandle snmp_logger("snmp");

IQarLogger* LoggerHandle::get() {
  // The generation is read first: one that is still current guarantees the pointer stored before
  // it.
  if (generation_.load(std::memory_order_acquire) == QarLogManager::generation()) {
    IQarLogger* cached = logger_.load(std::memory_order_acquire);
    if (cached != nullptr) return cached;
  }
  QarScopedSrwLock lock(&section_);
  // Checked again under the lock so that threads queued behind one fetch reuse its result instead
  // of fetching again.
  if (generation_.load(std::memory_order_acquire) == QarLogManager::generation()) {
    IQarLogger* cached = logger_.load(std::memory_order_acquire);
    if (cached != nullptr) return cached;
  }
  QarLogManager* manager = QarLogManager::instance();
  // Not cached: a later call asks the manager again.
  if (manager == nullptr) return QarNullSession::instance()->as_logger();
  unsigned generation = 0;
  IQarLogger* logger = manager->get_logger_for_cache(name_, &generation);
  logger_.store(logger, std::memory_order_release);
  generation_.store(generation, std::memory_order_release);
  return logger;
}
