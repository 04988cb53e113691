/*
 * Checks the address-text service of the net utility in each of its three forms: which type a text
 * has, its canonical text, whether two texts name the same address, and that null arguments are
 * refused. Every parameterised test runs once per form, and SetUp trims the module table before
 * the service is ensured, so the form follows what is left of the socket library. A text that is
 * no address is refused with a status that depends on the form. A last plain test maps address
 * families to types and back.
 */
#include "corvane/qar_status.h"
#include "net/address_family.h"
#include "net/qar_net_utility.h"
#include "net_test_support.h"
#include "runtime/container/qar_holder.h"

#include <string>

namespace {

enum class Form { kIpv6Capable, kIpv4Only, kNoSocketLibrary };

// The form the service takes follows the socket library that the module table offers.
class Recognition : public NetTest, public ::testing::WithParamInterface<Form> {
 protected:
  // The table is trimmed before qar_ensure_net_utility, so the service sees only the exports this
  // form leaves.
  void SetUp() override {
    NetTest::SetUp();
    if (GetParam() == Form::kIpv4Only) qarplat_export_remove("ws2_32.dll", "getaddrinfo");
    if (GetParam() == Form::kNoSocketLibrary) no_socket_library();
    // A fatal failure here stops the test body, so no case runs against a service that could not
    // be set up.
    ASSERT_EQ(qar_ensure_net_utility(), kOk);
  }
  bool ipv6_capable() const { return GetParam() == Form::kIpv6Capable; }
  // What the form reports for a text that is no address.
  int refusal() const { return ipv6_capable() ? kErrFailed : kErrBadAddress; }
};

// One text for the type, is_address and refusal checks, read against the form under test.
struct TypeCase {
  const char* text;
  AddressType type;  // kAddressNone: no address
  bool ipv6_only;    // an address only for the IPv6-capable form
};

// The refused texts cover stray colons, blanks, signs, an octet of 256, 4294967296 (one past 32
// bits, so no wrap to a small octet), a hex prefix, five parts, IPX parts of 11 or 13 hex digits
// instead of 12, a dash for the colon, a host name and the empty text.
const TypeCase kTypeCases[] = {
    {"192.168.1.20", kAddressIPv4, false},
    {"010.001.002.003", kAddressIPv4, false},
    {"255.255.255.255", kAddressIPv4, false},
    {"0000000a:00000c123456", kAddressIPX, false},
    {"0000000A:00C0FFEE0001", kAddressIPX, false},
    {"fe80::1", kAddressIPv6, true},
    {"::1", kAddressIPv6, true},
    {"0000:0000:0000:0000:0000:0000:0000:0000", kAddressIPv6, true},
    {"1:2:3:4:5:6:7:8:", kAddressNone, false},
    {":1:2:3:4:5:6:7:8", kAddressNone, false},
    {"fe80::1:", kAddressNone, false},
    {"1.2.3.4 ", kAddressNone, false},
    {" 1.2.3.4", kAddressNone, false},
    {"+1.2.3.4", kAddressNone, false},
    {"1.-2.3.4", kAddressNone, false},
    {"1.2.3.256", kAddressNone, false},
    {"4294967296.0.0.1", kAddressNone, false},
    {"1.2.3", kAddressNone, false},
    {"0x7f.0.0.1", kAddressNone, false},
    {"1.2.3.4.5", kAddressNone, false},
    {"0000000a:00000c12345", kAddressNone, false},
    {"0000000a:00000c1234567", kAddressNone, false},
    {" 000000a:00000c123456", kAddressNone, false},
    {"0000000a-00000c123456", kAddressNone, false},
    {"localhost", kAddressNone, false},
    {"", kAddressNone, false},
};

TEST_P(Recognition, TypesOfTexts) {
  for (const auto& c : kTypeCases) {
    SCOPED_TRACE(c.text);
    // For example "fe80::1" in the IPv4-only form: ipv6_only is true and the form is not
    // IPv6-capable, so it must be refused with kErrBadAddress and typed kAddressNone.
    bool recognised = c.type != kAddressNone && (ipv6_capable() || !c.ipv6_only);
    // Seeded with a real type, so a refusal must actively write kAddressNone rather than leave the
    // seed.
    AddressType type = kAddressIPX;
    EXPECT_EQ(qar_get_address_type(c.text, &type), recognised ? kOk : refusal());
    EXPECT_EQ(type, recognised ? c.type : kAddressNone);
    // Seeded with the wrong answer, so a recognised text must set the flag to true; on refusal the
    // flag is not checked.
    bool is_address = !recognised;
    EXPECT_EQ(qar_is_address(c.text, &is_address), recognised ? kOk : refusal());
    if (recognised) {
      EXPECT_TRUE(is_address);
    }
  }
}

TEST_P(Recognition, CanonicalTexts) {
  struct Case {
    const char* text;
    const char* canonical;  // null: refused
    bool ipv6_only;
  };
  // Canonical texts drop leading zeros of octets, lower IPX hex digits, and compress and lower
  // IPv6 groups, so eight zero groups become "::".
  const Case cases[] = {
      {"010.001.002.003", "10.1.2.3", false},
      {"0.0.0.0", "0.0.0.0", false},
      {"0000000A:00C0FFEE0001", "0000000a:00c0ffee0001", false},
      {"FE80:0000::0001", "fe80::1", true},
      {"0000:0000:0000:0000:0000:0000:0000:0000", "::", true},
      {"1.2.3", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    QarHolder<IQarByteString> canonical;
    int status = qar_normalize_address(c.text, canonical.out());
    // Refused means a null canonical in the case, or an IPv6 text in a form without IPv6; the
    // holder must then stay empty.
    if (c.canonical == nullptr || (c.ipv6_only && !ipv6_capable())) {
      EXPECT_EQ(status, refusal());
      EXPECT_EQ(canonical.get(), nullptr);
    } else {
      ASSERT_EQ(status, kOk);
      EXPECT_STREQ(canonical.get()->get_data(), c.canonical);
    }
  }
}

TEST_P(Recognition, SameAddresses) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
    bool ipv6_only;
  };
  // Sameness compares the addresses, not the texts: leading zeros, hex case and a spelled-out IPv6
  // gap do not make two texts different.
  const Case cases[] = {
      {"10.1.2.3", "010.001.002.003", true, false},
      {"10.1.2.3", "10.1.2.4", false, false},
      {"0000000a:00c0ffee0001", "0000000A:00C0FFEE0001", true, false},
      {"0000000a:00c0ffee0001", "0000000a:00c0ffee0002", false, false},
      {"::1", "0:0:0:0:0:0:0:1", true, true},
      {"::1", "::2", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    // Seeded opposite to the expected answer, so a kOk result must have written the flag.
    bool same = !c.same;
    int status = qar_same_address(c.a, c.b, &same);
    if (c.ipv6_only && !ipv6_capable()) {
      EXPECT_EQ(status, refusal());
    } else {
      ASSERT_EQ(status, kOk);
      EXPECT_EQ(same, c.same);
    }
  }
}

// Null texts and null result pointers give kErrBadArgument in every form, unlike the
// form-dependent refusal of a text that is no address.
TEST_P(Recognition, NullTextsAndResultsAreRefused) {
  AddressType type = kAddressNone;
  bool flag = false;
  IQarByteString* text = nullptr;
  EXPECT_EQ(qar_get_address_type(nullptr, &type), kErrBadArgument);
  EXPECT_EQ(qar_get_address_type("1.2.3.4", nullptr), kErrBadArgument);
  EXPECT_EQ(qar_normalize_address(nullptr, &text), kErrBadArgument);
  EXPECT_EQ(qar_normalize_address("1.2.3.4", nullptr), kErrBadArgument);
  EXPECT_EQ(qar_is_address("1.2.3.4", nullptr), kErrBadArgument);
  EXPECT_EQ(qar_same_address("1.2.3.4", nullptr, &flag), kErrBadArgument);
  EXPECT_EQ(qar_same_address("1.2.3.4", "1.2.3.4", nullptr), kErrBadArgument);
}

// The name generator gives each instantiation its form's name, so a failure shows which form it
// came from.
INSTANTIATE_TEST_SUITE_P(Forms, Recognition,
                         ::testing::Values(Form::kIpv6Capable, Form::kIpv4Only,
                                           Form::kNoSocketLibrary),
                         [](const auto& info) {
                           switch (info.param) {
                             case Form::kIpv6Capable: return "Ipv6Capable";
                             case Form::kIpv4Only: return "Ipv4Only";
                             default: return "NoSocketLibrary";
                           }
                         });

// Each listed family maps to its type and that type back to the same family; 17 and 10 map to
// kAddressNone, and kAddressNone and the cast value 3 map to family 0.
TEST(AddressTypes, FamiliesMapBothWays) {
  struct Case {
    unsigned short family;
    AddressType type;
  };
  const Case cases[] = {{2, kAddressIPv4}, {6, kAddressIPX}, {23, kAddressIPv6}};
  for (const auto& c : cases) {
    EXPECT_EQ(address_type_from_family(c.family), c.type);
    EXPECT_EQ(family_from_address_type(c.type), c.family);
  }
  EXPECT_EQ(address_type_from_family(17), kAddressNone);
  EXPECT_EQ(address_type_from_family(10), kAddressNone) << "Linux's AF_INET6 is no Windows family";
  EXPECT_EQ(family_from_address_type(kAddressNone), 0);
  EXPECT_EQ(family_from_address_type(static_cast<AddressType>(3)), 0);
}

}  // namespace
