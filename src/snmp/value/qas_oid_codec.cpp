#include "snmp/value/qas_oid_codec.h"

#include "corvane/iqas_oid.h"
#include "corvane/qar_status.h"

#include <cstring>

namespace {

constexpr uint64_t kLargest = 0xFFFFFFFFu;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Writes `value` as one sub-identifier, seven bits a byte, the most significant first; returns
// the byte count.
size_t put_sub_id(uint32_t value, unsigned char* out) {
  if (value < 0x80) {
    *out = static_cast<unsigned char>(value);
    return 1;
  }
  size_t groups = 1;
  for (uint32_t rest = value >> 7; rest != 0; rest >>= 7) ++groups;
  for (size_t i = groups; i-- > 0;) {
    *out++ = static_cast<unsigned char>((i != 0 ? 0x80 : 0) | ((value >> (7 * i)) & 0x7F));
  }
  return groups;
}

// Whether the first two components fit the one sub-identifier they share: 0 and 1 take 0 to 39
// below them, 2 anything that is left.
bool first_arcs_fit(uint64_t first, uint64_t second) {
  return first < 2 ? second < 40 : first == 2 && second <= kLargest - 80;
}

// The first component of the first sub-identifier.
uint32_t first_arc(uint32_t sub_id) { return sub_id / 40 < 2 ? sub_id / 40 : 2; }

// Writes the decimal digits of value at out; returns their count.
size_t format_decimal(uint32_t value, char* out) {
  if (value < 10) {
    out[0] = static_cast<char>('0' + value);
    return 1;
  }
  if (value < 100) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    return 2;
  }
  char digits[10];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

// Whether no byte has its top bit set, so that each byte is a sub-identifier of its own: true of
// most names, and checked eight bytes at a time.
bool single_byte_sub_ids(const unsigned char* content, size_t length) {
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, content + i, sizeof word);
    if ((word & 0x8080808080808080u) != 0) return false;
  }
  for (; i < length; ++i) {
    if ((content[i] & 0x80) != 0) return false;
  }
  return true;
}

}  // namespace

bool QasOidTextReader::read_component(uint64_t* value) {
  const char* p = cur_;
  if (p == end_ || !is_digit(*p)) return false;
  uint64_t number = 0;
  if (*p == '0') {
    ++p;
  } else {
    for (; p != end_ && is_digit(*p); ++p) {
      number = number * 10 + static_cast<uint64_t>(*p - '0');
      if (number > kLargest) number = kLargest + 1;  // stays there: no overflow, however long
    }
  }
  if (p != end_) {
    // Only a dot with a component after it may follow.
    if (*p != '.' || p + 1 == end_) return false;
    ++p;
  }
  cur_ = p;
  *value = number;
  return true;
}

bool qas_oid_text_is_well_formed(const char* text, size_t length) {
  QasOidTextReader reader(text, length);
  uint64_t value = 0;
  while (!reader.at_end()) {
    if (!reader.read_component(&value)) return false;
  }
  return true;
}

int qas_oid_ber_of_text(const char* text, size_t length, unsigned char* out, size_t* out_length,
                        size_t* components) {
  *out_length = 0;
  *components = 0;
  if (length == 0) return kOk;
  QasOidTextReader reader(text, length);
  uint64_t first = 0;
  uint64_t value = 0;
  if (!reader.read_component(&first)) return kErrBadArgument;
  if (reader.at_end()) {
    *components = 1;
    return kErrBadArgument;
  }
  if (!reader.read_component(&value) || !first_arcs_fit(first, value)) return kErrBadArgument;
  size_t used = put_sub_id(static_cast<uint32_t>(first * 40 + value), out);
  size_t n = 2;
  for (; !reader.at_end(); ++n) {
    if (n == kMaxOidComponents || !reader.read_component(&value) || value > kLargest)
      return kErrBadArgument;
    used += put_sub_id(static_cast<uint32_t>(value), out + used);
  }
  *out_length = used;
  *components = n;
  return kOk;
}

int qas_check_oid_text(const char* text, size_t length) {
  unsigned char content[kMaxOidContent];
  size_t content_length = 0;
  size_t components = 0;
  return qas_oid_ber_of_text(text, length, content, &content_length, &components);
}

