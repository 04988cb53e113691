// A static holder of a logger name that fetches the logger from the log manager on first use.
#pragma once

#include <atomic>

#include "platform/windows.h"
#include "runtime/log/iqar_logger.h"

class LoggerHandle {
 public:
  // Constant-initialised, so a handle can be used from any static initialiser or exit handler.
  constexpr explicit LoggerHandle(const char* name) : name_(name) {}
  LoggerHandle(const LoggerHandle&) = delete;
  LoggerHandle& operator=(const LoggerHandle&) = delete;

  // Never null: the null session when the manager cannot give a logger.
  IQarLogger* get();
  const char* name() const { return name_; }

 private:
  std::atomic<IQarLogger*> logger_{nullptr};
  // The manager generation of logger_; 0 never matches, so the first get() fetches.
  std::atomic<unsigned> generation_{0};
  const char* name_;
  SRWLOCK section_ = SRWLOCK_INIT;
};

// The socket layer's logger "socket" and the SNMP layer's logger "snmp".
extern LoggerHandle socket_logger;
extern LoggerHandle snmp_logger;
