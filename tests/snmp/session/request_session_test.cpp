#include "snmp/session/request_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "corvane/iqas_oid.h"
#include "corvane/qar_status.h"
#include "net/iqar_network_address.h"
#include "runtime/container/qar_holder.h"
#include "snmp/ber/iqas_stream_registry.h"
#include "snmp/pdu/iqas_raw_packet.h"
#include "snmp/pdu/iqas_snmp_packet.h"
#include "snmp/pdu/qas_request_id.h"
#include "snmp/pdu/qas_var_bind_factory.h"
#include "snmp/pdu/qas_var_bind_list_factory.h"
#include "snmp/target/iqas_community_target.h"
#include "snmp/value/qas_oid.h"
#include "snmp/value/qas_value_factory.h"
#include "support/request_session_control.h"
#include "support/scripted_responder.h"

namespace {

std::string name_of(IQasOid* oid) { return QasOid::from(oid)->text(); }

// A community target to 127.0.0.1:port (or ::1).
// A responder that answers does so at once; the time-out only bounds a loaded machine's delay.
IQasSnmpTarget* make_target(uint16_t port, int timeout = 30000, int retries = 0,
                            bool ipv6 = false) {
  IQasSnmpTarget* target = qas_create_target(kBuiltInTransport, nullptr);
  target->set_version(kVersion1);
  target->set_timeout(timeout);
  target->set_retries(retries);
  target->set_max_message_size(1400);
  IQasCommunityTarget* community = nullptr;
  target->query_interface(kIidCommunityTarget, reinterpret_cast<void**>(&community));
  community->set_community("public");
  QarHolder<IQarNetworkAddress> address(qar_create_network_address(
      ipv6 ? "::1" : "127.0.0.1", ipv6 ? kAddressIPv6 : kAddressIPv4, port, nullptr));
  target->set_address(address.get());
  return target;
}

// A GET of `count` variable bindings 1.3.6.1.2.1.1.<i+1>.0 with NULL values.
IQasPdu* make_pdu(size_t count) {
  IQasPdu* pdu = qas_create_pdu(nullptr);
  pdu->set_type(kGet);
  for (size_t i = 0; i < count; ++i) {
    std::string text = "1.3.6.1.2.1.1." + std::to_string(i + 1) + ".0";
    pdu->add_var_bind(qas_create_oid_from_string(text.c_str(), nullptr), nullptr);
  }
  return pdu;
}

// The names make_pdu asks for, from position `first` to `last` (1-based).
std::vector<std::string> names(size_t first, size_t last) {
  std::vector<std::string> out;
  for (size_t i = first; i <= last; ++i) out.push_back("1.3.6.1.2.1.1." + std::to_string(i) + ".0");
  return out;
}

using Seen = std::vector<std::vector<std::string>>;

// The responder saw these requests, each of type `type`, asking for these names.
void expect_seen(ScriptedResponder& responder, const Seen& expected, int type = kGet) {
  Seen names;
  for (const SeenRequest& request : responder.seen()) {
    EXPECT_EQ(request.type, type);
    names.push_back(request.names);
  }
  EXPECT_EQ(names, expected);
}

std::vector<std::string> oids_of(IQasPdu* pdu) {
  std::vector<std::string> out;
  IQasVarBindList* list = pdu->get_var_bind_list();
  for (size_t i = 0; list != nullptr && i < list->get_count(); ++i)
    out.push_back(name_of(list->get_at(i)->get_oid()));
  return out;
}

// Each variable binding answered with an INTEGER of its last sub-identifier's position (1-based
// in the request it came in).
void number_values(IQasPdu* reply) {
  IQasVarBindList* list = reply->get_var_bind_list();
  for (size_t i = 0; i < list->get_count(); ++i) {
    list->get_at(i)->set_value(
        qas_create_int_value(static_cast<int32_t>(100 + i), kInteger, nullptr));
  }
}

// A message of the given version and community, as an agent of another mind would send it.
std::string encode_as(IQasPdu* pdu, int version, const char* community) {
  QarHolder<IQasSnmpTarget> target(qas_create_target(kBuiltInTransport, nullptr));
  target.get()->set_version(version);
  target.get()->set_max_message_size(65000);
  IQasCommunityTarget* text = nullptr;
  target.get()->query_interface(kIidCommunityTarget, reinterpret_cast<void**>(&text));
  text->set_community(community);
  QarHolder<IQasRawPacket> raw(qas_create_raw_packet(nullptr));
  std::string bytes;
  if (qas_get_trans_stream_registry()->encode(pdu, target.get(), raw.get(), nullptr) == kOk) {
    bytes.assign(reinterpret_cast<const char*>(raw.get()->get_start()), raw.get()->get_length());
  }
  return bytes;
}

// A reply to `request` changed by `edit`, encoded with the given version and community.
std::string reply_as(IQasPdu* request, int version, const char* community,
                     const std::function<void(IQasPdu*)>& edit = nullptr) {
  QarHolder<IQasPdu> reply(request->clone(nullptr));
  reply.get()->set_type(kResponse);
  reply.get()->set_error_status(0);
  reply.get()->set_error_index(0);
  number_values(reply.get());
  if (edit) edit(reply.get());
  return encode_as(reply.get(), version, community);
}

void add_binding(IQasPdu* pdu, const char* oid) {
  pdu->add_var_bind(qas_create_oid_from_string(oid, nullptr),
                    qas_create_int_value(666, kInteger, nullptr));
}

void drop_last_binding(IQasPdu* pdu) {
  IQasVarBindList* list = pdu->get_var_bind_list();
  list->remove_at(list->get_count() - 1, nullptr);
}

void rename_first_binding(IQasPdu* pdu) {
  pdu->get_var_bind_list()->get_at(0)->set_oid(
      qas_create_oid_from_string("1.3.6.1.2.1.1.99.0", nullptr));
}

// Datagrams that arrive before the reply and do not answer the request; each must be skipped, so
// that the real reply behind it is taken.
struct NotAnAnswer {
  const char* name;
  std::function<ScriptedReply(IQasPdu* request)> make;
};

std::vector<NotAnAnswer> not_answers() {
  return {
      {"the request echoed back",
       [](IQasPdu* request) { return ScriptedReply{ScriptedResponder::encode(request)}; }},
      {"another request id",
       [](IQasPdu* request) {
         return ScriptedReply{reply_as(request, kVersion1, "public", [](IQasPdu* r) {
           r->set_request_id(r->get_request_id() + 1);
         })};
       }},
      {"a report",
       [](IQasPdu* request) {
         return ScriptedReply{
             reply_as(request, kVersion1, "public", [](IQasPdu* r) { r->set_type(kReport); })};
       }},
      {"SNMPv2c with another community",
       [](IQasPdu* request) { return ScriptedReply{reply_as(request, kVersion2c, "hijack")}; }},
      {"a datagram over 2048 bytes from another port",
       [](IQasPdu*) {
         return ScriptedReply{std::string(3000, '\x30'), true};
       }},
      {"the right reply from another port",
       [](IQasPdu* request) {
         return ScriptedReply{reply_as(request, kVersion1, "public"), true};
       }},
  };
}

// The agent's reply, without error, but with other bindings than were asked for.
std::vector<NotAnAnswer> other_bindings() {
  auto edited = [](void (*edit)(IQasPdu*)) {
    return [edit](IQasPdu* request) {
      return ScriptedReply{reply_as(request, kVersion1, "public", edit)};
    };
  };
  return {
      {"an added binding", edited([](IQasPdu* r) { add_binding(r, "1.3.6.1.2.1.1.4.0"); })},
      {"a binding missing", edited(drop_last_binding)},
      {"another name", edited(rename_first_binding)},
  };
}

// The INTEGER at position i, or -999 when there is none.
int value_at(IQasPdu* pdu, size_t i) {
  IQasVarBindList* list = pdu->get_var_bind_list();
  IQasVarBind* var_bind = list != nullptr ? list->get_at(i) : nullptr;
  return var_bind != nullptr && var_bind->get_value() != nullptr
             ? var_bind->get_value()->get_int32(nullptr)
             : -999;
}

std::string community_text(IQasSnmpTarget* target) {
  IQasCommunityTarget* community = nullptr;
  target->query_interface(kIidCommunityTarget, reinterpret_cast<void**>(&community));
  const char* text = community != nullptr ? community->get_community() : nullptr;
  return text != nullptr ? text : "";
}

struct SessionFixture : ::testing::Test {
  RequestSession* session = new (std::nothrow) RequestSession();
  ~SessionFixture() override { session->release(); }
};

using RequestSessionTest = SessionFixture;

TEST(RequestId, CountsUpFromOneProcessWideCounter) {
  int32_t first = qas_next_request_id();
  EXPECT_EQ(qas_next_request_id(), first + 1);
}

TEST_F(RequestSessionTest, SkipsWrongRequestIdAndAcceptsTheRightOne) {
  ScriptedResponder responder([](IQasPdu* request, int) {
    std::string right = ScriptedResponder::reply(request, 0, 0, number_values);
    request->set_request_id(request->get_request_id() + 7);
    return std::vector<ScriptedReply>{{ScriptedResponder::reply(request)}, {right}};
  });
  ASSERT_TRUE(responder.ok());
  QarHolder<IQasSnmpTarget> target(make_target(responder.port()));
  QarHolder<IQasPdu> pdu(make_pdu(2));
  ASSERT_EQ(session->send_sync(pdu.get(), target.get()), kOk);
  EXPECT_EQ(pdu.get()->get_type(), kResponse);
  EXPECT_EQ(pdu.get()->get_var_bind_list()->get_at(1)->get_value()->get_int32(nullptr), 101);
  EXPECT_STREQ(target.get()->get_address()->get_text(), "127.0.0.1");
  EXPECT_EQ(target.get()->get_address()->get_port(), responder.port());
  expect_seen(responder, Seen{names(1, 2)});
  EXPECT_EQ(responder.seen()[0].request_id, pdu.get()->get_request_id());
}

// Replies that must not be taken: skipped, so the tries end without answer.
TEST_F(RequestSessionTest, RepliesThatAreNotTakenEndWithTheirStatus) {
  struct Case {
    const char* name;
    ScriptedResponder::Script script;
    int expected;
  };
  std::vector<Case> cases = {
      {"reply from another port",
       [](IQasPdu* request, int) {
         return std::vector<ScriptedReply>{{ScriptedResponder::reply(request), true}};
       },
       kErrTimeout},
      {"junk",
       [](IQasPdu*, int) {
         return std::vector<ScriptedReply>{{std::string("\x30\x03\x02\x01", 4)}};
       },
       kErrTimeout},
      {"silence", [](IQasPdu*, int) { return std::vector<ScriptedReply>{}; }, kErrTimeout},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedResponder responder(c.script);
    ASSERT_TRUE(responder.ok());
    QarHolder<IQasSnmpTarget> target(make_target(responder.port(), 150, 1));
    QarHolder<IQasPdu> pdu(make_pdu(1));
    EXPECT_EQ(session->send_sync(pdu.get(), target.get()), c.expected);
    std::vector<SeenRequest> seen = responder.seen();
    ASSERT_EQ(seen.size(), 2u) << "one try and one retry";
    EXPECT_EQ(seen[0].bytes, seen[1].bytes) << "a retry resends the same bytes";
    EXPECT_EQ(seen[0].names, names(1, 1));
    EXPECT_EQ(target.get()->get_address()->get_port(), responder.port())
        << "the target keeps its destination";
  }
}

// A request that gets no reply it can take times out, however many datagrams that do not answer it
// keep coming until its last try ends.
TEST_F(RequestSessionTest, DatagramsThatDoNotAnswerUpToTheEndOfTheTryTimeOut) {
  for (const NotAnAnswer& c : not_answers()) {
    SCOPED_TRACE(c.name);
    ScriptedResponder responder([&c](IQasPdu* request, int) {
      ScriptedReply stream = c.make(request);
      stream.repeat = true;
      return std::vector<ScriptedReply>{stream};
    });
    ASSERT_TRUE(responder.ok());
    QarHolder<IQasSnmpTarget> target(make_target(responder.port(), 50, 0));
    QarHolder<IQasPdu> pdu(make_pdu(2));
    EXPECT_EQ(session->send_sync(pdu.get(), target.get()), kErrTimeout);
  }
}

// Only a Response of the request's version with its request id and the bindings asked for answers;
// the target is never changed by what a reply carries.
TEST_F(RequestSessionTest, DatagramsThatDoNotAnswerAreSkippedForTheRealReply) {
  for (const NotAnAnswer& c : not_answers()) {
    SCOPED_TRACE(c.name);
    ScriptedResponder responder([&c](IQasPdu* request, int) {
      return std::vector<ScriptedReply>{c.make(request), {reply_as(request, kVersion1, "public")}};
    });
    ASSERT_TRUE(responder.ok());
    QarHolder<IQasSnmpTarget> target(make_target(responder.port()));
    QarHolder<IQasPdu> pdu(make_pdu(2));
    std::vector<std::string> asked = oids_of(pdu.get());
    ASSERT_EQ(session->send_sync(pdu.get(), target.get()), kOk);
    EXPECT_EQ(pdu.get()->get_type(), kResponse);
    EXPECT_EQ(oids_of(pdu.get()), asked);
    EXPECT_EQ(value_at(pdu.get(), 1), 101);
    EXPECT_EQ(target.get()->get_version(), kVersion1);
    EXPECT_EQ(community_text(target.get()), "public");
    EXPECT_EQ(target.get()->get_address()->get_port(), responder.port());
    expect_seen(responder, Seen{asked});
  }
}

// The agent's reply that does not answer what was asked ends the request at once: no later
// datagram could be its answer, and nothing of it is taken.
TEST_F(RequestSessionTest, ReplyWithOtherBindingsEndsTheRequestAndChangesNothing) {
  struct Case {
    std::string name;
    int type;
    std::function<ScriptedReply(IQasPdu* request)> make;
  };
  std::vector<Case> cases;
  for (int type : {kGet, kSet}) {
    for (const NotAnAnswer& c : other_bindings())
      cases.push_back({std::string(c.name) + (type == kSet ? " to a SET" : ""), type, c.make});
  }
  for (const NotAnAnswer& c : other_bindings()) {
    // GETNEXT answers name other objects; only their count tells.
    if (std::string(c.name) != "another name")
      cases.push_back({std::string(c.name) + " to a GETNEXT", kGetNext, c.make});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedResponder responder([&c](IQasPdu* request, int) {
      return std::vector<ScriptedReply>{c.make(request), {reply_as(request, kVersion1, "public")}};
    });
    QarHolder<IQasSnmpTarget> target(make_target(responder.port(), 30000, 2));
    QarHolder<IQasPdu> pdu(make_pdu(2));
    pdu.get()->set_type(c.type);
    QarHolder<IQasPdu> before(pdu.get()->clone(nullptr));
    EXPECT_EQ(session->send_sync(pdu.get(), target.get()), kErrNoSuchData);
    before.get()->set_request_id(pdu.get()->get_request_id());
    EXPECT_TRUE(pdu.get()->equals(before.get())) << "nothing of the reply taken";
    EXPECT_EQ(target.get()->get_address()->get_port(), responder.port());
    expect_seen(responder, Seen{names(1, 2)}, c.type);
  }
}

// GETNEXT answers name other OIDs, but as many as were asked.
TEST_F(RequestSessionTest, GetNextReplyNeedsTheCountNotTheNames) {
  ScriptedResponder responder([](IQasPdu* request, int) {
    auto next = [](IQasPdu* r) { rename_first_binding(r); };
    return std::vector<ScriptedReply>{{reply_as(request, kVersion1, "public", next)}};
  });
  QarHolder<IQasSnmpTarget> target(make_target(responder.port()));
  QarHolder<IQasPdu> pdu(make_pdu(2));
  pdu.get()->set_type(kGetNext);
  ASSERT_EQ(session->send_sync(pdu.get(), target.get()), kOk);
  EXPECT_EQ(oids_of(pdu.get()),
            (std::vector<std::string>{"1.3.6.1.2.1.1.99.0", "1.3.6.1.2.1.1.2.0"}));
  expect_seen(responder, Seen{names(1, 2)}, kGetNext);
}

// A refusal answers whatever bindings it carries, but never brings in names not asked for.
TEST_F(RequestSessionTest, ErrorReplyWithOtherBindingsKeepsTheRequestedNames) {
  ScriptedResponder responder([](IQasPdu* request, int) {
    return std::vector<ScriptedReply>{{reply_as(request, kVersion1, "public", [](IQasPdu* r) {
      r->set_error_status(5);
      r->set_error_index(2);
      rename_first_binding(r);
      add_binding(r, "1.3.6.1.2.1.1.4.0");
    })}};
  });
  QarHolder<IQasSnmpTarget> target(make_target(responder.port()));
  QarHolder<IQasPdu> pdu(make_pdu(2));
  std::vector<std::string> asked = oids_of(pdu.get());
  ASSERT_EQ(session->send_sync(pdu.get(), target.get()), kOk);
  EXPECT_EQ(pdu.get()->get_error_status(), 5);
  EXPECT_EQ(pdu.get()->get_error_index(), 2);
  EXPECT_EQ(oids_of(pdu.get()), asked);
  EXPECT_EQ(pdu.get()->get_var_bind_list()->get_at(0)->get_status(), kVarBindErrorElsewhere);
  EXPECT_EQ(pdu.get()->get_var_bind_list()->get_at(1)->get_status(), 5);
  expect_seen(responder, Seen{names(1, 2)});
}

// The fragments of a split are answered under the same checks.
TEST_F(RequestSessionTest, FragmentRepliesAreCheckedLikeAnyOther) {
  ScriptedResponder responder([](IQasPdu* request, int) {
    if (request->get_var_bind_list()->get_count() > 3) {
      // tooBig without bindings, as SNMPv2c agents send it.
      return std::vector<ScriptedReply>{{reply_as(request, kVersion1, "public", [](IQasPdu* r) {
        r->set_error_status(1);
        r->set_var_bind_list(qas_create_var_bind_list(static_cast<int*>(nullptr)));
      })}};
    }
    return std::vector<ScriptedReply>{
        {ScriptedResponder::encode(request)},
        {reply_as(request, kVersion1, "public",
                  [](IQasPdu* r) { r->set_request_id(r->get_request_id() + 1); })},
        {reply_as(request, kVersion1, "public")}};
  });
  QarHolder<IQasSnmpTarget> target(make_target(responder.port()));
  QarHolder<IQasPdu> pdu(make_pdu(5));
  std::vector<std::string> asked = oids_of(pdu.get());
  ASSERT_EQ(session->send_sync(pdu.get(), target.get()), kOk);
  EXPECT_EQ(oids_of(pdu.get()), asked);
  EXPECT_EQ(pdu.get()->get_type(), kResponse);
  std::vector<int> values;
  for (size_t i = 0; i < 5; ++i) values.push_back(value_at(pdu.get(), i));
  EXPECT_EQ(values, (std::vector<int>{100, 101, 102, 100, 101}));
  expect_seen(responder, Seen{names(1, 5), names(1, 3), names(4, 5)});
}

TEST_F(RequestSessionTest, ReplyFromAnotherPortIsSkippedForTheRealOne) {
  ScriptedResponder responder([](IQasPdu* request, int) {
    return std::vector<ScriptedReply>{{ScriptedResponder::reply(request, 5, 1), true},
                                      {ScriptedResponder::reply(request, 0, 0, number_values)}};
  });
  ASSERT_TRUE(responder.ok());
  QarHolder<IQasSnmpTarget> target(make_target(responder.port()));
  QarHolder<IQasPdu> pdu(make_pdu(1));
  ASSERT_EQ(session->send_sync(pdu.get(), target.get()), kOk);
  EXPECT_EQ(pdu.get()->get_error_status(), 0);
  EXPECT_EQ(target.get()->get_address()->get_port(), responder.port());
  expect_seen(responder, Seen{names(1, 1)});
}

TEST_F(RequestSessionTest, NoTryWithoutTimeoutOrWithNegativeRetries) {
  struct Case {
    int timeout;
    int retries;
  };
  for (Case c : std::vector<Case>{{0, 2}, {-5, 0}, {300, -1}, {300, -7}}) {
    SCOPED_TRACE(std::to_string(c.timeout) + "/" + std::to_string(c.retries));
    ScriptedResponder responder([](IQasPdu* request, int) {
      return std::vector<ScriptedReply>{{ScriptedResponder::reply(request)}};
    });
    QarHolder<IQasSnmpTarget> target(make_target(responder.port(), c.timeout, c.retries));
    QarHolder<IQasPdu> pdu(make_pdu(1));
    EXPECT_EQ(session->send_sync(pdu.get(), target.get()), kErrTimeout);
    EXPECT_TRUE(responder.seen().empty());
  }
}

TEST_F(RequestSessionTest, NullArgumentsAndTargetWithoutAddress) {
  QarHolder<IQasSnmpTarget> target(make_target(161));
  QarHolder<IQasPdu> pdu(make_pdu(1));
  EXPECT_EQ(session->send_sync(nullptr, target.get()), kErrBadArgument);
  EXPECT_EQ(session->send_sync(pdu.get(), nullptr), kErrBadArgument);
  EXPECT_EQ(session->send_sync(static_cast<IQasSnmpPacket*>(nullptr)), kErrBadArgument);
  target.get()->set_address(nullptr);
  EXPECT_EQ(session->send_sync(pdu.get(), target.get()), kErrBadArgument);
  IQasSnmpPacketList* list = nullptr;
  EXPECT_EQ(session->send_broad_cast_sync(pdu.get(), target.get(), &list), kErrBadArgument);
  EXPECT_EQ(session->reserved_session(), kErrNotSupported);
}

// tooBig to the whole request: two fragments of 3 and 2, each with its own request id; the merged
// reply holds the five answers in request order.
TEST_F(RequestSessionTest, TooBigReplySplitsAndMergesInOrder) {
  ScriptedResponder responder([](IQasPdu* request, int) {
    size_t count = request->get_var_bind_list()->get_count();
    if (count > 3) return std::vector<ScriptedReply>{{ScriptedResponder::reply(request, 1, 0)}};
    return std::vector<ScriptedReply>{{ScriptedResponder::reply(request, 0, 0, number_values)}};
  });
  QarHolder<IQasSnmpTarget> target(make_target(responder.port()));
  QarHolder<IQasPdu> pdu(make_pdu(5));
  std::vector<std::string> asked = oids_of(pdu.get());
  ASSERT_EQ(session->send_sync(pdu.get(), target.get()), kOk);
  EXPECT_EQ(oids_of(pdu.get()), asked);
  EXPECT_EQ(pdu.get()->get_type(), kResponse);
  EXPECT_EQ(pdu.get()->get_error_status(), 0);
  std::vector<int> values;
  for (size_t i = 0; i < 5; ++i)
    values.push_back(pdu.get()->get_var_bind_list()->get_at(i)->get_value()->get_int32(nullptr));
  EXPECT_EQ(values, (std::vector<int>{100, 101, 102, 100, 101}));
  expect_seen(responder, Seen{names(1, 5), names(1, 3), names(4, 5)});
  std::vector<SeenRequest> seen = responder.seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NE(seen[1].request_id, seen[2].request_id);
  EXPECT_EQ(pdu.get()->get_request_id(), seen[0].request_id);
}

TEST_F(RequestSessionTest, MergedErrorIndexCountsTheFragmentsBefore) {
  ScriptedResponder responder([](IQasPdu* request, int index) {
    size_t count = request->get_var_bind_list()->get_count();
    if (count > 3) return std::vector<ScriptedReply>{{ScriptedResponder::reply(request, 1, 0)}};
    return std::vector<ScriptedReply>{
        {ScriptedResponder::reply(request, index == 2 ? 2 : 0, index == 2 ? 1 : 0)}};
  });
  QarHolder<IQasSnmpTarget> target(make_target(responder.port()));
  QarHolder<IQasPdu> pdu(make_pdu(5));
  ASSERT_EQ(session->send_sync(pdu.get(), target.get()), kOk);
  EXPECT_EQ(pdu.get()->get_error_status(), 2);
  EXPECT_EQ(pdu.get()->get_error_index(), 4);
  // The part with the missing binding asks for the rest of it again.
  expect_seen(responder, Seen{names(1, 5), names(1, 3), names(4, 5), names(5, 5)});
}

TEST_F(RequestSessionTest, ReplyCutByTheReceiveBufferSplitsTheRequest) {
  ScriptedResponder responder([](IQasPdu* request, int index) {
    if (index == 0) return std::vector<ScriptedReply>{{std::string(3000, '\x30')}};
    return std::vector<ScriptedReply>{{ScriptedResponder::reply(request, 0, 0, number_values)}};
  });
  QarHolder<IQasSnmpTarget> target(make_target(responder.port()));
  QarHolder<IQasPdu> pdu(make_pdu(4));
  ASSERT_EQ(session->send_sync(pdu.get(), target.get()), kOk);
  EXPECT_EQ(pdu.get()->get_var_bind_list()->get_count(), 4u);
  expect_seen(responder, Seen{names(1, 4), names(1, 2), names(3, 4)});
}

TEST_F(RequestSessionTest, SingleBindingThatIsTooBigKeepsItsBinding) {
  ScriptedResponder responder([](IQasPdu* request, int) {
    return std::vector<ScriptedReply>{{ScriptedResponder::reply(request, 1, 0)}};
  });
  QarHolder<IQasSnmpTarget> target(make_target(responder.port()));
  QarHolder<IQasPdu> pdu(make_pdu(1));
  EXPECT_EQ(session->send_sync(pdu.get(), target.get()), kErrCannotFragment);
  EXPECT_EQ(oids_of(pdu.get()), std::vector<std::string>{"1.3.6.1.2.1.1.1.0"});
  expect_seen(responder, Seen{names(1, 1)});
}

TEST_F(RequestSessionTest, FailedSplitGivesTheBindingsBackInOrder) {
  ScriptedResponder responder([](IQasPdu* request, int index) {
    if (index == 0) return std::vector<ScriptedReply>{{ScriptedResponder::reply(request, 1, 0)}};
    if (index == 1)
      return std::vector<ScriptedReply>{{ScriptedResponder::reply(request, 0, 0, number_values)}};
    return std::vector<ScriptedReply>{};
  });
  QarHolder<IQasSnmpTarget> target(make_target(responder.port(), 150));
  QarHolder<IQasPdu> pdu(make_pdu(5));
  std::vector<std::string> asked = oids_of(pdu.get());
  EXPECT_EQ(session->send_sync(pdu.get(), target.get()), kErrTimeout);
  EXPECT_EQ(oids_of(pdu.get()), asked);
  expect_seen(responder, Seen{names(1, 5), names(1, 3), names(4, 5)});
}

// A request that does not fit the maximum message size is split by the encoder's count.
TEST_F(RequestSessionTest, RequestLargerThanTheMessageSizeIsSplit) {
  ScriptedResponder responder([](IQasPdu* request, int) {
    return std::vector<ScriptedReply>{{ScriptedResponder::reply(request, 0, 0, number_values)}};
  });
  QarHolder<IQasSnmpTarget> target(make_target(responder.port()));
  target.get()->set_max_message_size(120);
  QarHolder<IQasPdu> pdu(make_pdu(10));
  std::vector<std::string> asked = oids_of(pdu.get());
  ASSERT_EQ(session->send_sync(pdu.get(), target.get()), kOk);
  EXPECT_EQ(oids_of(pdu.get()), asked);
  std::vector<std::string> sent;
  for (const SeenRequest& s : responder.seen()) {
    EXPECT_LE(s.bytes.size(), 120u);
    EXPECT_EQ(s.type, kGet);
    sent.insert(sent.end(), s.names.begin(), s.names.end());
  }
  EXPECT_EQ(sent, asked) << "each binding once, in order";
  EXPECT_GT(responder.seen().size(), 1u);
}

TEST_F(RequestSessionTest, MessageSizeThatFitsNoBindingFails) {
  ScriptedResponder responder([](IQasPdu* request, int) {
    return std::vector<ScriptedReply>{{ScriptedResponder::reply(request)}};
  });
  QarHolder<IQasSnmpTarget> target(make_target(responder.port()));
  target.get()->set_max_message_size(10);
  QarHolder<IQasPdu> pdu(make_pdu(3));
  EXPECT_EQ(session->send_sync(pdu.get(), target.get()), kErrRequestTooBig);
  EXPECT_EQ(pdu.get()->get_var_bind_list()->get_count(), 3u);
  EXPECT_TRUE(responder.seen().empty());
}

TEST_F(RequestSessionTest, FragmentSizes) {
  struct Case {
    size_t count;
    size_t n;
    int status;
    std::vector<size_t> sizes;
  };
  std::vector<Case> cases = {
      {10, 4, kOk, {3, 3, 2, 2}},     {5, 2, kOk, {3, 2}},
      {3, 3, kOk, {1, 1, 1}},         {1, 2, kErrCannotFragment, {}},
      {0, 2, kErrCannotFragment, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " in " + std::to_string(c.n));
    QarHolder<IQasPdu> pdu(make_pdu(c.count));
    std::vector<std::string> asked = oids_of(pdu.get());
    IQarPtrList<IQasPdu>* fragments = nullptr;
    ASSERT_EQ(RequestSessionControl::fragment_pdu(pdu.get(), c.n, &fragments), c.status);
    if (c.status != kOk) {
      EXPECT_EQ(oids_of(pdu.get()), asked);
      continue;
    }
    std::vector<size_t> sizes;
    std::vector<std::string> order;
    QarPtrListPosition<IQasPdu>* pos = fragments->create_position(nullptr);
    for (IQasPdu* f = fragments->get_at(pos); f != nullptr;
         fragments->move_next(pos), f = fragments->get_at(pos)) {
      sizes.push_back(f->get_var_bind_list()->get_count());
      for (const std::string& o : oids_of(f)) order.push_back(o);
      EXPECT_EQ(f->get_type(), kGet);
    }
    fragments->release_position(pos);
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(order, asked);
    EXPECT_EQ(pdu.get()->get_var_bind_list()->get_count(), 0u);
    fragments->release();
  }
}

TEST(BroadcastSender, IpxNetworkMustMatchUnlessAny) {
  struct Case {
    const char* destination;
    AddressType type;
    const char* sender;
    bool accepted;
  };
  std::vector<Case> cases = {
      {"255.255.255.255", kAddressIPv4, "10.0.0.7", true},
      {"ff02::1", kAddressIPv6, "fe80::1", true},
      {"00000000:ffffffffffff", kAddressIPX, "0000000a:00c0ffee0001", true},
      {"0000000a:ffffffffffff", kAddressIPX, "0000000a:00c0ffee0001", true},
      {"0000000b:ffffffffffff", kAddressIPX, "0000000a:00c0ffee0001", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    QarHolder<IQarNetworkAddress> destination(
        qar_create_network_address(c.destination, c.type, 161, nullptr));
    QarHolder<IQarNetworkAddress> sender(
        qar_create_network_address(c.sender, c.type, 161, nullptr));
    EXPECT_EQ(RequestSessionControl::accept_broadcast_sender(destination.get(), sender.get()),
              c.accepted);
  }
}

// Two responders (the agent's port and another), one answering twice: one packet each.
TEST_F(RequestSessionTest, BroadcastKeepsOneReplyPerResponder) {
  ScriptedResponder responder([](IQasPdu* request, int) {
    std::string reply = ScriptedResponder::reply(request, 0, 0, number_values);
    return std::vector<ScriptedReply>{{reply}, {reply, true}, {reply}};
  });
  // A broadcast listens for the whole time-out: long enough for a loaded machine's responder.
  QarHolder<IQasSnmpTarget> target(make_target(responder.port(), 1000, 1));
  QarHolder<IQasPdu> pdu(make_pdu(1));
  IQasSnmpPacketList* list = nullptr;
  ASSERT_EQ(session->send_broad_cast_sync(pdu.get(), target.get(), &list), kOk);
  QarHolder<IQasSnmpPacketList> held(list);
  ASSERT_EQ(list->get_count(), 2u);
  std::vector<uint16_t> ports;
  QarPtrListPosition<IQasSnmpPacket>* pos = list->create_position(nullptr);
  for (IQasSnmpPacket* p = list->get_at(pos); p != nullptr;
       list->move_next(pos), p = list->get_at(pos)) {
    ports.push_back(p->get_target()->get_address()->get_port());
    EXPECT_EQ(p->get_pdu()->get_var_bind_list()->get_at(0)->get_value()->get_int32(nullptr), 100);
  }
  list->release_position(pos);
  EXPECT_EQ(ports[0], responder.port());
  EXPECT_NE(ports[1], responder.port());
  expect_seen(responder, Seen{names(1, 1), names(1, 1)});  // every try is sent
}

// A responder's first datagram that does not answer leaves its place for its real reply.
TEST_F(RequestSessionTest, BroadcastSkipsDatagramsThatDoNotAnswer) {
  std::vector<NotAnAnswer> cases = not_answers();
  for (const NotAnAnswer& c : other_bindings()) cases.push_back(c);
  for (const NotAnAnswer& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedResponder responder([&c](IQasPdu* request, int) {
      ScriptedReply bad = c.make(request);
      bad.from_other_port = false;
      return std::vector<ScriptedReply>{bad, {reply_as(request, kVersion1, "public")}};
    });
    QarHolder<IQasSnmpTarget> target(make_target(responder.port(), 500, 0));
    QarHolder<IQasPdu> pdu(make_pdu(2));
    std::vector<std::string> asked = oids_of(pdu.get());
    IQasSnmpPacketList* list = nullptr;
    ASSERT_EQ(session->send_broad_cast_sync(pdu.get(), target.get(), &list), kOk);
    QarHolder<IQasSnmpPacketList> held(list);
    ASSERT_EQ(list->get_count(), 1u);
    QarPtrListPosition<IQasSnmpPacket>* pos = list->create_position(nullptr);
    IQasSnmpPacket* packet = list->get_at(pos);
    list->release_position(pos);
    EXPECT_EQ(packet->get_pdu()->get_type(), kResponse);
    EXPECT_EQ(packet->get_pdu()->get_request_id(), pdu.get()->get_request_id());
    EXPECT_EQ(oids_of(packet->get_pdu()), asked);
    EXPECT_EQ(value_at(packet->get_pdu(), 1), 101);
    EXPECT_EQ(packet->get_target()->get_version(), kVersion1);
    expect_seen(responder, Seen{asked});
  }
}

TEST_F(RequestSessionTest, BroadcastWithoutReplyIsAnEmptyList) {
  ScriptedResponder responder([](IQasPdu*, int) { return std::vector<ScriptedReply>{}; });
  QarHolder<IQasSnmpTarget> target(make_target(responder.port(), 100, 0));
  QarHolder<IQasPdu> pdu(make_pdu(1));
  IQasSnmpPacketList* list = nullptr;
  ASSERT_EQ(session->send_broad_cast_sync(pdu.get(), target.get(), &list), kOk);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->get_count(), 0u);
  list->release();
  expect_seen(responder, Seen{names(1, 1)});
}

TEST_F(RequestSessionTest, PacketFormPutsPduAndTargetBack) {
  ScriptedResponder responder([](IQasPdu* request, int) {
    return std::vector<ScriptedReply>{{ScriptedResponder::reply(request, 0, 0, number_values)}};
  });
  QarHolder<IQasSnmpPacket> packet(qas_create_snmp_packet(nullptr));
  packet.get()->set_pdu(make_pdu(1));
  packet.get()->set_target(make_target(responder.port()));
  ASSERT_EQ(session->send_sync(packet.get()), kOk);
  ASSERT_NE(packet.get()->get_pdu(), nullptr);
  ASSERT_NE(packet.get()->get_target(), nullptr);
  EXPECT_EQ(packet.get()->get_pdu()->get_type(), kResponse);
  expect_seen(responder, Seen{names(1, 1)});
}

}  // namespace
