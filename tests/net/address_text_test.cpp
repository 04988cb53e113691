#include "net/address_text.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Bytes = std::array<unsigned char, 16>;

Bytes groups(std::vector<unsigned> values) {
  Bytes bytes{};
  for (size_t i = 0; i < values.size(); ++i) {
    bytes[2 * i] = static_cast<unsigned char>(values[i] >> 8);
    bytes[2 * i + 1] = static_cast<unsigned char>(values[i]);
  }
  return bytes;
}

// The reading of IPv6 texts shared by multicast groups and peer names.
TEST(Ipv6Text, ReadsGroupsAndTheGap) {
  struct Case {
    const char* text;
    Bytes bytes;
  };
  const Case cases[] = {
      {"1:2:3:4:5:6:7:8", groups({1, 2, 3, 4, 5, 6, 7, 8})},
      {"ff02::1", groups({0xff02, 0, 0, 0, 0, 0, 0, 1})},
      {"::1", groups({0, 0, 0, 0, 0, 0, 0, 1})},
      {"1::", groups({1, 0, 0, 0, 0, 0, 0, 0})},
      {"::", groups({0, 0, 0, 0, 0, 0, 0, 0})},
      {"FF02:0:0:0:0:0:1:3", groups({0xff02, 0, 0, 0, 0, 0, 1, 3})},
      {"fe80::1:2", groups({0xfe80, 0, 0, 0, 0, 0, 1, 2})},
      {"::ffff:10.1.2.3", groups({0, 0, 0, 0, 0, 0xffff, 0x0a01, 0x0203})},
  };
  for (const auto& c : cases) {
    Bytes out{};
    ASSERT_TRUE(qar_read_ipv6_text(c.text, out.data())) << c.text;
    EXPECT_EQ(out, c.bytes) << c.text;
  }
}

// Nothing is read as some other group than the text says: no group is cut to 16 bits, dropped,
// or read from a prefix, sign or blank.
TEST(Ipv6Text, RefusesWhatItCannotReadExactly) {
  const char* refused[] = {
      "1:2:3:4:5:6:7",
      "",
      "g::1",
      "1:2:3:4:5:6:7:",
      "12345::",
      "1:2:3:4:5:6:7:8:9",
      "FF02:0:0:0:0:0:1:0x3",
      "1:2:3:4:5:6:7:-8",
      " ::1",
      "1::2::3",
      "ff02::1%eth0",
      "ffff:ffff:ffff:ffff:ffff:ffff::ffffffffffffffff",
  };
  for (const char* text : refused) {
    Bytes out{};
    EXPECT_FALSE(qar_read_ipv6_text(text, out.data())) << text;
  }
  Bytes out{};
  EXPECT_FALSE(qar_read_ipv6_text(nullptr, out.data()));
}

// Colons at either end: only a gap ("::") may open or close a text, and nothing may follow or
// precede it with a single colon.
TEST(Ipv6Text, ColonsAtTheEnds) {
  struct Case {
    const char* text;
    bool read;
  };
  const Case cases[] = {
      {"::", true},
      {"::8", true},
      {"1::", true},
      {"1:2:3:4:5:6:7::", true},
      {"::2:3:4:5:6:7:8", true},
      {":", false},
      {":::", false},
      {"1:2:3:4:5:6:7:8:", false},
      {":1:2:3:4:5:6:7:8", false},
      {"1::8:", false},
      {":1::8", false},
      {"::8:", false},
      {":8::", false},
      {"1:::", false},
      {":::8", false},
      {"1:2:3:4:5:6:7:8::", false},
      {"::1:2:3:4:5:6:7:8", false},
      {"::ffff:10.1.2.3:", false},
  };
  for (const Case& c : cases) {
    Bytes out{};
    EXPECT_EQ(qar_read_ipv6_text(c.text, out.data()), c.read) << c.text;
  }
}

}  // namespace
