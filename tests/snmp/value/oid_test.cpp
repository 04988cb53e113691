/*
 * Tests OIDs that hold their text: which texts are well formed, how the factories and value
 * operations treat them, how they compare in text order, and how components are read, removed,
 * appended, taken and turned into or out of table indexes. After nearly every change, expect_oid
 * checks the text and checks that the OID's component count equals the count of a fresh OID made
 * from that text. An operation that edits the text but not the cached count therefore fails there.
 * Allocation failures are forced with qar_memory_fail_after and undone with qar_memory_reset
 * before any check runs.
 */
#include "value_support.h"

#include "support/failing_heap.h"

#include <cstdint>
#include <vector>

namespace {

using namespace std::string_literals;

// The count that a fresh OID of the same text reports: the cached count must always agree with it.
size_t fresh_count(const IQasOid* oid) {
  // Builds a new OID from the text and returns its count, so the count is derived without the
  // OID's own cached value.
  return as_value(make_oid(oid_text(oid).c_str()).get())->get_length();
}

void expect_oid(const IQasOid* oid, const std::string& text) {
  EXPECT_EQ(oid_text(oid), text);
  // The count comes through a non-const value pointer, hence the const_cast.
  EXPECT_EQ(as_value(const_cast<IQasOid*>(oid))->get_length(), fresh_count(oid)) << text;
}

// Only syntax is checked here: "0" and "4294967296.10" are well formed, though the codec refuses a
// single component and values above 32 bits.
TEST(Oid, WellFormedTexts) {
  for (const char* text : {"", "0", "1.3.6.1", "1.0.2", "0.0", "4294967296.10"}) {
    EXPECT_TRUE(as_value(make_oid(text).get())->is_valid()) << text;
  }
  for (const char* text :
       {".1.3", "1.3.", "1..3", "01.3", "1.03", "-1.3", "1.3a", "1. 3", " 1", ".", "+1"}) {
    EXPECT_FALSE(as_value(make_oid(text).get())->is_valid()) << text;
  }
  OidPtr with_nul = make_oid();
  // The three bytes are '1', a NUL and '2', so a NUL inside the bytes makes the text malformed.
  ASSERT_EQ(
      as_value(with_nul.get())->set_bytes(reinterpret_cast<const unsigned char*>("1\0002"), 3),
      kOk);
  EXPECT_FALSE(as_value(with_nul.get())->is_valid());
}

TEST(Oid, FactoriesCheckTheText) {
  int err = 1;
  OidPtr oid(qas_create_oid_from_string("1.3.6.1", &err));
  ASSERT_NE(oid, nullptr);
  EXPECT_EQ(err, kOk);
  expect_oid(oid.get(), "1.3.6.1");

  EXPECT_EQ(qas_create_oid_from_string("1.3.06", &err), nullptr);
  EXPECT_EQ(err, kErrBadArgument);

  // A null text gives an empty OID with kOk.
  OidPtr empty(qas_create_oid_from_string(nullptr, &err));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(err, kOk);
  EXPECT_EQ(as_value(empty.get())->get_length(), 0u);

  qar_memory_fail_after(0);
  // With 0 the OID object itself cannot be allocated, so the factory returns nullptr and reports
  // kErrNoMemory.
  EXPECT_EQ(qas_create_oid(&err), nullptr);
  qar_memory_reset();
  EXPECT_EQ(err, kErrNoMemory);
}

struct CompareCase {
  const char* mine;
  const char* other;
  int relation;
};

TEST(Oid, CompareGivesTheRelationInTextOrder) {
  // Text order, byte by byte: "1.3.10" sorts before "1.3.9" because '1' < '9', and "2" sorts after
  // "10". "1.3.6" is not a prefix of "1.3.61", only shorter. The 0xb0 byte sorts after '.', so
  // bytes compare as unsigned.
  const CompareCase cases[] = {
      {"1.3.6", "1.3.6", kOidEqual},
      {"1.3.6", "1.3.6.1", kOidPrefixOfOther},
      {"1.3.6.1", "1.3.6", kOidOtherIsPrefix},
      {"1.3.6", "1.3.61", kOidSortsFirst},
      {"1.3.61", "1.3.6", kOidSortsAfter},
      {"1.3.10", "1.3.9", kOidSortsFirst},
      {"1.3.9", "1.3.10", kOidSortsAfter},
      {"", "", kOidEqual},
      {"", "1", kOidSortsFirst},
      {"1", "", kOidSortsAfter},
      {"1.3", "1.3.", kOidPrefixOfOther},
      {"2", "10", kOidSortsAfter},
      {"1.3.6\xb0", "1.3.6.1", kOidSortsAfter},
  };
  for (const CompareCase& c : cases) {
    OidPtr mine = make_oid(c.mine);
    int err = 1;
    EXPECT_EQ(mine->compare(c.other, &err), c.relation) << c.mine << " with " << c.other;
    EXPECT_EQ(err, kOk);
    OidPtr other = make_oid(c.other);
    EXPECT_EQ(mine->compare_oid(other.get(), &err), c.relation) << c.mine << " with " << c.other;
  }
  OidPtr oid = make_oid("1.3");
  int err = 0;
  // A null other gives -1 with kErrBadArgument.
  EXPECT_EQ(oid->compare(nullptr, &err), -1);
  EXPECT_EQ(err, kErrBadArgument);
  err = 0;
  EXPECT_EQ(oid->compare_oid(nullptr, &err), -1);
  EXPECT_EQ(err, kErrBadArgument);
}

TEST(Oid, ComponentsReadAsDecimalModulo2To32) {
  OidPtr oid = make_oid("1.3.6.1");
  IQasValue* value = as_value(oid.get());
  int err = 1;
  const uint32_t expected[] = {1, 3, 6, 1};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(value->get_element(i, &err), expected[i]);
    EXPECT_EQ(err, kOk);
  }
  EXPECT_EQ(value->get_element(2, &err), 6u);  // backwards after the cursor moved on
  EXPECT_EQ(value->get_element(4, &err), 0xFFFFFFFFu);
  EXPECT_EQ(err, kErrOutOfRange);
  EXPECT_EQ(value->get_element(SIZE_MAX, &err), 0xFFFFFFFFu);
  EXPECT_EQ(err, kErrOutOfRange);
  EXPECT_EQ(value->get_uint32(&err), 1u);
  EXPECT_EQ(err, kOk);

