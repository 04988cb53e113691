/*
 * Gives each interface row an owned, NUL-terminated description that is freed with the row.
 */
#include "net/qar_net_tables.h"

#include "runtime/qar_memory.h"

#include <cstring>

QarInterfaceEntry::~QarInterfaceEntry() { qar_free(description); }

bool QarInterfaceEntry::set_description(const void* bytes, uint32_t length) {
  auto* copy = static_cast<char*>(qar_malloc(static_cast<size_t>(length) + 1));
  if (copy == nullptr) return false;
  if (length != 0) std::memcpy(copy, bytes, length);
  copy[length] = '\0';
  // The old description is freed only after the copy succeeds, so a failure leaves it unchanged.
  qar_free(description);
  description = copy;
  return true;
}
