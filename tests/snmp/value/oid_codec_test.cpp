// The OID codec: which texts can be sent and their content, and what received content is.
#include "value_support.h"

#include "snmp/value/qas_oid_codec.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Writes two lowercase hex digits per byte with no separators, so results compare directly with
// literals such as "2b0601". The three-byte buffer holds both digits plus snprintf's terminating
// NUL.
std::string hex_of(const unsigned char* bytes, size_t length) {
  std::string out;
  char two[3];
  for (size_t i = 0; i < length; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    out += two;
  }
  return out;
}

// content is nullptr where only the status is checked: for refused texts, and for the
// 128-component name that is too long to spell out.
struct TextCase {
  std::string text;
  int status;
  const char* content;  // hex, when sent
};

// One set of rules for every way in: the codec, the OID factory and the value factory agree.
TEST(OidCodec, TextsThatCanBeSent) {
  const TextCase cases[] = {
      {"", kOk, ""},
      {"1.3.6.1", kOk, "2b0601"},
      {"0.39", kOk, "27"},
      {"2.999.3", kOk, "883703"},
      {"1.3.4294967295", kOk, "2b8fffffff7f"},
      {"2.4294967215", kOk, "8fffffff7f"},
      {repeated("1.3", ".1", 126), kOk, nullptr},  // 128 components
      {repeated("1.3", ".1", 127), kErrBadArgument, nullptr},
      {"1", kErrBadArgument, nullptr},
      {"0", kErrBadArgument, nullptr},
      {"3.1", kErrBadArgument, nullptr},
      {"1.40", kErrBadArgument, nullptr},
      {"2.4294967216", kErrBadArgument, nullptr},
      {"1.3.4294967296", kErrBadArgument, nullptr},
      {"1.3.99999999999999999999999", kErrBadArgument, nullptr},
      {"1.3.06", kErrBadArgument, nullptr},
      {"01.3", kErrBadArgument, nullptr},
      {".1.3", kErrBadArgument, nullptr},
      {"1.3.", kErrBadArgument, nullptr},
      {"1..3", kErrBadArgument, nullptr},
      {"1.3.-1", kErrBadArgument, nullptr},
      {"1.3.x", kErrBadArgument, nullptr},
      {"1.3 ", kErrBadArgument, nullptr},
      {std::string("1.3\0.6", 6), kErrBadArgument, nullptr},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.text);
    unsigned char content[kMaxOidContent];
    // length starts at 99, so the empty text, whose content must read as "", shows whether the
    // codec stores a zero length.
    size_t length = 99;
    size_t components = 0;
    EXPECT_EQ(qas_oid_ber_of_text(c.text.data(), c.text.size(), content, &length, &components),
              c.status);
    // The text check alone must reach the same status as a full encoding.
    EXPECT_EQ(qas_check_oid_text(c.text.data(), c.text.size()), c.status);
    if (c.content != nullptr) {
      EXPECT_EQ(hex_of(content, length), c.content);
    }
    // The factories take NUL-terminated strings, which would stop at "1.3" and accept it. The text
    // with an embedded NUL is therefore checked only through the length-taking calls above.
    if (c.text.find('\0') != std::string::npos) continue;
    int err = 1;
    OidPtr oid(qas_create_oid_from_string(c.text.c_str(), &err));
    EXPECT_EQ(err, c.status);
    // The OID factory returns an object exactly when the text is accepted.
    EXPECT_EQ(oid != nullptr, c.status == kOk);
    ValuePtr value(qas_create_value_from_string(c.text.c_str(), kObjectId, &err));
    EXPECT_EQ(err, c.status);
  }
}