  // Components wrap modulo 2^32: 4294967296 reads as 0 and 4294967297 as 1.
  OidPtr big = make_oid("4294967296.4294967297.4294967295");
  EXPECT_EQ(as_value(big.get())->get_element(0, &err), 0u);
  EXPECT_EQ(as_value(big.get())->get_element(1, &err), 1u);
  EXPECT_EQ(as_value(big.get())->get_element(2, &err), 4294967295u);

  OidPtr empty = make_oid();
  // Reading the empty OID reports kErrEmpty, yet get_uint32 on it gives 0 with kOk.
  EXPECT_EQ(as_value(empty.get())->get_element(0, &err), 0xFFFFFFFFu);
  EXPECT_EQ(err, kErrEmpty);
  EXPECT_EQ(as_value(empty.get())->get_uint32(&err), 0u);
  EXPECT_EQ(err, kOk);
}

struct RemoveCase {
  size_t start;
  size_t count;
  int status;
  const char* result;
};

TEST(Oid, RemoveKeepsOneDotBetweenWhatStays) {
  // count is clipped to the components after start, so {2, SIZE_MAX} leaves "1.3". A start equal
  // to the count (5) or SIZE_MAX is refused and leaves the OID whole, with no overflow from start
  // plus count. Removing nothing from a non-empty OID succeeds.
  const RemoveCase cases[] = {
      {1, 2, 0, "1.1.4"},
      {0, 2, 0, "6.1.4"},
      {3, 10, 0, "1.3.6"},
      {5, 1, -2, "1.3.6.1.4"},
      {0, 5, 0, ""},
      {0, 0, 0, "1.3.6.1.4"},
      {2, SIZE_MAX, 0, "1.3"},
      {4, 1, 0, "1.3.6.1"},
      {4, SIZE_MAX, 0, "1.3.6.1"},
      {SIZE_MAX, SIZE_MAX, -2, "1.3.6.1.4"},
      {0, 1, 0, "3.6.1.4"},
      {3, 1, 0, "1.3.6.4"},
  };
  for (const RemoveCase& c : cases) {
    OidPtr oid = make_oid("1.3.6.1.4");
    EXPECT_EQ(oid->remove(c.start, c.count), c.status) << c.start << "," << c.count;
    expect_oid(oid.get(), c.result);
  }
  OidPtr empty = make_oid();
  // On the empty OID, even removing nothing is refused.
  EXPECT_EQ(empty->remove(0, 0), kErrBadArgument);
  EXPECT_EQ(empty->remove(0, 1), kErrBadArgument);

  // Texts with empty components still keep the count in step with the text.
  struct Malformed {
    const char* oid;
    size_t start;
    size_t count;
    const char* result;
  };
  // Empty components still count: "1." has two, "." has two and ".." has three, so removing the
  // middle of ".." leaves ".".
  for (Malformed c : {Malformed{"1.", 0, 1, ""}, Malformed{".", 1, 1, ""},
                      Malformed{"..", 1, 1, "."}, Malformed{"1..3", 1, 1, "1.3"}}) {
    OidPtr oid = make_oid(c.oid);
    EXPECT_EQ(oid->remove(c.start, c.count), kOk) << c.oid;
    expect_oid(oid.get(), c.result);
  }
}

