#include "snmp/value/qas_oid.h"

#include "runtime/container/qar_holder.h"
#include "runtime/text/qar_byte_string.h"
#include "snmp/value/iqas_value_visitor.h"
#include "snmp/value/qas_oid_codec.h"
#include "snmp/value/qas_value_factory.h"
#include "snmp/value/qas_value_text.h"

#include <charconv>
#include <cstring>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Components of a dotted text: its dots plus one, none for the empty text.
size_t count_components(const char* text, size_t length) {
  if (length == 0) return 0;
  size_t dots = 0;
  for (const char* p = text;
       (p = static_cast<const char*>(std::memchr(p, '.', length - (p - text)))) != nullptr; ++p) {
    ++dots;
  }
  return dots + 1;
}

// The component starting at `p`: its decimal digits up to the next dot, modulo 2^32.
uint32_t read_component(const char* p, const char* end) {
  uint32_t value = 0;  // unsigned arithmetic: the wrap-around modulo 2^32 is intended
  for (; p < end && is_digit(*p); ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
  return value;
}

// Whether `p` points into the text [begin, begin + length].
bool points_into(const char* p, const char* begin, size_t length) {
  uintptr_t at = reinterpret_cast<uintptr_t>(p);
  uintptr_t start = reinterpret_cast<uintptr_t>(begin);
  return at >= start && at - start <= length;
}

}  // namespace

QasOid* QasOid::clone(int* err) const {
  QasOid* copy = qas_make_value<QasOid>(err);
  if (copy == nullptr) return nullptr;
  if (text_pending_) {
    copy->copy_pending(*this);
    return copy;
  }
  int status = copy->set_text(text_.c_str(), static_cast<size_t>(text_.length()));
  if (status != kOk) {
    copy->release();
    qar_set_status(err, status);
    return nullptr;
  }
  if (ber_known_) copy->cache_ber(ber_, ber_length_);
  return copy;
}

void QasOid::release() { delete this; }

int QasOid::compare_text(const char* other, size_t other_length) const {
  char scratch[kPendingTextSize];
  TextView view = read_text(scratch);
  const auto* mine = reinterpret_cast<const unsigned char*>(view.data);
  const auto* theirs = reinterpret_cast<const unsigned char*>(other);
  size_t length = view.length;
  size_t i = 0;
  for (; i < length && i < other_length; ++i) {
    if (mine[i] != theirs[i]) return mine[i] > theirs[i] ? kOidSortsAfter : kOidSortsFirst;
  }
  if (i < length) return mine[i] == '.' ? kOidOtherIsPrefix : kOidSortsAfter;
  if (i < other_length) return theirs[i] == '.' ? kOidPrefixOfOther : kOidSortsFirst;
  return kOidEqual;
}

int QasOid::compare(const char* text, int* err) const {
  if (text == nullptr) {
    qar_set_status(err, kErrBadArgument);
    return -1;
  }
  qar_set_status(err, kOk);
  return compare_text(text, std::strlen(text));
}

int QasOid::compare_oid(const IQasOid* other, int* err) const {
  if (other == nullptr) {
    qar_set_status(err, kErrBadArgument);
    return -1;
  }
  qar_set_status(err, kOk);
  char scratch[kPendingTextSize];
  TextView theirs = from(other)->read_text(scratch);
  return compare_text(theirs.data, theirs.length);
}

int QasOid::compare_numeric(const QasOid& other) const {
  if (ber_known_ && other.ber_known_) {
    return qas_compare_oid_content(ber_, ber_length_, other.ber_, other.ber_length_);
  }
  char mine_scratch[kPendingTextSize];
  char their_scratch[kPendingTextSize];
  TextView mine = read_text(mine_scratch);
  TextView theirs = other.read_text(their_scratch);
  return qas_compare_oid_text(mine.data, mine.length, theirs.data, theirs.length);
}

int QasOid::remove_prefix(const char* text) {
  if (text == nullptr) return kErrBadArgument;
  int relation = compare(text, nullptr);
  if (relation != kOidEqual && relation != kOidOtherIsPrefix) return kErrBadArgument;
  return remove(0, count_components(text, std::strlen(text)));
}

int QasOid::remove_prefix_oid(const IQasOid* other) {
  if (other == nullptr) return kErrBadArgument;
  int relation = compare_oid(other, nullptr);
  if (relation != kOidEqual && relation != kOidOtherIsPrefix) return kErrBadArgument;
  return remove(0, from(other)->get_length());
}

