#include "snmp/target/qas_usable_pass_phrase.h"

#include <cstring>

bool qas_usable_pass_phrase(const char* pass_phrase) {
  return pass_phrase != nullptr && std::strlen(pass_phrase) >= kMinPassPhraseLength;
}
