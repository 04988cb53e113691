// Raw packets and the codec registry.
#include "snmp/ber/codec_support.h"

#include "runtime/qar_status.h"
#include "snmp/ber/ber_helpers.h"
#include "snmp/ber/trans_stream_registry.h"
#include "support/failing_heap.h"

namespace {

TEST(RawPacket, BufferOwnershipAndStart) {
  RawPtr raw(qas_create_raw_packet(nullptr));
  EXPECT_EQ(raw->get_data(), nullptr);
  EXPECT_EQ(raw->get_length(), 0u);
  ASSERT_TRUE(raw->allocate(100));
  EXPECT_EQ(raw->get_buffer(), raw->get_data());
  raw->set_start(10);
  EXPECT_EQ(raw->get_length(), 90u);
  raw->set_start(1000);  // held at the end of the buffer
  EXPECT_EQ(raw->get_length(), 0u);
  // A malloc'd buffer is freed with free() (AddressSanitizer checks the pairing and the leak).
  raw->attach(std::malloc(8), 8, kOwnedByMalloc);
  EXPECT_EQ(raw->get_start(), raw->get_data());
  size_t size = 0;
  void* out = raw->detach(&size);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(raw->get_data(), nullptr);
  raw->attach(out, 8, kOwnedByMalloc);
  raw->attach(raw->get_data(), 8, kOwnedByMalloc);  // the same buffer again is kept, not freed
  static unsigned char fixed[4];
  raw->attach(fixed, sizeof fixed, kNotOwned);
  raw->free();
  EXPECT_EQ(raw->get_size(), 0u);
}

TEST(RawPacket, AllocationFailures) {
  RawPtr raw(qas_create_raw_packet(nullptr));
  qar_memory_fail_after(0);
  EXPECT_FALSE(raw->allocate(10));
  qar_memory_reset();
  EXPECT_EQ(raw->get_data(), nullptr);
}

// A factory whose streams are never made.
class NamedFactory : public IQasStreamFactory {
 public:
  explicit NamedFactory(const char* name) : name_(name) {}
  const char* get_name() override { return name_; }
  IQasTransStream* create_encode_stream(int* err) override {
    qar_set_status(err, kErrNoMemory);
    return nullptr;
  }
  IQasTransStream* create_decode_stream(int* err) override { return create_encode_stream(err); }

 private:
  const char* name_;
};

TEST(TransStreamRegistry, TransStreamIsCurrentAfterLoading) {
  IQasStreamRegistry* registry = qas_get_trans_stream_registry();
  EXPECT_STREQ(registry->get_name(), "TransStream");
  EXPECT_EQ(registry->select("TransStream"), kOk);
  EXPECT_EQ(registry->select("NoSuchStream"), kErrBadArgument);
  EXPECT_STREQ(registry->get_name(), "TransStream");

  PduPtr pdu = new_pdu(kGet);
  TargetPtr target = community_target("public");
  RawPtr raw(qas_create_raw_packet(nullptr));
  size_t count = 5;
  EXPECT_EQ(registry->encode(pdu.get(), target.get(), nullptr, &count), kErrBadArgument);
  EXPECT_EQ(count, 5u);

  ASSERT_EQ(registry->select(nullptr), kOk);
  EXPECT_EQ(registry->get_name(), nullptr);
  EXPECT_EQ(registry->encode(pdu.get(), target.get(), raw.get(), &count), kErrNoStream);
  int a = 0;
  EXPECT_EQ(registry->peek(raw.get(), &a, &a, 0), kErrNoStream);
  EXPECT_EQ(registry->decode(raw.get(), pdu.get(), target.get(), 0), kErrNoStream);
  ASSERT_EQ(registry->select("TransStream"), kOk);
  EXPECT_EQ(registry->encode(pdu.get(), target.get(), raw.get(), &count), kOk);
}

// The PDU-and-target form with a null for either: the decoder makes the missing object, which the
// caller cannot receive, so it must be released (LeakSanitizer would report it otherwise), and the
// object the caller did lend still receives the message.
TEST(TransStreamRegistry, DecodeIntoNullPduOrTargetKeepsNothingBehind) {
  PduPtr sent = new_pdu(kResponse);
  sent->set_request_id(4711);
  add_var(sent.get(), "1.3.6.1.2.1.1.5.0");
  TargetPtr sender = community_target("private");
  Bytes message = encode(sent.get(), sender.get());
  ASSERT_FALSE(message.empty());

  struct Case {
    const char* name;
    bool lend_pdu;
    bool lend_target;
  };
  for (const Case& c : std::vector<Case>{
           {"null PDU", false, true}, {"null target", true, false}, {"both null", false, false}}) {
    SCOPED_TRACE(c.name);
    PduPtr pdu = c.lend_pdu ? new_pdu() : PduPtr();
    TargetPtr target = c.lend_target ? community_target("public") : TargetPtr();
    RawPtr raw = raw_of(message);
    EXPECT_EQ(qas_get_trans_stream_registry()->decode(raw.get(), pdu.get(), target.get(), 0), kOk);
    if (pdu) {
      EXPECT_EQ(pdu->get_request_id(), 4711);
    }
    if (target) {
      EXPECT_STREQ(community_of(target.get()), "private");
    }
  }
}

TEST(TransStreamRegistry, AddedFactoryBecomesCurrentAndItsFailuresPassThrough) {
  static NamedFactory failing("Failing");
  TransStreamRegistry& registry = TransStreamRegistry::instance();
  ASSERT_EQ(registry.add(&failing), kOk);
  EXPECT_STREQ(registry.get_name(), "Failing");
  EXPECT_EQ(registry.find("TransStream") != nullptr, true);
  PduPtr pdu = new_pdu(kGet);
  TargetPtr target = community_target("public");
  RawPtr raw(qas_create_raw_packet(nullptr));
  EXPECT_EQ(registry.encode(pdu.get(), target.get(), raw.get(), nullptr), kErrNoMemory);
  EXPECT_EQ(registry.select("TransStream"), kOk);
}

TEST(BerHelpers, DottedNumbersAndValueBytes) {
  const char* text = "12.7";
  EXPECT_EQ(read_dotted_number(&text), 12u);
  EXPECT_STREQ(text, "7");
  EXPECT_EQ(read_dotted_number(&text), 7u);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(read_dotted_number(&text), 0xFFFFFFFFu);
  size_t length = 9;
  EXPECT_EQ(qas_value_bytes(nullptr, &length), nullptr);
  ValuePtr octets = value_from("ab", kOctetString);
  ASSERT_NE(qas_value_bytes(octets.get(), &length), nullptr);
  EXPECT_EQ(length, 2u);
}

}  // namespace
