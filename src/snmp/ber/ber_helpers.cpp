#include "snmp/ber/ber_helpers.h"

#include "corvane/iqas_value.h"

#include <cstdlib>
#include <cstring>

const unsigned char* qas_value_bytes(const IQasValue* value, size_t* length) {
  if (value == nullptr) return nullptr;
  int err = 0;
  return value->get_bytes(length, &err);
}

uint32_t read_dotted_number(const char** text) {
  if (text == nullptr || *text == nullptr) return 0xFFFFFFFF;
  auto number = static_cast<uint32_t>(std::strtol(*text, nullptr, 10));
  const char* dot = std::strchr(*text, '.');
  *text = dot != nullptr ? dot + 1 : nullptr;
  return number;
}
