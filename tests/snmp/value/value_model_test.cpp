#include "snmp/value/iqas_value_visitor.h"
#include "snmp/value/qas_unsigned32.h"
#include "snmp/value/qas_value_base.h"
#include "value_support.h"

#include "support/failing_heap.h"

#include <algorithm>
#include <vector>

namespace {

using namespace std::string_literals;

// Answers each operation with its place in the visitor (1 to 13) and remembers what it was given.
class RecordingVisitor : public IQasValueVisitor {
 public:
  int visit_oid(IQasOid* oid) override { return seen(1, oid); }
  int visit_octet_string(IQasValue* v) override { return seen(2, v); }
  int visit_integer(IQasValue* v) override { return seen(3, v); }
  int visit_null(IQasValue* v) override { return seen(4, v); }
  int visit_counter32(IQasValue* v) override { return seen(5, v); }
  int visit_unsigned32(IQasValue* v) override { return seen(6, v); }
  int visit_time_ticks(IQasValue* v) override { return seen(7, v); }
  int visit_counter64(IQasValue* v) override { return seen(8, v); }
  int visit_ip_address(IQasValue* v) override { return seen(9, v); }
  int visit_ipv6_address(IQasValue* v) override { return seen(10, v); }
  int visit_ip_port_address(IQasValue* v) override { return seen(11, v); }
  int visit_ipx_address(IQasValue* v) override { return seen(12, v); }
  int visit_exception(IQasValue* v) override { return seen(13, v); }

  const void* last = nullptr;

 private:
  int seen(int op, const void* what) {
    last = what;
    return op;
  }
};

struct TagCase {
  int tag;
  int visit;      // the visitor operation that accept calls
  size_t length;  // get_length of a new value
  std::string text;
  int text_status;
  std::vector<unsigned> class_ids;  // besides 0xFF00 and 0xF000FF00
};

std::vector<TagCase> tag_cases() {
  return {
      {0x02, 3, 1, "0", 0, {0xF0000002}},
      {0x04, 2, 0, "", 0, {0xF0000004}},
      {0x05, 4, 0, "", -5, {0xF0000005}},
      {0x06, 1, 0, "", 0, {6, 0xF0000006}},
      {0x40, 9, 4, "0.0.0.0", 0, {0xF0000040, 0xF0000004}},
      {0x41, 5, 1, "0", 0, {0xF0000041, 0xF0000042}},
      {0x42, 6, 1, "0", 0, {0xF0000042}},
      {0x43, 7, 1, "0", 0, {0xF0000043, 0xF0000042}},
      {0x44, 2, 0, "", 0, {0xF0000044, 0xF0000004}},
      {0x46, 8, 1, "0", 0, {0xF0000046}},
      {0x48, 10, 16, "0:0:0:0:0:0:0:0", 0, {0xF0000048, 0xF0000004}},
      {0x80, 13, 0, "", -5, {0xF000FF01}},
      {0x81, 13, 0, "", -5, {0xF000FF01}},
      {0x82, 13, 0, "", -5, {0xF000FF01}},
      {0xFF02, 11, 6, "0.0.0.0/0", 0, {0xF000FF02, 0xF0000004}},
      {0xFF03, 12, 12, std::string("00000000:000000000000/0\0", 24), 0, {0xF000FF03, 0xF0000004}},
  };
}

const unsigned kEveryClassId[] = {
    0xF0000002, 0xF0000004, 0xF0000005, 0xF0000006, 0xF0000040, 0xF0000041, 0xF0000042,
    0xF0000043, 0xF0000044, 0xF0000046, 0xF0000048, 0xF000FF02, 0xF000FF03, 0xF000FF01,
    6,          0xF0000080, 0xF0000081, 0xF0000082, 0xF0000000, 0x1234,     0};

class ValueTag : public ::testing::TestWithParam<TagCase> {};

TEST_P(ValueTag, NewValueHasItsTagVisitorTextAndViews) {
  const TagCase& c = GetParam();
  ValuePtr value = make_value(c.tag);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->get_type(), c.tag);
  EXPECT_TRUE(value->is_valid());
  EXPECT_EQ(value->get_length(), c.length);

  RecordingVisitor visitor;
  EXPECT_EQ(value->accept(&visitor), c.visit);
  const void* expected_seen =
      c.tag == kObjectId ? static_cast<const void*>(value->as_oid()) : value.get();
  EXPECT_EQ(visitor.last, expected_seen);
  EXPECT_EQ(value->accept(nullptr), kErrBadArgument);

