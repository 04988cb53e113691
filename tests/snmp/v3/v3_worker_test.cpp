// The SNMPv3 session's worker processes: the channel's messages, what a broken worker costs an
// operation, the worker's log lines in the host's loggers, and the share of the salt space each
// worker seeds from.
#include "corvane/iqas_var_bind.h"
#include "corvane/iqas_var_bind_list.h"
#include "corvane/qar_status.h"
#include "net/iqar_network_address.h"
#include "platform/process/child_process.h"
#include "runtime/container/qar_holder.h"
#include "runtime/log/log_level.h"
#include "runtime/log/log_test_support.h"
#include "runtime/log/logger_handle.h"
#include "runtime/qar_wipe.h"
#include "runtime/text/qar_byte_string.h"
#include "snmp/pdu/qas_pdu_factory.h"
#include "snmp/target/iqas_community_target.h"
#include "snmp/target/iqas_usm_target.h"
#include "snmp/target/qas_community_target.h"
#include "snmp/target/qas_usm_target.h"
#include "snmp/v3/v3_channel.h"
#include "snmp/v3/v3_request_session.h"
#include "snmp/v3/v3_worker_pool.h"
#include "snmp/value/qas_oid.h"
#include "snmp/value/qas_value_factory.h"
#include "support/allocation_watch.h"
#include "support/file_text.h"
#include "support/freed_secrets.h"
#include "support/hang_guard.h"
#include "support/private_agent.h"
#include "support/process_census.h"
#include "support/secret_pieces.h"
#include "support/v3_frames.h"
#include "support/v3_pool_control.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

IQasSnmpTarget* usm_target(uint16_t port, int timeout_ms, int retries) {
  IQasUsmTarget* usm = qas_create_usm_target(nullptr);
  IQasSnmpTarget* target = static_cast<QasUsmTarget*>(usm);
  target->set_version(kVersion3);
  target->set_timeout(timeout_ms);
  target->set_retries(retries);
  IQarNetworkAddress* address = qar_create_network_address("127.0.0.1", port, nullptr);
  target->set_address(address);
  address->release();
  usm->set_user_name("shaaes");
  usm->set_security_level(kAuthPriv);
  usm->set_auth_protocol(kAuthSha);
  usm->set_priv_protocol(kPrivAes);
  usm->set_auth_pass_phrase("authpass123");
  usm->set_priv_pass_phrase("privpass123");
  usm->set_engine_id("\x80\x00\x1f\x88\x04", 5);
  return target;
}

IQasPdu* get_pdu(const char* oid) {
  IQasPdu* pdu = qas_create_pdu(nullptr);
  pdu->set_type(kGet);
  pdu->add_var_bind(qas_create_oid_from_string(oid, nullptr), qas_create_value(kNull, nullptr));
  return pdu;
}

int64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               since)
      .count();
}

// A deadline of the channel calls that only bounds a hang.
int64_t hang_deadline() { return QarChannelClock() + kHangLimit.count(); }

// --- The channel's messages ---

// A frame's body as a reader sees it, after the kind byte.
struct Frame {
  explicit Frame(V3ChannelWriter* writer) {
    size_t length = 0;
    const uint8_t* data = writer->finish(&length);
    bytes.assign(data + 4, data + length);
  }
  V3ChannelReader reader() {
    V3ChannelReader r(bytes.data(), bytes.size());
    uint8_t kind = 0;
    r.get_u8(&kind);
    return r;
  }
  std::vector<uint8_t> bytes;
};

// A request as the session writes it: the operation, its log masks (none), target and PDU.
int put_request(V3ChannelWriter* writer, IQasSnmpTarget* target, IQasPdu* pdu) {
  writer->put_u8(kV3SendSync);
  writer->put_i32(0);
  writer->put_i32(0);
  v3_put_target(writer, target, true);
  return v3_put_pdu(writer, pdu);
}

TEST(V3Channel, TargetsTravelWithTheirPassPhrasesOnlyWhenAsked) {
  QarHolder<IQasSnmpTarget> target(usm_target(1161, 1500, 2));
  target.get()->set_max_message_size(484);
  IQasUsmTarget* usm = nullptr;
  target.get()->query_interface(kIidUsmTargetA, reinterpret_cast<void**>(&usm));
  usm->set_context_name("ctx");

  V3ChannelWriter request(kV3Request);
  v3_put_target(&request, target.get(), true);
  Frame sent(&request);
  V3ChannelReader reader = sent.reader();
  IQasSnmpTarget* made = nullptr;
  ASSERT_EQ(v3_get_target(&reader, &made), kOk);
  QarHolder<IQasSnmpTarget> copy(made);
  EXPECT_TRUE(reader.at_end());
  EXPECT_TRUE(copy.get()->equals(target.get()));
  EXPECT_EQ(copy.get()->get_timeout(), 1500);
  EXPECT_EQ(copy.get()->get_retries(), 2);
  EXPECT_EQ(copy.get()->get_max_message_size(), 484);
  EXPECT_TRUE(copy.get()->get_address()->equals(target.get()->get_address()));
  IQasUsmTarget* copy_usm = nullptr;
  copy.get()->query_interface(kIidUsmTargetA, reinterpret_cast<void**>(&copy_usm));
  EXPECT_EQ(copy_usm->get_engine_id()->get_length(), 5u);

  // A reply carries no pass phrase, and the caller's stay.
  usm->set_auth_pass_phrase("changed-in-host");
  copy_usm->set_user_name("learnt");
  V3ChannelWriter reply(kV3Reply);
  v3_put_target(&reply, copy.get(), false);
  Frame back(&reply);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back.bytes.data()), back.bytes.size())
                .find("privpass123"),
            std::string::npos);
  V3ChannelReader reply_reader = back.reader();
  ASSERT_EQ(v3_read_target_into(&reply_reader, target.get()), kOk);
  EXPECT_STREQ(usm->get_user_name(), "learnt");
  EXPECT_STREQ(usm->get_auth_pass_phrase(), "changed-in-host");
  EXPECT_STREQ(usm->get_priv_pass_phrase(), "privpass123");

  // A community target is carried as what it is, so that the worker refuses it as before.
  IQasCommunityTarget* community = qas_create_community_target(nullptr);
  QarHolder<IQasSnmpTarget> community_target(static_cast<QasCommunityTarget*>(community));
  community->set_community("private");
  V3ChannelWriter other(kV3Request);
  v3_put_target(&other, community_target.get(), true);
  Frame other_frame(&other);
  V3ChannelReader other_reader = other_frame.reader();
  ASSERT_EQ(v3_get_target(&other_reader, &made), kOk);
  QarHolder<IQasSnmpTarget> community_copy(made);
  EXPECT_EQ(community_copy.get()->get_transport_kind(), kBuiltInTransport);
  EXPECT_TRUE(community_copy.get()->equals(community_target.get()));
  // Nor is a reply for another kind of target taken.
  V3ChannelReader wrong_kind = other_frame.reader();
  EXPECT_EQ(v3_read_target_into(&wrong_kind, target.get()), kErrDecode);
}

