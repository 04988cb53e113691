// The multibyte routines of the runtime, driven by the lead-byte table of the ANSI code page.
// The code page is single-byte (no lead bytes) unless a test installs a double-byte table.
#pragma once

#ifdef _WIN32
#include <mbctype.h>
#include <mbstring.h>
#else

#include <initializer_list>
#include <utility>

// Non-zero when the low byte of `c` starts a double-byte character.
int _ismbblead(unsigned int c);

// First character equal to `c` (a single byte, or lead << 8 | trail), stepping over double-byte
// characters; `c` == 0 finds the terminator. Null when absent or the text ends inside a character.
const unsigned char* _mbschr(const unsigned char* str, unsigned int c);

// First occurrence of `sub` that starts on a character boundary; an empty `sub` matches at `str`.
const unsigned char* _mbsstr(const unsigned char* str, const unsigned char* sub);

// --- Test control (test-only) ---
// Makes the code page double-byte with these inclusive lead-byte ranges,
// e.g. {{0x81, 0x9F}, {0xE0, 0xFC}}.
void qarplat_mbcs_set_lead_ranges(
    std::initializer_list<std::pair<unsigned char, unsigned char>> ranges);
// Back to the single-byte code page.
void qarplat_mbcs_reset();

#endif  // _WIN32
