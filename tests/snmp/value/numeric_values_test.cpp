/*
 * Checks how the numeric value kinds (Integer, Unsigned32, Counter32, TimeTicks, Counter64) read
 * decimal text, expose their bits through typed accessors, and encode themselves as table-index
 * sub-identifiers. Each test builds a value with make_value or value_from from value_support.h,
 * acts on it through the value interface, and checks the result through text_of or oid_text. The
 * parameterized table pairs each input text with the expected status and text form, so one table
 * records the wrap, sign and junk rules of each kind's parser. The index tests round-trip: they
 * write or append into an OID, read it back into a fresh value, compare the two with equals, and
 * check that the source OID is left as it was.
 */
#include "value_support.h"

#include <cstdint>
#include <vector>

namespace {

// One row of the reading table: tag picks the value kind, text goes to set_string, status is the
// expected return, and result is the expected text_of afterwards.
struct ReadCase {
  int tag;
  const char* text;
  int status;
  std::string result;  // the text form after reading
};

// Gives gtest a readable label for a failing row (tag and input text only); without a printer
// gtest would dump the struct's raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << "tag " << c.tag << " text '" << c.text << "'";
}

class DecimalReading : public ::testing::TestWithParam<ReadCase> {};

// Each row starts from a fresh value, so nothing from an earlier reading can leak into the
// expected result.
TEST_P(DecimalReading, ReadsAndPrintsBack) {
  const ReadCase& c = GetParam();
  ValuePtr value = make_value(c.tag);
  EXPECT_EQ(value->set_string(c.text), c.status);
  EXPECT_EQ(text_of(value.get()), c.result);
}

// kInteger reads text modulo 2^32 and keeps the signed bit pattern, so 4294967295 prints -1 and
// 4294967296 prints 0. It skips leading whitespace, takes one sign, stops at the first non-digit
// with status 0, and yields 0 when no digits are present. Unsigned32 wraps the same way, so -1
// becomes 4294967295. Counter64 is stricter: a leading space, a sign or a trailing non-digit
// returns -2, and any digits read before the bad character stay ("12a" leaves 12).
INSTANTIATE_TEST_SUITE_P(Numbers, DecimalReading,
                         ::testing::ValuesIn(std::vector<ReadCase>{
                             {kInteger, "0", 0, "0"},
                             {kInteger, "-2147483648", 0, "-2147483648"},
                             {kInteger, "2147483647", 0, "2147483647"},
                             {kInteger, "4294967295", 0,
                              "-1"},  // read modulo 2^32, stored as the bit pattern
                             {kInteger, "4294967296", 0, "0"},
                             {kInteger, "99999999999999999999999", 0, "-159383553"},
                             {kInteger, " +42xyz", 0, "42"},
                             {kInteger, "\t\n-7", 0, "-7"},
                             {kInteger, "12abc", 0, "12"},
                             {kInteger, "abc", 0, "0"},
                             {kInteger, "", 0, "0"},
                             {kInteger, "-", 0, "0"},
                             {kInteger, "--5", 0, "0"},
                             {kInteger, "007", 0, "7"},
                             {kUnsigned32, "-1", 0, "4294967295"},
                             {kUnsigned32, "4294967295", 0, "4294967295"},
                             {kUnsigned32, "4294967297", 0, "1"},
                             {kCounter32, "+17", 0, "17"},
                             {kTimeTicks, "8640000", 0, "8640000"},  // bare ticks, no days or hours
                             {kCounter64, "", 0, "0"},
                             {kCounter64, "4294967296", 0, "4294967296"},
                             {kCounter64, "18446744073709551615", 0, "18446744073709551615"},
                             {kCounter64, "18446744073709551616", 0, "0"},  // modulo 2^64
                             {kCounter64, "12a", -2, "12"},  // the digits before stay
                             {kCounter64, "-1", -2, "0"},
                             {kCounter64, " 5", -2, "0"},
                             {kCounter64, "+5", -2, "0"},
                         }));

// Null text is refused with kErrBadArgument for every numeric kind listed here, and the value
// keeps the 5 it held before.
TEST(NumericValues, NullTextIsRefusedAndChangesNothing) {
  for (int tag : {kInteger, kUnsigned32, kCounter32, kTimeTicks, kCounter64}) {
    ValuePtr value = value_from("5", tag);
    EXPECT_EQ(value->set_string(nullptr), kErrBadArgument) << tag;
    EXPECT_EQ(text_of(value.get()), "5") << tag;
  }
}

// Counter64 exposes two 32-bit halves. set_uint32(7) replaces the whole value, so the high half
// becomes 0. After set_high(1) the value is 1*2^32+7 = 4294967303, and set_low(0) leaves
// 4294967296. get_uint32 reports only the low half, get_length counts one value rather than bytes,
// and set_int32 is not supported.
TEST(NumericValues, Counter64HalvesAndItsThirtyTwoBitView) {
  ValuePtr counter = value_from("18446744073709551615", kCounter64);
  // err is seeded with a non-zero value so the test can tell that the getter really wrote kOk.
  int err = 1;
  EXPECT_EQ(counter->get_high(&err), 0xFFFFFFFFu);
  EXPECT_EQ(err, kOk);
  EXPECT_EQ(counter->get_low(&err), 0xFFFFFFFFu);
  EXPECT_EQ(counter->set_uint32(7), kOk);
  EXPECT_EQ(counter->get_high(nullptr), 0u);
  EXPECT_EQ(counter->get_low(nullptr), 7u);
  EXPECT_EQ(counter->get_uint32(&err), 7u);
  EXPECT_EQ(err, kOk);
  EXPECT_EQ(counter->set_high(1), kOk);
  EXPECT_EQ(counter->get_uint32(nullptr), 7u);  // the low half only
  EXPECT_EQ(text_of(counter.get()), "4294967303");
  EXPECT_EQ(counter->set_low(0), kOk);
  EXPECT_EQ(text_of(counter.get()), "4294967296");
  EXPECT_EQ(counter->get_length(), 1u);
  EXPECT_EQ(counter->set_int32(1), kErrNotSupported);
}

