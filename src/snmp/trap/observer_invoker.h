// Delivers received traps to the attached observers on a thread of its own, through a bounded
// queue, so that a slow observer never holds up the receiving thread.
#pragma once

#include <cstddef>
#include <deque>
#include <list>

#include "platform/windows.h"
#include "runtime/sync/qar_semaphore.h"
#include "runtime/sync/qar_thread.h"
#include "snmp/trap/iqas_trap_observer.h"
#include "snmp/trap/observer_request.h"

// Requests that may wait in the queue at one time.
inline constexpr LONG kObserverQueueSize = 200;
// How long one wait on the queue lasts before the cancel flags are looked at again.
inline constexpr DWORD kObserverQueueWaitSlice = 100;

class ObserverInvoker : public QarThread {
 public:
  ObserverInvoker();
  // Stops and joins the thread, then releases every request still queued with its packet.
  ~ObserverInvoker() override;

  // Observers are not owned; one observer may be attached several times.
  int attach_observer(IQasTrapObserver* observer);
  // Removes every entry of the observer; kOk also when it was not attached.
  int detach_observer(IQasTrapObserver* observer);

  // Queues the request, which the invoker then owns. While the queue is full it waits for a free
  // place, and gives up with kErrFailed (the request stays the caller's) once this invoker or the
  // `poster` thread has been asked to stop.
  int post_request(ObserverRequest* request, QarThread* poster = nullptr);
  // The first queued request, or null when none came within `timeout` ms.
  ObserverRequest* take_request(DWORD timeout);
  void notify_observers(IQasSnmpPacket* packet);

  void run() override;

  size_t get_queued_count();

 private:
  ObserverRequest* take_first();

  // Observers are called under observer_lock_, which is recursive: one may attach or detach from
  // inside on_trap. While a delivery runs, a detach only blanks its entries (removed when the
  // delivery ends) and an attach appends past the entries the delivery calls.
  std::list<IQasTrapObserver*> observers_;
  int deliveries_ = 0;
  CRITICAL_SECTION observer_lock_;
  std::deque<ObserverRequest*> queue_;
  QarSemaphore queued_{0, kObserverQueueSize};
  QarSemaphore free_places_{kObserverQueueSize, kObserverQueueSize};
  CRITICAL_SECTION queue_lock_;
};
