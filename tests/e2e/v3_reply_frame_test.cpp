// Reply frames from a broken SNMPv3 worker: each is refused whole, nothing of it reaches the
// caller's target or PDU, and the next operation on the same objects works.
#include "corvane/qar_status.h"
#include "net/iqar_network_address.h"
#include "runtime/container/qar_holder.h"
#include "runtime/text/qar_byte_string.h"
#include "snmp/pdu/qas_pdu_factory.h"
#include "snmp/pdu/qas_snmp_packet_list.h"
#include "snmp/target/iqas_usm_target.h"
#include "snmp/target/qas_usm_target.h"
#include "snmp/v3/v3_channel.h"
#include "snmp/v3/v3_request_session.h"
#include "snmp/v3/v3_worker_pool.h"
#include "snmp/value/qas_oid.h"
#include "snmp/value/qas_value_factory.h"
#include "support/v3_frames.h"
#include "support/v3_pool_control.h"
#include "support/v3_suite.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

IQasUsmTarget* usm_of(IQasSnmpTarget* target) {
  IQasUsmTarget* usm = nullptr;
  target->query_interface(kIidUsmTargetA, reinterpret_cast<void**>(&usm));
  return usm;
}

std::string engine_id_of(IQasSnmpTarget* target) {
  IQarByteString* engine_id = usm_of(target)->get_engine_id();
  return std::string(engine_id->get_data() != nullptr ? engine_id->get_data() : "",
                     static_cast<size_t>(engine_id->get_length()));
}

// Every field a reply could write but the engine id, as text.
std::string sent_fields_of(IQasSnmpTarget* target) {
  IQasUsmTarget* usm = usm_of(target);
  IQarNetworkAddress* address = target->get_address();
  char numbers[128];
  std::snprintf(numbers, sizeof numbers, "%d %d %d %lld %u %d %d %d %u ", target->get_version(),
                target->get_timeout(), target->get_retries(),
                static_cast<long long>(target->get_max_message_size()), target->get_port(),
                usm->get_security_level(), usm->get_auth_protocol(), usm->get_priv_protocol(),
                address != nullptr ? address->get_port() : 0u);
  return numbers + std::string(address != nullptr ? address->get_text() : "-") + " " +
         usm->get_user_name() + " " + usm->get_context_name();
}

// Every field a reply could write, as text.
std::string fields_of(IQasSnmpTarget* target) {
  return sent_fields_of(target) + " " + engine_id_of(target);
}

class V3ReplyFrames : public V3Suite<V3ReplyFrames> {
 protected:
  void TearDown() override { V3WorkerPoolControl::use_program("", ""); }

  IQasSnmpTarget* target() {
    IQasSnmpTarget* target = static_cast<QasUsmTarget*>(qas_create_usm_target(nullptr));
    target->set_version(kVersion3);
    target->set_timeout(1000);
    target->set_retries(1);
    IQarNetworkAddress* address = qar_create_network_address("127.0.0.1", agent_->port(), nullptr);
    target->set_address(address);
    address->release();
    usm_of(target)->set_user_name(kNoAuth.name);
    return target;
  }
  static IQasPdu* get_pdu() {
    IQasPdu* pdu = qas_create_pdu(nullptr);
    pdu->set_type(kGet);
    pdu->add_var_bind(qas_create_oid_from_string("1.3.6.1.2.1.1.6.0", nullptr),
                      qas_create_value(kNull, nullptr));
    return pdu;
  }
};