TEST(V3Channel, PduHeadersStatusesAndEveryValueClassRoundTrip) {
  QarHolder<IQasPdu> pdu(qas_create_pdu(nullptr));
  pdu.get()->set_type(kReport);
  pdu.get()->set_request_id(0x0ABCDEF1);
  pdu.get()->set_error_status(100);
  pdu.get()->set_error_index(3);
  struct Value {
    int tag;
    const char* text;
  };
  const std::vector<Value> values = {
      {kInteger, "-7"},           {kOctetString, "text"},    {kNull, nullptr},
      {kObjectId, "1.3.6.1.9"},   {kIpAddress, "10.1.2.3"},  {kCounter32, "4000000000"},
      {kUnsigned32, "12"},        {kTimeTicks, "99"},        {kOpaque, "op"},
      {kCounter64, "4294967303"}, {kNoSuchInstance, nullptr}};
  for (const Value& v : values) {
    IQasValue* value = v.text != nullptr ? qas_create_value_from_string(v.text, v.tag, nullptr)
                                         : qas_create_value(v.tag, nullptr);
    ASSERT_NE(value, nullptr) << v.tag;
    pdu.get()->add_var_bind(qas_create_oid_from_string("1.3.6.1.2.1.1.5.0", nullptr), value);
  }
  IQasVarBindList* list = pdu.get()->get_var_bind_list();
  for (size_t i = 0; i < list->get_count(); ++i) list->get_at(i)->set_status(i == 2 ? 2 : 100);

  V3ChannelWriter writer(kV3Reply);
  ASSERT_EQ(v3_put_pdu(&writer, pdu.get()), kOk);
  Frame frame(&writer);
  // Into a PDU that held other bindings: they are overwritten, and the list has the same length.
  QarHolder<IQasPdu> into(get_pdu("1.3.6.1.2.1.1.1.0"));
  V3ChannelReader reader = frame.reader();
  ASSERT_EQ(v3_read_pdu_into(&reader, into.get()), kOk);
  EXPECT_TRUE(reader.at_end());
  EXPECT_TRUE(into.get()->equals(pdu.get()));
  EXPECT_EQ(into.get()->get_type(), kReport);
  EXPECT_EQ(into.get()->get_request_id(), 0x0ABCDEF1);
  EXPECT_EQ(into.get()->get_error_status(), 100);
  EXPECT_EQ(into.get()->get_error_index(), 3);
  IQasVarBindList* got = into.get()->get_var_bind_list();
  ASSERT_EQ(got->get_count(), values.size());
  for (size_t i = 0; i < got->get_count(); ++i) {
    EXPECT_EQ(got->get_at(i)->get_status(), i == 2 ? 2 : 100) << i;
    EXPECT_TRUE(got->get_at(i)->get_value()->equals(list->get_at(i)->get_value())) << i;
  }

  // A reply without bindings empties the list.
  QarHolder<IQasPdu> empty(qas_create_pdu(nullptr));
  empty.get()->set_type(kResponse);
  V3ChannelWriter empty_writer(kV3Reply);
  ASSERT_EQ(v3_put_pdu(&empty_writer, empty.get()), kOk);
  Frame empty_frame(&empty_writer);
  V3ChannelReader empty_reader = empty_frame.reader();
  ASSERT_EQ(v3_read_pdu_into(&empty_reader, into.get()), kOk);
  EXPECT_EQ(into.get()->get_var_bind_list()->get_count(), 0u);
  EXPECT_EQ(into.get()->get_type(), kResponse);
}

// Bindings travel up to the carrier's limit whatever buffer the first encode tries; beyond it
// they are refused.
TEST(V3Channel, LargeBindingsTravelUpToTheCarrierLimit) {
  struct Case {
    size_t bytes;
    int status;
  };
  for (const Case& c : {Case{1000, kOk}, Case{70 * 1024, kOk}, Case{200 * 1024, kOk},
                        Case{300 * 1024, kErrRequestTooBig}}) {
    const std::string text(c.bytes, 'x');
    QarHolder<IQasPdu> pdu(qas_create_pdu(nullptr));
    pdu.get()->set_type(kResponse);
    pdu.get()->add_var_bind(qas_create_oid_from_string("1.3.6.1.2.1.1.5.0", nullptr),
                            qas_create_value_from_string(text.c_str(), kOctetString, nullptr));
    V3ChannelWriter writer(kV3Reply);
    ASSERT_EQ(v3_put_pdu(&writer, pdu.get()), c.status) << c.bytes;
    if (c.status != kOk) {
      EXPECT_EQ(pdu.get()->get_var_bind_list()->get_count(), 1u) << "the bindings stay";
      continue;
    }
    Frame frame(&writer);
    QarHolder<IQasPdu> into(qas_create_pdu(nullptr));
    V3ChannelReader reader = frame.reader();
    ASSERT_EQ(v3_read_pdu_into(&reader, into.get()), kOk) << c.bytes;
    EXPECT_TRUE(into.get()->equals(pdu.get())) << c.bytes;
  }
}

// The channel's copies of the pass phrases leave nothing in freed memory: the request frame as it
// grows and when it goes, and the copies the reading side makes of each text. The targets live
// on a thread of their own, whose ending hands the blocks its cache kept back to the heap.
TEST(V3Channel, PassPhrasesAreWipedBeforeTheirMemoryIsFreed) {
  if (!FreedSecrets::available()) GTEST_SKIP() << "needs AddressSanitizer's free hook";
  // Longer than any string keeps inline, and looked for in pieces too.
  const std::string auth = "channel-auth-phrase-longer-than-inline";
  const std::string priv = "the-channel-privacy-phrase-0815";
  const std::vector<std::string> secrets = secret_pieces({auth, priv});
  std::vector<size_t> found;
  {
    FreedSecrets watch(secrets);
    std::thread([&] {
      QarHolder<IQasSnmpTarget> target(usm_target(161, 1000, 0));
      IQasUsmTarget* usm = nullptr;
      target.get()->query_interface(kIidUsmTargetA, reinterpret_cast<void**>(&usm));
      usm->set_auth_pass_phrase(auth.c_str());
      usm->set_priv_pass_phrase(priv.c_str());
      // Bindings enough to grow the frame twice after the pass phrases are in it.
      QarHolder<IQasPdu> pdu(get_pdu("1.3.6.1.2.1.1.5.0"));
      for (int i = 0; i < 100; ++i) {
        pdu.get()->add_var_bind(qas_create_oid_from_string("1.3.6.1.2.1.1.5.0", nullptr),
                                qas_create_value(kNull, nullptr));
      }
      V3ChannelWriter request(kV3Request);
      v3_put_target(&request, target.get(), true);
      ASSERT_EQ(v3_put_pdu(&request, pdu.get()), kOk);
      Frame frame(&request);
      V3ChannelReader reader = frame.reader();
      IQasSnmpTarget* made = nullptr;
      ASSERT_EQ(v3_get_target(&reader, &made), kOk);
      QarHolder<IQasSnmpTarget> read(made);
      IQasUsmTarget* read_usm = nullptr;
      made->query_interface(kIidUsmTargetA, reinterpret_cast<void**>(&read_usm));
      EXPECT_EQ(read_usm->get_priv_pass_phrase(), priv);
      qar_wipe(frame.bytes.data(), frame.bytes.size());
    }).join();
    watch.stop();
    found = watch.found();
  }
  EXPECT_EQ(found, std::vector<size_t>{}) << "positions of the pass phrases found in freed blocks";
}

// Every cut of a valid frame is refused whole, and the PDU it was read into stays as it was.
TEST(V3Channel, CutFramesAreRefused) {
  QarHolder<IQasPdu> pdu(get_pdu("1.3.6.1.2.1.1.5.0"));
  QarHolder<IQasSnmpTarget> target(usm_target(161, 1000, 1));
  V3ChannelWriter writer(kV3Reply);
  v3_put_target(&writer, target.get(), false);
  ASSERT_EQ(v3_put_pdu(&writer, pdu.get()), kOk);
  Frame frame(&writer);
  for (size_t cut = 1; cut < frame.bytes.size(); ++cut) {
    std::vector<uint8_t> part(frame.bytes.begin() + 1,
                              frame.bytes.begin() + static_cast<long>(cut));
    V3ChannelReader reader(part.data(), part.size());
    QarHolder<IQasSnmpTarget> into_target(usm_target(161, 1000, 1));
    QarHolder<IQasPdu> into(get_pdu("1.3.6.1.9.9.0"));
    int status = v3_read_target_into(&reader, into_target.get());
    if (status == kOk) status = v3_read_pdu_into(&reader, into.get());
    EXPECT_NE(status, kOk) << "cut at " << cut;
    QarHolder<IQasPdu> untouched(get_pdu("1.3.6.1.9.9.0"));
    EXPECT_TRUE(into.get()->equals(untouched.get())) << "cut at " << cut;
  }
}

