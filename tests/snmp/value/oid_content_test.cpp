// OIDs that hold only their BER content (as the decoder leaves short canonical names): every way of
// reading them gives the text a decoded OID always had, a text that cannot be made leaves them as
// they were, and copies keep the content.
#include "snmp/ber/codec_support.h"
#include "value_support.h"

#include "corvane/qar_status.h"
#include "snmp/value/qas_value_text.h"
#include "support/failing_heap.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// content is written as hex bytes separated by spaces; text is the name the decoder has always
// produced for that content.
struct HeldContent {
  const char* content;  // hex
  const char* text;
};

// 2b followed by 39 bytes of 01 is 40 content bytes and 41 components. kTooLong has one byte more,
// so the decoder makes text of it instead of keeping the content.
const std::string kLongest = repeated("2b", " 01", 39);  // 40 bytes: still kept alone
const std::string kLongestText = repeated("1.3", ".1", 39);
const std::string kTooLong = repeated("2b", " 01", 40);
const std::string kTooLongText = repeated("1.3", ".1", 40);

// Content the OID holds alone.
const std::vector<HeldContent> kKept = {
    {"", ""},
    {"2b 06 01 02 01 01 05 00", "1.3.6.1.2.1.1.5.0"},
    {"00", "0.0"},
    {"27", "0.39"},
    {"28", "1.0"},
    {"4f 01", "1.39.1"},
    {"50", "2.0"},
    {"8f ff ff ff 7f", "2.4294967215"},
    {"2b 8f ff ff ff 7f 81 80 00 00 0a 09", "1.3.4294967295.16384.0.10.9"},
    {kLongest.c_str(), kLongestText.c_str()},
};

// Content the decoder turns into text at once: too long to keep, or not in canonical form.
const std::vector<HeldContent> kMadeText = {
    {kTooLong.c_str(), kTooLongText.c_str()},
    {"2b 80 01", "1.3.1"},
    {"80 2b 06", "1.3.6"},
};

// Starts from an empty OID and gives it only content through set_ber. The EXPECT fails the test
// when set_ber refuses the content, and the OID is returned either way.
OidPtr held(const char* content_hex) {
  OidPtr oid = make_oid();
  Bytes content = hex(content_hex);
  EXPECT_TRUE(QasOid::from(oid.get())->set_ber(content.data(), content.size())) << content_hex;
  return oid;
}

// Splits on dots and reads each piece with stoul; when no dot remains, substr with npos takes the
// rest. Empty text gives no components, matching the empty content. Used only on the well-formed
// texts of kKept.
std::vector<uint32_t> components_of(const std::string& text) {
  std::vector<uint32_t> out;
  if (text.empty()) return out;
  for (size_t at = 0;;) {
    size_t dot = text.find('.', at);
    out.push_back(static_cast<uint32_t>(std::stoul(text.substr(at, dot - at))));
    if (dot == std::string::npos) return out;
    at = dot + 1;
  }
}

// Each way a text leaves an OID; every path starts from an OID of its own.
struct ReadPath {
  const char* name;
  std::function<std::string(IQasOid*)> read;
};