QasOidContent qas_check_oid_content(const unsigned char* content, size_t length) {
  if (single_byte_sub_ids(content, length)) {
    return length != 0 && length + 1 > kMaxOidComponents ? QasOidContent::kRefused
                                                         : QasOidContent::kCanonical;
  }
  QasSubIdReader reader(content, length);
  size_t components = 0;
  bool any_padded = false;
  uint64_t sub_id = 0;
  bool padded = false;
  while (reader.next(&sub_id, &padded)) {
    if (sub_id > kLargest) return QasOidContent::kRefused;
    any_padded = any_padded || padded;
    components += components == 0 ? 2 : 1;
    if (components > kMaxOidComponents) return QasOidContent::kRefused;
  }
  if (reader.unfinished()) {
    // A sub-identifier already too long refuses the content, whether or not it ends.
    return sub_id > kLargest ? QasOidContent::kRefused : QasOidContent::kUnfinished;
  }
  return any_padded ? QasOidContent::kPadded : QasOidContent::kCanonical;
}

bool qas_oid_content_is_canonical(const unsigned char* content, size_t length) {
  if (single_byte_sub_ids(content, length)) return true;
  QasSubIdReader reader(content, length);
  uint64_t sub_id = 0;
  bool padded = false;
  while (reader.next(&sub_id, &padded)) {
    if (padded) return false;
  }
  return true;
}

size_t qas_oid_text_of_ber(const unsigned char* content, size_t length, char* out) {
  QasSubIdReader reader(content, length);
  uint64_t sub_id = 0;
  bool padded = false;
  if (!reader.next(&sub_id, &padded)) return 0;
  uint32_t first = static_cast<uint32_t>(sub_id);
  uint32_t arc = first_arc(first);
  size_t used = format_decimal(arc, out);
  out[used++] = '.';
  used += format_decimal(first - 40 * arc, out + used);
  while (reader.next(&sub_id, &padded)) {
    out[used++] = '.';
    used += format_decimal(static_cast<uint32_t>(sub_id), out + used);
  }
  return used;
}

size_t qas_oid_content_components(const unsigned char* content, size_t length) {
  QasSubIdReader reader(content, length);
  uint64_t sub_id = 0;
  bool padded = false;
  size_t sub_ids = 0;
  while (reader.next(&sub_id, &padded)) ++sub_ids;
  return sub_ids == 0 ? 0 : sub_ids + 1;
}

uint32_t qas_oid_content_component(const unsigned char* content, size_t length, size_t index) {
  QasSubIdReader reader(content, length);
  uint64_t sub_id = 0;
  bool padded = false;
  // Component 0 and 1 share the first sub-identifier.
  for (size_t k = 0, wanted = index == 0 ? 0 : index - 1; k <= wanted; ++k) {
    reader.next(&sub_id, &padded);
  }
  if (index > 1) return static_cast<uint32_t>(sub_id);
  uint32_t arc = first_arc(static_cast<uint32_t>(sub_id));
  return index == 0 ? arc : static_cast<uint32_t>(sub_id) - 40 * arc;
}

namespace {

// How the components `mine` and `theirs` give, one per call until they return false, relate in
// numeric order, as a QasOidRelation.
template <class Mine, class Theirs>
int compare_in_order(Mine mine, Theirs theirs) {
  for (;;) {
    uint64_t x = 0;
    uint64_t y = 0;
    bool more_mine = mine(&x);
    bool more_theirs = theirs(&y);
    if (!more_mine || !more_theirs) {
      if (more_mine) return kOidOtherIsPrefix;
      return more_theirs ? kOidPrefixOfOther : kOidEqual;
    }
    if (x != y) return x < y ? kOidSortsFirst : kOidSortsAfter;
  }
}

}  // namespace

int qas_compare_oid_content(const unsigned char* a, size_t a_length, const unsigned char* b,
                            size_t b_length) {
  // The first sub-identifier orders the first two components as they do: 0 and 1 take only 0 to
  // 39 below them.
  QasSubIdReader mine(a, a_length);
  QasSubIdReader theirs(b, b_length);
  bool padded = false;
  return compare_in_order([&](uint64_t* x) { return mine.next(x, &padded); },
                          [&](uint64_t* y) { return theirs.next(y, &padded); });
}

int qas_compare_oid_text(const char* a, size_t a_length, const char* b, size_t b_length) {
  QasOidTextReader mine(a, a_length);
  QasOidTextReader theirs(b, b_length);
  return compare_in_order(
      [&](uint64_t* x) { return !mine.at_end() && mine.read_component(x); },
      [&](uint64_t* y) { return !theirs.at_end() && theirs.read_component(y); });
}