// Where a frame gives a count or a length, a value just above what the frame can hold, or its
// bound, and 0xFFFFFFFF are refused before any memory is sized from them: the frame length of the
// header, the count of a PDU's bindings and every length of a byte string or text.
TEST(V3Channel, CountsAboveTheirBoundsAreRefusedBeforeMemoryIsSizedFromThem) {
  if (!AllocationWatch::available()) GTEST_SKIP() << "needs AddressSanitizer's malloc hook";
  struct Header {
    uint32_t length;
    bool taken;
  };
  for (const Header& h : {Header{0, false}, Header{1, true}, Header{kV3MaxFrameBody, true},
                          Header{kV3MaxFrameBody + 1, false}, Header{0xFFFFFFFF, false}}) {
    uint8_t header[4];
    for (int i = 0; i < 4; ++i) header[i] = static_cast<uint8_t>(h.length >> (8 * i));
    uint32_t length = 0;
    EXPECT_EQ(v3_frame_body_length(header, &length), h.taken) << h.length;
  }

  QarHolder<IQasSnmpTarget> target(usm_target(161, 1000, 1));
  QarHolder<IQasPdu> pdu(get_pdu("1.3.6.1.2.1.1.5.0"));
  // A whole request frame (target with pass phrases, then the PDU), and where its counts are.
  V3ChannelWriter writer(kV3Request);
  v3_put_target(&writer, target.get(), true);
  const size_t pdu_at = Frame(&writer).bytes.size();
  ASSERT_EQ(v3_put_pdu(&writer, pdu.get()), kOk);
  const std::vector<uint8_t> whole = Frame(&writer).bytes;
  // The PDU: type, request id, error status (4 bytes each), error index (8), binding count, one
  // status, then the length of the bindings' bytes.
  const size_t count_at = pdu_at + 20;
  const size_t bindings_at = count_at + 8;
  // Every length of a byte string or text in the target: a 4-byte length after a presence byte.
  std::vector<size_t> lengths;
  for (const std::string& text : {std::string("127.0.0.1"), std::string("shaaes"),
                                  std::string("authpass123"), std::string("privpass123")}) {
    auto at = std::search(whole.begin(), whole.end(), text.begin(), text.end());
    ASSERT_NE(at, whole.end()) << text;
    lengths.push_back(static_cast<size_t>(at - whole.begin()) - 4);
  }
  const std::vector<uint8_t> engine_id = {0x80, 0x00, 0x1f, 0x88, 0x04};
  auto engine = std::search(whole.begin(), whole.end(), engine_id.begin(), engine_id.end());
  ASSERT_NE(engine, whole.end());
  lengths.push_back(static_cast<size_t>(engine - whole.begin()) - 4);
  lengths.push_back(bindings_at);

  struct Case {
    std::string what;
    size_t at;
    uint32_t value;
  };
  std::vector<Case> cases;
  for (uint32_t value : {kV3MaxFrameBody / 4 + 1, uint32_t{0xFFFFFFFF}})
    cases.push_back({"binding count " + std::to_string(value), count_at, value});
  for (size_t at : lengths) {
    const uint32_t left = static_cast<uint32_t>(whole.size() - at - 4);
    for (uint32_t value : {left + 1, kV3MaxFrameBody + 1, uint32_t{0xFFFFFFFF}})
      cases.push_back({"length at " + std::to_string(at) + ": " + std::to_string(value), at, value});
  }
  AllocationWatch watch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = whole;
    for (int i = 0; i < 4; ++i) bytes[c.at + i] = static_cast<uint8_t>(c.value >> (8 * i));
    // As the worker reads a request, and as the host reads a reply into its objects.
    V3ChannelReader request(bytes.data() + 1, bytes.size() - 1);
    IQasSnmpTarget* made = nullptr;
    int status = v3_get_target(&request, &made);
    QarHolder<IQasSnmpTarget> made_target(made);
    QarHolder<IQasPdu> into(get_pdu("1.3.6.1.9.9.0"));
    if (status == kOk) status = v3_read_pdu_into(&request, into.get());
    EXPECT_EQ(status, kErrDecode);
    V3ChannelReader reply(bytes.data() + 1, bytes.size() - 1);
    QarHolder<IQasSnmpTarget> into_target(usm_target(161, 1000, 1));
    status = v3_read_target_into(&reply, into_target.get());
    if (status == kOk) status = v3_read_pdu_into(&reply, into.get());
    EXPECT_EQ(status, kErrDecode);
    EXPECT_LT(watch.take_largest(), size_t{1} << 20) << "memory was sized from the count";
  }
}

// --- Request frames in the worker ---

// A request whose target carries a field no target of the host can hold is refused whole, as a
// frame that does not read is: the worker leaves instead of answering a frame it did not read.
TEST(V3WorkerRequests, AFieldNoTargetHoldsIsRefusedWhole) {
  V3WorkerPool& pool = V3WorkerPool::instance();
  V3WorkerPoolControl::use_program("", "");
  V3WorkerPoolControl::take_abnormal_exits();
  V3Worker* worker = nullptr;
  ASSERT_EQ(pool.acquire(QarChannelClock() + 5000, &worker), kOk);
  // The layout v3_put_target writes for an SNMPv3 user target, with a 33-character user name.
  V3ChannelWriter request(kV3Request);
  request.put_u8(kV3SendSync);
  request.put_i32(0);
  request.put_i32(0);
  request.put_u8(kSnmpLibraryTransport);
  request.put_i32(kVersion3);
  request.put_i32(100);
  request.put_i32(0);
  request.put_i64(0);
  request.put_u16(0);
  request.put_u8(0);
  request.put_text(std::string(33, 'u').c_str());
  for (int32_t field : {int32_t{kNoAuthNoPriv}, 0, 0}) request.put_i32(field);
  request.put_u8(0);
  request.put_text("");
  request.put_bytes(nullptr, 0);
  QarHolder<IQasPdu> pdu(get_pdu("1.3.6.1.2.1.1.5.0"));
  ASSERT_EQ(v3_put_pdu(&request, pdu.get()), kOk);
  size_t length = 0;
  const uint8_t* frame = request.finish(&length);
  ASSERT_EQ(QarChannelWrite(worker->channel, frame, length, QarChannelClock() + 5000),
            kQarChannelOk);
  // The worker says it has the frame, then reads it and leaves without an answer.
  uint8_t header[4];
  ASSERT_EQ(QarChannelRead(worker->channel, header, sizeof header, hang_deadline()), kQarChannelOk);
  uint32_t taken_length = 0;
  ASSERT_TRUE(v3_frame_body_length(header, &taken_length));
  ASSERT_LE(taken_length, 64u);
  std::vector<uint8_t> taken(taken_length);
  ASSERT_EQ(QarChannelRead(worker->channel, taken.data(), taken_length, hang_deadline()),
            kQarChannelOk);
  EXPECT_EQ(taken[0], kV3Taken);
  EXPECT_EQ(QarChannelRead(worker->channel, header, sizeof header, hang_deadline()),
            kQarChannelClosed);
  pool.discard(worker, true);
  // It left with the status of a refused frame.
  EXPECT_EQ(V3WorkerPoolControl::take_abnormal_exits(), 1);
}

