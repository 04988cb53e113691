// The BER encoder: whole messages, value encodings, OID rules, trap headers and the count of
// variable bindings that fitted.
#include "codec_support.h"

#include "corvane/qar_status.h"
#include "snmp/ber/ber_tags.h"
#include "snmp/pdu/qas_var_bind_factory.h"
#include "snmp/target/qas_usm_target.h"

#include <functional>
#include <utility>
#include <vector>

namespace {

// The encoder fills the raw packet from its end backwards. The message has a 0x26-byte body plus a
// two-byte header, so it is 40 bytes long and starts 40 bytes before the end of the 1400-byte
// buffer that the target's maximum size sets.
TEST(BerEncoder, GetRequestIsWrittenAtTheEndOfTheBuffer) {
  PduPtr pdu = new_pdu(kGet);
  add_var(pdu.get(), "1.3.6.1.2.1.1.1.0");
  pdu->set_request_id(1);
  TargetPtr target = community_target("public", kVersion1, 1400);
  RawPtr raw(qas_create_raw_packet(nullptr));
  // The count starts at 9, not 1, so the check below shows that encode writes the number of
  // bindings that fitted.
  size_t count = 9;
  ASSERT_EQ(qas_get_trans_stream_registry()->encode(pdu.get(), target.get(), raw.get(), &count),
            kOk);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(
      to_hex(raw_bytes(raw.get())),
      "30 26 02 01 00 04 06 70 75 62 6c 69 63 a0 19 02 01 01 02 01 00 02 01 00 30 0e 30 0c 06 08 2b 06 01 "
      "02 01 01 01 00 05 00");
  EXPECT_EQ(raw->get_size(), 1400u);
  EXPECT_EQ(raw->get_start(), raw->get_data() + 1400 - 40);
}

// Each case pairs a factory with the bytes of the value's TLV. make returns a new value, which
// add_var takes into the binding.
struct ValueCase {
  const char* name;
  IQasValue* (*make)();
  const char* wire;
};

// Integers use the fewest two's-complement bytes. For example, 128 needs a leading 00 because 80
// alone would read as negative, and -129 becomes ff 7f. The unsigned types get the same leading 00
// when their top bit is set, so Counter32 0xFFFFFFFF takes five bytes. Counter64 takes the high
// half first: (1, 0) is 0x100000000, written as 01 00 00 00 00.
const ValueCase kValueCases[] = {
    {"int127", [] { return int_value(127); }, "02 01 7f"},
    {"int128", [] { return int_value(128); }, "02 02 00 80"},
    {"intMinus129", [] { return int_value(-129); }, "02 02 ff 7f"},
    {"intMin", [] { return int_value(INT32_MIN); }, "02 04 80 00 00 00"},
    {"intZero", [] { return int_value(0); }, "02 01 00"},
    {"counter32Max", [] { return uint_value(0xFFFFFFFF, kCounter32); }, "41 05 00 ff ff ff ff"},
    {"gauge0", [] { return uint_value(0, kUnsigned32); }, "42 01 00"},
    {"ticks", [] { return uint_value(0x8000, kTimeTicks); }, "43 03 00 80 00"},
    {"counter64HighOne", [] { return qas_create_counter64(1, 0, nullptr); },
     "46 05 01 00 00 00 00"},
    {"counter64Max", [] { return qas_create_counter64(0xFFFFFFFF, 0xFFFFFFFF, nullptr); },
     "46 09 00 ff ff ff ff ff ff ff ff"},
    {"octets", [] { return text_value("ab"); }, "04 02 61 62"},
    {"emptyOctets", [] { return text_value(""); }, "04 00"},
    {"opaque", [] { return text_value("x", kOpaque); }, "44 01 78"},
    {"ipAddress", [] { return text_value("10.1.2.3", kIpAddress); }, "40 04 0a 01 02 03"},
    {"ipv6", [] { return text_value("fe80:0:0:0:0:0:0:1", kIpv6Address); },
     "48 10 fe 80 00 00 00 00 00 00 00 00 00 00 00 00 00 01"},
    {"null", [] { return qas_create_value(kNull, nullptr); }, "05 00"},
    {"noSuchObject", [] { return qas_create_value(kNoSuchObject, nullptr); }, "80 00"},
    {"endOfMibView", [] { return qas_create_value(kEndOfMibView, nullptr); }, "82 00"},
    {"oidValue", [] { return text_value("1.3.6.1", kObjectId); }, "06 03 2b 06 01"},
};

class BerEncoderValue : public testing::TestWithParam<ValueCase> {};

// The value's bytes sit at the end of the message: the last variable binding's value.
TEST_P(BerEncoderValue, EncodesTheValue) {
  PduPtr pdu = new_pdu(kSet);
  add_var(pdu.get(), "1.3", GetParam().make());
  Bytes message = encode(pdu.get(), community_target("c").get());
  Bytes wire = hex(GetParam().wire);
  // This guards the iterator subtraction below against a message shorter than the expected value.
  ASSERT_GE(message.size(), wire.size());
  EXPECT_EQ(to_hex(Bytes(message.end() - static_cast<long>(wire.size()), message.end())),
            to_hex(wire));
}

// The test names come from each case's name field.
INSTANTIATE_TEST_SUITE_P(Values, BerEncoderValue, testing::ValuesIn(kValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A value created with only one of these tags is refused before anything is written.
TEST(BerEncoder, AddressValuesWithPortsCannotBeEncoded) {
  for (int tag : {kIpPortAddress, kIpxAddress}) {
    PduPtr pdu = new_pdu(kSet);
    add_var(pdu.get(), "1.3", qas_create_value(tag, nullptr));
    int status = 0;
    encode(pdu.get(), community_target("c").get(), &status);
    EXPECT_EQ(status, kErrNotSupported) << tag;
  }
}

struct OidCase {
  const char* text;
  int status;
  const char* wire;  // the OID element, when encoded
};

// The first two arcs share one sub-identifier, 40*X+Y: 1.3 gives 43 (0x2b), and 2.999 gives 1079,
// which in base 128 is 88 37. The first arc above 2, or a second arc of 40 or more under arc 0 or
// 1, is refused. 2.4294967215 adds 80 to reach 0xFFFFFFFF, and one more overflows 32 bits.
const OidCase kOidCases[] = {
    {"1.3.6.1.2.1.1.1.0", kOk, "06 08 2b 06 01 02 01 01 01 00"},
    {"", kOk, "06 00"},
    {"2.999.3", kOk, "06 03 88 37 03"},
    {"1.3.4294967295", kOk, "06 06 2b 8f ff ff ff 7f"},
    {"0.39", kOk, "06 01 27"},
    {"1", kErrBadArgument, nullptr},  // one component
    {"3.1", kErrBadArgument, nullptr},
    {"1.40", kErrBadArgument, nullptr},
    {"1.3.4294967296", kErrBadArgument, nullptr},  // wider than 32 bits
    {"1.3..6", kErrBadArgument, nullptr},
    {"1.3.6.", kErrBadArgument, nullptr},
    {"1.3.x", kErrBadArgument, nullptr},
    {"1.3.06", kErrBadArgument, nullptr},  // a leading zero, as every OID text taken in
    {"2.4294967215", kOk, "06 05 8f ff ff ff 7f"},
    {"2.4294967216", kErrBadArgument, nullptr},
};

class BerEncoderOid : public testing::TestWithParam<OidCase> {};

// Status starts at 1 so that each expected value must really be written by encode.
TEST_P(BerEncoderOid, EncodesOrRefusesTheName) {
  PduPtr pdu = new_pdu(kGet);
  add_var(pdu.get(), GetParam().text);
  int status = 1;
  Bytes message = encode(pdu.get(), community_target("c").get(), &status);
  ASSERT_EQ(status, GetParam().status);
  if (GetParam().wire == nullptr) return;
  Bytes wire = hex(GetParam().wire);
  // A GET binding ends with a NULL value (05 00), so the name's element ends two bytes before the
  // message does.
  Bytes tail(message.end() - static_cast<long>(wire.size() + 2),
             message.end() - 2);  // before 05 00
  EXPECT_EQ(to_hex(tail), to_hex(wire));
}

INSTANTIATE_TEST_SUITE_P(Oids, BerEncoderOid, testing::ValuesIn(kOidCases));

// As many components as the decoder and Net-SNMP take, and no more.
TEST(BerEncoder, OidOfMoreThan128ComponentsIsRefused) {
  // "1.3" plus 126 copies of ".300" makes exactly 128 components. The second pass adds ".1" to
  // reach 129.
  std::string name = "1.3";
  for (int i = 2; i < 128; ++i) name += ".300";
  for (int extra = 0; extra < 2; ++extra) {
    PduPtr pdu = new_pdu(kGet);
    add_var(pdu.get(), name.c_str());
    int status = 1;
    Bytes message = encode(pdu.get(), community_target("c").get(), &status);
    EXPECT_EQ(status, extra == 0 ? kOk : kErrBadArgument) << 128 + extra << " components";
    if (extra == 0) {
      // The accepted 128-component name must also decode back to the same text.
      PduPtr back = new_pdu();
      TargetPtr target = community_target("c");
      ASSERT_EQ(decode(message, back.get(), target.get()), kOk);
      EXPECT_EQ(oid_text(back->get_var_bind_list()->get_at(0)->get_oid()), name);
    }
    name += ".1";
  }
}

// The encoder keeps each name's encoding in the OID; a name changed after it was sent must go out
// as it now reads.
struct ChangedNameCase {
  const char* what;
  std::function<void(IQasOid*)> change;
  const char* text;  // the name as it reads after the change
};

// Each case first encodes the PDU, then changes the binding's OID in place, then encodes it again.
// The result must match a fresh PDU built from the changed text, in both bytes and status. The
// take_sub_id case leaves a first arc of 3, so both encodes are refused.
TEST(BerEncoder, NameChangedAfterSendingIsWrittenAsItNowReads) {
  // This OID is shared by the append_oid and assign cases and is released after the loop.
  IQasOid* other = qas_create_oid_from_string("1.3.6.1.4", nullptr);
  const std::vector<ChangedNameCase> cases = {
      {"append_sub_id", [](IQasOid* o) { o->append_sub_id(7); }, "1.3.6.1.2.1.1.5.0.7"},
      {"append", [](IQasOid* o) { o->append("8.9"); }, "1.3.6.1.2.1.1.5.0.8.9"},
      {"append_oid", [&](IQasOid* o) { o->append_oid(other); }, "1.3.6.1.2.1.1.5.0.1.3.6.1.4"},
      {"remove", [](IQasOid* o) { o->remove(8, 1); }, "1.3.6.1.2.1.1.5"},
      {"take_sub_id", [](IQasOid* o) { o->take_sub_id(nullptr); },
       "3.6.1.2.1.1.5.0"},  // refused now
      {"take_prefix_into", [](IQasOid* o) { o->take_prefix_into(o, 4); }, "1.3.6.1"},
      {"set_string", [](IQasOid* o) { QasOid::from(o)->set_string("1.3.6.1.6"); }, "1.3.6.1.6"},
      {"assign", [&](IQasOid* o) { QasOid::from(o)->assign(QasOid::from(other)); }, "1.3.6.1.4"},
      {"clear", [](IQasOid* o) { QasOid::from(o)->clear(); }, ""},
  };
  for (const auto& c : cases) {
    PduPtr pdu = new_pdu(kGet);
    add_var(pdu.get(), "1.3.6.1.2.1.1.5.0");
    TargetPtr target = community_target("c");
    int status = 1;
    encode(pdu.get(), target.get(), &status);
    ASSERT_EQ(status, kOk) << c.what;
    c.change(pdu->get_var_bind_list()->get_at(0)->get_oid());
    PduPtr fresh = new_pdu(kGet);
    add_var(fresh.get(), c.text);
    int fresh_status = 1;
    // status is reused here, so the first encode's kOk is overwritten by the second encode's
    // result.
    EXPECT_EQ(to_hex(encode(pdu.get(), target.get(), &status)),
              to_hex(encode(fresh.get(), target.get(), &fresh_status)))
        << c.what;
    EXPECT_EQ(status, fresh_status) << c.what;
  }
  other->release();
}

// A Response (request id 1, community "c") with one binding: the name's element and a NULL.
Bytes response_naming(const Bytes& oid) {
  // This is a template whose length bytes are zero. Offsets 22, 20, 9 and 1 hold the lengths of
  // the binding, the binding list, the PDU and the whole message.
  Bytes message = hex("30 00 02 01 00 04 01 63 a2 00 02 01 01 02 01 00 02 01 00 30 00 30 00");
  message.insert(message.end(), oid.begin(), oid.end());
  message.push_back(0x05);
  message.push_back(0x00);
  // Each length adds the headers around it. For a 5-byte name, the binding is 5+2=7, the list 9,
  // the PDU 9+11=20 (three 3-byte integers and the list header), and the message 20+8=28 (version,
  // community and PDU header), for 30 bytes in all. Single-byte lengths keep the short form only
  // while each stays below 128.
  message[22] = static_cast<uint8_t>(oid.size() + 2);
  message[20] = static_cast<uint8_t>(message[22] + 2);
  message[9] = static_cast<uint8_t>(message[20] + 11);
  message[1] = static_cast<uint8_t>(message[9] + 8);
  return message;
}

// The encoder must not reuse received bytes: a padded 0x80 sub-identifier decodes to the same name
// and goes out in the minimal three-byte form.
TEST(BerEncoder, DecodedNameIsSentInItsShortestForm) {
  // 1.3.6.1, once with the last sub-identifier padded by a leading 0x80.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"06 03 2b 06 01", "06 03 2b 06 01"},
      {"06 04 2b 06 80 01", "06 03 2b 06 01"},
  };
  for (const auto& [received, sent] : cases) {
    PduPtr pdu = new_pdu();
    TargetPtr target = community_target("c");
    ASSERT_EQ(decode(response_naming(hex(received)), pdu.get(), target.get()), kOk) << received;
    int status = 1;
    Bytes encoded = encode(pdu.get(), target.get(), &status);
    ASSERT_EQ(status, kOk) << received;
    Bytes wire = hex(sent);
    Bytes tail(encoded.end() - static_cast<long>(wire.size() + 2), encoded.end() - 2);
    EXPECT_EQ(to_hex(tail), to_hex(wire)) << received;
  }
}

TEST(BerEncoder, ReplyIntoTheSentRequestReadsAsTheAgentWroteIt) {
  // The request's text encodes to the reply's bytes; the reply's own reading must replace it.
  // Texts with leading zeros are refused, so they never leave content behind to match a reply.
  for (const char* sent : {"1.3.6.1", "1.3.06.1", "1.03.6.01"}) {
    PduPtr pdu = new_pdu(kGet);
    add_var(pdu.get(), sent);
    TargetPtr target = community_target("c");
    int status = 1;
    encode(pdu.get(), target.get(), &status);
    ASSERT_EQ(status, std::string(sent) == "1.3.6.1" ? kOk : kErrBadArgument) << sent;
    ASSERT_EQ(decode(response_naming(hex("06 03 2b 06 01")), pdu.get(), target.get()), kOk) << sent;
    EXPECT_EQ(oid_text(pdu->get_var_bind_list()->get_at(0)->get_oid()), "1.3.6.1") << sent;
  }
}

struct RefusalCase {
  const char* name;
  int type;
  int version;
  int64_t error_index;
  int status;
};

// Every row sends one binding over a community target with the given version. The error index must
// fit a signed 32-bit integer: INT32_MAX is accepted, and 2^31 or anything below INT32_MIN is
// refused.
TEST(BerEncoder, RefusesWhatWouldGoOutAsAnotherMessage) {
  const RefusalCase cases[] = {
      {"type none", kPduTypeNone, kVersion1, 0, kErrBadArgument},
      {"type 7", 7, kVersion1, 0, kErrBadArgument},
      {"type 9", 9, kVersion1, 0, kErrBadArgument},
      {"version 3 code", kGet, 3, 0, kErrBadArgument},
      {"version none", kGet, kVersionNone, 0, kErrBadArgument},
      {"index above 32 bits", kGetBulk, kVersion2c, int64_t{1} << 31, kErrBadArgument},
      {"index below 32 bits", kGetBulk, kVersion2c, -(int64_t{1} << 31) - 1, kErrBadArgument},
      {"v2c trap header", kTrap, kVersion2c, 0, kErrNotSupported},
      {"largest index", kGetBulk, kVersion2c, INT32_MAX, kOk},
  };
  for (const auto& c : cases) {
    PduPtr pdu = new_pdu(c.type);
    // The error index is set on every PDU type. Only the GetBulk rows use values outside zero.
    pdu->set_error_index(c.error_index);
    add_var(pdu.get(), "1.3.6");
    int status = 1;
    encode(pdu.get(), community_target("c", c.version).get(), &status);
    EXPECT_EQ(status, c.status) << c.name;
  }
}

// A binding with a name but no value is a bad argument, as are a null target and a null PDU.
TEST(BerEncoder, MissingPartsAreBadArguments) {
  PduPtr pdu = new_pdu(kGet);
  VarBindPtr no_value(qas_create_var_bind(nullptr));
  // release hands the OID to the binding, and the next release hands the binding to the PDU.
  no_value->set_oid(make_oid("1.3").release());
  ASSERT_EQ(pdu->append_var_bind(no_value.release()), kOk);
  int status = 0;
  encode(pdu.get(), community_target("c").get(), &status);
  EXPECT_EQ(status, kErrBadArgument);

  TargetPtr target = community_target("c");
  RawPtr raw(qas_create_raw_packet(nullptr));
  size_t count = 77;
  // The temporary PDU from new_pdu lives until the end of this full expression, so the pointer
  // stays valid during encode.
  EXPECT_EQ(
      qas_get_trans_stream_registry()->encode(new_pdu(kGet).get(), nullptr, raw.get(), &count),
      kErrBadArgument);
  EXPECT_EQ(qas_get_trans_stream_registry()->encode(nullptr, target.get(), raw.get(), &count),
            kErrBadArgument);
}

// The refusal depends on the target kind, not its version: both version 3 and version 1 give
// kErrNotSupported.
TEST(BerEncoder, UsmTargetsAreNotForThisCodec) {
  PduPtr pdu = new_pdu(kGet);
  add_var(pdu.get(), "1.3");
  TargetPtr usm(static_cast<QasUsmTarget*>(qas_create_usm_target(nullptr)));
  usm->set_version(kVersion3);
  usm->set_max_message_size(1400);
  int status = 0;
  encode(pdu.get(), usm.get(), &status);
  EXPECT_EQ(status, kErrNotSupported);
  usm->set_version(kVersion1);
  encode(pdu.get(), usm.get(), &status);
  EXPECT_EQ(status, kErrNotSupported);
}

// Five bindings whose values are 20 bytes each; the buffer decides how many fit.
struct FitCase {
  const char* name;
  int64_t max_size;
  size_t big;  // index of a binding made too big to fit, or 5 for none
  int status;
  size_t count;
};

// Bindings are encoded from the last one backwards, and the count is how many fitted before the
// first failure. If binding i is too big, 4-i fitted, so the third (index 2) gives 2 and the fifth
// gives 0. A 60-byte buffer holds one binding and then refuses the message.
TEST(BerEncoder, CountsTheBindingsThatFittedFromTheEnd) {
  const FitCase cases[] = {
      {"all fit", 400, 5, kOk, 5},
      {"fifth too big", 400, 4, kErrRequestTooBig, 0},
      {"first too big", 400, 0, kErrRequestTooBig, 4},
      {"third too big", 400, 2, kErrRequestTooBig, 2},
      {"buffer of 0", 0, 5, kErrRequestTooBig, 0},
      {"room for header only", 60, 5, kErrRequestTooBig, 1},
  };
  for (const auto& c : cases) {
    PduPtr pdu = new_pdu(kSet);
    for (size_t i = 0; i < 5; ++i) {
      // A 500-byte value cannot fit in a 400-byte buffer on its own, so that one binding stops the
      // encoding.
      std::string value(i == c.big ? 500 : 20, 'v');
      add_var(pdu.get(), "1.3.6.1.4.1", text_value(value.c_str()));
    }
    int status = 1;
    // The count starts at 99 so that each expected count, including 0, must be written.
    size_t count = 99;
    encode(pdu.get(), community_target("public", kVersion1, c.max_size).get(), &status, &count);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(count, c.count) << c.name;
  }
}

// This is the 40-byte message from the first test. A buffer of exactly 40 bytes holds it, and 39
// bytes is too small.
TEST(BerEncoder, ExactlyFittingMessageUsesTheWholeBuffer) {
  PduPtr pdu = new_pdu(kGet);
  add_var(pdu.get(), "1.3.6.1.2.1.1.1.0");
  pdu->set_request_id(1);
  EXPECT_EQ(encode(pdu.get(), community_target("public", kVersion1, 40).get()).size(), 40u);
  int status = 0;
  encode(pdu.get(), community_target("public", kVersion1, 39).get(), &status);
  EXPECT_EQ(status, kErrRequestTooBig);
}

// Lengths of 128 or more use 82 and two length bytes. The value's 300 bytes become 01 2c. Adding
// the 3-byte name, the binding, list and PDU headers, the integers and the version and community
// gives 334 (01 4e) for the message body.
TEST(BerEncoder, LongLengthsUseTheLongForm) {
  PduPtr pdu = new_pdu(kSet);
  std::string value(300, 'x');
  add_var(pdu.get(), "1.3", text_value(value.c_str()));
  Bytes message = encode(pdu.get(), community_target("c").get());
  ASSERT_FALSE(message.empty());
  EXPECT_EQ(to_hex(Bytes(message.begin(), message.begin() + 4)), "30 82 01 4e");
  Bytes value_header = hex("04 82 01 2c");
  // The value's four header bytes sit just before its 300 content bytes at the end.
  EXPECT_EQ(to_hex(Bytes(message.end() - 304, message.end() - 300)), to_hex(value_header));
}

struct TrapCase {
  const char* enterprise;
  int status;
  const char* header;  // enterprise, agent-addr, generic, specific
};

// The trap OID is split at its ".0." into an enterprise and a final arc. Under the first prefix,
// arc 4 gives generic 3 and specific 0. Any other enterprise gives generic 6, with the arc as
// specific (17 is 0x11). A name without 0 before its last arc is refused, and so is a one-arc
// name. The agent address is four zero bytes.
TEST(BerEncoder, V1TrapHeaderComesFromTheTrapOid) {
  const TrapCase cases[] = {
      {"1.3.6.1.6.3.1.1.5.0.4", kOk,
       "06 08 2b 06 01 06 03 01 01 05 40 04 00 00 00 00 02 01 03 02 01 00"},
      {"1.3.6.1.4.1.99.0.17", kOk, "06 06 2b 06 01 04 01 63 40 04 00 00 00 00 02 01 06 02 01 11"},
      {"1.3.6.1.4.1.99.1.17", kErrBadArgument, nullptr},
      {"1", kErrBadArgument, nullptr},
  };
  for (const auto& c : cases) {
    PduPtr pdu = new_pdu(kTrap);
    ASSERT_EQ(pdu->set_enterprise(text_value(c.enterprise, kObjectId)), kOk);
    ASSERT_EQ(pdu->set_time_stamp(uint_value(5, kTimeTicks)), kOk);
    add_var(pdu.get(), "1.3.6.1.2.1.1.3.0", uint_value(5, kTimeTicks));
    int status = 1;
    Bytes message = encode(pdu.get(), community_target("public").get(), &status);
    ASSERT_EQ(status, c.status) << c.enterprise;
    if (c.header == nullptr) continue;
    std::string all = to_hex(message);
    // Only the first byte of the Trap PDU tag is checked, not its position.
    EXPECT_NE(all.find(std::string("a4 ")), std::string::npos);
    // After the header come the time stamp (TimeTicks 5) and the start of the binding list.
    EXPECT_NE(all.find(std::string(c.header) + " 43 01 05 30"), std::string::npos) << all;
  }
  // A trap PDU with no enterprise and no bindings is a bad argument.
  PduPtr bare = new_pdu(kTrap);
  int status = 0;
  encode(bare.get(), community_target("public").get(), &status);
  EXPECT_EQ(status, kErrBadArgument);
}

}  // namespace