  int status = 1;
  EXPECT_EQ(text_of(value.get(), &status), c.text);
  EXPECT_EQ(status, c.text_status);

  void* view = nullptr;
  value->query_interface(kIidValue, &view);
  EXPECT_EQ(view, static_cast<void*>(value.get()));
  value->query_interface(kIidValueBase, &view);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(static_cast<IQasValue*>(static_cast<QasValueBase*>(view)), value.get());
  for (unsigned id : kEveryClassId) {
    view = reinterpret_cast<void*>(1);
    value->query_interface(id, &view);
    bool answered = std::find(c.class_ids.begin(), c.class_ids.end(), id) != c.class_ids.end();
    EXPECT_EQ(view != nullptr, answered) << std::hex << "id 0x" << id;
  }
  value->query_interface(kIidValue, nullptr);  // a null out does nothing
  EXPECT_EQ(value->as_oid() != nullptr, c.tag == kObjectId);
}

TEST_P(ValueTag, CloneIsAnEqualSeparateValue) {
  const TagCase& c = GetParam();
  ValuePtr value = make_value(c.tag);
  int err = 1;
  ValuePtr copy(value->clone(&err));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(err, kOk);
  EXPECT_NE(copy.get(), value.get());
  EXPECT_EQ(copy->get_type(), c.tag);
  EXPECT_TRUE(copy->equals(value.get()));
  EXPECT_TRUE(value->equals(copy.get()));
  EXPECT_FALSE(value->equals(nullptr));
  EXPECT_EQ(value->assign(copy.get()), kOk);
  EXPECT_EQ(value->assign(value.get()), kOk);
  EXPECT_EQ(value->assign(nullptr), kErrBadArgument);
}

TEST_P(ValueTag, FailingAllocationLeavesNothingBehind) {
  const TagCase& c = GetParam();
  // The object itself, then (address classes) the bytes that init reserves.
  for (unsigned successes = 0; successes < 2; ++successes) {
    qar_memory_fail_after(successes);
    int err = 0;
    IQasValue* value = qas_create_value(c.tag, &err);
    qar_memory_reset();
    if (value == nullptr) {
      EXPECT_EQ(err, kErrNoMemory);
    } else {
      EXPECT_EQ(err, kOk);
      value->release();
    }
  }
  ValuePtr value = make_value(c.tag);
  qar_memory_fail_after(0);
  int err = 0;
  IQasValue* copy = value->clone(&err);
  qar_memory_reset();
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(err, kErrNoMemory);
}

INSTANTIATE_TEST_SUITE_P(EveryTag, ValueTag, ::testing::ValuesIn(tag_cases()),
                         [](const auto& info) {
                           return "tag_0x" + std::to_string(info.param.tag);
                         });

TEST(ValueFactory, RefusesTagsOutsideTheSet) {
  for (int tag : {0x00, 0x01, 0x03, 0x07, 0x45, 0x47, 0x83, 0xFF00, 0xFF01, 0xFF04, -1}) {
    int err = 0;
    EXPECT_EQ(qas_create_value(tag, &err), nullptr) << tag;
    EXPECT_EQ(err, kErrBadArgument) << tag;
  }
  EXPECT_EQ(qas_create_value(0x03, nullptr), nullptr);
}

struct FactoryCase {
  const char* name;
  IQasValue* (*make)(int* err);
  int status;
  std::string text;
};