// Request frames whose length or binding count passes its bound: the worker leaves with the
// status of a refused frame, without an answer.
TEST(V3WorkerRequests, CountsAboveTheirBoundsAreRefused) {
  V3WorkerPool& pool = V3WorkerPool::instance();
  V3WorkerPoolControl::use_program("", "");
  V3WorkerPoolControl::take_abnormal_exits();
  QarHolder<IQasSnmpTarget> target(usm_target(161, 100, 0));
  QarHolder<IQasPdu> pdu(get_pdu("1.3.6.1.2.1.1.5.0"));
  V3ChannelWriter writer(kV3Request);
  writer.put_u8(kV3SendSync);
  writer.put_i32(0);
  writer.put_i32(0);
  v3_put_target(&writer, target.get(), true);
  const size_t count_at = body_of(&writer).size() + 4 + 20;
  ASSERT_EQ(v3_put_pdu(&writer, pdu.get()), kOk);
  size_t length = 0;
  const uint8_t* whole = writer.finish(&length);
  const std::vector<uint8_t> request(whole, whole + length);
  struct Case {
    std::string what;
    std::vector<uint8_t> frame;
  };
  std::vector<Case> cases;
  for (uint32_t value : {kV3MaxFrameBody + 1, uint32_t{0xFFFFFFFF}}) {
    std::vector<uint8_t> frame = request;
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<uint8_t>(value >> (8 * i));
    cases.push_back({"frame length " + std::to_string(value), frame});
    frame = request;
    for (int i = 0; i < 4; ++i) frame[count_at + i] = static_cast<uint8_t>(value >> (8 * i));
    cases.push_back({"binding count " + std::to_string(value), frame});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    V3Worker* worker = nullptr;
    ASSERT_EQ(pool.acquire(hang_deadline(), &worker), kOk);
    ASSERT_EQ(QarChannelWrite(worker->channel, c.frame.data(), c.frame.size(), hang_deadline()),
              kQarChannelOk);
    // At most the frame that says it was taken, then the end.
    uint8_t header[4];
    QarChannelResult read = QarChannelRead(worker->channel, header, sizeof header, hang_deadline());
    uint32_t taken_length = 0;
    if (read == kQarChannelOk && v3_frame_body_length(header, &taken_length) && taken_length < 64) {
      std::vector<uint8_t> taken(taken_length);
      ASSERT_EQ(QarChannelRead(worker->channel, taken.data(), taken_length, hang_deadline()),
                kQarChannelOk);
      EXPECT_EQ(taken[0], kV3Taken);
      read = QarChannelRead(worker->channel, header, sizeof header, hang_deadline());
    }
    EXPECT_EQ(read, kQarChannelClosed) << "the worker answered or stayed";
    pool.discard(worker, true);
    EXPECT_EQ(V3WorkerPoolControl::take_abnormal_exits(), 1) << "it did not leave as refused";
  }
}

// --- Broken workers ---

class BrokenWorker : public testing::Test {
 protected:
  void TearDown() override {
    V3WorkerPoolControl::use_program("", "");
    EXPECT_EQ(child_processes(), 0u);
  }
  // One GET through the session with a 100 ms time-out and no retry.
  int get(uint16_t port) {
    QarHolder<IQasSnmpTarget> target(usm_target(port, 100, 0));
    QarHolder<IQasPdu> pdu(get_pdu("1.3.6.1.2.1.1.5.0"));
    v3RequestSession* session = new v3RequestSession();
    int status = session->send_sync(pdu.get(), target.get());
    session->release();
    return status;
  }
};

TEST_F(BrokenWorker, DeadHungOrNonsenseWorkersEndTheOperationWithinItsBudgetAndAreReplaced) {
  SilentPort silent;
  ASSERT_TRUE(silent.ok());
  // Two exchanges of one 100 ms try, and the margin.
  const int64_t budget = 2 * 100 + kV3MarginMs;
  for (const char* mode : {"die", "nonsense", "huge", "hang"}) {
    SCOPED_TRACE(mode);
    V3WorkerPoolControl::use_program(FAKE_V3_WORKER, mode);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(get(silent.port()), kErrSnmpLibrary);
    int64_t took = elapsed_ms(start);
    // Starting the worker comes on top of the budget, however long a loaded machine takes.
    EXPECT_LT(took, budget + 20000);
    if (std::strcmp(mode, "hang") == 0) {
      EXPECT_GE(took, budget - 50) << "the worker had its whole budget";
    }
    EXPECT_TRUE(V3WorkerPoolControl::busy_process_ids().empty());
    // Only the worker that ended with an error of its own counts as one.
    EXPECT_EQ(V3WorkerPoolControl::take_abnormal_exits(), std::strcmp(mode, "die") == 0 ? 1 : 0);
  }
  // The next operation gets a worker that works: the silent agent times it out.
  V3WorkerPoolControl::use_program("", "");
  EXPECT_EQ(get(silent.port()), kErrTimeout);
}

// The operation's budget runs from the moment the worker has the request: a worker slow to start
// (3 s here) does not take that time from the operation (3 s of a budget of just over 5 s).
TEST_F(BrokenWorker, BudgetRunsFromTheMomentTheWorkerHasTheRequest) {
  // A reply with the time-out status and no PDU part.
  V3WorkerPoolControl::use_program(FAKE_V3_WORKER, "late=3000:0435FFFFFF00");
  QarHolder<IQasSnmpTarget> target(usm_target(1, 1, 0));
  QarHolder<IQasPdu> pdu(get_pdu("1.3.6.1.2.1.1.5.0"));
  v3RequestSession* session = new v3RequestSession();
  EXPECT_EQ(session->send_sync(pdu.get(), target.get()), kErrTimeout);
  session->release();
  EXPECT_EQ(V3WorkerPoolControl::take_abnormal_exits(), 0);
}

// A worker that ends with an error while idle, as one with a sanitizer report does at its exit,
// is counted: the sanitizer build fails the test program that saw it.
TEST_F(BrokenWorker, WorkersEndingWithAnErrorAreCounted) {
  V3WorkerPool& pool = V3WorkerPool::instance();
  V3WorkerPoolControl::take_abnormal_exits();
  V3WorkerPoolControl::use_program(FAKE_V3_WORKER, "fail-late");
  V3Worker* worker = nullptr;
  ASSERT_EQ(pool.acquire(QarChannelClock() + 5000, &worker), kOk);
  pool.give_back(worker);
  V3WorkerPoolControl::retire_idle();
  EXPECT_EQ(V3WorkerPoolControl::take_abnormal_exits(), 1);
}

// --- Frames of a broken worker ---

// Operations answered by the fake worker program, with the snmp logger's error lines captured.
class BrokenWorkerFrames : public FreshLogManager {
 protected:
  void SetUp() override {
    FreshLogManager::SetUp();
    ASSERT_EQ(snmp_logger.get()->add_output(&output_), kOk);
    snmp_logger.get()->set_level_mask(kLogError);
    V3WorkerPoolControl::take_abnormal_exits();
  }
  void TearDown() override {
    V3WorkerPoolControl::use_program("", "");
    EXPECT_EQ(child_processes(), 0u);
    FreshLogManager::TearDown();
  }
  // The fake worker's answer `mode` to one operation on a target of a 100 ms time-out and no
  // retry: a GET, or a broadcast GET; the operation must end within a minute.
  int operation(const std::string& mode, bool broadcast, IQasSnmpPacketList** packets = nullptr) {
    V3WorkerPoolControl::use_program(FAKE_V3_WORKER, mode);
    QarHolder<IQasSnmpTarget> target(usm_target(1, 100, 0));
    QarHolder<IQasPdu> pdu(get_pdu("1.3.6.1.2.1.1.5.0"));
    v3RequestSession* session = new v3RequestSession();
    int status = kOk;
    IQasSnmpPacketList* list = nullptr;
    end_within("the operation", [&] {
      status = broadcast ? session->send_broad_cast_sync(pdu.get(), target.get(), &list)
                         : session->send_sync(pdu.get(), target.get());
    });
    session->release();
    if (packets != nullptr) {
      *packets = list;
    } else if (list != nullptr) {
      list->release();
    }
    return status;
  }
  // Whether an error line since the last forget_lines() says the worker `what`.
  bool logged(const std::string& what) {
    const std::vector<std::string> lines = output_.lines();
    for (size_t i = forgotten_; i < lines.size(); ++i) {
      if (lines[i].find("SNMPv3 worker") != std::string::npos &&
          lines[i].find(what) != std::string::npos)
        return true;
    }
    return false;
  }
  void forget_lines() { forgotten_ = output_.lines().size(); }