// Each reader turns the OID into text by a different route. Readers that write into another OID
// start that OID from text, so they also show that a content-only OID mixes with text OIDs.
const std::vector<ReadPath> kReadPaths = {
    {"text", [](IQasOid* o) { return oid_text(o); }},
    {"get_text",
     [](IQasOid* o) {
       const char* text = nullptr;
       size_t length = 0;
       EXPECT_EQ(QasOid::from(o)->get_text(&text, &length), kOk);
       return std::string(text, length);
     }},
    {"get_bytes", [](IQasOid* o) { return raw_bytes(as_value(o)); }},
    {"to_string", [](IQasOid* o) { return text_of(as_value(o)); }},
    {"take_prefix_text",
     [](IQasOid* o) {
       int err = 1;
       // A SIZE_MAX count takes every component. A null result becomes "(null)", so the failure
       // names it instead of dereferencing null.
       BytesPtr text(o->take_prefix_text(SIZE_MAX, &err));
       EXPECT_EQ(err, kOk);
       return text == nullptr ? std::string("(null)") : bytes_text(text.get());
     }},
    {"take_prefix_into",
     [](IQasOid* o) {
       // dest starts as "9.9", so the check shows that the prefix replaces what it held.
       OidPtr dest = make_oid("9.9");
       EXPECT_EQ(o->take_prefix_into(dest.get(), SIZE_MAX), kOk);
       return oid_text(dest.get());
     }},
    {"clone",
     [](IQasOid* o) {
       int err = 1;
       OidPtr copy(o->clone(&err));
       EXPECT_EQ(err, kOk);
       return oid_text(copy.get());
     }},
    {"assign to a text OID",
     [](IQasOid* o) {
       OidPtr dest = make_oid("9.9");
       EXPECT_EQ(as_value(dest.get())->assign(as_value(o)), kOk);
       return oid_text(dest.get());
     }},
    {"append_oid",
     [](IQasOid* o) {
       OidPtr dest = make_oid("9");
       EXPECT_EQ(dest->append_oid(o), kOk);
       std::string text = oid_text(dest.get());
       // dest starts as "9", so "9." is cut off. When nothing was appended the text is just "9"
       // and the result is empty, which matches the empty content.
       return text.size() > 2 ? text.substr(2) : std::string();
     }},
    {"append_index (implied)",
     [](IQasOid* o) {
       OidPtr dest = make_oid();
       // As an implied index, an OID adds its components with no leading count, so the text comes
       // back unchanged.
       EXPECT_EQ(dest->append_index(as_value(o), true), kOk);
       return oid_text(dest.get());
     }},
    {"components",
     [](IQasOid* o) {
       std::string text;
       // get_length and get_element together must give the same components as the text.
       size_t n = as_value(o)->get_length();
       for (size_t i = 0; i < n; ++i) {
         int err = 1;
         text += (i == 0 ? "" : ".") + std::to_string(as_value(o)->get_element(i, &err));
         EXPECT_EQ(err, kOk);
       }
       return text;
     }},
};

// Every pair of content and reader gets a new OID from held, so no reader can rely on text that
// another one made. The kept contents cross each boundary of the first sub-identifier: 0x27 = 39
// reads 0.39, 0x28 = 40 reads 1.0, 0x4f = 79 reads 1.39, and 0x50 = 80 reads 2.0.
TEST(OidContent, EveryReadingGivesTheDecodedText) {
  for (const HeldContent& c : kKept) {
    for (const ReadPath& path : kReadPaths) {
      SCOPED_TRACE(std::string(c.content) + " via " + path.name);
      OidPtr oid = held(c.content);
      EXPECT_EQ(path.read(oid.get()), c.text);
    }
  }
}

TEST(OidContent, ComparisonsAndChecksAgreeWithTheText) {
  for (const HeldContent& c : kKept) {
    SCOPED_TRACE(c.content);
    std::vector<uint32_t> components = components_of(c.text);
    OidPtr oid = held(c.content);
    OidPtr same = held(c.content);
    OidPtr text = make_oid(c.text);
    OidPtr other = held("2b 06 02");
    IQasValue* value = as_value(oid.get());
    EXPECT_EQ(value->get_length(), components.size());
    // get_uint32 reads the first component, and 0 for the empty name.
    EXPECT_EQ(value->get_uint32(nullptr), components.empty() ? 0u : components[0]);
    EXPECT_TRUE(value->is_valid());
    EXPECT_TRUE(value->equals(as_value(same.get())));
    EXPECT_TRUE(value->equals(as_value(text.get())));
    EXPECT_TRUE(as_value(text.get())->equals(value));
    EXPECT_FALSE(value->equals(as_value(other.get())));
    int err = 1;
    EXPECT_EQ(oid->compare(c.text, &err), kOidEqual);
    EXPECT_EQ(err, kOk);
    EXPECT_EQ(oid->compare_oid(text.get(), &err), kOidEqual);
    EXPECT_EQ(text->compare_oid(oid.get(), &err), kOidEqual);
    OidPtr other_text = make_oid("1.3.6.2");
    EXPECT_EQ(other->compare_oid(oid.get(), nullptr), other_text->compare(c.text, nullptr));
    EXPECT_EQ(oid->compare_oid(other.get(), nullptr), text->compare_oid(other_text.get(), nullptr));
    // The name goes out exactly as the same name made from its text.
    if (components.size() >= 2) {
      PduPtr mine = new_pdu(kGet);
      // release hands the OID to the PDU, so oid is null afterwards and is not used again in this
      // round.
      ASSERT_EQ(mine->add_var_bind(oid.release(), nullptr), kOk);
      PduPtr fresh = new_pdu(kGet);
      add_var(fresh.get(), c.text);
      TargetPtr target = community_target("c");
      // Both messages are encoded with the same target and must match byte for byte.
      EXPECT_EQ(to_hex(encode(mine.get(), target.get())),
                to_hex(encode(fresh.get(), target.get())));
    }
  }
}

