/*
 * Implements QarString's buffer handling, comparison and double-byte-aware searching. Every buffer
 * comes from allocate(), which rounds the size up to a size class, and goes back through clear().
 * clear() is the only place that frees a buffer, and it then points the string back at s_empty. A
 * capacity_ of 0 marks the shared empty text, which is never freed or written. The assign and
 * append methods build a new buffer before freeing the old one, so a failed allocation leaves the
 * string unchanged.
 */
#include "runtime/text/qar_string.h"

#include "platform/mbctype.h"
#include "runtime/qar_memory.h"
#include "runtime/qar_wipe.h"

#include <cstring>
#include <initializer_list>

namespace {

// Characters a buffer for n characters holds; the buffer is one byte more for the NUL.
uint64_t size_class(uint64_t n) {
  // For example, n = 100 gives 127, so allocate() asks for 128 bytes, while n = 2000 stays 2000.
  for (uint64_t cls : {63u, 127u, 255u, 511u, 1023u}) {
    if (n <= cls) return cls;
  }
  return n;
}

// A buffer for n characters, or null; *capacity receives its size.
char* allocate(uint64_t n, uint64_t* capacity) {
  const uint64_t cls = size_class(n);
  // n == npos would make cls + 1 wrap to 0, so that size is refused instead.
  if (cls == QarString::npos) return nullptr;
  char* buffer = static_cast<char*>(qar_malloc_object(cls + 1));
  if (buffer != nullptr) *capacity = cls + 1;
  return buffer;
}

const unsigned char* bytes_of(const char* text) {
  return reinterpret_cast<const unsigned char*>(text);
}

}  // namespace

char QarString::s_empty[1] = {'\0'};

int qar_compare_text(const char* left, const char* right) {
  const unsigned char* l = bytes_of(left != nullptr ? left : "");
  const unsigned char* r = bytes_of(right != nullptr ? right : "");
  // For example, "ab" against "abc" stops at NUL against 'c' and gives -1, because bytes compare
  // as unsigned.
  while (*l == *r && *l != 0) {
    ++l;
    ++r;
  }
  if (*l == *r) return 0;
  return *l < *r ? -1 : 1;
}

QarString::QarString(const QarString& other) { assign(other); }

QarString::QarString(const char* bytes, uint64_t length) { assign(bytes, length); }

QarString::QarString(const char* text) { assign(text); }

void QarString::clear() {
  // A zero capacity means data_ is s_empty, which must never be freed.
  if (capacity_ != 0) qar_free_object(data_, capacity_);
  data_ = s_empty;
  length_ = 0;
  capacity_ = 0;
}

void QarString::wipe() {
  // Zeroes the whole allocation, not just length_ bytes, so bytes left over from earlier, longer
  // contents are cleared too.
  if (capacity_ != 0) qar_wipe(data_, capacity_);
  clear();
}

int QarString::compare(const QarString& other) const {
  return qar_compare_text(data_, other.data_);
}

int QarString::compare(const char* text) const { return qar_compare_text(data_, text); }

uint64_t QarString::find(char c, uint64_t from) const {
  if (from >= length_ || c == '\0') return npos;
  // The scan starts at `from` exactly as given, so `from` should sit on a character boundary.
  const unsigned char* hit = _mbschr(bytes_of(data_) + from, static_cast<unsigned char>(c));
  return hit != nullptr ? static_cast<uint64_t>(hit - bytes_of(data_)) : npos;
}

uint64_t QarString::find(const char* text, uint64_t from) const {
  if (from >= length_) return npos;
  const unsigned char* hit = _mbsstr(bytes_of(data_) + from, bytes_of(text != nullptr ? text : ""));
  return hit != nullptr ? static_cast<uint64_t>(hit - bytes_of(data_)) : npos;
}

uint64_t QarString::lead_run_before(uint64_t pos) const {
  uint64_t run = 0;
  // Lead-byte values can also appear as trail bytes, so only the parity of the run shows the
  // pairing. For L L x, the run before x is 2, so x starts a character; for L x, the run is 1, so
  // x is a trail byte.
  while (pos > 0 && _ismbblead(static_cast<unsigned char>(data_[pos - 1]))) {
    ++run;
    --pos;
  }
  return run;
}

bool QarString::is_lead_byte(uint64_t pos) const {
  if (pos >= length_ || !_ismbblead(static_cast<unsigned char>(data_[pos]))) return false;
  // A lead-byte value that is itself a trail byte does not start a character.
  return !is_trail_byte(pos);
}

