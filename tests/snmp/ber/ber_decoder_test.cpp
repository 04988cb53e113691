// The BER decoder: replies into the caller's PDU and target, the refusals of hostile or malformed
// datagrams, and that a refused datagram leaves the caller's objects as they were.
#include "codec_support.h"
#include "snmp_log_capture.h"

#include "corvane/qar_status.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// A Response (request id 7, error status and index as given) with the bindings' raw bytes.
Bytes response(const std::string& bindings_hex, int error_status = 0, int error_index = 0,
               int version = 0, uint8_t pdu_tag = 0xA2) {
  Bytes bindings = hex(bindings_hex.c_str());
  Bytes list = {0x30};
  list.push_back(static_cast<uint8_t>(bindings.size()));
  list.insert(list.end(), bindings.begin(), bindings.end());
  // clang-format off
  Bytes pdu = {pdu_tag, 0, 0x02, 0x01, 0x07, 0x02, 0x01, static_cast<uint8_t>(error_status), 0x02, 0x01,
               static_cast<uint8_t>(error_index)};
  pdu.insert(pdu.end(), list.begin(), list.end());
  pdu[1] = static_cast<uint8_t>(pdu.size() - 2);
  Bytes message = {0x30, 0, 0x02, 0x01, static_cast<uint8_t>(version), 0x04, 0x06, 'p', 'u', 'b', 'l', 'i', 'c'};
  // clang-format on
  message.insert(message.end(), pdu.begin(), pdu.end());
  message[1] = static_cast<uint8_t>(message.size() - 2);
  return message;
}

const char* kSysDescr = "30 0c 06 08 2b 06 01 02 01 01 01 00 04 00";

struct Decoded {
  PduPtr pdu = new_pdu();
  TargetPtr target = community_target("old", kVersion2c);
  int status = 1;
};

Decoded decode_bytes(const Bytes& bytes) {
  Decoded d;
  d.status = decode(bytes, d.pdu.get(), d.target.get());
  return d;
}

TEST(BerDecoder, ResponseFillsPduAndTarget) {
  Decoded d = decode_bytes(
      response(std::string(kSysDescr) + " 30 0d 06 08 2b 06 01 02 01 01 03 00 43 01 05"));
  ASSERT_EQ(d.status, kOk);
  EXPECT_EQ(d.pdu->get_type(), kResponse);
  EXPECT_EQ(d.pdu->get_request_id(), 7);
  EXPECT_EQ(d.pdu->get_error_status(), 0);
  EXPECT_STREQ(community_of(d.target.get()), "public");
  EXPECT_EQ(d.target->get_version(), kVersion1);
  IQasVarBindList* list = d.pdu->get_var_bind_list();
  ASSERT_EQ(list->get_count(), 2u);
  EXPECT_EQ(oid_text(list->get_at(0)->get_oid()), "1.3.6.1.2.1.1.1.0");
  EXPECT_EQ(list->get_at(0)->get_value()->get_type(), kOctetString);
  EXPECT_EQ(list->get_at(1)->get_value()->get_type(), kTimeTicks);
  EXPECT_EQ(list->get_at(1)->get_value()->get_uint32(nullptr), 5u);
}

struct WireValueCase {
  const char* name;
  const char* value;  // the value element
  int tag;
  int64_t number;  // int32/uint32, or the Counter64 value's low 63 bits
};

const WireValueCase kAccepted[] = {
    {"int5", "02 05 00 7f ff ff ff", kInteger, INT32_MAX},
    {"intNeg", "02 02 ff 7f", kInteger, -129},
    {"intEmpty", "02 00", kInteger, 0},
    {"intPadded", "02 06 ff ff 80 00 00 00", kInteger, INT32_MIN},
    {"counterTop", "41 05 00 ff ff ff ff", kCounter32, 0xFFFFFFFF},
    {"counterTopBitNoLeadingZero", "41 04 80 00 00 00", kCounter32, 0x80000000},
    {"gaugeTopBitNoLeadingZero", "42 04 ff ff ff fe", kUnsigned32, 0xFFFFFFFE},
    {"ticksTopBitNoLeadingZero", "43 04 80 00 00 01", kTimeTicks, 0x80000001},
    {"counterOneByteNegative", "41 01 ff", kCounter32, 0xFFFFFFFF},
    {"gaugePadded", "42 07 00 00 00 00 00 00 01", kUnsigned32, 1},
    {"counter64", "46 09 00 80 00 00 00 00 00 00 01", kCounter64, 1},
    {"counter64Small", "46 01 05", kCounter64, 5},
    {"counter64TopBitNoLeadingZero", "46 08 80 00 00 00 00 00 00 01", kCounter64, 1},
    {"ticksEmpty", "43 00", kTimeTicks, 0},
};

