// The implementation of the owning pointer list: a ring of nodes closed by a sentinel.
#pragma once

#include "corvane/iqar_ptr_list.h"
#include "runtime/qar_set_status.h"

#include <cstdint>
#include <new>

template <typename T>
struct QarPtrListNode {
  QarPtrListNode* next;
  QarPtrListNode* prev;
  T* element;
};

template <typename T>
class QarPtrListPosition {
 public:
  explicit QarPtrListPosition(QarPtrListNode<T>* node) : node_(node) {}
  QarPtrListPosition(const QarPtrListPosition&) = delete;
  QarPtrListPosition& operator=(const QarPtrListPosition&) = delete;

  virtual void release() { delete this; }

 protected:
  virtual ~QarPtrListPosition() = default;

 private:
  template <typename U, typename P>
  friend class QarPtrList;

  QarPtrListNode<T>* node_;  // the sentinel means "at the end"
};

template <typename T, typename Policy>
class QarPtrList : public virtual IQarPtrList<T> {
 public:
  QarPtrList() { sentinel_.next = sentinel_.prev = &sentinel_; }
  QarPtrList(const QarPtrList&) = delete;
  QarPtrList& operator=(const QarPtrList&) = delete;
  virtual ~QarPtrList() { clear(); }

  int push_front(T* item) override { return insert_before(sentinel_.next, item); }
  int push_back(T* item) override { return insert_before(&sentinel_, item); }

  void pop_front() override {
    if (count_ != 0) drop(sentinel_.next);
  }

  void pop_back() override {
    if (count_ != 0) drop(sentinel_.prev);
  }

  void clear() override {
    while (count_ != 0) pop_front();
  }

  std::uint64_t get_count() override { return count_; }

  QarPtrListPosition<T>* create_position(int* err) override {
    auto* pos = new (std::nothrow) QarPtrListPosition<T>(sentinel_.next);
    qar_set_status(err, pos != nullptr ? kOk : kErrNoMemory);
    return pos;
  }

  void move_first(QarPtrListPosition<T>* pos) override {
    if (pos != nullptr) pos->node_ = sentinel_.next;
  }

  void release_position(QarPtrListPosition<T>* pos) override {
    if (pos != nullptr) pos->release();
  }

  T* get_at(QarPtrListPosition<T>* pos) override {
    if (pos == nullptr || pos->node_ == &sentinel_) return nullptr;
    return pos->node_->element;
  }

  void move_next(QarPtrListPosition<T>* pos) override {
    if (pos != nullptr && pos->node_ != &sentinel_) pos->node_ = pos->node_->next;
  }

  void remove_at(QarPtrListPosition<T>* pos) override {
    if (pos == nullptr || count_ == 0 || pos->node_ == &sentinel_) return;
    QarPtrListNode<T>* node = pos->node_;
    pos->node_ = node->next;
    unlink(node);
    delete node;
    --count_;
  }

  IQarElementPolicy<T>* get_element_policy() override { return &policy_; }

  void release() override { delete this; }

 private:
  int insert_before(QarPtrListNode<T>* next, T* item) {
    if (item == nullptr) return kErrBadArgument;
    // The node comes first so that a failure leaves nothing to undo with the policy.
    auto* node = new (std::nothrow) QarPtrListNode<T>{next, next->prev, nullptr};
    if (node == nullptr) return kErrNoMemory;
    node->element = policy_.duplicate(item);
    if (node->element == nullptr) {
      delete node;
      return kErrNoMemory;
    }
    next->prev->next = node;
    next->prev = node;
    ++count_;
    return kOk;
  }

  static void unlink(QarPtrListNode<T>* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
  }

  // The element is destroyed only after its node has left the list, so a policy that looks at
  // the list (or logs) sees it consistent.
  void drop(QarPtrListNode<T>* node) {
    T* element = node->element;
    unlink(node);
    delete node;
    --count_;
    policy_.destroy(element);
  }

  QarPtrListNode<T> sentinel_{};  // embedded, so making a list needs one allocation only
  std::uint64_t count_ = 0;
  Policy policy_;
};

// Makes an empty list of one instance; err (may be null) receives 0, or -3 with a null result
// when memory runs out.
template <typename T, typename Policy>
IQarPtrList<T>* qar_create_ptr_list(int* err) {
  auto* list = new (std::nothrow) QarPtrList<T, Policy>();
  qar_set_status(err, list != nullptr ? kOk : kErrNoMemory);
  return list;
}
