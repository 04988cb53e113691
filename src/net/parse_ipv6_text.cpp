/*
 * Turns an IPv6 text into 16 bytes. A "::" is expanded by counting colons and inserting "0:"
 * groups, and the result is capped in length. Then eight colon-separated groups are read and
 * written high byte first.
 */
#include "net/parse_ipv6_text.h"

#include "runtime/qar_status.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr size_t kWorkLength = 43;  // the text's working buffer holds 44 characters with its NUL

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One number as "%x" reads it: blanks, a sign, an optional "0x", then hexadecimal digits. Keeps
// the low 16 bits, which is all a group holds.
bool read_group(const char*& p, unsigned* value) {
  while (is_blank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hex_digit(p[2]) >= 0) p += 2;
  if (hex_digit(*p) < 0) return false;
  unsigned v = 0;
  // Masking at each digit keeps the low 16 bits: "12345" reads as 0x2345.
  for (; hex_digit(*p) >= 0; ++p) v = ((v << 4) | static_cast<unsigned>(hex_digit(*p))) & 0xffffu;
  *value = negative ? (0x10000u - v) & 0xffffu : v;
  return true;
}

}  // namespace

int parse_ipv6_text(const char* text, unsigned char out[16]) {
  if (text == nullptr) return kErrBadArgument;
  std::string work;
  const char* gap = std::strstr(text, "::");
  if (gap == nullptr) {
    work.assign(text, std::min(std::strlen(text), kWorkLength));
  } else {
    int colons = 0;
    for (const char* p = text; *p != '\0' && colons < 8; ++p) colons += *p == ':';
    std::string before(text, static_cast<size_t>(gap - text));
    std::string after(gap + 2);
    if (before.empty()) {
      // For "::1", two colons give seven "0:" groups and then "1", eight groups in all.
      for (int i = 0; i < 9 - colons; ++i) work += "0:";
    } else {
      work = before + ":";
      for (int i = 0; i < 8 - colons; ++i) work += "0:";
    }
    work += after;
    // For "fe80::" the expansion ends in ":", so a final "0" makes the eighth group.
    if (after.empty()) work += "0";
    if (work.size() > kWorkLength) return kErrBadArgument;
  }
  unsigned groups[8];
  const char* p = work.c_str();
  for (int i = 0; i < 8; ++i) {
    // Each group after the first needs a colon before it; text after the eighth group is ignored.
    if (i > 0 && *p++ != ':') return kErrBadArgument;
    if (!read_group(p, &groups[i])) return kErrBadArgument;
  }
  for (int i = 0; i < 8; ++i) {
    out[2 * i] = static_cast<unsigned char>(groups[i] >> 8);
    out[2 * i + 1] = static_cast<unsigned char>(groups[i] & 0xff);
  }
  return kOk;
}