class BerDecoderAccepts : public testing::TestWithParam<WireValueCase> {};

TEST_P(BerDecoderAccepts, Value) {
  Bytes value = hex(GetParam().value);
  Bytes binding = hex("30 00 06 02 2b 06");
  binding.insert(binding.end(), value.begin(), value.end());
  binding[1] = static_cast<uint8_t>(binding.size() - 2);
  Decoded d = decode_bytes(response(to_hex(binding)));
  ASSERT_EQ(d.status, kOk);
  IQasValue* v = d.pdu->get_var_bind_list()->get_at(0)->get_value();
  ASSERT_EQ(v->get_type(), GetParam().tag);
  if (GetParam().tag == kInteger) {
    EXPECT_EQ(v->get_int32(nullptr), GetParam().number);
  } else if (GetParam().tag == kCounter64) {
    EXPECT_EQ(v->get_low(nullptr), static_cast<uint32_t>(GetParam().number));
    if (GetParam().number == 1) {
      EXPECT_EQ(v->get_high(nullptr), 0x80000000u);
    }
  } else {
    EXPECT_EQ(v->get_uint32(nullptr), static_cast<uint32_t>(GetParam().number));
  }
}

INSTANTIATE_TEST_SUITE_P(Values, BerDecoderAccepts, testing::ValuesIn(kAccepted),
                         [](const auto& info) { return std::string(info.param.name); });

// Bindings that must be refused, each with the reason its log line gives. The response puts the
// binding at byte 26.
struct RefusedCase {
  const char* name;
  const char* binding;
  const char* reason;
};

const RefusedCase kRefusedBindings[] = {
    {"intTooWide", "30 0b 06 02 2b 06 02 05 01 00 00 00 00",
     "integer too large for its type at byte 34."},
    {"intAbove31Bits", "30 0b 06 02 2b 06 02 05 00 ff ff ff ff", "integer too large for its type"},
    {"intSixBytes", "30 0c 06 02 2b 06 02 06 01 00 00 00 00 00", "integer too large for its type"},
    {"counterFiveBytesNoLeadingZero", "30 0b 06 02 2b 06 41 05 ff ff ff ff ff",
     "integer too large for its type"},
    {"counterAbove32Bits", "30 0c 06 02 2b 06 41 06 01 00 00 00 00 00",
     "integer too large for its type"},
    {"counter64Above64Bits", "30 10 06 02 2b 06 46 0a 01 00 00 00 00 00 00 00 00 00",
     "counter64 format is wrong."},
    {"subIdAbove32Bits", "30 0b 06 07 2b 90 80 80 80 80 00 05 00",
     "bad object identifier at byte 30."},
    {"subIdUnfinished", "30 07 06 03 2b 06 81 05 00", "oid format is wrong."},
    {"nullWithContent", "30 07 06 02 2b 06 05 01 00", "length mismatch at byte 34."},
    {"exceptionWithContent", "30 07 06 02 2b 06 81 01 00", "length mismatch"},
    {"unknownTag", "30 07 06 02 2b 06 03 01 00", "unknown asn type."},
    {"ipv6TagOnWire", "30 16 06 02 2b 06 48 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01",
     "unknown asn type."},
    {"ipAddressOfFive", "30 0b 06 02 2b 06 40 05 0a 00 00 01 02", "length mismatch at byte 34."},
    {"bindingTooShort", "30 05 06 02 2b 06 05 00", "out of data at byte 33."},
    {"bindingTooLong", "30 07 06 02 2b 06 05 00", "length of var bind is wrong."},
    {"valueMissing", "30 04 06 02 2b 06", "out of data at byte 32."},
    {"nameNotOid", "30 06 04 02 2b 06 05 00", "unexpected tag at byte 28."},
    {"indefiniteLength", "30 80 06 02 2b 06 05 00", "bad length at byte 27."},
    {"lengthAbove32Bits", "30 0c 06 02 2b 06 04 85 01 00 00 00 00 05 00", "bad length"},
    {"notSequence", "31 06 06 02 2b 06 05 00", "unexpected tag at byte 26."},
};

