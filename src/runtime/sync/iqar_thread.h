// The thread interface.
#pragma once

#include <cstdint>

#include "runtime/sync/iqar_runnable.h"

enum QarThreadState : int32_t {
  kThreadCreated = 0,        // the thread exists and is suspended; not started yet
  kThreadNotRunning = 1,     // no thread yet, or the body has returned
  kThreadStopRequested = 2,  // stop has set the cancel flag
  kThreadRunning = 3,        // started or resumed
  kThreadPaused = 4,         // held by pause
};

class IQarThread {
 public:
  virtual void release() = 0;
  virtual void run() = 0;
  virtual void start() = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
  virtual void stop() = 0;
  virtual void join() = 0;
  virtual QarThreadState get_state() = 0;
  virtual IQarRunnable* get_runnable() = 0;
  virtual int get_auto_delete() = 0;

 protected:
  ~IQarThread() = default;
};