int QasOid::append(const char* text) {
  if (text == nullptr || *text == '\0') return kOk;
  int status = materialize();
  if (status != kOk) return status;
  size_t length = std::strlen(text);
  if (points_into(text, text_.c_str(), static_cast<size_t>(text_.length()))) {
    QarString copy(text, length);
    if (copy.length() != length) return kErrNoMemory;
    status = append_text(copy.c_str(), length);
  } else {
    status = append_text(text, length);
  }
  if (status == kOk) count_ = -1;
  return status;
}

int QasOid::append_sub_id(uint32_t sub_id) {
  int status = materialize();
  if (status != kOk) return status;
  char digits[11];
  char* end = std::to_chars(digits, digits + sizeof digits, sub_id).ptr;
  status = append_text(digits, static_cast<size_t>(end - digits));
  if (status == kOk && count_ >= 0) ++count_;
  return status;
}

int QasOid::append_oid(const IQasOid* other) {
  if (other == nullptr) return kErrBadArgument;
  const QasOid* source = from(other);
  size_t added = source->get_length();
  if (added == 0) return kOk;
  int status = materialize();
  if (status != kOk) return status;
  if (source == this) {
    QarString copy(text_);
    if (copy.length() != text_.length()) return kErrNoMemory;
    status = append_text(copy.c_str(), static_cast<size_t>(copy.length()));
  } else {
    char scratch[kPendingTextSize];
    TextView view = source->read_text(scratch);
    status = append_text(view.data, view.length);
  }
  if (status == kOk && count_ >= 0) count_ += static_cast<int64_t>(added);
  return status;
}

int QasOid::append_index_text(const char* text, int tag, bool implied) {
  if (text == nullptr) return kErrBadArgument;
  int status = kOk;
  QarHolder<IQasValue> value(qas_create_value(tag, &status));
  if (value.get() == nullptr) return status;
  status = value.get()->set_string(text);
  if (status != kOk) return status;
  return value.get()->append_index(this, implied);
}

int QasOid::append_index(const IQasValue* value, bool implied) {
  if (value == nullptr) return kErrBadArgument;
  return value->append_index(static_cast<IQasOid*>(this), implied);
}

IQasOid* QasOid::take_prefix(size_t count, int* err) {
  QasOid* dest = qas_make_value<QasOid>(err);
  if (dest == nullptr) return nullptr;
  int status = take_prefix_into(dest, count);
  if (status != kOk) {
    dest->release();
    qar_set_status(err, status);
    return nullptr;
  }
  return dest;
}

int QasOid::take_prefix_into(IQasOid* dest, size_t count) {
  if (dest == nullptr) return kErrBadArgument;
  QasOid* target = from(dest);
  size_t n = get_length();
  if (n == 0) {
    target->clear();
    return kOk;
  }
  int status = materialize();
  if (status != kOk) return status;
  size_t length = count >= n   ? static_cast<size_t>(text_.length())
                  : count == 0 ? 0
                               : offset_of(count) - 1;
  if (target == this) {
    // The prefix taken into the OID itself is all that stays of it.
    if (count < n) remove(count, n - count);
    return kOk;
  }
  status = target->set_text(text_.c_str(), length);
  if (status != kOk) return status;
  if (count > 0) remove(0, count);
  return kOk;
}

uint32_t QasOid::take_sub_id(int* err) {
  // The text first: a component read but not removed would be read twice.
  int status = get_length() == 0 ? kOk : materialize();
  if (status != kOk) {
    qar_set_status(err, status);
    return 0xFFFFFFFF;
  }
  uint32_t sub_id = get_element(0, &status);
  qar_set_status(err, status);
  if (status != kOk) return 0xFFFFFFFF;
  remove(0, 1);
  return sub_id;
}

IQarByteString* QasOid::take_prefix_text(size_t count, int* err) {
  IQarByteString* dest = qas_new_byte_string();
  if (dest == nullptr) {
    qar_set_status(err, kErrNoMemory);
    return nullptr;
  }
  int status = take_prefix_text_into(dest, count);
  qar_set_status(err, status);
  if (status != kOk) {
    dest->release();
    return nullptr;
  }
  return dest;
}

int QasOid::take_prefix_text_into(IQarByteString* dest, size_t count) {
  if (dest == nullptr) return kErrBadArgument;
  int status = materialize();
  if (status != kOk) return status;
  size_t n = get_length();
  size_t length = n == 0 || count >= n ? static_cast<size_t>(text_.length())
                  : count == 0         ? 0
                                       : offset_of(count) - 1;
  status = qas_assign_bytes(dest, text_.c_str(), length);
  if (status != kOk) return status;
  if (n > 0 && count > 0) remove(0, count);
  return kOk;
}