class BerDecoderRefuses : public SnmpLogCapture, public testing::WithParamInterface<RefusedCase> {};

TEST_P(BerDecoderRefuses, BindingAndLeavesTheCallerAlone) {
  Decoded d;
  add_var(d.pdu.get(), "1.3.6.1.9", int_value(42));
  d.pdu->set_request_id(99);
  d.pdu->set_type(kGet);
  d.status = decode(response(GetParam().binding), d.pdu.get(), d.target.get());
  EXPECT_EQ(d.status, kErrDecode);
  std::vector<std::string> lines = new_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(GetParam().reason), std::string::npos) << lines[0];
  EXPECT_EQ(d.pdu->get_type(), kGet);
  EXPECT_EQ(d.pdu->get_request_id(), 99);
  ASSERT_EQ(d.pdu->get_var_bind_list()->get_count(), 1u);
  EXPECT_EQ(oid_text(d.pdu->get_var_bind_list()->get_at(0)->get_oid()), "1.3.6.1.9");
  EXPECT_EQ(d.pdu->get_var_bind_list()->get_at(0)->get_value()->get_int32(nullptr), 42);
  EXPECT_STREQ(community_of(d.target.get()), "old");
  EXPECT_EQ(d.target->get_version(), kVersion2c);
}

INSTANTIATE_TEST_SUITE_P(Bindings, BerDecoderRefuses, testing::ValuesIn(kRefusedBindings),
                         [](const auto& info) { return std::string(info.param.name); });

class BerDecoderMessage : public SnmpLogCapture {};

TEST_F(BerDecoderMessage, RefusalsNameTheirReason) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;
  };
  Bytes good = response(kSysDescr);
  Bytes short_message(good.begin(), good.end() - 1);
  Bytes bad_version = response(kSysDescr, 0, 0, 3);
  Bytes bad_status = response(kSysDescr, 19, 1);
  Bytes bad_pdu_tag = response(kSysDescr, 0, 0, 0, 0xA9);
  Bytes v2_trap_tag_in_v2c = response(kSysDescr, 0, 0, 1, 0xA7);
  Bytes pdu_length_wrong = good;
  pdu_length_wrong[14] += 1;
  Bytes list_tag_wrong = good;
  list_tag_wrong[24] -= 1;
  Bytes list_length_wrong = good;
  list_length_wrong[25] -= 1;
  const Case cases[] = {
      {"empty", {}, "out of data at byte 0."},
      {"only a tag", {0x30}, "out of data at byte 1."},
      {"shorter than its length", short_message, "lack of received packet."},
      {"version 3", bad_version, "unsupported snmp version."},
      {"error status 19", bad_status, "error_status's value is wrong."},
      {"pdu tag a9", bad_pdu_tag, "unknown pdu type."},
      {"v2c trap", v2_trap_tag_in_v2c, "unsupported pdu at byte 15."},
      {"pdu length", pdu_length_wrong, "pdu length is wrong."},
      {"list tag", list_tag_wrong, "unexpected tag at byte 24."},
      {"list length", list_length_wrong, "length of var bind list is wrong."},
  };
  for (const auto& c : cases) {
    Decoded d;
    d.status = decode(c.bytes, d.pdu.get(), d.target.get());
    EXPECT_EQ(d.status, kErrDecode) << c.name;
    std::vector<std::string> lines = new_lines();
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << c.name << ": " << lines[0];
    EXPECT_EQ(d.pdu->get_type(), kPduTypeNone) << c.name;
    EXPECT_STREQ(community_of(d.target.get()), "old") << c.name;
  }
}

TEST(BerDecoder, SurplusBytesAfterTheMessageAreIgnored) {
  Bytes bytes = response(kSysDescr);
  bytes.insert(bytes.end(), {1, 2, 3, 4, 5});
  Decoded d = decode_bytes(bytes);
  EXPECT_EQ(d.status, kOk);
  EXPECT_EQ(d.pdu->get_var_bind_list()->get_count(), 1u);
}