TEST_F(V3ReplyFrames, BrokenRepliesAreRefusedWholeAndTheObjectsStayUsable) {
  // What a reply would write, all of it different from the caller's: had any of it been applied,
  // the next operation would fail (version 0) or go elsewhere.
  QarHolder<IQasSnmpTarget> other(target());
  other.get()->set_version(kVersion1);
  other.get()->set_timeout(7);
  IQarNetworkAddress* address = qar_create_network_address("127.0.0.9", 9, nullptr);
  other.get()->set_address(address);
  address->release();
  usm_of(other.get())->set_user_name("changed");
  usm_of(other.get())->set_engine_id("\x80\x00\x1f\x88\x04xyz", 8);
  QarHolder<IQasPdu> answer(get_pdu());
  answer.get()->set_type(kResponse);
  answer.get()->set_request_id(77);

  auto send_sync_reply = [&](int32_t status, int parts, bool pdu_part) {
    V3ChannelWriter writer(kV3Reply);
    writer.put_i32(status);
    writer.put_u8(static_cast<uint8_t>(parts));
    if (parts != 0) v3_put_target(&writer, other.get(), false);
    if (pdu_part) v3_put_pdu(&writer, answer.get());
    return body_of(&writer);
  };
  auto broadcast_reply = [&](int32_t status, uint32_t count) {
    V3ChannelWriter writer(kV3Reply);
    writer.put_i32(status);
    writer.put_u32(count);
    for (uint32_t i = 0; i < count; ++i) {
      v3_put_target(&writer, other.get(), false);
      v3_put_pdu(&writer, answer.get());
    }
    return body_of(&writer);
  };
  std::vector<uint8_t> whole = send_sync_reply(kOk, 1, true);
  std::vector<uint8_t> longer = whole;
  longer.push_back(0);
  // Bindings that are no BER message: the header and statuses read, the bindings do not.
  QarHolder<IQasPdu> unbound(qas_create_pdu(nullptr));
  V3ChannelWriter undecodable(kV3Reply);
  undecodable.put_i32(kOk);
  undecodable.put_u8(1);
  v3_put_target(&undecodable, other.get(), false);
  ASSERT_EQ(v3_put_pdu(&undecodable, unbound.get()), kOk);
  std::vector<uint8_t> bad_bindings = body_of(&undecodable);
  // An empty PDU ends in its count (0) and an empty byte string: one binding, and its bytes.
  bad_bindings.resize(bad_bindings.size() - 8);
  for (uint8_t byte : {1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0x30, 0x01, 0x00})
    bad_bindings.push_back(byte);

  std::vector<uint8_t> cut_broadcast = broadcast_reply(kOk, 2);
  cut_broadcast.resize(cut_broadcast.size() - 3);

  struct Case {
    const char* name;
    bool broadcast;
    std::vector<uint8_t> frame;
  };
  const std::vector<Case> cases = {
      {"cut after the target", false, send_sync_reply(kOk, 1, false)},
      {"a success without its target and PDU", false, send_sync_reply(kOk, 0, false)},
      {"a status that is none of the library's", false, send_sync_reply(12345, 1, true)},
      {"the reserved status", false, send_sync_reply(kErrBadErrorStatus, 1, true)},
      {"a parts flag that is neither 0 nor 1", false, send_sync_reply(kOk, 2, true)},
      {"a byte after the whole reply", false, longer},
      {"bindings that do not decode", false, bad_bindings},
      {"a broadcast status that is none of the library's", true, broadcast_reply(12345, 0)},
      {"a failed broadcast with a packet", true, broadcast_reply(kErrTimeout, 1)},
      {"a broadcast cut inside its packets", true, cut_broadcast},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QarHolder<IQasSnmpTarget> caller_target(target());
    QarHolder<IQasPdu> caller_pdu(get_pdu());
    const std::string fields_before = fields_of(caller_target.get());
    QarHolder<IQasPdu> pdu_before(caller_pdu.get()->clone(nullptr));

    V3WorkerPoolControl::use_program(FAKE_V3_WORKER, "reply=" + hex_of(c.frame));
    v3RequestSession* session = new v3RequestSession();
    if (c.broadcast) {
      IQasSnmpPacketList* list = nullptr;
      EXPECT_EQ(session->send_broad_cast_sync(caller_pdu.get(), caller_target.get(), &list),
                kErrSnmpLibrary);
      EXPECT_EQ(list, nullptr);
    } else {
      EXPECT_EQ(session->send_sync(caller_pdu.get(), caller_target.get()), kErrSnmpLibrary);
    }
    EXPECT_EQ(fields_of(caller_target.get()), fields_before);
    EXPECT_TRUE(caller_pdu.get()->equals(pdu_before.get()));

    V3WorkerPoolControl::use_program("", "");
    EXPECT_EQ(session->send_sync(caller_pdu.get(), caller_target.get()), kOk);
    session->release();
  }
}