  CaptureOutput output_{"capture"};
  size_t forgotten_ = 0;
};

std::vector<uint8_t> progress_frame(const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> body = {kV3Progress};
  body.insert(body.end(), payload.begin(), payload.end());
  return body;
}

std::vector<uint8_t> le32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// A broadcast reply of `packets` copies of the target and PDU given.
std::vector<uint8_t> broadcast_reply(uint32_t packets, IQasSnmpTarget* target, IQasPdu* pdu) {
  V3ChannelWriter writer(kV3Reply);
  writer.put_i32(kOk);
  writer.put_u32(packets);
  for (uint32_t i = 0; i < packets; ++i) {
    v3_put_target(&writer, target, false);
    v3_put_pdu(&writer, pdu);
  }
  return body_of(&writer);
}

// A broadcast's progress frame carries the count of responders its discovery found, at most
// 0xFFFF: a frame with a larger count, or with none, ends the operation as a broken worker's
// (not as one that ended), whatever the worker does next; so does one in a request that is no
// broadcast. A count within the bound leads on to the reply.
TEST_F(BrokenWorkerFrames, ProgressFramesOutsideTheirBoundEndTheOperation) {
  QarHolder<IQasSnmpTarget> responder(usm_target(161, 100, 0));
  QarHolder<IQasPdu> answer(get_pdu("1.3.6.1.2.1.1.5.0"));
  answer.get()->set_type(kResponse);
  const std::string reply = hex_of(broadcast_reply(1, responder.get(), answer.get()));
  struct Case {
    const char* what;
    std::vector<uint8_t> progress;
    bool broadcast;
    int status;
    const char* logged;  // null: no error line
  };
  const Case cases[] = {
      {"one responder", progress_frame(le32(1)), true, kOk, nullptr},
      {"the most responders", progress_frame(le32(0xFFFF)), true, kOk, nullptr},
      {"one responder above the most", progress_frame(le32(0x10000)), true, kErrSnmpLibrary,
       "sent a broken progress frame"},
      {"0xFFFFFFFF responders", progress_frame(le32(0xFFFFFFFF)), true, kErrSnmpLibrary,
       "sent a broken progress frame"},
      {"no count", progress_frame({}), true, kErrSnmpLibrary, "sent a broken progress frame"},
      {"three bytes of a count", progress_frame({1, 0, 0}), true, kErrSnmpLibrary,
       "sent a broken progress frame"},
      {"progress of a request that is no broadcast", progress_frame(le32(1)), false,
       kErrSnmpLibrary, "sent something that is not a reply"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The worker ends after its frames: a frame taken as progress leaves the operation waiting
    // for the reply, and the worker's end ends it then.
    IQasSnmpPacketList* packets = nullptr;
    EXPECT_EQ(operation("leave=" + hex_of(c.progress) + "," + reply, c.broadcast, &packets),
              c.status);
    QarHolder<IQasSnmpPacketList> held(packets);
    if (c.logged == nullptr) {
      ASSERT_NE(packets, nullptr);
      EXPECT_EQ(packets->get_count(), 1u);
      EXPECT_FALSE(logged("")) << "an error line for a frame within its bounds";
    } else {
      EXPECT_TRUE(logged(c.logged)) << "no line says the worker " << c.logged;
    }
    EXPECT_EQ(V3WorkerPoolControl::take_abnormal_exits(), 0);
    forget_lines();
  }
}

// Frames whose length or counts pass their bounds end the operation as a broken worker's before
// the host sizes any memory from them: the frame's length, the count of a reply's bindings, the
// count of a broadcast's packets.
TEST_F(BrokenWorkerFrames, CountsAboveTheirBoundsEndTheOperationBeforeMemoryIsSized) {
  if (!AllocationWatch::available()) GTEST_SKIP() << "needs AddressSanitizer's malloc hook";
  QarHolder<IQasSnmpTarget> responder(usm_target(161, 100, 0));
  QarHolder<IQasPdu> answer(get_pdu("1.3.6.1.2.1.1.5.0"));
  answer.get()->set_type(kResponse);
  V3ChannelWriter writer(kV3Reply);
  writer.put_i32(kOk);
  writer.put_u8(1);
  v3_put_target(&writer, responder.get(), false);
  const size_t count_at = body_of(&writer).size() + 20;
  ASSERT_EQ(v3_put_pdu(&writer, answer.get()), kOk);
  const std::vector<uint8_t> reply = body_of(&writer);
  auto with_count = [&](std::vector<uint8_t> frame, size_t at, uint32_t count) {
    std::vector<uint8_t> bytes = le32(count);
    std::copy(bytes.begin(), bytes.end(), frame.begin() + static_cast<long>(at));
    return frame;
  };
  const std::vector<uint8_t> no_packets = broadcast_reply(0, responder.get(), answer.get());
  struct Case {
    std::string what;
    std::string mode;
    bool broadcast;
  };
  std::vector<Case> cases;
  for (uint32_t length : {kV3MaxFrameBody + 1, uint32_t{0xFFFFFFFF}}) {
    cases.push_back({"frame length " + std::to_string(length),
                     "raw=" + hex_of(le32(length)) + "04" + hex_of(reply), false});
  }
  for (uint32_t count : {kV3MaxFrameBody / 4 + 1, uint32_t{0xFFFFFFFF}}) {
    cases.push_back({"binding count " + std::to_string(count),
                     "leave=" + hex_of(with_count(reply, count_at, count)), false});
  }
  for (uint32_t count : {uint32_t{1}, kV3MaxFrameBody + 1, uint32_t{0xFFFFFFFF}}) {
    cases.push_back({"packet count " + std::to_string(count),
                     "leave=" + hex_of(with_count(no_packets, 5, count)), true});
  }
  AllocationWatch watch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(operation(c.mode, c.broadcast), kErrSnmpLibrary);
    EXPECT_TRUE(logged("sent a broken")) << "the frame was not refused as broken";
    EXPECT_LT(watch.take_largest(), size_t{1} << 20) << "memory was sized from the count";
    forget_lines();
  }
}

// A SET is all or nothing and is never split, nor is any request but a GET or GETNEXT of several
// bindings: answered tooBig, each fails with kErrResponseTooBig after exactly one request to the
// worker, where a GET or GETNEXT of several bindings is asked again in parts.
TEST_F(BrokenWorkerFrames, OnlyAGetOrGetNextOfSeveralBindingsAnsweredTooBigIsSplit) {
  QarHolder<IQasSnmpTarget> learnt(usm_target(161, 100, 0));
  QarHolder<IQasPdu> too_big(qas_create_pdu(nullptr));
  too_big.get()->set_type(kResponse);
  too_big.get()->set_error_status(1);
  V3ChannelWriter writer(kV3Reply);
  writer.put_i32(kOk);
  writer.put_u8(1);
  v3_put_target(&writer, learnt.get(), false);
  ASSERT_EQ(v3_put_pdu(&writer, too_big.get()), kOk);
  const std::string reply = hex_of(body_of(&writer));
  struct Case {
    int type;
    size_t bindings;
    bool split;
  };
  const Case cases[] = {{kSet, 3, false},     {kSet, 1, false},    {kGetBulk, 3, false},
                        {kGet, 1, false},     {kGetNext, 1, false}, {kGet, 3, true},
                        {kGetNext, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " of " + std::to_string(c.bindings));
    char tally[] = "/tmp/corvane-requests-XXXXXX";
    const int fd = mkstemp(tally);
    ASSERT_GE(fd, 0);
    close(fd);
    V3WorkerPoolControl::use_program(FAKE_V3_WORKER, std::string("every=") + tally + ":" + reply);
    QarHolder<IQasSnmpTarget> target(usm_target(1, 100, 0));
    QarHolder<IQasPdu> pdu(qas_create_pdu(nullptr));
    pdu.get()->set_type(c.type);
    for (size_t i = 0; i < c.bindings; ++i) {
      const std::string oid = "1.3.6.1.2.1.1." + std::to_string(i + 4) + ".0";
      pdu.get()->add_var_bind(qas_create_oid_from_string(oid.c_str(), nullptr),
                              c.type == kSet ? qas_create_value_from_string("1", kInteger, nullptr)
                                             : qas_create_value(kNull, nullptr));
    }
    QarHolder<IQasPdu> asked(pdu.get()->clone(nullptr));
    v3RequestSession* session = new v3RequestSession();
    int status = kOk;
    end_within("the operation", [&] { status = session->send_sync(pdu.get(), target.get()); });
    session->release();
    EXPECT_EQ(status, kErrResponseTooBig);
    EXPECT_TRUE(pdu.get()->equals(asked.get())) << "the request's bindings stay";
    const size_t requests = file_text(tally).size();
    if (c.split) {
      EXPECT_GT(requests, 1u);
    } else {
      EXPECT_EQ(requests, 1u);
    }
    unlink(tally);
  }
}

