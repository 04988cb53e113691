// The library's character string: length, capacity and a NUL-terminated buffer. Buffers grow in
// size classes (63, 127, 255, 511, 1023 characters, exact beyond); every empty string without a
// buffer points at one shared empty text. Searches respect double-byte characters of the ANSI
// code page. A plain value, used by one thread at a time. Nothing throws: a failed allocation
// leaves the string as it was (callers that must know compare the length), and a null C string
// counts as empty.
#pragma once

#include "runtime/qar_memory.h"

#include <cstdint>

class QarString {
 public:
  static constexpr uint64_t npos = ~uint64_t{0};

  QarString() = default;
  QarString(const QarString& other);
  QarString(const char* bytes, uint64_t length);
  QarString(const char* text);
  ~QarString() {
    if (capacity_ != 0) qar_free_object(data_, static_cast<size_t>(capacity_));
  }

  // Frees the buffer; back to the shared empty text.
  void clear();
  // As clear(), zeroing the whole buffer first: for texts that hold secrets.
  void wipe();

  const char* c_str() const { return data_; }
  uint64_t length() const { return length_; }
  uint64_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  // Bytes allocated (size class + 1), 0 while on the shared empty text.
  uint64_t capacity() const { return capacity_; }

  // -1, 0 or 1: unsigned byte order up to the first NUL of either text (not the stored length).
  int compare(const QarString& other) const;
  int compare(const char* text) const;

  // First match at or after `from`, or npos. Searching for '\0' gives npos.
  uint64_t find(char c, uint64_t from = 0) const;
  // An empty pattern matches at `from` (when `from` is below the length).
  uint64_t find(const char* text, uint64_t from = 0) const;
  // Last match that is not the trail byte of a double-byte character, or npos.
  uint64_t rfind(char c) const;
  // Last match starting at or before `from`; npos for `from` means length - strlen(text).
  uint64_t rfind(const char* text, uint64_t from = npos) const;
  // Whether the byte at `pos` starts a double-byte character.
  bool is_lead_byte(uint64_t pos) const;

  // count npos (or anything past the end) erases to the end.
  QarString& erase(uint64_t pos = 0, uint64_t count = npos);
  // Writes the part into `dest`, which may be this string itself.
  void substr(QarString& dest, uint64_t pos = 0, uint64_t count = npos) const;

  // Sources may lie inside this string's own buffer.
  QarString& assign(const QarString& other);
  QarString& assign(const char* text);
  QarString& assign(const char* bytes, uint64_t length);
  QarString& append(const QarString& other);
  QarString& append(const char* text);
  QarString& append(const char* bytes, uint64_t length);
  // Appends the byte, a NUL included.
  QarString& append(char c);

  QarString& operator=(const QarString& other) { return assign(other); }
  QarString& operator=(const char* text) { return assign(text); }
  QarString& operator+=(const QarString& other) { return append(other); }
  QarString& operator+=(const char* text) { return append(text); }
  QarString& operator+=(char c) { return append(c); }

 private:
  // Length of the run of lead-byte values that ends just before `pos`.
  uint64_t lead_run_before(uint64_t pos) const;
  bool is_trail_byte(uint64_t pos) const { return (lead_run_before(pos) & 1u) != 0; }

  static char s_empty[1];

  uint64_t length_ = 0;
  uint64_t capacity_ = 0;
  char* data_ = s_empty;
};

// -1, 0 or 1 in unsigned byte order; null counts as empty.
int qar_compare_text(const char* left, const char* right);

inline bool operator==(const QarString& l, const QarString& r) { return l.compare(r) == 0; }
inline bool operator!=(const QarString& l, const QarString& r) { return l.compare(r) != 0; }
inline bool operator<(const QarString& l, const QarString& r) { return l.compare(r) < 0; }
inline bool operator>(const QarString& l, const QarString& r) { return l.compare(r) > 0; }
inline bool operator<=(const QarString& l, const QarString& r) { return l.compare(r) <= 0; }
inline bool operator>=(const QarString& l, const QarString& r) { return l.compare(r) >= 0; }

inline bool operator==(const QarString& l, const char* r) { return l.compare(r) == 0; }
inline bool operator!=(const QarString& l, const char* r) { return l.compare(r) != 0; }
inline bool operator<(const QarString& l, const char* r) { return l.compare(r) < 0; }
inline bool operator>(const QarString& l, const char* r) { return l.compare(r) > 0; }
inline bool operator<=(const QarString& l, const char* r) { return l.compare(r) <= 0; }
inline bool operator>=(const QarString& l, const char* r) { return l.compare(r) >= 0; }

inline bool operator==(const char* l, const QarString& r) {
  return qar_compare_text(l, r.c_str()) == 0;
}
inline bool operator!=(const char* l, const QarString& r) {
  return qar_compare_text(l, r.c_str()) != 0;
}
inline bool operator<(const char* l, const QarString& r) {
  return qar_compare_text(l, r.c_str()) < 0;
}
inline bool operator>(const char* l, const QarString& r) {
  return qar_compare_text(l, r.c_str()) > 0;
}
inline bool operator<=(const char* l, const QarString& r) {
  return qar_compare_text(l, r.c_str()) <= 0;
}
inline bool operator>=(const char* l, const QarString& r) {
  return qar_compare_text(l, r.c_str()) >= 0;
}
