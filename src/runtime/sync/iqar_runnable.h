// A run object handed to a thread: its body, and its release once the thread is done with it.
#pragma once

class IQarRunnable {
 public:
  virtual void run() = 0;
  virtual void release() = 0;

 protected:
  ~IQarRunnable() = default;
};