TEST(ValueFactory, TypedFactoriesSetTheValueOrReleaseIt) {
  const FactoryCase cases[] = {
      {"int into INTEGER", [](int* e) { return qas_create_int_value(-7, kInteger, e); }, 0, "-7"},
      {"int into Gauge32", [](int* e) { return qas_create_int_value(5, kUnsigned32, e); }, -5, ""},
      {"int into bad tag", [](int* e) { return qas_create_int_value(5, 0x03, e); }, -2, ""},
      {"uint into Gauge32",
       [](int* e) { return qas_create_uint_value(4294967295u, kUnsigned32, e); }, 0, "4294967295"},
      {"uint into IpAddress",
       [](int* e) { return qas_create_uint_value(0x0a000002, kIpAddress, e); }, 0, "10.0.0.2"},
      {"uint into INTEGER", [](int* e) { return qas_create_uint_value(1, kInteger, e); }, -5, ""},
      {"uint into OID", [](int* e) { return qas_create_uint_value(42, kObjectId, e); }, 0, "42"},
      {"text without digits",
       [](int* e) { return qas_create_value_from_string("abc", kInteger, e); }, 0, "0"},
      {"null text", [](int* e) { return qas_create_value_from_string(nullptr, kInteger, e); }, -2,
       ""},
      {"malformed OID", [](int* e) { return qas_create_value_from_string("1.3.06", kObjectId, e); },
       -2, ""},
      {"good OID", [](int* e) { return qas_create_value_from_string("1.3.6.1", kObjectId, e); }, 0,
       "1.3.6.1"},
      {"short address",
       [](int* e) { return qas_create_value_from_string("10.1.2", kIpAddress, e); }, -2, ""},
      {"bad Counter64", [](int* e) { return qas_create_value_from_string("12a", kCounter64, e); },
       -2, ""},
      {"Counter64 halves", [](int* e) { return qas_create_counter64(1, 0, e); }, 0, "4294967296"},
  };
  for (const FactoryCase& c : cases) {
    int err = 1;
    ValuePtr value(c.make(&err));
    EXPECT_EQ(err, c.status) << c.name;
    EXPECT_EQ(value != nullptr, c.status == 0) << c.name;
    if (value != nullptr) {
      EXPECT_EQ(text_of(value.get()), c.text) << c.name;
    }
  }
}

TEST(ValueModel, ValuesOfDifferentTagsNeverAssignOrCompareEqual) {
  ValuePtr counter = make_value(kCounter32);
  ValuePtr gauge = make_value(kUnsigned32);
  ASSERT_EQ(counter->set_uint32(5), kOk);
  ASSERT_EQ(gauge->set_uint32(9), kOk);
  EXPECT_EQ(gauge->assign(counter.get()), kErrBadArgument);
  EXPECT_EQ(gauge->get_uint32(nullptr), 9u);
  ASSERT_EQ(gauge->set_uint32(5), kOk);
  EXPECT_FALSE(gauge->equals(counter.get()));
  EXPECT_FALSE(counter->equals(gauge.get()));

  ValuePtr no_object = make_value(kNoSuchObject);
  ValuePtr no_instance = make_value(kNoSuchInstance);
  EXPECT_FALSE(no_object->equals(no_instance.get()));
  EXPECT_EQ(no_object->assign(no_instance.get()), kErrBadArgument);
  EXPECT_TRUE(no_object->equals(make_value(kNoSuchObject).get()));

  ValuePtr text = value_from("ab", kOctetString);
  ValuePtr opaque = value_from("ab", kOpaque);
  EXPECT_FALSE(text->equals(opaque.get()));
  EXPECT_EQ(text->assign(opaque.get()), kErrBadArgument);
}

TEST(ValueModel, AssignCopiesContentsOfTheSameTag) {
  struct Case {
    int tag;
    const char* text;
  };
  for (Case c : {Case{kInteger, "-12"}, Case{kTimeTicks, "360000"},
                 Case{kCounter64, "18446744073709551615"}, Case{kOctetString, "hello"},
                 Case{kIpAddress, "10.1.2.3"}, Case{kIpPortAddress, "10.0.0.1/161"},
                 Case{kIpv6Address, "fe80:0:0:0:0:0:0:1"}, Case{kObjectId, "1.3.6.1"}}) {
    ValuePtr source = value_from(c.text, c.tag);
    ValuePtr target = make_value(c.tag);
    EXPECT_FALSE(target->equals(source.get())) << c.text;
    ASSERT_EQ(target->assign(source.get()), kOk) << c.text;
    EXPECT_TRUE(target->equals(source.get())) << c.text;
    EXPECT_EQ(text_of(target.get()), c.text);
    target->clear();
    EXPECT_TRUE(target->equals(make_value(c.tag).get())) << c.text;
  }
}

