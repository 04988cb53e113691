/*
 * Tests the octet-string kinds: the growable buffer behind OctetString and Opaque, and the
 * fixed-size address kinds (IpAddress, Ipv6Address, IpPortAddress, IpxAddress) with their text
 * parsing and printing, address and port accessors, and table-index writing and reading. hex_text
 * and buffer_of let the tests inspect raw bytes and the concrete buffer's capacity, and
 * failing_heap's qar_memory_fail_after and qar_memory_reset force an allocation to fail. The
 * parameterized tables pair each input with the expected status, the bytes as hex and, where
 * relevant, the printed text, so each table documents the parser's partial-result rules.
 */
#include "snmp/value/qas_octet_string.h"
#include "value_support.h"

#include "support/failing_heap.h"

#include <cstdio>
#include <vector>

namespace {

using namespace std::string_literals;

// Renders each byte as two lowercase hex digits, so bytes 0x0a then 0xff give "0aff". Iterating as
// unsigned char keeps bytes of 0x80 and above from being sign-extended into eight-digit output.
// The three-char buffer holds two digits plus snprintf's NUL.
std::string hex_text(const std::string& bytes) {
  std::string out;
  char two[3];
  for (unsigned char b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

// Asks the value for the class-level interface id kIidClassBase + kOctetString to reach the
// concrete QasOctetString and return its buffer. EXPECT_NE records a failure when the value does
// not expose that view.
const QasOctetBuffer& buffer_of(IQasValue* value) {
  void* view = nullptr;
  value->query_interface(kIidClassBase + kOctetString, &view);
  EXPECT_NE(view, nullptr);
  return static_cast<QasOctetString*>(view)->buffer();
}

// The capacity is the smallest multiple of 128 that is strictly greater than the length, so 127
// bytes get 128 while exactly 128 bytes get 256. Storing the shorter "a" afterwards keeps the
// larger capacity.
TEST(OctetString, BufferGrowsInStepsOf128AndNeverShrinks) {
  struct Case {
    size_t length;
    size_t capacity;
  };
  for (Case c : {Case{1, 128}, Case{100, 128}, Case{127, 128}, Case{128, 256}, Case{300, 384}}) {
    ValuePtr value = make_value(kOctetString);
    std::string bytes(c.length, 'x');
    ASSERT_EQ(value->set_bytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
              kOk);
    EXPECT_EQ(buffer_of(value.get()).capacity(), c.capacity) << c.length;
    EXPECT_EQ(value->set_string("a"), kOk);
    EXPECT_EQ(buffer_of(value.get()).capacity(), c.capacity) << c.length;
  }
  // A value that has never held bytes has allocated nothing, so its capacity is 0.
  EXPECT_EQ(buffer_of(make_value(kOctetString).get()).capacity(), 0u);
}

// A never-filled value returns nullptr from get_bytes with length 0 and status kOk. Embedded NULs
// are kept and printed as they are. Element indexes start at 0, and index 3 of a 3-byte value
// returns 0xFFFFFFFF with kErrBadArgument. get_bytes with a null length pointer is refused.
TEST(OctetString, HoldsAnyBytesAndPrintsThemAsTheyAre) {
  ValuePtr value = make_value(kOctetString);
  size_t length = 9;
  int err = 1;
  EXPECT_EQ(value->get_bytes(&length, &err), nullptr);  // never held a byte
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(err, kOk);

  const unsigned char a0b[] = {0x61, 0x00, 0x62};
  ASSERT_EQ(value->set_bytes(a0b, 3), kOk);
  EXPECT_EQ(value->get_length(), 3u);
  EXPECT_EQ(text_of(value.get()), "a\0b"s);
  EXPECT_EQ(value->get_element(1, &err), 0u);
  EXPECT_EQ(value->get_element(2, &err), 0x62u);
  EXPECT_EQ(value->get_element(3, &err), 0xFFFFFFFFu);
  EXPECT_EQ(err, kErrBadArgument);
  EXPECT_EQ(value->get_bytes(nullptr, &err), nullptr);
  EXPECT_EQ(err, kErrBadArgument);

  // Sources inside the value's own bytes.
  ASSERT_EQ(value->set_string("hello"), kOk);
  // own points into the value's own buffer, so set_bytes must cope with a source that overlaps its
  // destination: "hello" from offset 1 for 3 bytes gives "ell". Assigning a value to itself also
  // leaves it unchanged.
  const unsigned char* own = value->get_bytes(&length, nullptr);
  EXPECT_EQ(value->set_bytes(own + 1, 3), kOk);
  EXPECT_EQ(text_of(value.get()), "ell");
  EXPECT_EQ(value->assign(value.get()), kOk);
  EXPECT_EQ(text_of(value.get()), "ell");

  // For a plain octet string, null text and null bytes with a non-zero count both empty the value
  // and return kOk, whereas the address kinds refuse null.
  EXPECT_EQ(value->set_string(nullptr), kOk);
  EXPECT_EQ(value->get_length(), 0u);
  ASSERT_EQ(value->set_string("xy"), kOk);
  EXPECT_EQ(value->set_bytes(nullptr, 5), kOk);
  EXPECT_EQ(value->get_length(), 0u);
}

// qar_memory_fail_after(0) makes the next allocation fail. 200 bytes exceed the 128-byte capacity
// holding "keep", so growth is needed and fails with kErrNoMemory while the old bytes survive. The
// heap is reset before any assertion so later allocations work.
TEST(OctetString, GrowthThatCannotBeAllocatedKeepsTheBytes) {
  ValuePtr value = value_from("keep", kOctetString);
  std::string big(200, 'x');
  qar_memory_fail_after(0);
  int status = value->set_bytes(reinterpret_cast<const unsigned char*>(big.data()), big.size());
  qar_memory_reset();
  EXPECT_EQ(status, kErrNoMemory);
  EXPECT_EQ(text_of(value.get()), "keep");
}

// One row of the address-text table: input text, expected status, the bytes as hex, and the
// printed form after the read.
struct AddressTextCase {
  int tag;
  const char* text;
  int status;
  const char* bytes;    // hex of the bytes afterwards
  const char* printed;  // text form afterwards
};

void PrintTo(const AddressTextCase& c, std::ostream* os) {
  *os << "tag " << c.tag << " '" << c.text << "'";
}

class AddressText : public ::testing::TestWithParam<AddressTextCase> {};

// The value is first filled with 0x77 bytes so that the expected hex proves set_string rewrites
// every byte, even on failure. For a fixed-size kind, get_length gives its byte count.
TEST_P(AddressText, ReadsTheTextIntoBytesAndPrintsThem) {
  const AddressTextCase& c = GetParam();
  ValuePtr value = make_value(c.tag);
  ASSERT_EQ(value->set_bytes(reinterpret_cast<const unsigned char*>(
                                 std::string(value->get_length(), '\x77').data()),
                             value->get_length()),
            kOk);  // cleared by every reading
  EXPECT_EQ(value->set_string(c.text), c.status);
  EXPECT_EQ(hex_text(raw_bytes(value.get())), c.bytes);
  std::string printed = text_of(value.get());
  // The IPX text form counts its terminating NUL in its length, so that NUL is checked and
  // stripped before comparing.
  if (c.tag == kIpxAddress) {
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.back(), '\0');  // the IPX form counts its NUL
    printed.pop_back();
  }
  EXPECT_EQ(printed, c.printed);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Addresses, AddressText,
    ::testing::ValuesIn(std::vector<AddressTextCase>{
        {kIpAddress, "10.1.2.3", 0, "0a010203", "10.1.2.3"},
        {kIpAddress, "255.255.255.255", 0, "ffffffff", "255.255.255.255"},
        {kIpAddress, " +10. 1.2.3 trailing", 0, "0a010203", "10.1.2.3"},
        {kIpAddress, "10.1.2.300", -2, "0a010200", "10.1.2.0"},
        {kIpAddress, "10.-1.2.3", -2, "0a000000", "10.0.0.0"},
        {kIpAddress, "10.1.2.99999999999", -2, "0a010200", "10.1.2.0"},
        {kIpAddress, "10.1.2", -2, "00000000", "0.0.0.0"},
        {kIpAddress, "10 .1.2.3", -2, "00000000", "0.0.0.0"},
        {kIpAddress, "", -2, "00000000", "0.0.0.0"},
        {kIpAddress, "a.b.c.d", -2, "00000000", "0.0.0.0"},
        {kIpv6Address, "0:0:0:0:0:0:0:0", 0, "00000000000000000000000000000000", "0:0:0:0:0:0:0:0"},
        {kIpv6Address, "FE80:0:0:0:0:0:a:1", 0, "fe8000000000000000000000000a0001", "fe80:0:0:0:0:0:a:1"},
        {kIpv6Address, "1:2:3:4:5:6:7:12345", 0, "00010002000300040005000600072345", "1:2:3:4:5:6:7:2345"},
        {kIpv6Address, "-1:0:0:0:0:0:0:123456789abcdef", 0, "ffff000000000000000000000000cdef",
         "ffff:0:0:0:0:0:0:cdef"},
        {kIpv6Address, "fe80::1", -2, "00000000000000000000000000000000", "0:0:0:0:0:0:0:0"},
        {kIpv6Address, "1:2:3:4:5:6:7", -2, "00000000000000000000000000000000", "0:0:0:0:0:0:0:0"},
        {kIpv6Address, "1:2:3:4:5:6:7:0x8", 0, "00010002000300040005000600070008", "1:2:3:4:5:6:7:8"},
        {kIpv6Address, "0XFE80:0:0:0:0:0:0:-0x1", 0, "fe80000000000000000000000000ffff", "fe80:0:0:0:0:0:0:ffff"},
        {kIpv6Address, "1:2:3:4:5:6:7:0x", -2, "00000000000000000000000000000000", "0:0:0:0:0:0:0:0"},
        {kIpv6Address, "1:2:3:4:5:6:7:0xg", -2, "00000000000000000000000000000000", "0:0:0:0:0:0:0:0"},
        {kIpv6Address, "1:2:3:0x:5:6:7:8", -2, "00000000000000000000000000000000", "0:0:0:0:0:0:0:0"},
        {kIpPortAddress, "10.0.0.1/161", 0, "0a00000100a1", "10.0.0.1/161"},
        {kIpPortAddress, "10.0.0.1/65535", 0, "0a000001ffff", "10.0.0.1/65535"},
        {kIpPortAddress, "10.0.0.1/65536", -2, "0a0000010000", "10.0.0.1/0"},
        {kIpPortAddress, "10.0.0.1/-1", -2, "0a0000010000", "10.0.0.1/0"},
        {kIpPortAddress, "10.0.0.256/1", -2, "0a0000000000", "10.0.0.0/0"},
        {kIpPortAddress, "10.0.0.1", -2, "000000000000", "0.0.0.0/0"},
        {kIpxAddress, "0000000a:00c0ffee0001/4000", 0, "0000000a00c0ffee00014000", "0000000a:00c0ffee0001/4000"},
        {kIpxAddress, "ffffffff:ffffffffffff/ffff", 0, "ffffffffffffffffffffffff", "ffffffff:ffffffffffff/ffff"},
        {kIpxAddress, "0000000a:00c0ffee0001/10000", -2, "0000000a00c0ffee00010000", "0000000a:00c0ffee0001/0"},
        {kIpxAddress, "-1000000:00c0ffee0001/1", -2, "000000000000000000000000", "00000000:000000000000/0"},
        {kIpxAddress, "0000000a00c0ffee0001/4000", -2, "000000000000000000000000", "00000000:000000000000/0"},
        {kIpxAddress, "0000000a:00c0ffee0001", -2, "000000000000000000000000", "00000000:000000000000/0"},
        {kIpxAddress, "0000000a:00c0ffee0001/0x4000", 0, "0000000a00c0ffee00014000", "0000000a:00c0ffee0001/4000"},
        {kIpxAddress, "0000000a:00c0ffee0001/0x", -2, "000000000000000000000000", "00000000:000000000000/0"},
        {kIpxAddress, "0x00000a:00c0ffee0001/4000", -2, "000000000000000000000000", "00000000:000000000000/0"},
    }));
// clang-format on

TEST(AddressValues, NullTextAndWrongByteCountsAreRefused) {
  // For each address kind, null text, a byte count one too many or too few, and null data are all
  // refused with kErrBadArgument and leave all bytes zero. The exact count is accepted. An element
  // index equal to the size is out of range, and clear zeroes the bytes while the length stays
  // fixed.
  for (int tag : {kIpAddress, kIpv6Address, kIpPortAddress, kIpxAddress}) {
    ValuePtr value = make_value(tag);
    EXPECT_EQ(value->set_string(nullptr), kErrBadArgument) << tag;
    size_t size = value->get_length();
    std::string bytes(size + 1, '\x01');
    auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    EXPECT_EQ(value->set_bytes(data, size + 1), kErrBadArgument) << tag;
    EXPECT_EQ(value->set_bytes(data, size - 1), kErrBadArgument) << tag;
    EXPECT_EQ(value->set_bytes(nullptr, size), kErrBadArgument) << tag;
    EXPECT_EQ(hex_text(raw_bytes(value.get())), std::string(2 * size, '0')) << tag;
    EXPECT_EQ(value->set_bytes(data, size), kOk) << tag;
    EXPECT_EQ(value->get_length(), size) << tag;
    int err = 0;
    EXPECT_EQ(value->get_element(size, &err), 0xFFFFFFFFu);
    EXPECT_EQ(err, kErrBadArgument);
    value->clear();
    EXPECT_EQ(hex_text(raw_bytes(value.get())), std::string(2 * size, '0')) << tag;
  }
}

TEST(AddressValues, NumbersAndPorts) {
  int err = 1;
  ValuePtr ip = value_from("192.168.0.1", kIpAddress);
  EXPECT_EQ(ip->get_uint32(&err), 0xc0a80001u);
  EXPECT_EQ(err, kOk);
  EXPECT_EQ(ip->set_uint32(0x0a000002), kOk);
  EXPECT_EQ(text_of(ip.get()), "10.0.0.2");

  ValuePtr with_port = value_from("10.0.0.1/161", kIpPortAddress);
  EXPECT_EQ(with_port->get_port(&err), 161);
  EXPECT_EQ(with_port->get_uint32(nullptr), 0x0a000001u);
  EXPECT_EQ(with_port->set_uint32(0x0a000002), kOk);
  EXPECT_EQ(text_of(with_port.get()), "10.0.0.2/161");
  EXPECT_EQ(with_port->set_port(0xabcd), kOk);
  EXPECT_EQ(hex_text(raw_bytes(with_port.get())), "0a000002abcd");

  ValuePtr ipx = value_from("0000000a:00c0ffee0001/4000", kIpxAddress);
  EXPECT_EQ(ipx->get_port(&err), 0x4000);
  EXPECT_EQ(err, kOk);
  // BytesPtr owns the string that to_string returns.
  BytesPtr text(ipx->to_string(&err));
  EXPECT_EQ(text->get_length(), 27u);
  EXPECT_EQ(ipx->set_port(0x0451), kOk);
  EXPECT_EQ(hex_text(raw_bytes(ipx.get())), "0000000a00c0ffee00010451");
  EXPECT_EQ(ipx->get_uint32(&err), 0xFFFFFFFFu);
  EXPECT_EQ(err, kErrNotSupported);

  ValuePtr ipv6 = make_value(kIpv6Address);
  EXPECT_EQ(ipv6->get_uint32(&err), 0xFFFFFFFFu);
  EXPECT_EQ(err, kErrNotSupported);
  EXPECT_EQ(ipv6->get_port(&err), 0xFFFF);
}

struct IndexWriteCase {
  int tag;
  const char* value;
  bool implied;
  const char* index;
};

// Without implied, the byte count precedes the bytes ("ab" gives 2.97.98). With implied, the count
// is dropped, so an empty string gives an empty index. IpPortAddress and IpxAddress start with a
// domain sub-identifier (1 and 5) that stays even when implied. get_index_length agrees with the
// length of the written OID.
TEST(OctetIndex, EncodingCarriesDomainLengthAndBytes) {
  const IndexWriteCase cases[] = {
      {kOctetString, "ab", false, "2.97.98"},
      {kOctetString, "ab", true, "97.98"},
      {kOctetString, "", false, "0"},
      {kOctetString, "", true, ""},
      {kOpaque, "\xff", false, "1.255"},
      {kIpAddress, "10.0.0.1", false, "4.10.0.0.1"},
      {kIpAddress, "10.0.0.1", true, "10.0.0.1"},
      {kIpv6Address, "fe80:0:0:0:0:0:0:1", false, "16.254.128.0.0.0.0.0.0.0.0.0.0.0.0.0.1"},
      {kIpPortAddress, "10.0.0.1/161", false, "1.6.10.0.0.1.0.161"},
      {kIpPortAddress, "10.0.0.1/161", true, "1.10.0.0.1.0.161"},
      {kIpxAddress, "0000000a:00c0ffee0001/4000", false, "5.12.0.0.0.10.0.192.255.238.0.1.64.0"},
      {kIpxAddress, "0000000a:00c0ffee0001/4000", true, "5.0.0.0.10.0.192.255.238.0.1.64.0"},
  };
  for (const IndexWriteCase& c : cases) {
    SCOPED_TRACE(std::string(c.value) + (c.implied ? " implied" : ""));
    ValuePtr value = value_from(c.value, c.tag);
    // The OID starts as "9.9" so the test shows that write_index replaces its contents rather than
    // appending.
    OidPtr index = make_oid("9.9");
    EXPECT_EQ(value->write_index(index.get(), c.implied), kOk);
    EXPECT_EQ(oid_text(index.get()), c.index);
    EXPECT_EQ(value->get_index_length(c.implied), as_value(index.get())->get_length());

    OidPtr appended = make_oid("1.3");
    EXPECT_EQ(value->append_index(appended.get(), c.implied), kOk);
    // An empty implied index leaves "1.3" with no trailing dot.
    EXPECT_EQ(oid_text(appended.get()), *c.index ? "1.3."s + c.index : "1.3"s);

    ValuePtr read = make_value(c.tag);
    // Reading the index back yields an equal value and does not consume the OID.
    EXPECT_EQ(read->read_index(index.get(), c.implied, kIndexCountAll), kOk);
    EXPECT_TRUE(read->equals(value.get()));
    EXPECT_EQ(oid_text(index.get()), c.index);
  }
}

// One row of the index-reading table; count limits how many sub-identifiers an implied read takes,
// and bytes is the value's hex afterwards.
struct IndexReadCase {
  int tag;
  const char* oid;
  bool implied;
  uint32_t count;
  int status;
  const char* bytes;  // hex of the value afterwards
};

void PrintTo(const IndexReadCase& c, std::ostream* os) {
  *os << "tag " << c.tag << " from '" << c.oid << "'" << (c.implied ? " implied" : "");
}

class OctetIndexRead : public ::testing::TestWithParam<IndexReadCase> {};

// The octet string is preset to "old" so each row shows that a read replaces earlier bytes; the
// address kinds start zeroed.
TEST_P(OctetIndexRead, ReadsTheValueAndLeavesTheOid) {
  const IndexReadCase& c = GetParam();
  ValuePtr value = make_value(c.tag);
  if (c.tag == kOctetString) {
    ASSERT_EQ(value->set_string("old"), kOk);
  }
  OidPtr oid = make_oid(c.oid);
  EXPECT_EQ(value->read_index(oid.get(), c.implied, c.count), c.status);
  EXPECT_EQ(hex_text(raw_bytes(value.get())), c.bytes);
  EXPECT_EQ(oid_text(oid.get()), c.oid);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OctetIndexRead,
    ::testing::ValuesIn(std::vector<IndexReadCase>{
        {kOctetString, "2.97.98.5", false, kAll, 0, "6162"},
        {kOctetString, "0", false, kAll, 0, ""},
        {kOctetString, "3.97.98", false, kAll, -401, ""},
        {kOctetString, "4294967295.1", false, kAll, -401, ""},
        {kOctetString, "2.97.300", false, kAll, -401, "61"},
        {kOctetString, "", false, kAll, -8, ""},
        {kOctetString, "97.98.99", true, kAll, 0, "616263"},
        {kOctetString, "97.98.99", true, 2, 0, "6162"},
        {kOctetString, "97.98.99", true, 10, 0, "616263"},
        {kOctetString, "97.98.99", true, 0, 0, ""},
        {kOctetString, "", true, kAll, 0, ""},
        {kIpAddress, "4.10.0.0.1", false, kAll, 0, "0a000001"},
        {kIpAddress, "5.10.0.0.1", false, kAll, -401, "00000000"},
        {kIpAddress, "", false, kAll, -401, "00000000"},
        {kIpAddress, "4.10.0.0", false, kAll, -7, "0a000000"},
        {kIpAddress, "4.10.0.256.1", false, kAll, -401, "0a000000"},
        {kIpAddress, "10.0.0.1", true, 1, 0, "0a000001"},
        {kIpAddress, "10.0", true, kAll, -7, "0a000000"},
        {kIpv6Address, "4.1.2.3.4", false, kAll, -401, "00000000000000000000000000000000"},
        {kIpPortAddress, "1.6.10.0.0.1.0.161", false, kAll, 0, "0a00000100a1"},
        {kIpPortAddress, "1.10.0.0.1.0.161", true, kAll, 0, "0a00000100a1"},
        {kIpPortAddress, "1.4.10.0.0.1.0.161", false, kAll, -401, "000000000000"},
        {kIpPortAddress, "1", false, kAll, -401, "000000000000"},
        {kIpPortAddress, "5.6.10.0.0.1.0.161", false, kAll, -401, "000000000000"},
        {kIpPortAddress, "", false, kAll, -8, "000000000000"},
        {kIpxAddress, "5.12.0.0.0.10.0.192.255.238.0.1.64.0", false, kAll, 0,
         "0000000a00c0ffee00014000"},
        {kIpxAddress, "1.12.0.0.0.10.0.192.255.238.0.1.64.0", false, kAll, -401,
         "000000000000000000000000"},
        {kIpxAddress, "5.0.0.0.10", true, kAll, -7, "0000000a0000000000000000"},
    }));

// A null OID is refused by all three index operations, and the octet string keeps "ab".
TEST(OctetIndex, NullOidIsRefused) {
  ValuePtr value = value_from("ab", kOctetString);
  EXPECT_EQ(value->append_index(nullptr, false), kErrBadArgument);
  EXPECT_EQ(value->write_index(nullptr, false), kErrBadArgument);
  EXPECT_EQ(value->read_index(nullptr, false, kIndexCountAll), kErrBadArgument);
  EXPECT_EQ(text_of(value.get()), "ab");
}

}  // namespace