TEST(Oid, RemovePrefixNeedsAPrefixOrTheWholeOid) {
  struct Case {
    const char* prefix;
    int status;
    const char* result;
  };
  for (Case c :
       {Case{"1.3", 0, "6.1"}, Case{"1.3.6.1", 0, ""}, Case{"1.3.61", -2, "1.3.6.1"},
        Case{"1.3.6.1.5", -2, "1.3.6.1"}, Case{"", -2, "1.3.6.1"}, Case{"1.4", -2, "1.3.6.1"}}) {
    OidPtr oid = make_oid("1.3.6.1");
    EXPECT_EQ(oid->remove_prefix(c.prefix), c.status) << c.prefix;
    expect_oid(oid.get(), c.result);
    OidPtr by_oid = make_oid("1.3.6.1");
    OidPtr prefix = make_oid(c.prefix);
    EXPECT_EQ(by_oid->remove_prefix_oid(prefix.get()), c.status) << c.prefix;
    expect_oid(by_oid.get(), c.result);
  }
  OidPtr oid = make_oid("1.3");
  EXPECT_EQ(oid->remove_prefix(nullptr), kErrBadArgument);
  EXPECT_EQ(oid->remove_prefix_oid(nullptr), kErrBadArgument);
  // An OID is a whole prefix of itself, so removing it leaves the empty name.
  EXPECT_EQ(oid->remove_prefix_oid(oid.get()), kOk);
  expect_oid(oid.get(), "");
  OidPtr empty = make_oid();
  // The empty prefix is refused even on the empty OID.
  EXPECT_EQ(empty->remove_prefix(""), kErrBadArgument);
}

