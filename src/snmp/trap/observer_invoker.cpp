#include "snmp/trap/observer_invoker.h"

#include <algorithm>
#include <new>

#include "corvane/qar_status.h"
#include "runtime/log/log_level.h"
#include "runtime/log/logger_handle.h"
#include "runtime/log/qar_trace_scope.h"
#include "runtime/sync/qar_scoped_lock.h"
#include "snmp/pdu/iqas_snmp_packet.h"

ObserverInvoker::ObserverInvoker() {
  InitializeCriticalSection(&observer_lock_);
  InitializeCriticalSection(&queue_lock_);
}

ObserverInvoker::~ObserverInvoker() {
  // The base would join only after the queue and the locks are gone.
  stop();
  join();
  for (ObserverRequest* request : queue_) qas_free_observer_request(request);
  queue_.clear();
  DeleteCriticalSection(&queue_lock_);
  DeleteCriticalSection(&observer_lock_);
}

int ObserverInvoker::attach_observer(IQasTrapObserver* observer) {
  if (observer == nullptr) return kErrBadArgument;
  {
    QarScopedLock guard(&observer_lock_);
    try {
      observers_.push_back(observer);
    } catch (const std::bad_alloc&) {
      return kErrNoMemory;
    }
  }
  snmp_logger.get()->log(kLogDebug, "[ObserverInvoker]: attach observer(%p).",
                         static_cast<void*>(observer));
  return kOk;
}

int ObserverInvoker::detach_observer(IQasTrapObserver* observer) {
  if (observer == nullptr) return kErrBadArgument;
  {
    QarScopedLock guard(&observer_lock_);
    if (deliveries_ > 0) {
      std::replace(observers_.begin(), observers_.end(), observer,
                   static_cast<IQasTrapObserver*>(nullptr));
    } else {
      observers_.remove(observer);
    }
  }
  snmp_logger.get()->log(kLogDebug, "[ObserverInvoker]: detach observer(%p).",
                         static_cast<void*>(observer));
  return kOk;
}

int ObserverInvoker::post_request(ObserverRequest* request, QarThread* poster) {
  if (request == nullptr) return kErrBadArgument;
  for (;;) {
    int waited = free_places_.wait(kObserverQueueWaitSlice);
    if (waited == 0) break;
    if (waited < 0) return kErrFailed;
    // A full queue must not keep a stopping listener from ending.
    if (is_cancel_requested() || (poster != nullptr && poster->is_cancel_requested()))
      return kErrFailed;
  }
  {
    QarScopedLock guard(&queue_lock_);
    try {
      queue_.push_back(request);
    } catch (const std::bad_alloc&) {
      free_places_.release(1);
      return kErrNoMemory;
    }
  }
  if (queued_.release(1)) return kOk;
  // The caller frees a request that was not posted, so it must not stay queued.
  {
    QarScopedLock guard(&queue_lock_);
    auto found = std::find(queue_.begin(), queue_.end(), request);
    if (found != queue_.end()) queue_.erase(found);
  }
  free_places_.release(1);
  return kErrFailed;
}

ObserverRequest* ObserverInvoker::take_request(DWORD timeout) {
  if (queued_.wait(timeout) != 0) return nullptr;
  return take_first();
}

ObserverRequest* ObserverInvoker::take_first() {
  ObserverRequest* request = nullptr;
  {
    QarScopedLock guard(&queue_lock_);
    if (queue_.empty()) return nullptr;
    request = queue_.front();
    queue_.pop_front();
  }
  free_places_.release(1);
  return request;
}

void ObserverInvoker::notify_observers(IQasSnmpPacket* packet) {
  QarScopedLock guard(&observer_lock_);
  ++deliveries_;
  // Only the entries present now; no entry is unlinked before the delivery ends.
  size_t count = observers_.size();
  auto entry = observers_.begin();
  for (size_t i = 0; i < count; ++i, ++entry) {
    if (*entry != nullptr) (*entry)->on_trap(packet);
  }
  if (--deliveries_ == 0) observers_.remove(nullptr);
}

void ObserverInvoker::run() {
  QarTraceScope trace(snmp_logger, "ObserverInvoker::run");
  for (;;) {
    // Timed, so that a stop is seen even when nothing is posted any more.
    int waited = queued_.wait(kObserverQueueWaitSlice);
    if (waited < 0) break;
    ObserverRequest* request = waited == 0 ? take_first() : nullptr;
    if (is_cancel_requested()) {
      qas_free_observer_request(request);
      break;
    }
    if (request == nullptr) continue;
    switch (request->kind) {
      case kDestroy:
        snmp_logger.get()->log(kLogDebug, "[ObserverInvoker]: accept kDestroy.");
        qas_free_observer_request(request);
        return;
      case kFireTrap:
        snmp_logger.get()->log(kLogDebug, "[ObserverInvoker]: accept kFireTrap.");
        if (request->payload != nullptr) notify_observers(request->payload);
        break;
      default: snmp_logger.get()->log(kLogDebug, "[ObserverInvoker]: unknown request."); break;
    }
    qas_free_observer_request(request);
  }
  snmp_logger.get()->log(kLogInfo, "[ObserverInvoker]: canceled.");
}

size_t ObserverInvoker::get_queued_count() {
  QarScopedLock guard(&queue_lock_);
  return queue_.size();
}
