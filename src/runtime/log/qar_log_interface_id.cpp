/*
 * Matches interface id strings and answers a query with the object of the first matching pair.
 */
#include "runtime/log/qar_log_interface_id.h"

#include <cstring>

#include "corvane/qar_status.h"

bool qar_log_iid_equals(const char* id, const char* known) {
  // All ids share one length, so comparing that many bytes includes the NUL.
  return std::strncmp(id, known, sizeof(kIidQarLogObject)) == 0;
}

int qar_log_query(const char* id, void** out, std::initializer_list<QarLogAnswer> answers) {
  if (id == nullptr || out == nullptr) return kErrBadArgument;
  for (const QarLogAnswer& answer : answers) {
    if (qar_log_iid_equals(id, answer.id)) {
      *out = answer.object;
      return kOk;
    }
  }
  *out = nullptr;
  return kErrNoInterface;
}