// A sub-identifier at each step of its 7-bit groups, inside a name and as the first one (which
// holds two components), made from text and read back from content by every reading.
TEST(OidCodec, SubIdentifiersAtEveryStepOfTheirEncoding) {
  struct Step {
    uint32_t value;
    const char* content;
  };
  const Step steps[] = {
      {127, "7f"},
      {128, "8100"},
      {255, "817f"},
      {256, "8200"},
      {16383, "ff7f"},
      {16384, "818000"},
      {2097151, "ffff7f"},
      {2097152, "81808000"},
      {268435455, "ffffff7f"},
      {268435456, "8180808000"},
      {4294967295, "8fffffff7f"},
  };
  for (const Step& step : steps) {
    // As the third component, the value is encoded on its own, between 2b (for 1.3) and 07.
    const std::string inner = "1.3." + std::to_string(step.value) + ".7";
    // Under first arc 2 the first sub-identifier is 80 plus the second component, so value-80 puts
    // the same bytes at the front. Every step is at least 127, so the subtraction never wraps.
    const std::string first = "2." + std::to_string(step.value - 80) + ".7";
    for (const auto& [text, content] : {std::pair{inner, "2b" + std::string(step.content) + "07"},
                                        std::pair{first, std::string(step.content) + "07"}}) {
      SCOPED_TRACE(text);
      unsigned char bytes[kMaxOidContent];
      size_t length = 0;
      size_t components = 0;
      ASSERT_EQ(qas_oid_ber_of_text(text.data(), text.size(), bytes, &length, &components), kOk);
      EXPECT_EQ(hex_of(bytes, length), content);
      // inner has four components; first has three, since its leading sub-identifier stands for
      // two.
      EXPECT_EQ(components, 4u - (text == first ? 1u : 0u));
      EXPECT_EQ(qas_check_oid_content(bytes, length), QasOidContent::kCanonical);
      EXPECT_TRUE(qas_oid_content_is_canonical(bytes, length));
      // The room function sizes the buffer for content of this length, and the returned length
      // trims it to the text written.
      std::string read(qas_oid_text_room(length), '\0');
      read.resize(qas_oid_text_of_ber(bytes, length, read.data()));
      EXPECT_EQ(read, text);
      // Asserted because the loop below reads each component by index up to this count.
      ASSERT_EQ(qas_oid_content_components(bytes, length), components);
      std::string joined;
      for (size_t i = 0; i < components; ++i)
        joined += (i == 0 ? "" : ".") + std::to_string(qas_oid_content_component(bytes, length, i));
      EXPECT_EQ(joined, text);
    }
  }
}

// text is nullptr where only the kind is checked.
struct ContentCase {
  const char* name;
  std::string content;  // hex
  QasOidContent kind;
  const char* text;  // when it reads as one
};

TEST(OidCodec, ReceivedContent) {
  // In "7828", 0x78 = 120 = 80+40 reads as 2.40, then 0x28 = 40. In "2b068001" the group 80 adds
  // nothing before 01, so the content is padded yet still reads as 1.3.6.1. "2b0681" ends on a
  // byte with its high bit set, so the last sub-identifier never ends. 90 80 80 80 00 is 0x10
  // shifted left 28 bits, 2^32, one past 32 bits. The 2b byte counts as two components, so 2b plus
  // 127 more gives 129, refused whether each takes one byte or two.
  const ContentCase cases[] = {
      {"empty", "", QasOidContent::kCanonical, ""},
      {"short", "2b0601", QasOidContent::kCanonical, "1.3.6.1"},
      {"first arc 2", "7828", QasOidContent::kCanonical, "2.40.40"},
      {"multi-byte", "2b8fffffff7f", QasOidContent::kCanonical, "1.3.4294967295"},
      {"padded", "2b068001", QasOidContent::kPadded, "1.3.6.1"},
      {"unfinished", "2b0681", QasOidContent::kUnfinished, nullptr},
      {"above 32 bits", "2b9080808000", QasOidContent::kRefused, nullptr},
      {"128 components", repeated("2b", "01", 126), QasOidContent::kCanonical, nullptr},
      {"129 components", repeated("2b", "01", 127), QasOidContent::kRefused, nullptr},
      {"129 components, multi-byte", repeated("2b", "8101", 127), QasOidContent::kRefused, nullptr},
  };
  for (const ContentCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> bytes;
    // Reads two hex characters at a time; empty content gives no bytes.
    for (size_t i = 0; i + 1 < c.content.size(); i += 2) {
      bytes.push_back(static_cast<unsigned char>(std::stoul(c.content.substr(i, 2), nullptr, 16)));
    }
    EXPECT_EQ(qas_check_oid_content(bytes.data(), bytes.size()), c.kind);
    // Content that does not read as a name, and the long case, stop after their kind.
    if (c.text == nullptr) continue;
    std::string text(qas_oid_text_room(bytes.size()), '\0');
    text.resize(qas_oid_text_of_ber(bytes.data(), bytes.size(), text.data()));
    EXPECT_EQ(text, c.text);
    size_t n = qas_oid_content_components(bytes.data(), bytes.size());
    std::string joined;
    for (size_t i = 0; i < n; ++i) {
      joined += (i == 0 ? "" : ".") +
                std::to_string(qas_oid_content_component(bytes.data(), bytes.size(), i));
    }
    EXPECT_EQ(joined, c.text);
  }
}

}  // namespace