// A Response (request id 1, community "c") with one binding naming the content, its value an OID
// of the same content.
Bytes response_with_content(const std::string& content_hex) {
  // Each length is written as one byte, the BER short form, which holds for lengths under 128. The
  // longest content here, 41 bytes, gives an OID of 43 bytes, a binding of 88, a list of 90, a PDU
  // of 101 and a message length of 107.
  Bytes oid = {0x06};
  Bytes content = hex(content_hex.c_str());
  oid.push_back(static_cast<uint8_t>(content.size()));
  oid.insert(oid.end(), content.begin(), content.end());
  // The binding holds the OID twice, first as the name and then as the value.
  Bytes binding = {0x30, static_cast<uint8_t>(2 * oid.size())};
  binding.insert(binding.end(), oid.begin(), oid.end());
  binding.insert(binding.end(), oid.begin(), oid.end());
  Bytes list = {0x30, static_cast<uint8_t>(binding.size())};
  list.insert(list.end(), binding.begin(), binding.end());
  // After the 0xa2 tag and its length come three one-byte integers: the request id 1, then two
  // zeros. The 9 counts those nine bytes.
  Bytes pdu = {
      0xa2, static_cast<uint8_t>(9 + list.size()), 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01,
      0x00};
  pdu.insert(pdu.end(), list.begin(), list.end());
  // Version 0 and the community "c" take six bytes after the header and before the PDU.
  Bytes message = {0x30, static_cast<uint8_t>(6 + pdu.size()), 0x02, 0x01, 0x00, 0x04, 0x01, 'c'};
  message.insert(message.end(), pdu.begin(), pdu.end());
  return message;
}

TEST(OidContent, DecodedNamesAndValuesReadAsBefore) {
  std::vector<HeldContent> cases = kKept;
  // The kMadeText contents join here, because contents the decoder turns into text must read the
  // same as kept ones.
  cases.insert(cases.end(), kMadeText.begin(), kMadeText.end());
  for (const HeldContent& c : cases) {
    for (const ReadPath& path : kReadPaths) {
      SCOPED_TRACE(std::string(c.content) + " via " + path.name);
      // Into a new PDU, and into one that held another reply (its names' buffers reused).
      PduPtr fresh = new_pdu();
      PduPtr reused = new_pdu();
      TargetPtr target = community_target("c");
      // The first reply names 1.3.6.1.2.1.1.1.0.99, so the second decode into reused lands in
      // buffers that already hold another name.
      ASSERT_EQ(
          decode(response_with_content("2b 06 01 02 01 01 01 00 63"), reused.get(), target.get()),
          kOk);
      // Checks the first decode, so later failures belong to the second.
      EXPECT_EQ(oid_text(reused->get_var_bind_list()->get_at(0)->get_oid()),
                "1.3.6.1.2.1.1.1.0.99");
      for (IQasPdu* pdu : {fresh.get(), reused.get()}) {
        ASSERT_EQ(decode(response_with_content(c.content), pdu, target.get()), kOk);
        IQasVarBind* binding = pdu->get_var_bind_list()->get_at(0);
        EXPECT_EQ(path.read(binding->get_oid()), c.text);
        // The value side of the same binding, reached through as_oid, must read the same.
        EXPECT_EQ(path.read(binding->get_value()->as_oid()), c.text);
      }
    }
  }
}

