// How an owning container takes in and disposes of its elements.
#pragma once

template <typename T>
class IQarElementPolicy {
 public:
  // The pointer the container stores for an added item; null makes the addition fail.
  virtual T* duplicate(T* item) = 0;
  // Disposes of an element that leaves the container.
  virtual void destroy(T* item) = 0;

 protected:
  // Policies are embedded in their container and never deleted through this interface.
  ~IQarElementPolicy() = default;
};
