// The owning pointer list; the library hands one out for the PDUs of a walk, which the host
// reads and releases. The order of the virtual operations is the library's; do not reorder or
// insert, and no virtual destructor may precede them.
#pragma once

#include <cstdint>

#include "corvane/iqar_element_policy.h"

// A place in one list; opaque to users, who only hand it back to the list that made it.
template <typename T>
class QarPtrListPosition;

template <typename T>
class IQarPtrList {
 public:
  // 0, -2 for a null item, -3 when no memory or the policy refuses the item. On failure the
  // list is unchanged and the caller keeps the item.
  virtual int push_front(T* item) = 0;
  virtual int push_back(T* item) = 0;
  // The dropped element goes to the policy's destroy; nothing happens on an empty list.
  virtual void pop_front() = 0;
  virtual void pop_back() = 0;
  // Destroys the elements first to last.
  virtual void clear() = 0;
  virtual std::uint64_t get_count() = 0;
  // A position on the first element (at the end when empty); null and -3 through err (which
  // may be null) when it cannot be made. Give it back with release_position.
  virtual QarPtrListPosition<T>* create_position(int* err) = 0;
  virtual void move_first(QarPtrListPosition<T>* pos) = 0;
  virtual void release_position(QarPtrListPosition<T>* pos) = 0;
  // The element at the position, still owned by the list; null at the end.
  virtual T* get_at(QarPtrListPosition<T>* pos) = 0;
  virtual void move_next(QarPtrListPosition<T>* pos) = 0;
  // Unlinks the element at the position without destroying it: the caller, who read it with
  // get_at, becomes its owner. The position moves on to the following element.
  virtual void remove_at(QarPtrListPosition<T>* pos) = 0;
  virtual IQarElementPolicy<T>* get_element_policy() = 0;
  // Destroys the elements first to last, then the list.
  virtual void release() = 0;

 protected:
  ~IQarPtrList() = default;
};
