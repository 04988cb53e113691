// The life of the library this code is linked into, as its operations see it. A call that uses
// the library's shared objects (loggers, codec registry, socket binding, handle table, ...) runs
// as an operation. The library's end, at unload or at the end of the process, begins at the exit
// handler of the first shared object to go: from then on new operations are refused. The shared
// objects are destroyed only when no operation was in flight as the end began; otherwise they
// stay whole for the operations still running (a host may exit while other threads are in one,
// and on Windows those threads are already gone, whatever they held) and go with the process.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

namespace qar_module_life {

// The operations in flight, and the bit that tells the end has begun.
inline constexpr uint32_t kEnded = 0x80000000u;
inline constinit std::atomic<uint32_t> operations{0};
// Windows: the library ends with the process, whose other threads are already gone, whatever they
// held (DllMain's DLL_PROCESS_DETACH with lpReserved set).
inline constinit std::atomic<bool> process_exiting{false};

}  // namespace qar_module_life

// One operation, from construction to destruction; it may run only when admitted.
class QarModuleOperation {
 public:
  QarModuleOperation() noexcept {
    using namespace qar_module_life;
    if (operations.fetch_add(1, std::memory_order_acquire) & kEnded) {
      operations.fetch_sub(1, std::memory_order_relaxed);
      admitted_ = false;
    }
  }
  ~QarModuleOperation() {
    if (admitted_) qar_module_life::operations.fetch_sub(1, std::memory_order_release);
  }
  QarModuleOperation(const QarModuleOperation&) = delete;
  QarModuleOperation& operator=(const QarModuleOperation&) = delete;

  explicit operator bool() const { return admitted_; }

 private:
  bool admitted_ = true;
};

// Begins the end on its first call; whether no operation was in flight then, so that the shared
// objects may be destroyed. Every exit handler of a shared object asks before it destroys.
inline bool QarModuleEndsClean() {
  static const bool clean =
      (qar_module_life::operations.fetch_or(qar_module_life::kEnded, std::memory_order_acq_rel) &
       ~qar_module_life::kEnded) == 0;
  return clean;
}

// A shared object built with this holder (on first use for a function-local one) and destroyed
// at the library's end only when that end is clean.
template <typename T>
class QarModuleObject {
 public:
  template <typename... Args>
  explicit QarModuleObject(Args&&... args) {
    new (storage_) T(std::forward<Args>(args)...);
  }
  ~QarModuleObject() {
    if (QarModuleEndsClean()) get()->~T();
  }
  QarModuleObject(const QarModuleObject&) = delete;
  QarModuleObject& operator=(const QarModuleObject&) = delete;

  T* get() { return std::launder(reinterpret_cast<T*>(storage_)); }
  T& operator*() { return *get(); }
  T* operator->() { return get(); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};