// The INT32_MIN round trip shows the signed extreme is kept exactly, and clear resets the value to
// 0. TimeTicks holds the full unsigned range up to UINT32_MAX.
TEST(NumericValues, IntegerAndUnsignedAccessors) {
  ValuePtr integer = make_value(kInteger);
  int err = 1;
  EXPECT_EQ(integer->set_int32(INT32_MIN), kOk);
  EXPECT_EQ(integer->get_int32(&err), INT32_MIN);
  EXPECT_EQ(err, kOk);
  EXPECT_EQ(text_of(integer.get()), "-2147483648");
  integer->clear();
  EXPECT_EQ(integer->get_int32(nullptr), 0);

  ValuePtr ticks = make_value(kTimeTicks);
  EXPECT_EQ(ticks->set_uint32(UINT32_MAX), kOk);
  EXPECT_EQ(ticks->get_uint32(&err), UINT32_MAX);
  EXPECT_EQ(text_of(ticks.get()), "4294967295");
}

// Table-index encoding of the 32-bit numbers: one sub-identifier, IMPLIED plays no part.
struct NumberIndexCase {
  int tag;
  const char* value;
  const char* index;
};

// For every 32-bit kind and both implied flags, the index is exactly one sub-identifier, and
// Integer -1 is encoded as its unsigned bit pattern 4294967295. append_index adds that
// sub-identifier after "1.3", while write_index replaces the OID's contents with it. read_index
// from "index.8" takes only the first sub-identifier, yields a value equal to the original, and
// leaves the source OID unchanged.
TEST(NumericValues, IndexEncodingIsOneSubIdentifier) {
  const NumberIndexCase cases[] = {
      {kInteger, "-1", "4294967295"},
      {kInteger, "42", "42"},
      {kUnsigned32, "7", "7"},
      {kCounter32, "0", "0"},
      {kTimeTicks, "4294967295", "4294967295"},
  };
  for (const NumberIndexCase& c : cases) {
    for (bool implied : {false, true}) {
      ValuePtr value = value_from(c.value, c.tag);
      EXPECT_EQ(value->get_index_length(implied), 1u);
      OidPtr oid = make_oid("1.3");
      EXPECT_EQ(value->append_index(oid.get(), implied), kOk);
      EXPECT_EQ(oid_text(oid.get()), std::string("1.3.") + c.index);
      EXPECT_EQ(value->write_index(oid.get(), implied), kOk);
      EXPECT_EQ(oid_text(oid.get()), c.index);
      EXPECT_EQ(as_value(oid.get())->get_length(), 1u);

      ValuePtr read = make_value(c.tag);
      OidPtr source = make_oid((std::string(c.index) + ".8").c_str());
      EXPECT_EQ(read->read_index(source.get(), implied, kIndexCountAll), kOk);
      EXPECT_TRUE(read->equals(value.get())) << c.value;
      EXPECT_EQ(oid_text(source.get()), std::string(c.index) + ".8");
    }
  }
}

// A null OID is refused by all three index operations and the value keeps 5. An empty OID returns
// kErrEmpty, and the test then expects get_int32 to report -1. Reading from "7.8" takes 7 and
// leaves the OID text intact.
TEST(NumericValues, IndexOperationsRefuseNullAndReportAnEmptyOid) {
  ValuePtr integer = value_from("5", kInteger);
  EXPECT_EQ(integer->append_index(nullptr, false), kErrBadArgument);
  EXPECT_EQ(integer->write_index(nullptr, false), kErrBadArgument);
  EXPECT_EQ(integer->read_index(nullptr, false, kIndexCountAll), kErrBadArgument);
  EXPECT_EQ(integer->get_int32(nullptr), 5);

  OidPtr empty = make_oid();
  EXPECT_EQ(integer->read_index(empty.get(), false, kIndexCountAll), kErrEmpty);
  EXPECT_EQ(integer->get_int32(nullptr), -1);

  OidPtr seven_eight = make_oid("7.8");
  EXPECT_EQ(integer->read_index(seven_eight.get(), false, kIndexCountAll), kOk);
  EXPECT_EQ(integer->get_int32(nullptr), 7);
  EXPECT_EQ(oid_text(seven_eight.get()), "7.8");
}

// Counter64 reports an index length of 1 yet refuses every index operation. The Null, noSuchObject
// and endOfMibView markers report 0. In every case the OID stays "1.3".
TEST(NumericValues, Counter64AndMarkersHaveNoIndexEncoding) {
  for (int tag : {kCounter64, kNull, kNoSuchObject, kEndOfMibView}) {
    ValuePtr value = make_value(tag);
    EXPECT_EQ(value->get_index_length(false), tag == kCounter64 ? 1u : 0u);
    OidPtr oid = make_oid("1.3");
    EXPECT_EQ(value->append_index(oid.get(), false), kErrNotSupported);
    EXPECT_EQ(value->write_index(oid.get(), false), kErrNotSupported);
    EXPECT_EQ(value->read_index(oid.get(), false, kIndexCountAll), kErrNotSupported);
    EXPECT_EQ(oid_text(oid.get()), "1.3");
  }
}

}  // namespace