TEST(ValueModel, OperationsAClassDoesNotOfferAreRefused) {
  ValuePtr integer = make_value(kInteger);
  ValuePtr gauge = make_value(kUnsigned32);
  ValuePtr octets = make_value(kOctetString);
  ValuePtr ip = make_value(kIpAddress);
  ValuePtr null = make_value(kNull);
  int err = 0;

  EXPECT_EQ(gauge->get_int32(&err), -1);
  EXPECT_EQ(err, kErrNotSupported);
  EXPECT_EQ(integer->get_uint32(&err), 0xFFFFFFFFu);
  EXPECT_EQ(err, kErrNotSupported);
  EXPECT_EQ(integer->get_high(&err), 0xFFFFFFFFu);
  EXPECT_EQ(err, kErrNotSupported);
  EXPECT_EQ(gauge->get_low(&err), 0xFFFFFFFFu);
  EXPECT_EQ(err, kErrNotSupported);
  EXPECT_EQ(ip->get_port(&err), 0xFFFF);
  EXPECT_EQ(err, kErrNotSupported);
  size_t length = 7;
  EXPECT_EQ(integer->get_bytes(&length, &err), nullptr);
  EXPECT_EQ(err, kErrNotSupported);
  EXPECT_EQ(integer->get_element(0, &err), 0xFFFFFFFFu);
  EXPECT_EQ(err, kErrNotSupported);

  EXPECT_EQ(integer->set_uint32(1), kErrNotSupported);
  EXPECT_EQ(gauge->set_int32(1), kErrNotSupported);
  EXPECT_EQ(gauge->set_high(1), kErrNotSupported);
  EXPECT_EQ(integer->set_low(1), kErrNotSupported);
  EXPECT_EQ(octets->set_port(1), kErrNotSupported);
  EXPECT_EQ(ip->set_port(1), kErrNotSupported);
  EXPECT_EQ(null->set_string("1"), kErrNotSupported);
  EXPECT_EQ(integer->set_bytes(reinterpret_cast<const unsigned char*>("a"), 1), kErrNotSupported);
  for (int tag : {kOctetString, kOpaque, kIpv6Address, kIpxAddress}) {
    EXPECT_EQ(make_value(tag)->set_uint32(1), kErrNotSupported) << tag;
  }

  // A failed conversion still hands out a byte string, which the caller releases.
  BytesPtr bytes(integer->to_bytes(&err));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(err, kErrNotSupported);
  EXPECT_EQ(bytes->get_length(), 0u);
  EXPECT_EQ(integer->to_bytes_into(nullptr), kErrBadArgument);
  EXPECT_EQ(integer->to_string_into(nullptr), kErrBadArgument);
}

TEST(ValueModel, ConversionsReportAByteStringThatCannotBeMade) {
  ValuePtr integer = value_from("42", kInteger);
  int err = 0;
  qar_memory_fail_after(0);
  IQarByteString* text = integer->to_string(&err);
  qar_memory_reset();
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(err, kErrNoMemory);
}

TEST(ValueModel, ByteStringArgumentsFeedTheTextAndByteSetters) {
  ValuePtr integer = make_value(kInteger);
  QarByteString text;
  ASSERT_EQ(text.assign_cstr("-15"), kOk);
  EXPECT_EQ(integer->set_string_from(&text), kOk);
  EXPECT_EQ(integer->get_int32(nullptr), -15);
  EXPECT_EQ(integer->set_string_from(nullptr), kErrBadArgument);
  // An empty byte string is the empty text, which reads as 0.
  QarByteString empty;
  EXPECT_EQ(integer->set_string_from(&empty), kOk);
  EXPECT_EQ(integer->get_int32(nullptr), 0);

  ValuePtr octets = make_value(kOctetString);
  QarByteString raw;
  ASSERT_EQ(raw.assign("a\0b", 3), kOk);
  EXPECT_EQ(octets->set_bytes_from(&raw), kOk);
  EXPECT_EQ(raw_bytes(octets.get()), std::string("a\0b", 3));
  EXPECT_EQ(octets->set_bytes_from(nullptr), kErrBadArgument);
  EXPECT_EQ(octets->set_bytes_from(&empty), kOk);
  EXPECT_EQ(octets->get_length(), 0u);

  QarByteString out;
  ASSERT_EQ(out.assign_cstr("old"), kOk);
  ValuePtr ip = value_from("192.168.0.1", kIpAddress);
  EXPECT_EQ(ip->to_bytes_into(&out), kOk);
  EXPECT_EQ(bytes_text(&out), "\xc0\xa8\x00\x01"s);
}

TEST(ValueModel, ClassViewsReachTheClassTheyName) {
  ValuePtr ticks = value_from("99", kTimeTicks);
  void* view = nullptr;
  ticks->query_interface(kIidClassBase + kUnsigned32, &view);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(static_cast<QasUnsigned32*>(view)->get_uint32(nullptr), 99u);
  make_value(kUnsigned32)->query_interface(kIidClassBase + kTimeTicks, &view);
  EXPECT_EQ(view, nullptr);
}

}  // namespace