TEST(Oid, AppendingKeepsTheCountCurrent) {
  OidPtr oid = make_oid();
  // On the empty OID the first component is written with no leading dot.
  EXPECT_EQ(oid->append_sub_id(0), kOk);
  expect_oid(oid.get(), "0");
  oid = make_oid("1.3");
  EXPECT_EQ(oid->append("0"), kOk);
  expect_oid(oid.get(), "1.3.0");
  // Appending an empty or null text succeeds and changes nothing.
  EXPECT_EQ(oid->append(""), kOk);
  EXPECT_EQ(oid->append(nullptr), kOk);
  expect_oid(oid.get(), "1.3.0");
  EXPECT_EQ(oid->append_sub_id(4294967295u), kOk);
  expect_oid(oid.get(), "1.3.0.4294967295");

  oid = make_oid("1.3");
  OidPtr tail = make_oid("6.1");
  EXPECT_EQ(oid->append_oid(tail.get()), kOk);
  expect_oid(oid.get(), "1.3.6.1");
  EXPECT_EQ(as_value(oid.get())->get_length(), 4u);
  EXPECT_EQ(oid->append_oid(make_oid().get()), kOk);
  EXPECT_EQ(oid->append_oid(nullptr), kErrBadArgument);
  expect_oid(oid.get(), "1.3.6.1");
  OidPtr empty = make_oid();
  EXPECT_EQ(empty->append_oid(tail.get()), kOk);
  expect_oid(empty.get(), "6.1");
}

TEST(Oid, AppendingAnOidToItselfDoublesIt) {
  OidPtr oid = make_oid("1.3");
  EXPECT_EQ(oid->append_oid(oid.get()), kOk);
  expect_oid(oid.get(), "1.3.1.3");
  // The text of its own bytes, from the middle.
  size_t length = 0;
  const auto* own = reinterpret_cast<const char*>(as_value(oid.get())->get_bytes(&length, nullptr));
  // own + 4 points at "1.3" inside the OID's own text, so append reads from the buffer it writes
  // to.
  EXPECT_EQ(oid->append(own + 4), kOk);
  expect_oid(oid.get(), "1.3.1.3.1.3");
  EXPECT_EQ(as_value(oid.get())->set_string(oid_text(oid.get()).c_str()), kOk);
  own = reinterpret_cast<const char*>(as_value(oid.get())->get_bytes(&length, nullptr));
  EXPECT_EQ(as_value(oid.get())->set_string(own + 4), kOk);
  expect_oid(oid.get(), "1.3.1.3");
  EXPECT_EQ(as_value(oid.get())->assign(as_value(oid.get())), kOk);
  expect_oid(oid.get(), "1.3.1.3");
}

TEST(Oid, AppendThatCannotGrowReportsAndKeepsTheText) {
  // 63 digits form one component, and with the terminating NUL they fill 64 bytes, so appending
  // must grow the buffer.
  OidPtr oid = make_oid(std::string(63, '1').c_str());  // a full 64-byte buffer
  qar_memory_fail_after(0);
  int status = oid->append_sub_id(5);
  qar_memory_reset();
  EXPECT_EQ(status, kErrNoMemory);
  expect_oid(oid.get(), std::string(63, '1'));
}

struct PrefixCase {
  const char* oid;
  size_t count;
  const char* prefix;
  const char* rest;
};

TEST(Oid, TakePrefixMovesTheLeadingComponents) {
  const PrefixCase cases[] = {
      {"1.3.6.1", 2, "1.3", "6.1"},
      {"1.3.6.1", 4, "1.3.6.1", ""},
      {"1.3.6.1", 9, "1.3.6.1", ""},
      {"1.3.6.1", 1, "1", "3.6.1"},
      {"1.3.6.1", 0, "", "1.3.6.1"},
      {"", 3, "", ""},
      {"", 0, "", ""},
  };
  for (const PrefixCase& c : cases) {
    SCOPED_TRACE(std::string(c.oid) + " count " + std::to_string(c.count));
    OidPtr oid = make_oid(c.oid);
    OidPtr dest = make_oid("9.9.9");
    EXPECT_EQ(oid->take_prefix_into(dest.get(), c.count), kOk);
    expect_oid(dest.get(), c.prefix);
    expect_oid(oid.get(), c.rest);

    oid = make_oid(c.oid);
    int err = 1;
    OidPtr made(oid->take_prefix(c.count, &err));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(err, kOk);
    expect_oid(made.get(), c.prefix);
    expect_oid(oid.get(), c.rest);

    oid = make_oid(c.oid);
    BytesPtr text(oid->take_prefix_text(c.count, &err));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(err, kOk);
    EXPECT_EQ(bytes_text(text.get()), c.prefix);
    expect_oid(oid.get(), c.rest);
  }
  OidPtr oid = make_oid("1.3");
  // A null destination is refused and the OID is left unchanged.
  EXPECT_EQ(oid->take_prefix_into(nullptr, 1), kErrBadArgument);
  EXPECT_EQ(oid->take_prefix_text_into(nullptr, 1), kErrBadArgument);
  expect_oid(oid.get(), "1.3");
}