// Well-formed replies of a worker gone wrong: the relay runs the real worker and changes one
// field of every target it passes back. Of a reply's target the caller takes only what the worker
// learnt: the engine id, and for a broadcast responder its address; what the host sent stays.
TEST_F(V3ReplyFrames, AReplyRetunesNothingTheHostSent) {
  struct Case {
    const char* field;
    bool responder_takes;  // a broadcast responder's packet shows the change
  };
  const Case cases[] = {
      {"version", false},       {"timeout", false},       {"retries", false},
      {"max-size", false},      {"port", false},          {"level", false},
      {"auth-protocol", false}, {"priv-protocol", false}, {"user", false},
      {"context", false},       {"address", true},        {"address-port", true},
      {"engine-id", false},
  };
  // What the relay writes as the engine id.
  const std::string relayed_engine_id("\x80\x00\x1f\x88\x04relay", 10);
  auto sha_aes = [&](int timeout_ms) {
    IQasSnmpTarget* made = target();
    made->set_timeout(timeout_ms);
    IQasUsmTarget* usm = usm_of(made);
    usm->set_user_name(kShaAes.name);
    usm->set_security_level(kShaAes.level);
    usm->set_auth_protocol(kShaAes.auth);
    usm->set_priv_protocol(kShaAes.priv);
    usm->set_auth_pass_phrase(kAuthPass);
    usm->set_priv_pass_phrase(kPrivPass);
    return made;
  };
  QarHolder<IQasPdu> answered(get_pdu());
  {
    v3RequestSession* session = new v3RequestSession();
    QarHolder<IQasSnmpTarget> caller(sha_aes(1000));
    ASSERT_EQ(session->send_sync(answered.get(), caller.get()), kOk);
    session->release();
  }
  auto same_answer = [&](IQasPdu* answer) {
    return answer->get_type() == kResponse && answer->get_error_status() == 0 &&
           answer->get_var_bind_list()->equals(answered.get()->get_var_bind_list());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const bool engine_id_changes = std::string(c.field) == "engine-id";
    V3WorkerPoolControl::use_program(RELAYING_V3_WORKER, c.field);
    v3RequestSession* session = new v3RequestSession();
    QarHolder<IQasSnmpTarget> caller(sha_aes(1000));
    const std::string sent = sent_fields_of(caller.get());
    QarHolder<IQasPdu> pdu(get_pdu());
    EXPECT_EQ(session->send_sync(pdu.get(), caller.get()), kOk);
    EXPECT_TRUE(same_answer(pdu.get()));
    EXPECT_EQ(sent_fields_of(caller.get()), sent);
    EXPECT_EQ(engine_id_of(caller.get()) == relayed_engine_id, engine_id_changes);
    if (!engine_id_changes) {
      // The next request goes out as the host set it up.
      QarHolder<IQasPdu> next(get_pdu());
      EXPECT_EQ(session->send_sync(next.get(), caller.get()), kOk);
      EXPECT_TRUE(same_answer(next.get()));
    }

    QarHolder<IQasSnmpTarget> broadcast_target(sha_aes(300));
    const std::string broadcast_sent = fields_of(broadcast_target.get());
    QarHolder<IQasPdu> ask(get_pdu());
    IQasSnmpPacketList* list = nullptr;
    ASSERT_EQ(session->send_broad_cast_sync(ask.get(), broadcast_target.get(), &list), kOk);
    QarHolder<IQasSnmpPacketList> packets(list);
    EXPECT_EQ(fields_of(broadcast_target.get()), broadcast_sent) << "the caller's own is untouched";
    ASSERT_EQ(list->get_count(), 1u);
    QarPtrListPosition<IQasSnmpPacket>* pos = list->create_position(nullptr);
    IQasSnmpPacket* packet = list->get_at(pos);
    list->release_position(pos);
    EXPECT_TRUE(same_answer(packet->get_pdu()));
    EXPECT_EQ(sent_fields_of(packet->get_target()) != sent_fields_of(broadcast_target.get()),
              c.responder_takes);
    EXPECT_EQ(engine_id_of(packet->get_target()) == relayed_engine_id, engine_id_changes);
    session->release();
  }
}