// --- Workers that die, hosts that collect them, threads that end ---

// A worker that died while idle is not handed out: the next operation runs on a live one within its
// budget (the silent agent times it out), however close to the hand-out the worker died.
TEST_F(BrokenWorker, WorkerThatDiedIdleIsReplaced) {
  SilentPort silent;
  ASSERT_TRUE(silent.ok());
  struct Case {
    const char* what;
    bool after_hand_out;
  };
  for (const Case& c : {Case{"killed just before", false}, Case{"killed once handed out", true}}) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(get(silent.port()), kErrTimeout);
    const std::vector<int> idle = V3WorkerPoolControl::idle_process_ids();
    ASSERT_EQ(idle.size(), 1u);
    int status = kOk;
    if (!c.after_hand_out) {
      kill(idle[0], SIGKILL);
      status = get(silent.port());
    } else {
      // Stopped, it cannot take the request before it is killed.
      kill(idle[0], SIGSTOP);
      std::thread operation([&] { status = get(silent.port()); });
      EXPECT_TRUE(wait_until([&] { return V3WorkerPoolControl::busy_process_ids() == idle; }));
      kill(idle[0], SIGKILL);
      operation.join();
    }
    EXPECT_EQ(status, kErrTimeout);
    EXPECT_EQ(V3WorkerPoolControl::take_abnormal_exits(), 0);
  }
}

// Kills the process `id` as someone outside the host would, and waits until it has ended.
bool kill_from_outside(int id) {
  int handle = static_cast<int>(syscall(SYS_pidfd_open, id, 0));
  if (handle < 0 || kill(id, SIGKILL) != 0) return false;
  pollfd ended{handle, POLLIN, 0};
  const bool gone = wait_until([&] { return poll(&ended, 1, 0) == 1; });
  close(handle);
  return gone;
}

// Idle workers killed from outside one after another, more of them than the pool has places:
// each death is no error of the worker's own, whether the next hand-out finds it or the pool lets
// it go, and frees its place, so that the pool still serves after the last.
TEST_F(BrokenWorker, IdleWorkersKilledFromOutsideFreeTheirPlaces) {
  V3WorkerPool& pool = V3WorkerPool::instance();
  V3WorkerPoolControl::use_program(FAKE_V3_WORKER, "");
  V3WorkerPoolControl::take_abnormal_exits();
  for (int round = 0; round <= kV3MaxWorkers + 1; ++round) {
    SCOPED_TRACE(round);
    V3Worker* worker = nullptr;
    // The deadline only matters once every place is taken.
    ASSERT_EQ(pool.acquire(QarChannelClock() + 1000, &worker), kOk);
    const int id = worker->process_id;
    pool.give_back(worker);
    ASSERT_TRUE(kill_from_outside(id));
    // The last one is let go by the pool; the others are found dead by the next hand-out.
    if (round == kV3MaxWorkers + 1) V3WorkerPoolControl::retire_idle();
    EXPECT_EQ(V3WorkerPoolControl::take_abnormal_exits(), 0);
  }
  SilentPort silent;
  ASSERT_TRUE(silent.ok());
  V3WorkerPoolControl::use_program("", "");
  EXPECT_EQ(get(silent.port()), kErrTimeout);
  EXPECT_EQ(V3WorkerPoolControl::idle_process_ids().size(), 1u);
}

// Collects every child that has ended, as some hosts' SIGCHLD handlers do.
std::atomic<int> g_collected{0};
void collect_every_child(int) {
  int saved = errno;
  for (pid_t pid; (pid = waitpid(-1, nullptr, WNOHANG)) > 0;) g_collected = pid;
  errno = saved;
}

// A child of this process with the process id `id` that waits until it is killed, its pidfd in
// *handle; -1 when the id cannot be had.
pid_t child_with_id(pid_t id, int* handle) {
  struct {
    uint64_t flags, pidfd, child_tid, parent_tid, exit_signal, stack, stack_size, tls, set_tid,
        set_tid_size, cgroup;
  } args{};
  args.flags = CLONE_PIDFD;
  args.pidfd = reinterpret_cast<uint64_t>(handle);
  args.exit_signal = SIGCHLD;
  args.set_tid = reinterpret_cast<uint64_t>(&id);
  args.set_tid_size = 1;
  long pid = syscall(SYS_clone3, &args, sizeof args);
  if (pid == 0) {
    for (;;) syscall(SYS_pause);
  }
  return static_cast<pid_t>(pid);
}

// The host collected a dead worker and its process id went to a child of the host's own: the pool
// neither kills nor collects that child, whether it lets the worker go or replaces it.
TEST_F(BrokenWorker, ProcessIdTheHostCollectedIsLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a child a chosen process id needs root";
  SilentPort silent;
  ASSERT_TRUE(silent.ok());
  struct sigaction collect {};
  struct sigaction before {};
  collect.sa_handler = collect_every_child;
  collect.sa_flags = SA_RESTART;
  sigaction(SIGCHLD, &collect, &before);
  struct Restore {
    struct sigaction* before;
    ~Restore() { sigaction(SIGCHLD, before, nullptr); }
  } restore{&before};
  struct Case {
    const char* what;
    bool by_operation;
  };
  for (const Case& c : {Case{"let go", false}, Case{"replaced by the next operation", true}}) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(get(silent.port()), kErrTimeout);
    const std::vector<int> idle = V3WorkerPoolControl::idle_process_ids();
    ASSERT_EQ(idle.size(), 1u);
    g_collected = 0;
    kill(idle[0], SIGKILL);
    ASSERT_TRUE(wait_until([&] { return g_collected == idle[0]; }));
    int handle = -1;
    pid_t own = child_with_id(idle[0], &handle);
    if (own != idle[0]) GTEST_SKIP() << "the process id went elsewhere first";

    if (c.by_operation) {
      EXPECT_EQ(get(silent.port()), kErrTimeout);
    } else {
      V3WorkerPoolControl::retire_idle();
    }
    pollfd ended{handle, POLLIN, 0};
    EXPECT_EQ(poll(&ended, 1, 0), 0) << "the host's own child was ended";
    g_collected = 0;
    syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0);
    EXPECT_TRUE(wait_until([&] { return g_collected == own; }))
        << "the host's own child was collected by the pool";
    close(handle);
  }
}

// A worker started for an operation of a thread that has ended serves the next operation of
// another thread: workers do not end with the thread that first needed them.
TEST_F(BrokenWorker, WorkerOutlivesTheThreadItWasStartedFor) {
  SilentPort silent;
  ASSERT_TRUE(silent.ok());
  V3WorkerPoolControl::retire_idle();
  std::thread([&] { EXPECT_EQ(get(silent.port()), kErrTimeout); }).join();
  const std::vector<int> idle = V3WorkerPoolControl::idle_process_ids();
  ASSERT_EQ(idle.size(), 1u);
  int handle = static_cast<int>(syscall(SYS_pidfd_open, idle[0], 0));
  ASSERT_GE(handle, 0);
  EXPECT_EQ(get(silent.port()), kErrTimeout);
  pollfd ended{handle, POLLIN, 0};
  EXPECT_EQ(poll(&ended, 1, 0), 0) << "the worker ended with the thread";
  EXPECT_EQ(V3WorkerPoolControl::idle_process_ids(), idle);
  close(handle);
}