TEST(Oid, TakePrefixThatCannotBeStoredLeavesTheOid) {
  OidPtr oid = make_oid("1.3.6.1");
  int err = 0;
  qar_memory_fail_after(1);  // the byte string object, then its copy of the prefix
  IQarByteString* text = oid->take_prefix_text(2, &err);
  qar_memory_reset();
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(err, kErrNoMemory);
  expect_oid(oid.get(), "1.3.6.1");

  qar_memory_fail_after(1);  // the OID object, then its text
  IQasOid* prefix = oid->take_prefix(2, &err);
  qar_memory_reset();
  EXPECT_EQ(prefix, nullptr);
  EXPECT_EQ(err, kErrNoMemory);
  expect_oid(oid.get(), "1.3.6.1");
}

TEST(Oid, TakeSubIdReadsAndRemovesTheFirstComponent) {
  OidPtr oid = make_oid("6.1");
  int err = 1;
  EXPECT_EQ(oid->take_sub_id(&err), 6u);
  EXPECT_EQ(err, kOk);
  expect_oid(oid.get(), "1");
  EXPECT_EQ(oid->take_sub_id(&err), 1u);
  expect_oid(oid.get(), "");
  // On the empty OID, take_sub_id returns 0xFFFFFFFF with kErrEmpty.
  EXPECT_EQ(oid->take_sub_id(&err), 0xFFFFFFFFu);
  EXPECT_EQ(err, kErrEmpty);
}

TEST(Oid, ValueOperations) {
  OidPtr oid = make_oid("1.3.6.1");
  IQasValue* value = as_value(oid.get());
  EXPECT_EQ(value->get_type(), kObjectId);
  EXPECT_EQ(value->as_oid(), oid.get());
  EXPECT_EQ(text_of(value), "1.3.6.1");
  EXPECT_EQ(raw_bytes(value), "1.3.6.1");
  // Not implied, the index is the four components plus a leading count, 5; implied, it is 4.
  EXPECT_EQ(value->get_index_length(false), 5u);
  EXPECT_EQ(value->get_index_length(true), 4u);

  int err = 1;
  OidPtr copy(oid->clone(&err));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(err, kOk);
  EXPECT_TRUE(as_value(copy.get())->equals(value));
  ValuePtr value_copy(value->clone(&err));
  ASSERT_NE(value_copy, nullptr);
  EXPECT_EQ(value_copy->as_oid()->compare("1.3.6.1", nullptr), kOidEqual);

  // set_uint32 makes a single-component name.
  EXPECT_EQ(value->set_uint32(42), kOk);
  expect_oid(oid.get(), "42");
  EXPECT_EQ(value->set_string(nullptr), kOk);
  expect_oid(oid.get(), "");
  // Null bytes are refused, while a null string above empties the OID.
  EXPECT_EQ(value->set_bytes(nullptr, 0), kErrBadArgument);
  EXPECT_EQ(value->set_bytes(reinterpret_cast<const unsigned char*>("1.3"), 3), kOk);
  expect_oid(oid.get(), "1.3");
  EXPECT_FALSE(value->equals(as_value(copy.get())));
  EXPECT_EQ(value->assign(as_value(copy.get())), kOk);
  expect_oid(oid.get(), "1.3.6.1");
  value->clear();
  expect_oid(oid.get(), "");
  // get_int32 is not supported on an OID and returns -1.
  EXPECT_EQ(value->get_int32(&err), -1);
  EXPECT_EQ(err, kErrNotSupported);
  EXPECT_EQ(value->set_port(1), kErrNotSupported);
}

