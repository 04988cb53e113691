// What an SNMPv3 user's pass phrase must be to give a key.
#pragma once

#include <cstddef>

// Pass phrases shorter than this fail the library's key derivation.
inline constexpr size_t kMinPassPhraseLength = 8;

// Whether a pass phrase can give a key (null and short ones cannot). The library refuses short
// pass phrases only when it derives the key; an unusable one is refused before any session
// exists.
bool qas_usable_pass_phrase(const char* pass_phrase);
