// The owning list the library hands out (the PDUs of a walk). Elements stay owned by the list;
// release() destroys them and the list.
#pragma once

#include <cstdint>

template <typename T>
class QarPtrListPosition;

template <typename T>
class IQarElementPolicy {
 public:
  virtual T* duplicate(T* item) = 0;
  virtual void destroy(T* item) = 0;

 protected:
  ~IQarElementPolicy() = default;
};

template <typename T>
class IQarPtrList {
 public:
  // 0, -2 for a null item, -3 when no memory; on failure the caller keeps the item.
  virtual int push_front(T* item) = 0;
  virtual int push_back(T* item) = 0;
  virtual void pop_front() = 0;
  virtual void pop_back() = 0;
  virtual void clear() = 0;
  virtual std::uint64_t get_count() = 0;
  // A position on the first element; give it back with release_position.
  virtual QarPtrListPosition<T>* create_position(int* err) = 0;
  virtual void move_first(QarPtrListPosition<T>* pos) = 0;
  virtual void release_position(QarPtrListPosition<T>* pos) = 0;
  // The element at the position (still the list's); null at the end.
  virtual T* get_at(QarPtrListPosition<T>* pos) = 0;
  virtual void move_next(QarPtrListPosition<T>* pos) = 0;
  // Unlinks the element without destroying it: the caller becomes its owner.
  virtual void remove_at(QarPtrListPosition<T>* pos) = 0;
  virtual IQarElementPolicy<T>* get_element_policy() = 0;
  virtual void release() = 0;

 protected:
  ~IQarPtrList() = default;
};
