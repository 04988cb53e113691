/*
 * Checks that parse_ipv6_text reads a text into 16 bytes and refuses broken texts with
 * kErrBadArgument.
 */
#include "net/parse_ipv6_text.h"

#include "runtime/qar_status.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Bytes = std::array<unsigned char, 16>;

// Lays out 16-bit group values high byte first, e.g. 0xff02 becomes 0xff then 0x02; groups not
// given stay 0.
Bytes groups(std::vector<unsigned> values) {
  Bytes bytes{};
  for (size_t i = 0; i < values.size(); ++i) {
    bytes[2 * i] = static_cast<unsigned char>(values[i] >> 8);
    bytes[2 * i + 1] = static_cast<unsigned char>(values[i]);
  }
  return bytes;
}

TEST(ParseIpv6Text, ReadsGroupsAndExpandsTheFirstGap) {
  struct Case {
    const char* text;
    Bytes bytes;
  };
  // Besides the usual forms: a group of five digits keeps its low 16 bits (12345 gives 0x2345),
  // groups past the eighth are ignored, and upper case and a 0x prefix are read.
  const Case cases[] = {
      {"1:2:3:4:5:6:7:8", groups({1, 2, 3, 4, 5, 6, 7, 8})},
      {"ff02::1", groups({0xff02, 0, 0, 0, 0, 0, 0, 1})},
      {"::1", groups({0, 0, 0, 0, 0, 0, 0, 1})},
      {"1::", groups({1, 0, 0, 0, 0, 0, 0, 0})},
      {"::", groups({0, 0, 0, 0, 0, 0, 0, 0})},
      {"12345::", groups({0x2345, 0, 0, 0, 0, 0, 0, 0})},
      {"1:2:3:4:5:6:7:8:9", groups({1, 2, 3, 4, 5, 6, 7, 8})},
      {"FF02:0:0:0:0:0:1:0x3", groups({0xff02, 0, 0, 0, 0, 0, 1, 3})},
      {"fe80::1:2", groups({0xfe80, 0, 0, 0, 0, 0, 1, 2})},
  };
  for (const auto& c : cases) {
    Bytes out{};
    ASSERT_EQ(parse_ipv6_text(c.text, out.data()), kOk) << c.text;
    EXPECT_EQ(out, c.bytes) << c.text;
  }
}

TEST(ParseIpv6Text, RefusesShortOrOverlongTexts) {
  const char* refused[] = {
      "1:2:3:4:5:6:7",
      "",
      "g::1",
      "1:2:3:4:5:6:7:",
      "ffff:ffff:ffff:ffff:ffff:ffff::ffffffffffffffff",  // the expansion does not fit
  };
  // Too few groups, an empty text, a non-hex digit and a trailing colon are all refused.
  for (const char* text : refused) {
    Bytes out{};
    EXPECT_EQ(parse_ipv6_text(text, out.data()), kErrBadArgument) << text;
  }
  Bytes out{};
  EXPECT_EQ(parse_ipv6_text(nullptr, out.data()), kErrBadArgument);
}

}  // namespace