TEST(BerDecoder, ReplyReplacesTheBindingsOfTheRequest) {
  const std::string three = std::string(kSysDescr) + " " + kSysDescr + " " + kSysDescr;
  for (int before : {5, 1, 0}) {
    Decoded d;
    for (int i = 0; i < before; ++i) add_var(d.pdu.get(), "1.3.6.1.2.1.1.5.0");
    ASSERT_EQ(decode(response(three), d.pdu.get(), d.target.get()), kOk);
    EXPECT_EQ(d.pdu->get_var_bind_list()->get_count(), 3u) << before;
  }
  Decoded empty;
  add_var(empty.pdu.get(), "1.3.6.1.2.1.1.5.0");
  ASSERT_EQ(decode(response(""), empty.pdu.get(), empty.target.get()), kOk);
  EXPECT_EQ(empty.pdu->get_var_bind_list()->get_count(), 0u);
}

TEST(BerDecoder, ErrorStatusMarksTheBindings) {
  struct Case {
    int status;
    int index;
    std::vector<int> statuses;
  };
  const std::string three = std::string(kSysDescr) + " " + kSysDescr + " " + kSysDescr;
  const Case cases[] = {
      {2, 2, {100, 2, 100}}, {5, 0, {100, 100, 100}},    {5, 4, {100, 100, 100}},
      {0, 3, {0, 0, 0}},     {2, 0xff, {100, 100, 100}},  // -1 on the wire: taken as 0
  };
  for (const auto& c : cases) {
    Decoded d = decode_bytes(response(three, c.status, c.index));
    ASSERT_EQ(d.status, kOk);
    std::vector<int> statuses;
    for (size_t i = 0; i < 3; ++i)
      statuses.push_back(d.pdu->get_var_bind_list()->get_at(i)->get_status());
    EXPECT_EQ(statuses, c.statuses) << c.status << "/" << c.index;
  }
  Decoded negative = decode_bytes(response(three, 2, 0xff));
  EXPECT_EQ(negative.pdu->get_error_index(), 0);
}

TEST(BerDecoder, OidComponentsFromTheFirstSubIdentifier) {
  struct Case {
    const char* oid;
    const char* text;
  };
  const Case cases[] = {
      {"06 01 78", "2.40"},     {"06 01 27", "0.39"}, {"06 01 28", "1.0"},
      {"06 02 88 37", "2.999"}, {"06 00", ""},        {"06 05 8f ff ff ff 7f", "2.4294967215"},
  };
  for (const auto& c : cases) {
    Bytes oid = hex(c.oid);
    Bytes binding = {0x30, static_cast<uint8_t>(oid.size() + 2)};
    binding.insert(binding.end(), oid.begin(), oid.end());
    binding.insert(binding.end(), {0x05, 0x00});
    Decoded d = decode_bytes(response(to_hex(binding)));
    ASSERT_EQ(d.status, kOk) << c.oid;
    EXPECT_EQ(oid_text(d.pdu->get_var_bind_list()->get_at(0)->get_oid()), c.text);
  }
}

TEST(BerDecoder, OidOfMoreThan128ComponentsIsRefused) {
  for (int components : {128, 129}) {
    Bytes oid = {0x06, static_cast<uint8_t>(components - 1), 0x2b};
    for (int i = 2; i < components; ++i) oid.push_back(0x01);
    Bytes binding = {0x30, 0x81, static_cast<uint8_t>(oid.size() + 2)};
    binding.insert(binding.end(), oid.begin(), oid.end());
    binding.insert(binding.end(), {0x05, 0x00});
    Bytes list = {0x30, 0x81, static_cast<uint8_t>(binding.size())};
    list.insert(list.end(), binding.begin(), binding.end());
    Bytes pdu = hex("a2 81 00 02 01 07 02 01 00 02 01 00");
    pdu.insert(pdu.end(), list.begin(), list.end());
    pdu[2] = static_cast<uint8_t>(pdu.size() - 3);
    Bytes message = hex("30 82 00 00 02 01 00 04 01 70");
    message.insert(message.end(), pdu.begin(), pdu.end());
    message[3] = static_cast<uint8_t>(message.size() - 4);
    message[2] = static_cast<uint8_t>((message.size() - 4) >> 8);
    Decoded d = decode_bytes(message);
    EXPECT_EQ(d.status, components <= 128 ? kOk : kErrDecode) << components;
  }
}

