// The one reading and writing of OBJECT IDENTIFIER text and BER content: the dotted text that hosts
// hand over, checked by the rules under which it can be sent and turned into BER content, and
// received content checked and turned back into text. The OID value, the entry points that take
// OID text and both BER streams all go through here, so that nothing is accepted on the way in
// that the encoder refuses later.
#pragma once

#include <cstddef>
#include <cstdint>

// As many components as the decoder and Net-SNMP take.
inline constexpr size_t kMaxOidComponents = 128;
// BER content of the most components: at most five bytes for each sub-identifier.
inline constexpr size_t kMaxOidContent = kMaxOidComponents * 5;
// Text of content of `length` bytes: at most ten digits and a dot for each byte, and a NUL.
constexpr size_t qas_oid_text_room(size_t length) { return 11 * length + 1; }
// Text of the most components, however much padding their content carried, and a NUL.
inline constexpr size_t kMaxOidText = 11 * kMaxOidComponents + 1;

// A bounded cursor over dotted text, in the manner of the BER reader: it never reads past the
// length it was given, and a read either takes a whole component or fails without moving.
class QasOidTextReader {
 public:
  QasOidTextReader(const char* text, size_t length) : cur_(text), end_(text + length) {}

  // The next component: "0", or a digit 1 to 9 followed by digits; then the dot before the next
  // component, which must follow it. `*value` holds the number, or 2^32 for any larger one.
  bool read_component(uint64_t* value);
  bool at_end() const { return cur_ == end_; }

 private:
  const char* cur_;
  const char* end_;
};

// Whether the text is empty or components as read_component takes them, joined by single dots.
bool qas_oid_text_is_well_formed(const char* text, size_t length);

// The BER content of dotted text, written at `out` (room for kMaxOidContent bytes). kOk, or
// kErrBadArgument for text that cannot be sent: not well formed, a component above 2^32 - 1, one
// component (`*components` is then 1), first two components that one sub-identifier cannot
// carry, or more than kMaxOidComponents components. The empty text gives empty content.
int qas_oid_ber_of_text(const char* text, size_t length, unsigned char* out, size_t* out_length,
                        size_t* components);
// The same rules without the content: kOk or kErrBadArgument.
int qas_check_oid_text(const char* text, size_t length);

// Reads BER content one sub-identifier at a time: the one walk over content that the checks, the
// text, the components and the comparisons share. It never reads past the length it was given.
class QasSubIdReader {
 public:
  QasSubIdReader(const unsigned char* content, size_t length)
      : cur_(content), end_(content + length) {}

  // The next complete sub-identifier, 2^32 for any larger one; `*padded` when it starts with a
  // 0x80 byte. False at the end, or where the content ends inside a sub-identifier (unfinished(),
  // with the part read in `*sub_id`).
  bool next(uint64_t* sub_id, bool* padded) {
    if (cur_ == end_) return false;
    *padded = *cur_ == 0x80;
    uint64_t value = 0;
    for (const unsigned char* p = cur_; p != end_; ++p) {
      // Stays at 2^32 once past it: no overflow, however many bytes follow.
      value = (value << 7) | (*p & 0x7Fu);
      if (value > 0xFFFFFFFFu) value = uint64_t{1} << 32;
      if ((*p & 0x80) == 0) {
        cur_ = p + 1;
        *sub_id = value;
        return true;
      }
    }
    cur_ = end_;
    unfinished_ = true;
    *sub_id = value;
    return false;
  }
  bool unfinished() const { return unfinished_; }

 private:
  const unsigned char* cur_;
  const unsigned char* end_;
  bool unfinished_ = false;
};

// What received content is.
enum class QasOidContent {
  kCanonical,   // complete sub-identifiers of at most 32 bits, none padded with a leading 0x80
  kPadded,      // the same, but some sub-identifier starts with 0x80
  kUnfinished,  // the last sub-identifier does not end
  kRefused,     // a sub-identifier above 32 bits, or more than kMaxOidComponents components
};
QasOidContent qas_check_oid_content(const unsigned char* content, size_t length);
// Whether content known to be neither kUnfinished nor kRefused is kCanonical: the cheaper test for
// content that was checked before.
bool qas_oid_content_is_canonical(const unsigned char* content, size_t length);

// The dotted text of content that is not kUnfinished or kRefused, at `out` with room for
// qas_oid_text_room(length) characters (never more than kMaxOidText). Returns the text's length (no
// NUL is written).
size_t qas_oid_text_of_ber(const unsigned char* content, size_t length, char* out);
// Components of such content: one per sub-identifier and one more for the first, which holds two.
size_t qas_oid_content_components(const unsigned char* content, size_t length);
// Component `index` (below the count) of such content.
uint32_t qas_oid_content_component(const unsigned char* content, size_t length, size_t index);

// How the OID of content `a` relates to that of content `b` in numeric order, component by
// component, as a QasOidRelation: equal, a proper prefix either way, or sorting first or after.
// Both must be canonical content of complete sub-identifiers.
int qas_compare_oid_content(const unsigned char* a, size_t a_length, const unsigned char* b,
                            size_t b_length);
// The same for two dotted texts whose components read_component takes.
int qas_compare_oid_text(const char* a, size_t a_length, const char* b, size_t b_length);
