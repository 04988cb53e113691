// Interface ids by which the logging objects hand out their interfaces.
#pragma once

#include <initializer_list>

inline constexpr char kIidQarLogObject[] = "da74598a-9178-43c9-86c6-cee9988f1b7f";
inline constexpr char kIidQarLogOutput[] = "13102460-7602-11d5-82f1-00e02941dfe1";
inline constexpr char kIidQarFileOutput[] = "2fb9f6c0-7602-11d5-82f1-00e02941dfe1";
inline constexpr char kIidQarLogger[] = "5fe5b960-6b6f-11d5-82ea-00e02941dfe1";
inline constexpr char kIidQarLoggerImpl[] = "d638c730-6b6f-11d5-82ea-00e02941dfe1";
inline constexpr char kIidQarLoggerGroup[] = "a1fc9560-6b6f-11d5-82ea-00e02941dfe1";
inline constexpr char kIidQarLoggerGroupImpl[] = "34430190-6b77-11d5-82ea-00e02941dfe1";

// Exact match including the terminating NUL; never reads past the end of a shorter `id`.
bool qar_log_iid_equals(const char* id, const char* known);

struct QarLogAnswer {
  const char* id;
  void* object;
};

// An interface query over the ids an object answers: -2 for a null argument, -4 (and *out null)
// for an id not among `answers`.
int qar_log_query(const char* id, void** out, std::initializer_list<QarLogAnswer> answers);