TEST(BerDecoder, CommunityEndsAtItsFirstNul) {
  Bytes bytes = response(kSysDescr);
  bytes[9] = 0;  // "pu\0lic"
  Decoded d = decode_bytes(bytes);
  ASSERT_EQ(d.status, kOk);
  EXPECT_STREQ(community_of(d.target.get()), "pu");
}

// A BER element with a definite length in its shortest form.
Bytes element(uint8_t tag, const Bytes& content) {
  Bytes out = {tag};
  const size_t length = content.size();
  if (length < 0x80) {
    out.push_back(static_cast<uint8_t>(length));
  } else if (length <= 0xFF) {
    out.insert(out.end(), {0x81, static_cast<uint8_t>(length)});
  } else {
    out.insert(out.end(), {0x82, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// An SNMPv2c Response (request id 7) with the community and bindings given.
Bytes response_of(const Bytes& community, const Bytes& bindings) {
  const Bytes header = hex("02 01 07 02 01 00 02 01 00");
  return element(0x30, joined({hex("02 01 01"), element(0x04, community),
                               element(0xA2, joined({header, element(0x30, bindings)}))}));
}

// Each copy the decoder makes into room of a fixed size, at the edges of that room: a received
// community of up to 255 bytes and one beyond, a name or OID value whose content is kept as it
// came (at most 40 bytes) or beyond it, and the longest text any OID can have, of padded content.
TEST(BerDecoder, CopiesAtTheEdgesOfTheirFixedRoomKeepEveryByte) {
  for (size_t length : {0u, 1u, 254u, 255u, 256u, 257u, 1000u}) {
    SCOPED_TRACE("community of " + std::to_string(length));
    std::string community(length, 'c');
    for (size_t i = 0; i < length; ++i) community[i] = static_cast<char>('a' + i % 26);
    Decoded d = decode_bytes(response_of(Bytes(community.begin(), community.end()),
                                         hex(kSysDescr)));
    ASSERT_EQ(d.status, kOk);
    EXPECT_EQ(community_of(d.target.get()), community);
  }

  struct OidCase {
    std::string what;
    Bytes content;
    std::string text;  // empty: refused
  };
  std::vector<OidCase> cases;
  // Sub-identifiers of one byte, each the largest: "2.47" then ".127" for every further byte.
  for (size_t length : {39u, 40u, 41u, 127u}) {
    Bytes content(length, 0x7F);
    std::string text = "2.47";
    for (size_t i = 1; i < length; ++i) text += ".127";
    cases.push_back({std::to_string(length) + " bytes of one-byte sub-identifiers", content, text});
  }
  // Sub-identifiers of five bytes, each 2^32 - 1, with or without a padding byte before each.
  for (bool padded : {false, true}) {
    for (size_t components : {8u, 9u, 128u, 129u}) {
      Bytes content;
      std::string text = "2.4294967215";
      for (size_t i = 1; i < components; ++i) {
        if (padded) content.push_back(0x80);
        content.insert(content.end(), {0x8F, 0xFF, 0xFF, 0xFF, 0x7F});
        if (i > 1) text += ".4294967295";
      }
      cases.push_back({std::to_string(components) + " components of 2^32 - 1" +
                           (padded ? ", padded" : ""),
                       content, components <= 128 ? text : ""});
    }
  }
  for (const OidCase& c : cases) {
    for (bool as_value : {false, true}) {
      SCOPED_TRACE(c.what + (as_value ? ", a value" : ", a name"));
      const Bytes oid = element(0x06, c.content);
      const Bytes binding =
          element(0x30, as_value ? joined({hex("06 02 2b 06"), oid}) : joined({oid, hex("05 00")}));
      Decoded d = decode_bytes(response_of({'p'}, binding));
      if (c.text.empty()) {
        EXPECT_EQ(d.status, kErrDecode);
        continue;
      }
      ASSERT_EQ(d.status, kOk);
      IQasVarBind* decoded = d.pdu->get_var_bind_list()->get_at(0);
      IQasOid* read = as_value ? decoded->get_value()->as_oid() : decoded->get_oid();
      ASSERT_NE(read, nullptr);
      // The count first, while the content may be all that is held, then the text.
      EXPECT_EQ(QasOid::from(read)->get_length(),
                static_cast<size_t>(std::count(c.text.begin(), c.text.end(), '.') + 1));
      EXPECT_EQ(oid_text(read), c.text);
    }
  }
}

TEST(BerDecoder, V1TrapsBecomeTrapOids) {
  struct Case {
    const char* header;  // enterprise, agent-addr, generic, specific
    int status;
    const char* trap_oid;
  };
  const Case cases[] = {
      {"06 06 2b 06 01 04 01 63 40 04 0a 00 00 01 02 01 03 02 01 00", kOk, "1.3.6.1.6.3.1.1.5.0.4"},
      {"06 06 2b 06 01 04 01 63 40 04 0a 00 00 01 02 01 06 02 01 11", kOk, "1.3.6.1.4.1.99.0.17"},
      {"06 06 2b 06 01 04 01 63 40 04 0a 00 00 01 02 01 07 02 01 00", kErrDecode, nullptr},
      {"06 06 2b 06 01 04 01 63 40 04 0a 00 00 01 02 01 ff 02 01 00", kErrDecode, nullptr},
      {"06 06 2b 06 01 04 01 63 40 03 0a 00 00 02 01 06 02 01 00", kErrDecode, nullptr},
  };
  for (const auto& c : cases) {
    Bytes header = hex(c.header);
    Bytes time_and_list = hex("43 01 05 30 00");
    Bytes pdu = {0xA4, static_cast<uint8_t>(header.size() + time_and_list.size())};
    pdu.insert(pdu.end(), header.begin(), header.end());
    pdu.insert(pdu.end(), time_and_list.begin(), time_and_list.end());
    Bytes message = hex("30 00 02 01 00 04 01 70");
    message.insert(message.end(), pdu.begin(), pdu.end());
    message[1] = static_cast<uint8_t>(message.size() - 2);
    Decoded d = decode_bytes(message);
    ASSERT_EQ(d.status, c.status) << c.header;
    if (c.trap_oid == nullptr) continue;
    EXPECT_EQ(d.pdu->get_type(), kTrap);
    EXPECT_EQ(oid_text(d.pdu->get_enterprise()), c.trap_oid);
    EXPECT_EQ(d.pdu->get_time_stamp()->get_uint32(nullptr), 5u);
    // An enterprise-specific trap encodes back to the same header fields.
    if (d.pdu->get_enterprise() == nullptr ||
        oid_text(d.pdu->get_enterprise()).rfind("1.3.6.1.4.", 0) != 0)
      continue;
    d.target->set_max_message_size(1400);
    Bytes again = encode(d.pdu.get(), d.target.get());
    std::string fields = to_hex(hex(c.header));
    fields.replace(fields.find("40 04 0a 00 00 01"), 17, "40 04 00 00 00 00");
    std::string again_hex = to_hex(again);
    EXPECT_NE(again_hex.find(fields), std::string::npos) << again_hex;
  }
}

TEST(BerDecoder, GetBulkNonRepeatersAbove18AreRefused) {
  Decoded ok = decode_bytes(response(kSysDescr, 18, 10, 1, 0xA5));
  EXPECT_EQ(ok.status, kOk);
  EXPECT_EQ(ok.pdu->get_type(), kGetBulk);
  Decoded refused = decode_bytes(response(kSysDescr, 19, 10, 1, 0xA5));
  EXPECT_EQ(refused.status, kErrDecode);
}

TEST(BerDecoder, RoundTripOfEveryWireType) {
  PduPtr pdu = new_pdu(kResponse);
  pdu->set_request_id(-5);
  add_var(pdu.get(), "1.3.6.1.1", int_value(INT32_MIN));
  add_var(pdu.get(), "1.3.6.1.2", text_value("with\x01bytes"));
  add_var(pdu.get(), "1.3.6.1.3", nullptr);
  add_var(pdu.get(), "1.3.6.1.4", text_value("2.5.4294967295", kObjectId));
  add_var(pdu.get(), "1.3.6.1.5", text_value("192.168.0.1", kIpAddress));
  add_var(pdu.get(), "1.3.6.1.6", uint_value(0xFFFFFFFF, kCounter32));
  add_var(pdu.get(), "1.3.6.1.7", uint_value(0x80000000, kUnsigned32));
  add_var(pdu.get(), "1.3.6.1.8", uint_value(1, kTimeTicks));
  add_var(pdu.get(), "1.3.6.1.9", text_value("op", kOpaque));
  add_var(pdu.get(), "1.3.6.1.10", qas_create_counter64(0xFFFFFFFF, 0xFFFFFFFE, nullptr));
  add_var(pdu.get(), "1.3.6.1.11", qas_create_value(kNoSuchObject, nullptr));
  add_var(pdu.get(), "1.3.6.1.12", qas_create_value(kNoSuchInstance, nullptr));
  add_var(pdu.get(), "1.3.6.1.13", qas_create_value(kEndOfMibView, nullptr));
  TargetPtr target = community_target("secret", kVersion2c);
  Bytes bytes = encode(pdu.get(), target.get());
  ASSERT_FALSE(bytes.empty());
  Decoded d = decode_bytes(bytes);
  ASSERT_EQ(d.status, kOk);
  EXPECT_TRUE(d.pdu->equals(pdu.get()));
  EXPECT_EQ(d.target->get_version(), kVersion2c);
  EXPECT_STREQ(community_of(d.target.get()), "secret");
}

TEST(BerDecoder, PacketWithoutTargetGetsANewOneOfTheKind) {
  Bytes bytes = response(kSysDescr);
  RawPtr raw = raw_of(bytes);
  PacketPtr packet(qas_create_snmp_packet(nullptr));
  EXPECT_EQ(qas_get_trans_stream_registry()->decode(raw.get(), packet.get(), -1), kErrBadArgument);
  EXPECT_EQ(packet->get_target(), nullptr);
  EXPECT_EQ(qas_get_trans_stream_registry()->decode(raw.get(), packet.get(), kSnmpLibraryTransport),
            kErrBadArgument);
  ASSERT_EQ(qas_get_trans_stream_registry()->decode(raw.get(), packet.get(), kBuiltInTransport),
            kOk);
  ASSERT_NE(packet->get_target(), nullptr);
  ASSERT_NE(packet->get_pdu(), nullptr);
  EXPECT_STREQ(community_of(packet->get_target()), "public");
  EXPECT_EQ(packet->get_pdu()->get_var_bind_list()->get_count(), 1u);

  PacketPtr refused(qas_create_snmp_packet(nullptr));
  RawPtr junk = raw_of(hex("30 03 02 01 05"));
  EXPECT_EQ(qas_get_trans_stream_registry()->decode(junk.get(), refused.get(), kBuiltInTransport),
            kErrDecode);
  EXPECT_EQ(refused->get_target(), nullptr);
  EXPECT_EQ(refused->get_pdu(), nullptr);
}

TEST(BerDecoder, PeekReadsTheHeaderOnly) {
  Bytes bytes = response(kSysDescr, 1, 1);
  RawPtr raw = raw_of(bytes);
  int error_status = -9;
  int request_id = -9;
  IQasStreamRegistry* registry = qas_get_trans_stream_registry();
  ASSERT_EQ(registry->peek(raw.get(), &error_status, &request_id, kBuiltInTransport), kOk);
  EXPECT_EQ(error_status, 1);
  EXPECT_EQ(request_id, 7);
  RawPtr junk = raw_of(hex("30 03 02 01 05"));
  error_status = request_id = -9;
  EXPECT_EQ(registry->peek(junk.get(), &error_status, &request_id, kBuiltInTransport), kErrDecode);
  EXPECT_EQ(error_status, -9);
  EXPECT_EQ(request_id, -9);
  EXPECT_EQ(registry->peek(raw.get(), nullptr, &request_id, 0), kErrBadArgument);
  EXPECT_EQ(registry->peek(nullptr, &error_status, &request_id, 0), kErrBadArgument);
}

}  // namespace