// A host that closes the channel during an operation, as its end does, ends the worker at once
// instead of after the operation's tries (120 s here).
TEST_F(BrokenWorker, WorkerEndsWhenTheChannelClosesDuringAnOperation) {
  SilentPort silent;
  ASSERT_TRUE(silent.ok());
  V3WorkerPool& pool = V3WorkerPool::instance();
  V3Worker* worker = nullptr;
  ASSERT_EQ(pool.acquire(QarChannelClock() + 5000, &worker), kOk);
  QarHolder<IQasSnmpTarget> target(usm_target(silent.port(), 120000, 0));
  QarHolder<IQasPdu> pdu(get_pdu("1.3.6.1.2.1.1.5.0"));
  V3ChannelWriter request(kV3Request);
  ASSERT_EQ(put_request(&request, target.get(), pdu.get()), kOk);
  size_t length = 0;
  const uint8_t* frame = request.finish(&length);
  ASSERT_EQ(QarChannelWrite(worker->channel, frame, length, QarChannelClock() + 5000),
            kQarChannelOk);
  EXPECT_TRUE(silent.await_datagram(kHangLimit.count())) << "the request was not sent";
  QarCloseChannel(worker->channel);
  worker->channel = -1;
  int exit_code = -1;
  EXPECT_TRUE(QarWaitChildProcess(worker, kHangLimit.count(), &exit_code))
      << "the worker outlived its channel";
  pool.discard(worker, true);
}

// --- Idle workers ---

// Two workers of the pool, to be given back; the pool's idle times as shipped afterwards.
class V3WorkerPoolIdle : public ::testing::Test {
 protected:
  void SetUp() override {
    V3WorkerPoolControl::use_program("", "");
    ASSERT_EQ(pool.acquire(QarChannelClock() + 5000, &first), kOk);
    ASSERT_EQ(pool.acquire(QarChannelClock() + 5000, &second), kOk);
    first_id = first->process_id;
    second_id = second->process_id;
  }
  void TearDown() override {
    V3WorkerPoolControl::set_idle_times(kV3IdleMs, kV3KeepLastMs);
    V3WorkerPoolControl::retire_idle();
  }

  V3WorkerPool& pool = V3WorkerPool::instance();
  V3Worker* first = nullptr;
  V3Worker* second = nullptr;
  int first_id = -1;
  int second_id = -1;
};

// A host that polls now and then keeps the worker it used last, so that it does not start a new
// one for every poll; the others leave after the short time.
TEST_F(V3WorkerPoolIdle, TheWorkerGivenBackLastOutstaysTheOthers) {
  V3WorkerPoolControl::set_idle_times(60000, 60000);
  pool.give_back(first);
  pool.give_back(second);
  // Both have been idle longer than the short time when the pool looks at them again: the one
  // pass that lets the first go keeps the second.
  const auto given_back = std::chrono::steady_clock::now();
  ASSERT_TRUE(wait_until([&] { return elapsed_ms(given_back) > 50; }));
  V3WorkerPoolControl::set_idle_times(50, 60000);
  EXPECT_TRUE(wait_until([&] { return V3WorkerPoolControl::idle_process_ids().size() < 2; }));
  EXPECT_EQ(V3WorkerPoolControl::idle_process_ids(), std::vector<int>{second_id});
  V3WorkerPoolControl::set_idle_times(50, 50);
  EXPECT_TRUE(wait_until([&] { return V3WorkerPoolControl::idle_process_ids().empty(); }));
}

// A thread is given the worker it had last while that one is idle; a thread that had none of the
// idle ones, the one given back last.
TEST_F(V3WorkerPoolIdle, AThreadGetsBackTheWorkerItHadLast) {
  pool.give_back(second);
  pool.give_back(first);
  V3Worker* again = nullptr;
  ASSERT_EQ(pool.acquire(QarChannelClock() + 5000, &again), kOk);
  EXPECT_EQ(again->process_id, second_id);
  int other_id = -1;
  std::thread([&] {
    V3Worker* other = nullptr;
    ASSERT_EQ(pool.acquire(QarChannelClock() + 5000, &other), kOk);
    other_id = other->process_id;
    pool.give_back(other);
  }).join();
  EXPECT_EQ(other_id, first_id);
  pool.give_back(again);
}

// The pool's thread sleeps until the next idle worker is due; a worker given back that makes an
// earlier one due (the one given back before it, now on the short time) wakes it.
TEST_F(V3WorkerPoolIdle, AGiveBackThatShortensAWaitWakesThePool) {
  // Woken by the new times, the pool finds no idle worker and sleeps until woken.
  V3WorkerPoolControl::set_idle_times(100, kV3KeepLastMs);
  pool.give_back(first);
  // Then until the first is due, ten minutes on.
  ASSERT_TRUE(wait_until([&] {
    int64_t wakes_at = V3WorkerPoolControl::pool_wakes_at();
    return wakes_at != INT64_MAX && wakes_at > QarChannelClock() + kV3KeepLastMs / 2;
  }));
  pool.give_back(second);
  EXPECT_TRUE(wait_until([&] { return V3WorkerPoolControl::idle_process_ids().size() < 2; }));
  EXPECT_EQ(V3WorkerPoolControl::idle_process_ids(), std::vector<int>{second_id});
}

// Workers that leave through their idle time give their places back: more of them leave than the
// pool has places, a pool full of idle workers at a time and one at a time, and a worker is still
// handed out at once afterwards.
TEST(V3WorkerPoolExpiry, WorkersLeavingIdleGiveTheirPlacesBack) {
  V3WorkerPool& pool = V3WorkerPool::instance();
  V3WorkerPoolControl::use_program(FAKE_V3_WORKER, "");
  V3WorkerPoolControl::take_abnormal_exits();
  struct Restore {
    ~Restore() {
      V3WorkerPoolControl::set_idle_times(kV3IdleMs, kV3KeepLastMs);
      V3WorkerPoolControl::use_program("", "");
    }
  } restore;
  V3WorkerPoolControl::set_idle_times(20, 20);
  for (size_t at_a_time : {size_t{kV3MaxWorkers}, size_t{1}}) {
    SCOPED_TRACE(at_a_time);
    for (size_t left = 0; left <= kV3MaxWorkers;) {
      std::vector<V3Worker*> workers(at_a_time);
      for (V3Worker*& worker : workers) {
        // Not a moment's wait: a place is free unless one was lost.
        ASSERT_EQ(pool.acquire(QarChannelClock(), &worker), kOk)
            << "no place free after " << left << " workers left";
      }
      std::vector<int> handles;
      for (V3Worker* worker : workers)
        handles.push_back(static_cast<int>(syscall(SYS_pidfd_open, worker->process_id, 0)));
      for (V3Worker* worker : workers) pool.give_back(worker);
      ASSERT_TRUE(wait_until([] { return V3WorkerPoolControl::idle_process_ids().empty(); }))
          << "idle workers did not leave";
      std::vector<pollfd> ended;
      for (int handle : handles) ended.push_back({handle, POLLIN, 0});
      const bool all_ended = wait_until([&] {
        return poll(ended.data(), ended.size(), 0) == static_cast<int>(ended.size());
      });
      for (int handle : handles) close(handle);
      ASSERT_TRUE(all_ended) << "workers that left did not end";
      left += at_a_time;
    }
  }
  EXPECT_EQ(V3WorkerPoolControl::take_abnormal_exits(), 0);
}

// --- The worker's log lines ---

