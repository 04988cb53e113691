// The codec's helpers: dotted numbers read one at a time, the bytes of a value.
#include "snmp/ber/ber_helpers.h"
#include "codec_support.h"

namespace {

TEST(BerHelpers, DottedNumbersAndValueBytes) {
  const char* text = "12.7";
  EXPECT_EQ(read_dotted_number(&text), 12u);
  EXPECT_STREQ(text, "7");
  EXPECT_EQ(read_dotted_number(&text), 7u);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(read_dotted_number(&text), 0xFFFFFFFFu);
  size_t length = 9;
  EXPECT_EQ(qas_value_bytes(nullptr, &length), nullptr);
  ValuePtr octets = value_from("ab", kOctetString);
  ASSERT_NE(qas_value_bytes(octets.get(), &length), nullptr);
  EXPECT_EQ(length, 2u);
}

}  // namespace