IQasValue* QasOid::take_index(int tag, int* err, bool implied, uint32_t count) {
  QarHolder<IQasValue> value(qas_create_value(tag, err));
  if (value.get() == nullptr) return nullptr;
  int status = take_index_into(value.get(), implied, count);
  qar_set_status(err, status);
  return status == kOk ? value.take() : nullptr;
}

int QasOid::take_index_into(IQasValue* value, bool implied, uint32_t count) {
  if (value == nullptr) return kErrBadArgument;
  // The text first, so that an index read is also removed.
  int status = materialize();
  if (status != kOk) return status;
  status = value->read_index(this, implied, count);
  if (status != kOk) return status;
  size_t used = implied && count != kIndexCountAll ? count : value->get_index_length(implied);
  // An index of no components was read from an OID that may hold nothing: nothing to remove.
  if (used == 0) return kOk;
  return remove(0, used);
}

int QasOid::remove(size_t start, size_t count) {
  size_t n = get_length();
  if (n == 0 || start >= n) return kErrBadArgument;
  if (count == 0) return kOk;
  int status = materialize();
  if (status != kOk) return status;
  size_t removed;
  if (count >= n - start) {
    // To the end, with the dot before the first removed component.
    removed = n - start;
    if (start == 0) {
      text_.clear();
    } else {
      text_.erase(offset_of(start) - 1);
    }
  } else {
    removed = count;
    size_t from_offset = start == 0 ? 0 : offset_of(start) - 1;
    size_t to_offset = start == 0 ? offset_of(count) : offset_of(start + count) - 1;
    text_.erase(from_offset, to_offset - from_offset);
  }
  // A malformed text can lose its last, empty component with the dot before it.
  text_changed(text_.empty() ? 0 : static_cast<int64_t>(n - removed));
  return kOk;
}

IQasValue* QasOid::get_index(int tag, int* err, bool implied) const {
  QarHolder<IQasValue> value(qas_create_value(tag, err));
  if (value.get() == nullptr) return nullptr;
  int status = get_index_into(value.get(), implied);
  qar_set_status(err, status);
  return status == kOk ? value.take() : nullptr;
}

int QasOid::get_index_into(IQasValue* value, bool implied) const {
  if (value == nullptr) return kErrBadArgument;
  return value->read_index(this, implied, kIndexCountAll);
}

int QasOid::set_index(const IQasValue* value, bool implied) {
  if (value == nullptr) return kErrBadArgument;
  return value->write_index(this, implied);
}

int QasOid::accept(IQasValueVisitor* visitor) {
  if (visitor == nullptr) return kErrBadArgument;
  return visitor->visit_oid(this);
}

int QasOid::assign(const IQasValue* other) {
  if (!same_tag(other)) return kErrBadArgument;
  const auto* source = dynamic_cast<const QasOid*>(other);
  if (source != nullptr && source->text_pending_) {
    copy_pending(*source);
    return kOk;
  }
  size_t length = 0;
  int status = kOk;
  const unsigned char* bytes = other->get_bytes(&length, &status);
  if (status != kOk) return status;
  return set_text(reinterpret_cast<const char*>(bytes), length);
}

void QasOid::clear() {
  text_.clear();
  text_changed(0);
}

int QasOid::get_type() const { return kObjectId; }

bool QasOid::equals(const IQasValue* other) const {
  if (!same_tag(other)) return false;
  char scratch[kPendingTextSize];
  TextView mine = read_text(scratch);
  const auto* source = dynamic_cast<const QasOid*>(other);
  if (source == nullptr) {
    size_t length = 0;
    int status = kOk;
    const unsigned char* bytes = other->get_bytes(&length, &status);
    return status == kOk && length == mine.length &&
           (length == 0 || std::memcmp(bytes, mine.data, length) == 0);
  }
  if (source == this) return true;
  char their_scratch[kPendingTextSize];
  TextView theirs = source->read_text(their_scratch);
  return theirs.length == mine.length &&
         (mine.length == 0 || std::memcmp(theirs.data, mine.data, mine.length) == 0);
}

IQasOid* QasOid::as_oid() { return this; }

void QasOid::query_interface(unsigned id, void** out) {
  if (out != nullptr && (id == kIidOid || id == kIidClassBase + kObjectId)) {
    *out = static_cast<IQasOid*>(this);
    return;
  }
  QasValueBase::query_interface(id, out);
}