// Objects an operation under test works with, made before allocations are made to fail.
struct Spare {
  // Made before the failing heap is armed, so none of these allocations can be the one that fails.
  // oid starts as "9", so any change to a destination shows.
  OidPtr oid = make_oid("9");
  BytesPtr bytes = BytesPtr(qas_new_byte_string());
  ValuePtr index = make_value(kInteger);
};

// Operations that need the text of an OID holding only content, run when its text cannot be
// allocated: each reports -3 and leaves the OID as it was.
struct FailingCase {
  const char* name;
  std::function<int(IQasOid*, Spare&)> run;  // the status reported
};

TEST(OidContent, TextThatCannotBeMadeLeavesTheOid) {
  const char* content = "2b 06 01 02 01 01 05 00";
  const std::string text = "1.3.6.1.2.1.1.5.0";
  const std::vector<FailingCase> cases = {
      {"text",
       [](IQasOid* o, Spare&) { return QasOid::from(o)->text() == nullptr ? kErrNoMemory : kOk; }},
      {"text_length",
       [](IQasOid* o, Spare&) { return QasOid::from(o)->text_length() == 0 ? kErrNoMemory : kOk; }},
      {"get_text",
       [](IQasOid* o, Spare&) {
         // t and length start non-null and non-zero, so the checks show that get_text clears both
         // on failure.
         const char* t = "x";
         size_t length = 1;
         int status = QasOid::from(o)->get_text(&t, &length);
         EXPECT_EQ(t, nullptr);
         EXPECT_EQ(length, 0u);
         return status;
       }},
      {"get_bytes",
       [](IQasOid* o, Spare&) {
         size_t length = 1;
         int err = kOk;
         EXPECT_EQ(as_value(o)->get_bytes(&length, &err), nullptr);
         EXPECT_EQ(length, 0u);
         return err;
       }},
      {"append", [](IQasOid* o, Spare&) { return o->append("7"); }},
      {"append_sub_id", [](IQasOid* o, Spare&) { return o->append_sub_id(7); }},
      {"append_oid", [](IQasOid* o, Spare& spare) { return o->append_oid(spare.oid.get()); }},
      {"append_oid of itself", [](IQasOid* o, Spare&) { return o->append_oid(o); }},
      {"remove", [](IQasOid* o, Spare&) { return o->remove(1, 2); }},
      {"take_prefix_into",
       [](IQasOid* o, Spare& spare) {
         int status = o->take_prefix_into(spare.oid.get(), 2);
         // The destination keeps "9": nothing moves when the text cannot be made.
         EXPECT_EQ(oid_text(spare.oid.get()), "9");
         return status;
       }},
      {"take_sub_id",
       [](IQasOid* o, Spare&) {
         int err = kOk;
         // take_sub_id returns 0xFFFFFFFF when it cannot give a component.
         EXPECT_EQ(o->take_sub_id(&err), 0xFFFFFFFFu);
         return err;
       }},
      {"take_prefix_text_into",
       [](IQasOid* o, Spare& spare) { return o->take_prefix_text_into(spare.bytes.get(), 2); }},
      {"take_index_into",
       [](IQasOid* o, Spare& spare) {
         return o->take_index_into(spare.index.get(), true, kIndexCountAll);
       }},
      {"set_string", [](IQasOid* o, Spare&) { return as_value(o)->set_string("1.3.6.1.4.1"); }},
  };
  for (const FailingCase& c : cases) {
    SCOPED_TRACE(c.name);
    OidPtr oid = held(content);
    Spare spare;
    // With 0, the very next allocation fails. The count is reset right after the call so the
    // checks below can allocate.
    qar_memory_fail_after(0);
    int status = c.run(oid.get(), spare);
    qar_memory_reset();
    EXPECT_EQ(status, kErrNoMemory);
    // Still the same OID, and usable.
    EXPECT_EQ(as_value(oid.get())->get_length(), 9u);
    EXPECT_EQ(oid_text(oid.get()), text);
    EXPECT_EQ(oid->append_sub_id(7), kOk);
    EXPECT_EQ(oid_text(oid.get()), text + ".7");
  }
}

