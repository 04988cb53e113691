// The one implementation of IQasVarBindList: one contiguous array of owned bindings, so that
// get_at is constant time. Bindings taken from the front leave their slots free before the first
// one, so that reading a list from its front is linear; insertions elsewhere move the later
// elements.
#pragma once

#include "corvane/iqas_var_bind_list.h"
#include "corvane/qar_status.h"
#include "runtime/qar_memory.h"

#include <cstddef>
#include <new>

class QasVarBindList final : public IQasVarBindList {
 public:
  QasVarBindList() = default;
  QasVarBindList(const QasVarBindList&) = delete;
  QasVarBindList& operator=(const QasVarBindList&) = delete;

  // Bindings come from the runtime's object blocks and never throw.
  static void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return qar_malloc_object(size);
  }
  static void operator delete(void* block, size_t size) noexcept { qar_free_object(block, size); }

  void release() override;
  IQasVarBindList* clone(int* err) override;
  bool equals(IQasVarBindList* other) override;
  size_t get_count() override { return count_; }
  int add(IQasOid* oid, IQasValue* value) override;
  int append(IQasVarBind* var_bind) override {
    if (var_bind != nullptr && count_ < room()) {
      items_[count_++] = var_bind;
      return kOk;
    }
    return insert_at(count_, var_bind);
  }
  int add_front(IQasOid* oid, IQasValue* value) override;
  int insert_front(IQasVarBind* var_bind) override;
  int remove_at(size_t index, IQasVarBind** out) override;
  void pop_front_parts(IQasOid** oid, IQasValue** value) override;
  IQasVarBind* pop_front() override;
  IQasVarBind* get_at(size_t index) override { return index < count_ ? items_[index] : nullptr; }
  IQasVarBindList* copy_range(size_t start, size_t count, int* err) override;
  IQasVarBindList* take_first(size_t count, int* err) override;
  void set_status_at(int status, int64_t n) override;
  void set_status_all(int status) override;

  // QasVarBindList is the only implementation of IQasVarBindList.
  static QasVarBindList* from(IQasVarBindList* list) { return static_cast<QasVarBindList*>(list); }

  // Room for `count` elements in all from the first one; -3 when it cannot be made.
  int reserve(size_t count);
  // Releases the elements from `index` to the end.
  void truncate(size_t index);

 private:
  ~QasVarBindList();
  int insert_at(size_t index, IQasVarBind* var_bind);
  int add_at(size_t index, IQasOid* oid, IQasValue* value);
  // The first n elements leave the list (their owner is the caller).
  void drop_front(size_t n);
  // Slots from the first element to the end of the storage.
  size_t room() const { return capacity_ - static_cast<size_t>(items_ - storage_); }

  IQasVarBind** storage_ = nullptr;  // capacity_ slots
  IQasVarBind** items_ = nullptr;    // the first element, at or after storage_
  size_t count_ = 0;
  size_t capacity_ = 0;
};