// Components of a single 0 or of a non-zero digit followed by digits, separated by single dots.
bool QasOid::is_valid() const {
  // Text made from content is always well formed.
  return text_pending_ ||
         qas_oid_text_is_well_formed(text_.c_str(), static_cast<size_t>(text_.length()));
}

uint32_t QasOid::get_uint32(int* err) const {
  qar_set_status(err, kOk);
  if (text_pending_) return ber_length_ == 0 ? 0 : pending_element(0);
  return read_component(text_.c_str(), text_.c_str() + text_.length());
}

int QasOid::to_string_into(IQarByteString* out) const {
  if (out == nullptr) return kErrBadArgument;
  char scratch[kPendingTextSize];
  TextView view = read_text(scratch);
  return qas_assign_bytes(out, view.data, view.length);
}

const unsigned char* QasOid::get_bytes(size_t* length, int* err) const {
  if (length == nullptr) {
    qar_set_status(err, kErrBadArgument);
    return nullptr;
  }
  const char* text = nullptr;
  int status = get_text(&text, length);
  qar_set_status(err, status);
  return reinterpret_cast<const unsigned char*>(text);
}

int QasOid::get_text(const char** text, size_t* length) const {
  int status = materialize();
  *text = status == kOk ? text_.c_str() : nullptr;
  *length = status == kOk ? static_cast<size_t>(text_.length()) : 0;
  return status;
}

int QasOid::set_uint32(uint32_t value) {
  char digits[11];
  char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  int status = set_text(digits, static_cast<size_t>(end - digits));
  if (status == kOk) count_ = 1;
  return status;
}

int QasOid::set_string(const char* text) {
  if (text == nullptr) return set_text("", 0);
  return set_text(text, std::strlen(text));
}

int QasOid::set_bytes(const unsigned char* bytes, size_t length) {
  if (bytes == nullptr) return kErrBadArgument;
  return set_text(reinterpret_cast<const char*>(bytes), length);
}

size_t QasOid::get_length() const {
  if (count_ >= 0) return static_cast<size_t>(count_);
  if (text_pending_) {
    count_ = static_cast<int64_t>(qas_oid_content_components(ber_, ber_length_));
  } else {
    count_ =
        static_cast<int64_t>(count_components(text_.c_str(), static_cast<size_t>(text_.length())));
  }
  return static_cast<size_t>(count_);
}

size_t QasOid::get_index_length(bool implied) const { return get_length() + (implied ? 0 : 1); }

uint32_t QasOid::get_element(size_t index, int* err) const {
  size_t n = get_length();
  if (n == 0 || index >= n) {
    qar_set_status(err, n == 0 ? kErrEmpty : kErrOutOfRange);
    return 0xFFFFFFFF;
  }
  qar_set_status(err, kOk);
  if (text_pending_) return pending_element(index);
  return read_component(text_.c_str() + offset_of(index), text_.c_str() + text_.length());
}

int QasOid::append_index(IQasOid* dest, bool implied) const {
  if (dest == nullptr) return kErrBadArgument;
  if (from(dest) == this) {
    // Appending to itself: encode a copy, since the first append changes this text.
    int status = kOk;
    QarHolder<QasOid> copy(clone(&status));
    if (copy.get() == nullptr) return status;
    return copy.get()->append_index(dest, implied);
  }
  if (!implied) {
    int status = dest->append_sub_id(static_cast<uint32_t>(get_length()));
    if (status != kOk) return status;
  }
  return dest->append_oid(this);
}

int QasOid::write_index(IQasOid* dest, bool implied) const {
  if (dest == nullptr) return kErrBadArgument;
  if (from(dest) == this) {
    int status = kOk;
    QarHolder<QasOid> copy(clone(&status));
    if (copy.get() == nullptr) return status;
    return copy.get()->write_index(dest, implied);
  }
  from(dest)->clear();
  return append_index(dest, implied);
}

int QasOid::read_index(const IQasOid* source, bool implied, uint32_t count) {
  if (source == nullptr) return kErrBadArgument;
  const QasOid* src = from(source);
  if (src == this) {
    int status = kOk;
    QarHolder<QasOid> copy(clone(&status));
    if (copy.get() == nullptr) return status;
    return read_index(copy.get(), implied, count);
  }
  clear();
  size_t available = src->get_length();
  size_t first = 0;
  size_t n;
  int status = kOk;
  if (implied) {
    n = count == kIndexCountAll ? available : count;
  } else {
    n = src->get_element(0, &status);
    if (status != kOk) return status;
    if (n > available - 1) return kErrBadIndex;
    first = 1;
  }
  for (size_t i = 0; i < n; ++i) {
    if (first + i >= available) return kErrOutOfRange;
    uint32_t sub_id = src->get_element(first + i, &status);
    if (status != kOk) return status;
    status = append_sub_id(sub_id);
    if (status != kOk) return status;
  }
  return kOk;
}