// Reading operations answer even when the text cannot be kept.
TEST(OidContent, ReadingWithoutMemoryStillAnswers) {
  const char* content = "2b 06 01 02 01 01 05 00";
  const char* text = "1.3.6.1.2.1.1.5.0";
  struct ReadCase {
    const char* name;
    std::function<bool(IQasOid*, IQasOid*, IQarByteString*)>
        check;  // the OID, a text OID, a byte string
  };
  const std::vector<ReadCase> cases = {
      {"compare",
       [](IQasOid* o, IQasOid*, IQarByteString*) {
         // "1.3.6.1.2.1.1.5" is the OID's name less its last component, so the other is a prefix.
         return o->compare("1.3.6.1.2.1.1.5", nullptr) == kOidOtherIsPrefix;
       }},
      {"compare_oid",
       [](IQasOid* o, IQasOid* t, IQarByteString*) {
         int err = 1;
         // compare_oid uses text order. After "1.3.6.1.2.1.1." the held name has "5" and the text
         // OID has "10", and '5' sorts after '1' even though 5 is less than 10.
         return o->compare_oid(t, &err) == kOidSortsAfter && err == kOk;  // "1.3.6.1.2.1.1.10"
       }},
      {"compare_oid from a text OID",
       [](IQasOid* o, IQasOid* t, IQarByteString*) {
         return t->compare_oid(o, nullptr) == kOidSortsFirst;
       }},
      // The text OID's buffer has room for the text: setting it allocates nothing.
      {"equals",
       [&](IQasOid* o, IQasOid* t, IQarByteString*) {
         return as_value(t)->set_string(text) == kOk && as_value(o)->equals(as_value(t));
       }},
      {"equals from a text OID",
       [&](IQasOid* o, IQasOid* t, IQarByteString*) {
         return as_value(t)->set_string(text) == kOk && as_value(t)->equals(as_value(o));
       }},
      {"equals a copy",
       [](IQasOid* o, IQasOid* t, IQarByteString*) {
         return as_value(t)->assign(as_value(o)) == kOk && as_value(t)->equals(as_value(o));
       }},
      {"to_string_into",
       [&](IQasOid* o, IQasOid*, IQarByteString* b) {
         return as_value(o)->to_string_into(b) == kOk && bytes_text(b) == text;
       }},
      {"is_valid", [](IQasOid* o, IQasOid*, IQarByteString*) { return as_value(o)->is_valid(); }},
      {"get_element", [](IQasOid* o, IQasOid*,
                         IQarByteString*) { return as_value(o)->get_element(7, nullptr) == 5u; }},
      {"get_uint32", [](IQasOid* o, IQasOid*,
                        IQarByteString*) { return as_value(o)->get_uint32(nullptr) == 1u; }},
      {"append_oid onto a text OID",
       [&](IQasOid* o, IQasOid* t, IQarByteString*) {
         // The text OID's buffer has room: the only allocation is this OID's text.
         return t->append_oid(o) == kOk && oid_text(t) == "1.3.6.1.2.1.1.10."s + text;
       }},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    OidPtr oid = held(content);
    // All three objects exist before allocation is made to fail.
    OidPtr text_oid = make_oid("1.3.6.1.2.1.1.10");
    BytesPtr bytes(qas_new_byte_string());
    qar_memory_fail_after(0);
    bool answered = c.check(oid.get(), text_oid.get(), bytes.get());
    qar_memory_reset();
    EXPECT_TRUE(answered);
    // Reading without memory leaves the text as it was.
    EXPECT_EQ(oid_text(oid.get()), text);
  }
}

