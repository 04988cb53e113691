// The BER read and write cursors: lengths, integers, and that no input moves the reader outside
// the bytes it was given.
#include "codec_support.h"

#include "corvane/qar_status.h"
#include "snmp/ber/ber_reader.h"
#include "snmp/ber/ber_tags.h"
#include "snmp/ber/ber_writer.h"

namespace {

struct LengthCase {
  const char* wire;
  int status;
  uint64_t length;
};

TEST(BerReader, Lengths) {
  const LengthCase cases[] = {
      {"05", kOk, 5},
      {"7f", kOk, 127},
      {"81 80", kOk, 128},
      {"82 01 00", kOk, 256},
      {"84 ff ff ff ff", kOk, 0xFFFFFFFF},
      {"88 00 00 00 00 00 00 00 05", kOk, 5},  // leading zero bytes are legal
      {"85 01 00 00 00 00", kErrDecode, 0},    // needs more than 32 bits
      {"80", kErrDecode, 0},                   // indefinite
      {"82 01", kErrDecode, 0},                // ends early
      {"", kErrDecode, 0},
  };
  for (const auto& c : cases) {
    Bytes bytes = hex(c.wire);
    BerReader reader(bytes.data(), bytes.size());
    uint64_t length = 99;
    EXPECT_EQ(reader.read_length(&length), c.status) << c.wire;
    if (c.status == kOk) {
      EXPECT_EQ(length, c.length) << c.wire;
    }
  }
}

// Each step of the length's encoding, written and read back.
TEST(BerLengths, EveryStepOfTheEncodingWritesAndReads) {
  struct Case {
    uint64_t length;
    const char* wire;
  };
  const Case cases[] = {
      {0, "00"},
      {127, "7f"},
      {128, "81 80"},
      {255, "81 ff"},
      {256, "82 01 00"},
      {16383, "82 3f ff"},
      {16384, "82 40 00"},
      {65535, "82 ff ff"},
      {65536, "83 01 00 00"},
      {0xFFFFFF, "83 ff ff ff"},
      {0x1000000, "84 01 00 00 00"},
      {0xFFFFFFFF, "84 ff ff ff ff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    unsigned char buffer[8] = {};
    BerWriter writer(buffer, sizeof buffer);
    const Bytes wire = hex(c.wire);
    EXPECT_EQ(writer.write_length(c.length), wire.size());
    const Bytes written(buffer + writer.start_offset(), buffer + sizeof buffer);
    EXPECT_EQ(to_hex(written), to_hex(wire));
    BerReader reader(wire.data(), wire.size());
    uint64_t length = 0;
    EXPECT_EQ(reader.read_length(&length), kOk);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(reader.remaining(), 0u);
  }
}

struct IntegerCase {
  const char* content;
  int int32_status;
  int32_t int32_value;
  int uint32_status;
  uint32_t uint32_value;
};

TEST(BerReader, IntegersMustFitTheirType) {
  const IntegerCase cases[] = {
      {"", kOk, 0, kOk, 0},
      {"7f", kOk, 127, kOk, 127},
      {"80", kOk, -128, kOk, 0xFFFFFF80},  // unsigned types read as INTEGER, kept as 32 bits
      {"00 80", kOk, 128, kOk, 128},
      {"ff 7f", kOk, -129, kOk, 0xFFFFFF7F},
      {"00 ff ff ff ff", kErrDecode, 0, kOk, 0xFFFFFFFF},
      {"01 00 00 00 00", kErrDecode, 0, kErrDecode, 0},
      {"80 00 00 00", kOk, INT32_MIN, kOk, 0x80000000},  // no leading 00, as agents write it
      {"ff 80 00 00 00", kOk, INT32_MIN, kErrDecode, 0},
      {"00 00 00 00 00 00 00 01", kOk, 1, kOk, 1},
      {"ff ff 7f ff ff ff", kErrDecode, 0, kErrDecode, 0},
      {"ff ff", kOk, -1, kOk, 0xFFFFFFFF},
      {"00 00 00 01", kOk, 1, kOk, 1},
      {"7f ff ff ff", kOk, INT32_MAX, kOk, 0x7FFFFFFF},
      {"ff ff ff ff", kOk, -1, kOk, 0xFFFFFFFF},
      {"00 80 00 00 00 00", kErrDecode, 0, kErrDecode, 0},
      {"12 34 56", kOk, 0x123456, kOk, 0x123456},
  };
  for (const auto& c : cases) {
    Bytes bytes = hex(c.content);
    BerReader signed_reader(bytes.data(), bytes.size());
    int32_t s = 0;
    EXPECT_EQ(signed_reader.read_int32(bytes.size(), &s), c.int32_status) << c.content;
    if (c.int32_status == kOk) {
      EXPECT_EQ(s, c.int32_value) << c.content;
      EXPECT_TRUE(signed_reader.at_end()) << c.content;
    }
    BerReader unsigned_reader(bytes.data(), bytes.size());
    uint32_t u = 0;
    EXPECT_EQ(unsigned_reader.read_uint32(bytes.size(), &u), c.uint32_status) << c.content;
    if (c.uint32_status == kOk) {
      EXPECT_EQ(u, c.uint32_value) << c.content;
      EXPECT_TRUE(unsigned_reader.at_end()) << c.content;
    }
  }
}

TEST(BerReader, Counter64IsEightUnsignedBytes) {
  struct Case {
    const char* content;
    int status;
    uint64_t value;
  };
  const Case cases[] = {
      {"", kOk, 0},
      {"ff", kOk, 0xFF},
      {"80 00 00 00 00 00 00 00", kOk, uint64_t{1} << 63},  // no leading 00
      {"00 ff ff ff ff ff ff ff ff", kOk, ~uint64_t{0}},
      {"00 00 00 00 00 00 00 00 00 01", kOk, 1},
      {"01 00 00 00 00 00 00 00 00", kErrDecode, 0},
      {"ff ff ff ff ff ff ff ff ff", kErrDecode, 0},
  };
  for (const auto& c : cases) {
    Bytes bytes = hex(c.content);
    BerReader reader(bytes.data(), bytes.size());
    uint64_t value = 0;
    EXPECT_EQ(reader.read_uint64(bytes.size(), &value), c.status) << c.content;
    if (c.status == kOk) {
      EXPECT_EQ(value, c.value) << c.content;
      EXPECT_TRUE(reader.at_end()) << c.content;
    }
  }
}

// Every operation at the end of the bytes fails without moving, on a buffer of exactly that size.
TEST(BerReader, StaysInsideItsBytes) {
  Bytes bytes = hex("02 03 01 02");
  BerReader reader(bytes.data(), bytes.size());
  uint64_t length = 0;
  ASSERT_EQ(reader.read_header(0x02, &length), kOk);
  EXPECT_EQ(length, 3u);
  int32_t value = 0;
  EXPECT_EQ(reader.read_int32(length, &value), kErrDecode);  // two bytes left, three announced
  EXPECT_EQ(reader.remaining(), 2u);
  const unsigned char* run = nullptr;
  EXPECT_EQ(reader.take(3, &run), kErrDecode);
  IQarByteString* octets = nullptr;
  EXPECT_EQ(reader.read_octets(~uint64_t{0}, &octets), kErrDecode);
  EXPECT_EQ(octets, nullptr);
  EXPECT_EQ(reader.skip(3), kErrDecode);
  EXPECT_EQ(reader.skip(-3), kErrDecode);
  EXPECT_EQ(reader.skip(INT64_MIN), kErrDecode);
  EXPECT_EQ(reader.skip(INT64_MAX), kErrDecode);
  EXPECT_EQ(reader.limit(3), kErrDecode);
  EXPECT_EQ(reader.limit(1), kOk);
  EXPECT_EQ(reader.limit(2), kErrDecode);  // the end only moves closer
  EXPECT_EQ(reader.skip(-2), kOk);
  EXPECT_EQ(reader.consumed(), 0u);
  ASSERT_EQ(reader.skip(3), kOk);
  EXPECT_TRUE(reader.at_end());
  uint8_t byte = 0;
  EXPECT_EQ(reader.peek_tag(&byte), kErrDecode);
  EXPECT_EQ(reader.read_byte(&byte), kErrDecode);
  EXPECT_TRUE(reader.past_end());
}

TEST(BerReader, OctetsAreCopiedIntoAByteString) {
  Bytes bytes = hex("61 00 62 63");
  BerReader reader(bytes.data(), bytes.size());
  IQarByteString* octets = nullptr;
  ASSERT_EQ(reader.read_octets(3, &octets), kOk);
  EXPECT_EQ(octets->get_length(), 3u);
  EXPECT_EQ(std::memcmp(octets->get_data(), "a\0b", 3), 0);
  octets->release();
  EXPECT_EQ(reader.remaining(), 1u);
}

TEST(BerWriter, WritesBackwardsAndFlagsOverflow) {
  unsigned char buffer[6] = {};
  BerWriter writer(buffer, sizeof buffer);
  EXPECT_EQ(writer.write_sub_id(0x3FFF), 2u);
  EXPECT_EQ(writer.write_length(0x100), 3u);
  EXPECT_FALSE(writer.overflow());
  EXPECT_EQ(to_hex(Bytes(buffer + writer.start_offset(), buffer + 6)), "82 01 00 ff 7f");
  const unsigned char two[] = {1, 2};
  writer.write_bytes(two, 2);  // one byte of room: refused whole
  EXPECT_TRUE(writer.overflow());
  EXPECT_EQ(buffer[0], 0);
  writer.write_byte(9);
  EXPECT_EQ(buffer[0], 0);  // nothing is stored after an overflow
  EXPECT_EQ(writer.get_written_length(), 8u);
}

TEST(BerTags, Tables) {
  EXPECT_EQ(pdu_type_to_tag(kTrap, 0), 0xA4);
  EXPECT_EQ(pdu_type_to_tag(kTrap, 1), 0xA7);
  EXPECT_EQ(pdu_type_to_tag(kReport, 1), 0xA8);
  EXPECT_EQ(pdu_type_to_tag(7, 1), -1);
  EXPECT_EQ(pdu_type_from_tag(0xA7), kTrap);
  EXPECT_EQ(pdu_type_from_tag(0xA5), kGetBulk);
  EXPECT_EQ(pdu_type_from_tag(0xA9), -1);
  EXPECT_EQ(value_tag_from_wire(0x48), kBerUnknownValueTag);
  EXPECT_EQ(value_tag_from_wire(0x82), 0x82);
  EXPECT_EQ(error_status_from_wire(18), 18);
  EXPECT_EQ(error_status_from_wire(-1), -1);
  EXPECT_EQ(version_code_from_wire(2), -1);
  EXPECT_EQ(ber_signed_length(-129), 2u);
  EXPECT_EQ(ber_unsigned_length(0xFFFFFFFF), 5u);
  EXPECT_EQ(ber_counter64_length(0, 1), 5u);
  EXPECT_EQ(ber_counter64_length(0xFFFFFFFF, 0xFFFFFFFF), 9u);
}

}  // namespace