// An SNMPv3 reply whose bindings are not the request's, as an odd agent sends it (the relay
// changes the agent's real reply): the call ends with kErrNoSuchData, nothing of the reply is read
// and nothing is taken out of the object, so that the same call answers once the agent does.
TEST_F(V3ReplyFrames, AReplyWhoseBindingsDoNotAnswerEndsTheCall) {
  constexpr const char* kIfNumber = "1.3.6.1.2.1.2.1.0";
  constexpr const char* kDefaultTtl = "1.3.6.1.2.1.4.2.0";
  constexpr const char* kEnableAuthenTraps = "1.3.6.1.2.1.11.30.0";
  struct Call {
    const char* name;
    std::function<int(IQarGetData*)> run;
    bool getnext;  // a GETNEXT answer names other objects: only its count can be wrong
  };
  const std::vector<Call> calls = {
      {"get_integers",
       [&](IQarGetData* d) {
         int values[2] = {-5, -5};
         int status = d->get_integers(values, 2);
         if (status != kOk) {
           EXPECT_EQ(values[0], -5);
           EXPECT_EQ(values[1], -5);
         }
         return status;
       },
       false},
      {"set", [](IQarGetData* d) { return d->set(); }, false},
      {"walk",
       [](IQarGetData* d) {
         PduList out;
         int status = d->walk(out.list, "1.3.6.1.2.1");
         if (status != kOk) {
           EXPECT_EQ(out.list->get_count(), 0u);
         }
         return status;
       },
       true},
  };
  for (const char* field :
       {"bindings-fewer", "bindings-more", "bindings-other", "bindings-order", "bindings-twice"}) {
    for (const Call& call : calls) {
      const bool counts_only =
          std::string(field) == "bindings-fewer" || std::string(field) == "bindings-more";
      if (call.getnext && !counts_only) continue;
      const bool set = std::string(call.name) == "set";
      // A SET of one binding: one fewer, one more or another object.
      if (set && !counts_only && std::string(field) != "bindings-other") continue;
      SCOPED_TRACE(std::string(field) + ", " + call.name);
      QarUsmParams usm = params_of(set ? kMd5Des : kNoAuth);
      Device d;
      ASSERT_EQ(open_v3(d, families()[0], &usm), kOk);
      if (set) {
        ASSERT_EQ(d->add_oid_integer(kEnableAuthenTraps, "", 2), kOk);
      } else {
        ASSERT_EQ(d->add_oid(kIfNumber, false), kOk);
        ASSERT_EQ(d->add_oid(kDefaultTtl, false), kOk);
      }
      V3WorkerPoolControl::use_program(RELAYING_V3_WORKER, field);
      EXPECT_EQ(call.run(d.data), kErrNoSuchData);
      V3WorkerPoolControl::use_program("", "");
      // A SET's binding has been sent, so only a read can ask again for what the call left.
      if (!set) {
        EXPECT_EQ(call.run(d.data), kOk) << "the bindings are still in the object";
      }
    }
  }
}

}  // namespace
