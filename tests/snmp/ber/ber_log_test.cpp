// The codec's log lines in the logger "snmp": each refusal names its reason once.
#include "codec_support.h"
#include "snmp_log_capture.h"

namespace {

class BerLog : public SnmpLogCapture {
 protected:
  // The lines written while decoding the bytes.
  std::vector<std::string> lines_of(const Bytes& bytes) {
    new_lines();
    PduPtr pdu = new_pdu();
    TargetPtr target = community_target("c");
    decode(bytes, pdu.get(), target.get());
    return new_lines();
  }
};

// A v1 Response around the given PDU body (tag and content).
Bytes message(const char* pdu) {
  Bytes body = hex(pdu);
  Bytes out = hex("30 00 02 01 00 04 01 63");
  out.insert(out.end(), body.begin(), body.end());
  out[1] = static_cast<uint8_t>(out.size() - 2);
  return out;
}

TEST_F(BerLog, EachRefusalLogsItsReason) {
  struct Case {
    Bytes bytes;
    const char* text;
  };
  const Case cases[] = {
      {hex("30 03 02 01 05"), "decode error: unsupported snmp version."},
      {message("a9 00"), "decode error: unknown pdu type."},
      {message("a2 05 02 01 01"), "decode error: pdu length is wrong."},
      {message("a2 0b 02 01 01 02 01 13 02 01 00 30 00"),
       "decode error: error_status's value is wrong."},
      {message("a2 0b 02 01 01 02 01 00 02 01 00 30 01"),
       "decode error: length of var bind list is wrong."},
      {message("a2 12 02 01 01 02 01 00 02 01 00 30 07 30 05 06 01 2b 03 00"),
       "decode error: unknown asn type."},
      {message("a2 13 02 01 01 02 01 00 02 01 00 30 08 30 06 06 01 2b 05 00 07"),
       "decode error: length of var bind is wrong."},
      {message("a2 11 02 01 01 02 01 00 02 01 00 30 06 30 04 06 02 2b 86"),
       "decode error. oid format is wrong."},
      {message(
           "a2 1c 02 01 01 02 01 00 02 01 00 30 11 30 0f 06 01 2b 46 0a 01 00 00 00 00 00 00 00 00 00"),
       "decode error: counter64 format is wrong."},
      {message("a4 14 06 01 2b 40 04 00 00 00 00 02 01 07 02 01 00 43 01 00 30 00"),
       "decode error: generic trap No. > 6. "},
      {hex("30 05 02 01 00"),
       "decode error: lack of received packet. can't go on decoding any more."},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = lines_of(c.bytes);
    ASSERT_EQ(lines.size(), 1u) << c.text;
    EXPECT_NE(lines[0].find(c.text), std::string::npos) << c.text << " in: " << lines[0];
    EXPECT_NE(lines[0].find(", Error, "), std::string::npos) << lines[0];
  }
}

TEST_F(BerLog, SurplusBytesAreNotedAndMissingKindIsAnError) {
  Bytes bytes = message("a2 0b 02 01 01 02 01 00 02 01 00 30 00");
  bytes.push_back(0);
  std::vector<std::string> lines = lines_of(bytes);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("received packet is redundancy. be cut down."), std::string::npos);

  RawPtr raw = raw_of(bytes);
  PacketPtr packet(qas_create_snmp_packet(nullptr));
  size_t before = capture_.lines().size();
  EXPECT_EQ(qas_get_trans_stream_registry()->decode(raw.get(), packet.get(), -1), kErrBadArgument);
  ASSERT_EQ(capture_.lines().size(), before + 2);  // the surplus bytes again, then the kind
  EXPECT_NE(capture_.lines().back().find("decode error: unknown translate type."),
            std::string::npos);

  PduPtr pdu = new_pdu(kGet);
  add_var(pdu.get(), "1");
  int status = 0;
  encode(pdu.get(), community_target("c").get(), &status);
  EXPECT_EQ(status, kErrBadArgument);
  EXPECT_NE(capture_.lines().back().find("encode error:oid size is 1."), std::string::npos);
}

}  // namespace
