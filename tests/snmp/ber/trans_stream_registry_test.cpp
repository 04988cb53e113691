// The codec registry: which stream is current, and what reaches the stream through it.
#include "snmp/ber/trans_stream_registry.h"
#include "codec_support.h"
#include "runtime/qar_set_status.h"

namespace {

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

}  // namespace