uint64_t QarString::rfind(char c) const {
  uint64_t pos = length_;
  while (pos > 0) {
    --pos;
    if (data_[pos] != c) continue;
    if (!is_trail_byte(pos)) return pos;
    --pos;  // skip the lead byte too; a trail byte always has one before it
  }
  return npos;
}

uint64_t QarString::rfind(const char* text, uint64_t from) const {
  if (text == nullptr) text = "";
  const uint64_t k = std::strlen(text);
  if (from == npos) from = length_ - k;  // wraps above the length when the pattern is longer
  if (from == npos || from > length_) return npos;
  for (uint64_t pos = from;; --pos) {
    // Moves back onto the lead byte so that a match never starts in the middle of a double-byte
    // character.
    if (is_trail_byte(pos)) --pos;
    if (std::strncmp(data_ + pos, text, k) == 0) return pos;
    if (pos == 0) return npos;
  }
}

QarString& QarString::erase(uint64_t pos, uint64_t count) {
  if (length_ == 0 || pos >= length_) return *this;
  const uint64_t rest = length_ - pos;
  // For example, a length of 10 with pos 4 and count npos truncates to 4 bytes in place and keeps
  // the buffer.
  if (count >= rest) {
    if (pos == 0) {
      clear();
    } else {
      data_[pos] = '\0';
      length_ = pos;
    }
    return *this;
  }
  // The + 1 moves the terminating NUL along with the tail.
  std::memmove(data_ + pos, data_ + pos + count, rest - count + 1);
  length_ -= count;
  return *this;
}

void QarString::substr(QarString& dest, uint64_t pos, uint64_t count) const {
  if (length_ == 0 || pos >= length_) {
    dest.clear();
    return;
  }
  const uint64_t rest = length_ - pos;
  // The count is clipped to the bytes left after pos.
  dest.assign(data_ + pos, count < rest ? count : rest);
}

QarString& QarString::assign(const QarString& other) { return assign(other.data_, other.length_); }

QarString& QarString::assign(const char* text) {
  if (text == nullptr) text = "";
  return assign(text, std::strlen(text));
}

QarString& QarString::assign(const char* bytes, uint64_t length) {
  if (bytes == nullptr || length == 0) {
    clear();
    return *this;
  }
  // Assigning the string's own whole contents is a no-op and avoids a needless copy.
  if (bytes == data_ && length == length_) return *this;
  // Strictly below capacity, because the NUL needs one more byte; a 128-byte buffer takes up to
  // 127 characters.
  if (length < capacity_) {
    // memmove: the source may be a part of this buffer
    std::memmove(data_, bytes, length);
    data_[length] = '\0';
    length_ = length;
    return *this;
  }
  uint64_t capacity = 0;
  char* buffer = allocate(length, &capacity);
  if (buffer == nullptr) return *this;
  std::memcpy(buffer, bytes, length);
  buffer[length] = '\0';
  // The old buffer is freed only after the copy, so a source inside it stays readable until then.
  clear();
  data_ = buffer;
  length_ = length;
  capacity_ = capacity;
  return *this;
}

QarString& QarString::append(const QarString& other) { return append(other.data_, other.length_); }

QarString& QarString::append(const char* text) {
  if (text == nullptr) return *this;
  return append(text, std::strlen(text));
}

QarString& QarString::append(char c) { return append(&c, 1); }

QarString& QarString::append(const char* bytes, uint64_t length) {
  if (bytes == nullptr || length == 0) return *this;
  // Keeps total, and total + 1 in allocate(), from wrapping around.
  if (length >= npos - length_) return *this;
  const uint64_t total = length_ + length;
  // Appends in place only while the NUL still fits.
  if (total < capacity_) {
    std::memmove(data_ + length_, bytes, length);
    data_[total] = '\0';
    length_ = total;
    return *this;
  }
  uint64_t capacity = 0;
  char* buffer = allocate(total, &capacity);
  if (buffer == nullptr) return *this;
  // The old buffer is still alive here, so appending a part of this string works.
  std::memcpy(buffer, data_, length_);
  std::memcpy(buffer + length_, bytes, length);
  buffer[total] = '\0';
  clear();
  data_ = buffer;
  length_ = total;
  capacity_ = capacity;
  return *this;
}
