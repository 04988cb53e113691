// The element policies of the container instances. Each stores the added item itself, so the
// container takes over the caller's reference; they differ only in how an element is disposed of.
#pragma once

#include "corvane/iqar_element_policy.h"

// Elements are objects with their own release operation (addresses, packets, PDUs, targets).
template <typename T>
class QarReleasePolicy : public IQarElementPolicy<T> {
 public:
  T* duplicate(T* item) override { return item; }
  void destroy(T* item) override {
    if (item != nullptr) item->release();
  }
};

// Elements belong to somebody else (stream factories of the codec registry, a logger's outputs).
template <typename T>
class QarNonOwningPolicy : public IQarElementPolicy<T> {
 public:
  T* duplicate(T* item) override { return item; }
  void destroy(T*) override {}
};

// Elements are plain heap rows made with new; a row's destructor frees what the row owns
// (an interface row's description) before the row itself goes.
template <typename T>
class QarDeletePolicy : public IQarElementPolicy<T> {
 public:
  T* duplicate(T* item) override { return item; }
  void destroy(T* item) override { delete item; }
};