class V3WorkerLog : public FreshLogManager {};

TEST_F(V3WorkerLog, LinesReachTheHostsLoggerWithTheirLevels) {
  SilentPort silent;
  ASSERT_TRUE(silent.ok());
  CaptureOutput output("capture");
  IQarLogger* logger = snmp_logger.get();
  ASSERT_EQ(logger->add_output(&output), kOk);
  logger->set_level_mask(kLogError | kLogTrace);
  {
    QarHolder<IQasSnmpTarget> target(usm_target(silent.port(), 100, 0));
    QarHolder<IQasPdu> pdu(get_pdu("1.3.6.1.2.1.1.5.0"));
    v3RequestSession* session = new v3RequestSession();
    EXPECT_EQ(session->send_sync(pdu.get(), target.get()), kErrTimeout);
    session->release();
  }
  std::vector<std::string> lines = output.lines();
  auto has = [&](const std::string& label, const std::string& text) {
    for (const std::string& line : lines) {
      // As the host writes its own lines: its header, the logger's name, the label, the text.
      if (line.find(label + text) != std::string::npos && line.find("snmp") != std::string::npos)
        return true;
    }
    return false;
  };
  EXPECT_TRUE(
      has("Trace, ", "[v3RequestSession::send_sync_internal(IQasPdu*, IQasSnmpTarget*)] enter."))
      << lines.size();
  EXPECT_TRUE(has("Error, ", "snmp_synch_response(): ")) << lines.size();
  for (const std::string& line : lines) EXPECT_EQ(line.find("Debug, "), std::string::npos) << line;
}

// --- The worker program and its environment ---

// The worker program receives the pass phrases: it runs only where nobody but its owner, root or
// the host's user, could have changed or replaced it. Otherwise the operation ends at once with
// the library's error, and the log names the path and why.
TEST_F(V3WorkerLog, OnlyAProgramNobodyElseCouldHavePutThereRuns) {
  struct Case {
    const char* what;
    mode_t folder_mode;
    mode_t file_mode;  // 0: no file
    bool folder_of_nobody;
    bool file_of_nobody;
    bool named_through_open_folder;  // the path is a link in a folder anybody can write
    const char* why;                 // null: it runs
  };
  const Case cases[] = {
      {"as installed", 0755, 0755, false, false, false, nullptr},
      {"read-only for everybody", 0555, 0555, false, false, false, nullptr},
      {"missing", 0755, 0, false, false, false, "it is missing or cannot be run"},
      {"not runnable", 0755, 0644, false, false, false, "it is missing or cannot be run"},
      {"group may write it", 0755, 0775, false, false, false, "it can be written by others"},
      {"anybody may write it", 0755, 0757, false, false, false, "it can be written by others"},
      {"group may write the folder", 0775, 0755, false, false, false,
       "its folder can be written by others"},
      {"anybody may add to the folder", 01777, 0755, false, false, false,
       "its folder can be written by others"},
      {"another user's program", 0755, 0755, false, true, false, "it is owned by user"},
      {"another user's folder", 0755, 0755, true, false, false, "its folder is owned by user"},
      {"a link in an open folder", 0755, 0755, false, false, true,
       "the folder of its name can be written by others"},
  };
  const passwd* nobody = getpwnam("nobody");
  CaptureOutput output("capture");
  ASSERT_EQ(snmp_logger.get()->add_output(&output), kOk);
  snmp_logger.get()->set_level_mask(kLogError);
  V3WorkerPool& pool = V3WorkerPool::instance();
  // A place of the pool is free at once unless one was lost: the whole test waits at most this.
  const int64_t place_deadline = hang_deadline();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if ((c.folder_of_nobody || c.file_of_nobody) && (geteuid() != 0 || nobody == nullptr)) {
      ADD_FAILURE() << "giving a file to user nobody needs root and that user";
      continue;
    }
    char scratch[] = "/tmp/corvane-worker-XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    const std::string folder = std::string(scratch) + "/corvane";
    const std::string program = folder + "/corvane-v3-worker";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    if (c.file_mode != 0) {
      ASSERT_TRUE(std::filesystem::copy_file(BUILD_TREE_V3_WORKER, program));
      ASSERT_EQ(chmod(program.c_str(), c.file_mode), 0);
      if (c.file_of_nobody) {
        ASSERT_EQ(chown(program.c_str(), nobody->pw_uid, static_cast<gid_t>(-1)), 0);
      }
    }
    ASSERT_EQ(chmod(folder.c_str(), c.folder_mode), 0);
    if (c.folder_of_nobody) {
      ASSERT_EQ(chown(folder.c_str(), nobody->pw_uid, static_cast<gid_t>(-1)), 0);
    }
    std::string named = program;
    if (c.named_through_open_folder) {
      const std::string open = std::string(scratch) + "/open";
      ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
      ASSERT_EQ(chmod(open.c_str(), 0777), 0);
      named = open + "/corvane-v3-worker";
      ASSERT_EQ(symlink(program.c_str(), named.c_str()), 0);
    }
    V3WorkerPoolControl::use_program(named, "");
    V3Worker* worker = nullptr;
    const int status = pool.acquire(place_deadline, &worker);
    if (worker != nullptr) pool.give_back(worker);
    V3WorkerPoolControl::retire_idle();
    if (c.why == nullptr) {
      EXPECT_EQ(status, kOk);
    } else {
      EXPECT_EQ(status, kErrSnmpLibrary);
      bool named_with_reason = false;
      for (const std::string& line : output.lines()) {
        named_with_reason |=
            line.find(named) != std::string::npos && line.find(c.why) != std::string::npos;
      }
      EXPECT_TRUE(named_with_reason) << "no log line names " << named << " and " << c.why;
    }
    chmod(folder.c_str(), 0700);
    std::filesystem::remove_all(scratch);
    ASSERT_NE(status, kErrTimeout) << "no place of the pool came free";
  }
  V3WorkerPoolControl::use_program("", "");
  EXPECT_EQ(V3WorkerPoolControl::take_abnormal_exits(), 0);
}

TEST(V3WorkerEnvironment, HostVariablesStayInTheHost) {
  ASSERT_EQ(setenv("CORVANE_HOST_ONLY", "not-for-the-worker", 1), 0);
  V3WorkerPool& pool = V3WorkerPool::instance();
  // The idle workers go: the one handed out next is started now.
  V3WorkerPoolControl::use_program("", "");
  V3Worker* worker = nullptr;
  ASSERT_EQ(pool.acquire(hang_deadline(), &worker), kOk);
  // A worker that has taken a request runs its serving loop: its environment is in place.
  QarHolder<IQasSnmpTarget> target(usm_target(1, 100, 0));
  QarHolder<IQasPdu> pdu(get_pdu("1.3.6.1.2.1.1.5.0"));
  V3ChannelWriter request(kV3Request);
  ASSERT_EQ(put_request(&request, target.get(), pdu.get()), kOk);
  size_t length = 0;
  const uint8_t* frame = request.finish(&length);
  uint8_t taken[5] = {};
  const bool running =
      QarChannelWrite(worker->channel, frame, length, hang_deadline()) == kQarChannelOk &&
      QarChannelRead(worker->channel, taken, sizeof taken, hang_deadline()) == kQarChannelOk &&
      taken[4] == kV3Taken;
  const std::string environment =
      file_text("/proc/" + std::to_string(worker->process_id) + "/environ");
  pool.discard(worker, false);
  unsetenv("CORVANE_HOST_ONLY");
  ASSERT_TRUE(running) << "the worker did not take the request";
  EXPECT_EQ(environment.find("CORVANE_HOST_ONLY"), std::string::npos);
  // A sanitizer build hands on what the sanitizers read.
  const char* options = std::getenv("ASAN_OPTIONS");
  if (options != nullptr && kSanitized) {
    EXPECT_NE(environment.find(std::string("ASAN_OPTIONS=") + options), std::string::npos);
  }
}

}  // namespace
