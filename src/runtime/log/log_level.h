// Levels of a log line and the bits of a logger's level mask; header parts a logger writes.
#pragma once

enum LogLevel : int {
  kLogError = 1,
  kLogWarn = 2,
  kLogInfo = 4,
  kLogDebug = 8,
  kLogTrace = 16,
  kLogAll = 31,
};

enum LogHeaderFlags : int {
  kLogHeaderTime = 1,
  kLogHeaderProcessId = 2,
  kLogHeaderThreadId = 4,
  kLogHeaderDefault = 7,
};
