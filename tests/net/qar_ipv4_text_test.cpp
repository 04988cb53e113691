/*
 * Checks parse_ipv4_text, format_ipv4_text and to_host_order; addresses are held with the first
 * text field in the top byte.
 */
#include "net/qar_ipv4_text.h"

#include <utility>

#include <gtest/gtest.h>

namespace {

TEST(Ipv4Text, ReadsExactlyFourDecimalFieldsOfAByte) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t address;
  };
  // Leading zeros are decimal; spaces, signs, an empty field, five fields and 4294967297, which a
  // 32-bit value would wrap to 1, are refused.
  const Case cases[] = {
      {"10.1.2.3", true, 0x0A010203u},
      {"0.0.0.0", true, 0},
      {"255.255.255.255", true, 0xFFFFFFFFu},
      {"010.001.002.003", true, 0x0A010203u},
      {"1.2.3.256", false, 0},
      {"1.2.3", false, 0},
      {"1.2.3.4.5", false, 0},
      {"1.2.3.4 ", false, 0},
      {" 1.2.3.4", false, 0},
      {"1.2.-3.4", false, 0},
      {"1..2.3", false, 0},
      {"4294967297.0.0.1", false, 0},
      {"fe80::1", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    // The sentinel shows a refused text leaves the output as it was.
    uint32_t address = 0x5A5A5A5Au;
    EXPECT_EQ(parse_ipv4_text(c.text, &address), c.ok) << c.text;
    EXPECT_EQ(address, c.ok ? c.address : 0x5A5A5A5Au) << c.text << ": written only on success";
  }
  uint32_t address = 0;
  EXPECT_FALSE(parse_ipv4_text(nullptr, &address));
}

TEST(Ipv4Text, PrintsTheTopByteFirstAndSwapsByteOrder) {
  char text[16];
  format_ipv4_text(0xC0000205u, text);
  EXPECT_STREQ(text, "192.0.2.5");
  format_ipv4_text(0xFFFFFFFFu, text);
  EXPECT_STREQ(text, "255.255.255.255");
  for (const auto& [address, expected] :
       {std::pair{0u, "0.0.0.0"}, std::pair{0x0A00640Fu, "10.0.100.15"},
        std::pair{0x7F000001u, "127.0.0.1"}, std::pair{0x09630A64u, "9.99.10.100"}}) {
    format_ipv4_text(address, text);
    EXPECT_STREQ(text, expected);
  }
  // to_host_order reverses the four bytes, so 05 02 00 0C becomes 0C 00 02 05, and applying it
  // twice gives the input back.
  EXPECT_EQ(to_host_order(0x0502000Cu), 0x0C000205u);
  EXPECT_EQ(to_host_order(to_host_order(0x12345678u)), 0x12345678u);
}

}  // namespace
