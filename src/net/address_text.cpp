#include "net/address_text.h"

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool read_hex_bytes(const char* text, uint8_t* out, int count) {
  for (int i = 0; i < count; ++i) {
    int high = hex_value(text[2 * i]);
    int low = high < 0 ? -1 : hex_value(text[2 * i + 1]);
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
      if (value > 255) return false;
    }
    fields[field] = static_cast<uint8_t>(value);
  }
  if (*text != '\0') return false;
  for (int i = 0; i < 4; ++i) out[i] = fields[i];
  return true;
}

bool qar_read_ipx_text(const char* text, uint8_t network[4], uint8_t node[6]) {
  if (text == nullptr) return false;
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