// Index operations of the OID on other values and on OIDs.
TEST(OidIndex, AppendAndSetTheEncodingOfAValue) {
  OidPtr oid = make_oid("1.3");
  ValuePtr text = value_from("ab", kOctetString);
  // An octet string index is its length, then one component per byte: 2, 97, 98.
  EXPECT_EQ(oid->append_index(text.get(), false), kOk);
  expect_oid(oid.get(), "1.3.2.97.98");
  EXPECT_EQ(as_value(oid.get())->get_length(), 5u);
  EXPECT_EQ(oid->append_index(nullptr, false), kErrBadArgument);

  ValuePtr gauge = value_from("7", kUnsigned32);
  // set_index replaces the whole OID with the value's index.
  EXPECT_EQ(oid->set_index(gauge.get(), false), kOk);
  expect_oid(oid.get(), "7");
  EXPECT_EQ(oid->set_index(nullptr, false), kErrBadArgument);

  OidPtr value_oid = make_oid("1.3.6");
  // A non-implied OID index starts with its count, 3; the empty OID gives just 0.
  EXPECT_EQ(oid->set_index(as_value(value_oid.get()), false), kOk);
  expect_oid(oid.get(), "3.1.3.6");
  EXPECT_EQ(oid->set_index(as_value(value_oid.get()), true), kOk);
  expect_oid(oid.get(), "1.3.6");
  EXPECT_EQ(oid->append_index(as_value(make_oid().get()), false), kOk);
  expect_oid(oid.get(), "1.3.6.0");
}

TEST(OidIndex, AppendIndexTextParsesATemporaryValue) {
  struct Case {
    const char* text;
    int tag;
    bool implied;
    int status;
    const char* result;
  };
  // "-1" as an integer becomes 4294967295, its 32-bit unsigned form. An IP address takes four
  // components with no count whether implied or not. Texts or tags that cannot make a value leave
  // "1.3" unchanged.
  for (Case c : {Case{"abc", kOctetString, false, 0, "1.3.3.97.98.99"},
                 Case{"10.0.0.1", kIpAddress, true, 0, "1.3.10.0.0.1"},
                 Case{"-1", kInteger, false, 0, "1.3.4294967295"},
                 Case{"1.3.6", kObjectId, false, 0, "1.3.3.1.3.6"},
                 Case{"10.0.0", kIpAddress, false, -2, "1.3"}, Case{"5", 0x03, false, -2, "1.3"},
                 Case{"5", kCounter64, false, -5, "1.3"}}) {
    OidPtr oid = make_oid("1.3");
    EXPECT_EQ(oid->append_index_text(c.text, c.tag, c.implied), c.status) << c.text;
    expect_oid(oid.get(), c.result);
  }
  OidPtr oid = make_oid("1.3");
  EXPECT_EQ(oid->append_index_text(nullptr, kInteger, false), kErrBadArgument);
}

struct TakeIndexCase {
  const char* oid;
  int tag;
  bool implied;
  uint32_t count;
  int status;
  const char* value;  // text of the value taken
  const char* rest;   // the OID afterwards
};

// Lets the test framework name each parameter in failure messages.
void PrintTo(const TakeIndexCase& c, std::ostream* os) {
  *os << "tag " << c.tag << " from '" << c.oid << "'" << (c.implied ? " implied" : "");
}

class OidTakeIndex : public ::testing::TestWithParam<TakeIndexCase> {};

TEST_P(OidTakeIndex, ReadsThenRemovesTheIndex) {
  const TakeIndexCase& c = GetParam();
  OidPtr oid = make_oid(c.oid);
  int err = 1;
  ValuePtr value(oid->take_index(c.tag, &err, c.implied, c.count));
  EXPECT_EQ(err, c.status);
  // A value comes back exactly when the status is 0, and the rest check shows that a failed take
  // leaves the OID whole.
  EXPECT_EQ(value != nullptr, c.status == 0);
  if (value != nullptr) {
    EXPECT_EQ(text_of(value.get()), c.value);
  }
  expect_oid(oid.get(), c.rest);
}