int QasOid::set_text(const char* text, size_t length) {
  text_.assign(text, length);  // the source may lie inside this text
  if (text_.length() != length) {
    // The string is as it was; content held alone still is the value.
    if (!text_pending_) text_changed(-1);
    return kErrNoMemory;
  }
  text_changed(-1);
  return kOk;
}

void QasOid::cache_ber(const unsigned char* content, size_t length) const {
  if (length > kBerCacheSize || text_pending_) return;
  if (length != 0) std::memcpy(ber_, content, length);
  ber_length_ = static_cast<uint8_t>(length);
  ber_known_ = true;
}

void QasOid::cache_ber_of_text() const {
  if (ber_known_) return;
  unsigned char content[kMaxOidContent];
  size_t length = 0;
  size_t components = 0;
  if (qas_oid_ber_of_text(text_.c_str(), static_cast<size_t>(text_.length()), content, &length,
                          &components) == kOk) {
    cache_ber(content, length);
  }
}

int QasOid::append_text(const char* text, size_t length) {
  ber_known_ = false;
  uint64_t before = text_.length();
  if (before != 0) text_.append('.');
  text_.append(text, length);
  if (text_.length() != before + (before != 0 ? 1 : 0) + length) {
    // Keep what was there: a half-appended component would change the OID's meaning.
    text_.erase(before);
    return kErrNoMemory;
  }
  return kOk;
}

size_t QasOid::offset_of(size_t component) const {
  size_t k = 0;
  size_t offset = 0;
  if (component >= cursor_component_) {
    k = cursor_component_;
    offset = cursor_offset_;
  }
  const char* base = text_.c_str();
  size_t length = static_cast<size_t>(text_.length());
  for (; k < component; ++k) {
    const void* dot = std::memchr(base + offset, '.', length - offset);
    offset = static_cast<size_t>(static_cast<const char*>(dot) - base) + 1;
  }
  cursor_component_ = component;
  cursor_offset_ = offset;
  return offset;
}

void QasOid::text_changed(int64_t count) {
  text_pending_ = false;
  ber_known_ = false;
  count_ = count;
  cursor_component_ = 0;
  cursor_offset_ = 0;
}

bool QasOid::set_ber(const unsigned char* content, size_t length) {
  if (length > kBerCacheSize) return false;
  if (length != 0) std::memmove(ber_, content, length);
  ber_length_ = static_cast<uint8_t>(length);
  ber_known_ = true;
  text_pending_ = true;
  count_ = -1;
  cursor_component_ = 0;
  cursor_offset_ = 0;
  return true;
}

void QasOid::copy_pending(const QasOid& source) {
  if (&source != this) set_ber(source.ber_, source.ber_length_);
}

int QasOid::materialize() const {
  if (!text_pending_) return kOk;
  char text[kPendingTextSize];
  size_t length = qas_oid_text_of_ber(ber_, ber_length_, text);
  text_.assign(text, length);
  if (text_.length() != length) return kErrNoMemory;
  text_pending_ = false;
  return kOk;
}

QasOid::TextView QasOid::read_text(char (&scratch)[kPendingTextSize]) const {
  if (materialize() == kOk) return {text_.c_str(), static_cast<size_t>(text_.length())};
  return {scratch, qas_oid_text_of_ber(ber_, ber_length_, scratch)};
}

uint32_t QasOid::pending_element(size_t index) const {
  return qas_oid_content_component(ber_, ber_length_, index);
}

IQasOid* qas_create_oid(int* err) { return qas_make_value<QasOid>(err); }

IQasOid* qas_create_oid_from_string(const char* text, int* err) {
  QasOid* oid = qas_make_value<QasOid>(err);
  if (oid == nullptr) return nullptr;
  int status = oid->set_string(text);
  if (status == kOk) status = qas_check_oid(oid);
  if (status != kOk) {
    oid->release();
    qar_set_status(err, status);
    return nullptr;
  }
  return oid;
}

int qas_check_oid(const IQasOid* oid) {
  // Content held alone was checked when it was received.
  const QasOid* value = QasOid::from(oid);
  if (value->text_pending_) return kOk;
  return qas_check_oid_text(value->text_.c_str(), static_cast<size_t>(value->text_.length()));
}