TEST(OidContent, CopiesKeepTheContentAlone) {
  const char* content = "2b 06 01 02 01 02 02 01 0a 09";
  const char* text = "1.3.6.1.2.1.2.2.1.10.9";
  OidPtr oid = held(content);

  // Neither a clone nor an assignment makes the text: no allocation beyond the clone itself.
  int err = 1;
  // Fail after one allocation: the clone object itself may be allocated, but any further
  // allocation, such as its text, fails.
  qar_memory_fail_after(1);
  OidPtr copy(oid->clone(&err));
  qar_memory_reset();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(err, kOk);
  OidPtr assigned = make_oid("9.9.9");
  // With 0, assignment must allocate nothing at all.
  qar_memory_fail_after(0);
  EXPECT_EQ(as_value(assigned.get())->assign(as_value(oid.get())), kOk);
  qar_memory_reset();
  // Self-assignment of a content-only OID keeps it as it was.
  EXPECT_EQ(as_value(oid.get())->assign(as_value(oid.get())), kOk);

  // Each copy is independent of the original.
  EXPECT_EQ(oid->append_sub_id(1), kOk);
  EXPECT_EQ(oid_text(oid.get()), text + ".1"s);
  EXPECT_EQ(oid_text(copy.get()), text);
  EXPECT_EQ(oid_text(assigned.get()), text);

  // A content-only OID takes a text OID's value by assignment.
  OidPtr target = held(content);
  EXPECT_EQ(as_value(target.get())->assign(as_value(make_oid("1.3.6").get())), kOk);
  EXPECT_EQ(oid_text(target.get()), "1.3.6");
  EXPECT_EQ(as_value(target.get())->get_length(), 3u);
}

// The three forms a name can be compared in: text alone, content alone (decoded), text with the
// content of its last encoding.
OidPtr in_form(const std::string& text, int form) {
  // Form 0 leaves the OID made from text. Form 1 gives it the content through set_ber. Form 2
  // keeps the text and caches the content beside it. The encoding must succeed for every name
  // used.
  unsigned char content[kMaxOidContent];
  size_t length = 0;
  size_t components = 0;
  EXPECT_EQ(qas_oid_ber_of_text(text.data(), text.size(), content, &length, &components), kOk)
      << text;
  OidPtr oid = make_oid(text.c_str());
  if (form == 1) {
    EXPECT_TRUE(QasOid::from(oid.get())->set_ber(content, length));
  }
  if (form == 2) QasOid::from(oid.get())->cache_ber(content, length);
  return oid;
}

TEST(OidContent, NumericOrderIsTheSameFromContentAndFromText) {
  struct OrderCase {
    const char* mine;
    const char* other;
    int relation;
  };
  // 1.3.16384 encodes as 81 80 00 and 1.3.16383 as ff 7f, so a plain byte comparison of content
  // would put 16384 first. "1.39" and "2.0" lead with sub-identifiers 79 and 80, "2.100.1" and
  // "2.39.7" with 180 and 119, and "0.39.5" and "1.0" with 39 and 40.
  const OrderCase cases[] = {
      {"1.3.6.1", "1.3.6.1", kOidEqual},
      {"", "", kOidEqual},
      {"", "1.3", kOidPrefixOfOther},
      {"1.3.6", "1.3.6.1.2", kOidPrefixOfOther},
      {"1.3.6.1.2", "1.3.6", kOidOtherIsPrefix},
      // Numeric, not text, order: 10 after 9, and arcs across each encoding step.
      {"1.3.6.1.10", "1.3.6.1.9", kOidSortsAfter},
      {"1.3.127", "1.3.128", kOidSortsFirst},
      {"1.3.16384", "1.3.16383", kOidSortsAfter},
      {"1.3.4294967295", "1.3.4294967294.1", kOidSortsAfter},
      {"1.3.6.1.2.1", "1.3.6.1.10", kOidSortsFirst},
      // The first two components share one sub-identifier.
      {"1.39", "2.0", kOidSortsFirst},
      {"2.100.1", "2.39.7", kOidSortsAfter},
      {"0.39.5", "1.0", kOidSortsFirst},
  };
  for (const OrderCase& c : cases) {
    // Each pair is compared in all nine combinations of forms, and every one must give the same
    // relation.
    for (int mine_form = 0; mine_form < 3; ++mine_form) {
      for (int other_form = 0; other_form < 3; ++other_form) {
        SCOPED_TRACE(std::string(c.mine) + " with " + c.other + ", forms " +
                     std::to_string(mine_form) + "/" + std::to_string(other_form));
        OidPtr mine = in_form(c.mine, mine_form);
        OidPtr other = in_form(c.other, other_form);
        // compare_numeric orders components by value, so 1.3.6.1.10 sorts after 1.3.6.1.9, where
        // compare_oid puts it first.
        EXPECT_EQ(QasOid::from(mine.get())->compare_numeric(*QasOid::from(other.get())),
                  c.relation);
      }
    }
  }
}

}  // namespace