INSTANTIATE_TEST_SUITE_P(Cases, OidTakeIndex,
                         ::testing::ValuesIn(std::vector<TakeIndexCase>{
                             {"2.97.98.5", kOctetString, false, kAll, 0, "ab", "5"},
                             {"3.97.98", kOctetString, false, kAll, -401, "", "3.97.98"},
                             {"97.98.99.7", kOctetString, true, 2, 0, "ab", "99.7"},
                             {"97.98.99", kOctetString, true, kAll, 0, "abc", ""},
                             {"", kOctetString, true, kAll, 0, "", ""},
                             {"", kOctetString, false, kAll, -8, "", ""},
                             {"4.10.0.0.1.9", kIpAddress, false, kAll, 0, "10.0.0.1", "9"},
                             {"1.6.10.0.0.1.0.161", kIpPortAddress, false, kAll, 0, "10.0.0.1/161",
                              ""},
                             {"42.1", kInteger, false, kAll, 0, "42", "1"},
                             {"", kInteger, false, kAll, -8, "", ""},
                             {"3.1.3.6.2", kObjectId, false, kAll, 0, "1.3.6", "2"},
                             {"2.1.3.9", kObjectId, false, kAll, 0, "1.3", "9"},
                             {"5.1.2", kObjectId, false, kAll, -401, "", "5.1.2"},
                             {"1.3.6", kObjectId, true, 2, 0, "1.3", "6"},
                             {"1.3.6", kObjectId, true, 5, -7, "", "1.3.6"},
                             {"2.1000.70000.4", kObjectId, false, kAll, 0, "1000.70000", "4"},
                             {"1.3", 0x03, false, kAll, -2, "", "1.3"},
                             {"1.3", kCounter64, false, kAll, -5, "", "1.3"},
                         }));

TEST(OidIndex, GetIndexReadsWithoutChangingTheOid) {
  OidPtr oid = make_oid("1.3.6");
  int err = 1;
  // get_index reads like take_index but leaves the OID unchanged.
  ValuePtr all(oid->get_index(kObjectId, &err, true));
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(text_of(all.get()), "1.3.6");
  expect_oid(oid.get(), "1.3.6");

  OidPtr counted = make_oid("2.1.3.9");
  ValuePtr two(counted->get_index(kObjectId, &err, false));
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(text_of(two.get()), "1.3");
  expect_oid(counted.get(), "2.1.3.9");

  // A leading count of 2 does not make an IP address, so this read reports kErrBadIndex.
  EXPECT_EQ(counted->get_index(kIpAddress, &err, false), nullptr);
  EXPECT_EQ(err, kErrBadIndex);
  EXPECT_EQ(counted->get_index_into(nullptr, false), kErrBadArgument);
  EXPECT_EQ(counted->take_index_into(nullptr, false, kAll), kErrBadArgument);
}

TEST(OidIndex, OidReadsFromAndWritesIntoItself) {
  OidPtr oid = make_oid("1.3.6");
  IQasValue* value = as_value(oid.get());
  // Appending its own index adds the count 3 and its three components.
  EXPECT_EQ(value->append_index(oid.get(), false), kOk);
  expect_oid(oid.get(), "1.3.6.3.1.3.6");
  // write_index replaces the OID with the value's index, the count 7 followed by the seven
  // components; read_index then reverses this.
  EXPECT_EQ(value->write_index(oid.get(), false), kOk);
  expect_oid(oid.get(), "7.1.3.6.3.1.3.6");
  EXPECT_EQ(value->read_index(oid.get(), false, kAll), kOk);
  expect_oid(oid.get(), "1.3.6.3.1.3.6");
  EXPECT_EQ(oid->set_index(value, true), kOk);
  expect_oid(oid.get(), "1.3.6.3.1.3.6");
  // With itself as destination, only the three taken components remain.
  EXPECT_EQ(oid->take_prefix_into(oid.get(), 3), kOk);
  expect_oid(oid.get(), "1.3.6");
}

}  // namespace
