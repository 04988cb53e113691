/*
 * Strict parsers that turn IPv4 dotted quads, IPX "network:node" texts and IPv6 texts into bytes
 * in network order. Each one scans left to right and fails at the first character it does not
 * expect. It writes its outputs only after the whole text has read. The IPv6 reader hands an IPv4
 * tail to the dotted-quad reader, so both share one idea of a quad.
 */
#include "net/address_text.h"

#include "runtime/text/qar_hex_digit.h"

#include <cstring>

namespace {

// Reads count bytes from 2*count hex digits, high digit first; on the first non-digit it returns
// false, and bytes already written to out stay written.
bool read_hex_bytes(const char* text, uint8_t* out, int count) {
  for (int i = 0; i < count; ++i) {
    int high = qar_hex_digit(text[2 * i]);
    // The low digit is looked at only after the high one passed, so a NUL in the high place stops
    // the scan there.
    int low = high < 0 ? -1 : qar_hex_digit(text[2 * i + 1]);
    if (low < 0) return false;
    out[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

}  // namespace

bool qar_read_dotted_quad(const char* text, uint8_t out[4]) {
  if (text == nullptr) return false;
  uint8_t fields[4];
  for (int field = 0; field < 4; ++field) {
    if (field > 0 && *text++ != '.') return false;
    if (*text < '0' || *text > '9') return false;
    unsigned value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
      value = value * 10 + static_cast<unsigned>(*text - '0');
      // Checking after each digit stops the value from growing: "256" fails at its third digit,
      // while "0000" stays 0 and passes.
      if (value > 255) return false;
    }
    fields[field] = static_cast<uint8_t>(value);
  }
  // Any text after the fourth field, even a blank, rejects the whole text.
  if (*text != '\0') return false;
  for (int i = 0; i < 4; ++i) out[i] = fields[i];
  return true;
}

bool qar_read_ipx_text(const char* text, uint8_t network[4], uint8_t node[6]) {
  if (text == nullptr) return false;
  // First proves that the string has exactly 21 characters (8, ':', 12), so the fixed offsets read
  // below stay inside it.
  for (int i = 0; i < 21; ++i) {
    if (text[i] == '\0') return false;
  }
  if (text[21] != '\0' || text[8] != ':') return false;
  uint8_t net[4];
  uint8_t host[6];
  if (!read_hex_bytes(text, net, 4) || !read_hex_bytes(text + 9, host, 6)) return false;
  for (int i = 0; i < 4; ++i) network[i] = net[i];
  for (int i = 0; i < 6; ++i) node[i] = host[i];
  return true;
}

bool qar_read_ipv6_text(const char* text, uint8_t out[16]) {
  if (text == nullptr) return false;
  uint16_t head[8] = {};
  uint16_t tail[8] = {};
  int head_count = 0;
  int tail_count = 0;
  bool compressed = false;
  const char* p = text;
  // A leading "::" is taken here because the loop below sees "::" only right after a group.
  if (p[0] == ':' && p[1] == ':') {
    compressed = true;
    p += 2;
  }
  uint8_t quad[4] = {};
  bool has_quad = false;
  while (*p != '\0') {
    const char* end = p + std::strcspn(p, ":");
    if (*end == '\0' && std::memchr(p, '.', static_cast<size_t>(end - p)) != nullptr) {
      // An IPv4 tail fills the last two groups.
      if (!qar_read_dotted_quad(p, quad)) return false;
      has_quad = true;
      break;
    }
    if (end == p || end - p > 4) return false;
    unsigned value = 0;
    for (const char* digit = p; digit != end; ++digit) {
      int v = qar_hex_digit(*digit);
      if (v < 0) return false;
      value = value * 16 + static_cast<unsigned>(v);
    }
    // Groups before "::" go to head; groups after it go to tail, which is later placed against the
    // end.
    int& count = compressed ? tail_count : head_count;
    if (count >= 8) return false;
    (compressed ? tail : head)[count++] = static_cast<uint16_t>(value);
    if (*end == '\0') {
      p = end;
    } else if (end[1] == ':') {
      if (compressed) return false;
      compressed = true;
      p = end + 2;
    } else {
      p = end + 1;
      if (*p == '\0') return false;  // a single trailing colon
    }
  }
  int groups = head_count + tail_count + (has_quad ? 2 : 0);
  // With "::" at least one zero group must remain, so at most seven groups may be written; without
  // it there must be exactly eight.
  if (compressed ? groups > 7 : groups != 8) return false;
  uint16_t all[8] = {};
  for (int i = 0; i < head_count; ++i) all[i] = head[i];
  // For "1::2:3": head is {1}, tail is {2,3} and tail_start is 6, so the groups are
  // 1,0,0,0,0,0,2,3.
  int tail_start = 8 - tail_count - (has_quad ? 2 : 0);
  for (int i = 0; i < tail_count; ++i) all[tail_start + i] = tail[i];
  for (int i = 0; i < 8; ++i) {
    out[2 * i] = static_cast<uint8_t>(all[i] >> 8);
    out[2 * i + 1] = static_cast<uint8_t>(all[i]);
  }
  // The quad fills bytes 12 to 15, which tail_start left as zeros.
  if (has_quad) std::memcpy(out + 12, quad, 4);
  return true;
}
