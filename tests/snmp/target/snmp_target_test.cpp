// Community and SNMPv3 user targets.
#include "snmp/ber/message_support.h"

#include "corvane/qar_status.h"
#include "net/iqar_network_address.h"
#include "snmp/target/iqas_snmp_target_visitor.h"
#include "snmp/target/iqas_usm_target.h"
#include "snmp/target/qas_snmp_target.h"
#include "snmp/target/qas_usm_target.h"
#include "support/freed_secrets.h"
#include "support/secret_pieces.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Creates an SNMPv3 user target through its own factory, with no error slot, and wraps it after
// casting to the concrete user class; NewTargets checks that its transport kind is the library
// one.
TargetPtr usm_target() {
  return TargetPtr(static_cast<QasUsmTarget*>(qas_create_usm_target(nullptr)));
}

// query_interface writes null for an interface the target lacks, as InterfacesLeadToEachOther
// checks, so this returns null for a community target and callers here use it only on user
// targets.
IQasUsmTarget* user_of(IQasSnmpTarget* target) {
  void* view = nullptr;
  target->query_interface(kIidUsmTarget, &view);
  return static_cast<IQasUsmTarget*>(view);
}

// Same lookup as user_of but for the community view, which only the built-in transport target
// provides.
IQasCommunityTarget* community_view(IQasSnmpTarget* target) {
  void* view = nullptr;
  target->query_interface(kIidCommunityTarget, &view);
  return static_cast<IQasCommunityTarget*>(view);
}

// Both kinds start from the same common defaults: no version, timeout -1, no retries, no size
// limit, no address and port 0; the user target also starts with an empty name, zero level and
// protocols, and an engine id of length 0.
TEST(SnmpTarget, NewTargets) {
  TargetPtr targets[] = {TargetPtr(qas_create_target(kBuiltInTransport, nullptr)), usm_target()};
  for (auto& target : targets) {
    EXPECT_EQ(target->get_version(), kVersionNone);
    EXPECT_EQ(target->get_timeout(), -1);
    EXPECT_EQ(target->get_retries(), 0);
    EXPECT_EQ(target->get_max_message_size(), 0);
    EXPECT_EQ(target->get_address(), nullptr);
    EXPECT_EQ(target->get_port(), 0);
  }
  EXPECT_EQ(targets[0]->get_transport_kind(), kBuiltInTransport);
  EXPECT_EQ(community_of(targets[0].get()), nullptr);
  EXPECT_EQ(targets[1]->get_transport_kind(), kSnmpLibraryTransport);
  IQasUsmTarget* user = user_of(targets[1].get());
  EXPECT_STREQ(user->get_user_name(), "");
  EXPECT_EQ(user->get_security_level(), 0);
  EXPECT_EQ(user->get_auth_protocol(), 0);
  EXPECT_EQ(user->get_priv_protocol(), 0);
  EXPECT_EQ(user->get_engine_id()->get_length(), 0u);
  int err = 0;
  // The plain factory refuses the library transport, returns null and reports kErrBadArgument
  // through the error slot.
  EXPECT_EQ(qas_create_target(kSnmpLibraryTransport, &err), nullptr);
  EXPECT_EQ(err, kErrBadArgument);
}

// Table of interface ids: 0 and 1 are on both kinds, 2 and 3 only on the community target, 4 and 5
// only on the user target, and 6 and -1 on neither.
TEST(SnmpTarget, InterfacesLeadToEachOther) {
  TargetPtr community(qas_create_target(kBuiltInTransport, nullptr));
  TargetPtr user = usm_target();
  struct Case {
    int kind;
    bool community_has;
    bool user_has;
  };
  const Case cases[] = {{0, true, true},  {1, true, true},  {2, true, false},  {3, true, false},
                        {4, false, true}, {5, false, true}, {6, false, false}, {-1, false, false}};
  for (const auto& c : cases) {
    // Preset to a non-null marker, so a null result proves query_interface wrote null itself
    // rather than leaving the slot untouched.
    void* view = reinterpret_cast<void*>(1);
    community->query_interface(c.kind, &view);
    EXPECT_EQ(view != nullptr, c.community_has) << c.kind;
    view = reinterpret_cast<void*>(1);
    user->query_interface(c.kind, &view);
    EXPECT_EQ(view != nullptr, c.user_has) << c.kind;
  }
  void* back = nullptr;
  // Asking for the common interface hands back the very object held, not a separate view.
  community->query_interface(kIidSnmpTarget, &back);
  EXPECT_EQ(back, community.get());
  // A null output slot is accepted without a crash.
  community->query_interface(kIidSnmpTarget, nullptr);
}

TEST(SnmpTarget, KeepsItsOwnCloneOfTheAddress) {
  TargetPtr target = community_target("public");
  IQarNetworkAddress* address = qar_create_network_address("10.0.0.1", 161, nullptr);
  // The caller releases its address right after this call, yet the target still reports its text
  // and port, so set_address keeps a copy of its own.
  ASSERT_EQ(target->set_address(address), kOk);
  address->release();
  ASSERT_NE(target->get_address(), nullptr);
  EXPECT_STREQ(target->get_address()->get_text(), "10.0.0.1");
  EXPECT_EQ(target->get_address()->get_port(), 161);
  // Giving the target the address it already holds must still leave it readable afterwards.
  ASSERT_EQ(target->set_address(target->get_address()), kOk);  // the one held
  EXPECT_STREQ(target->get_address()->get_text(), "10.0.0.1");
  EXPECT_EQ(target->set_address(nullptr), kOk);
  EXPECT_EQ(target->get_address(), nullptr);
}

TEST(SnmpTarget, CommunityCopiesAndSelfAssignment) {
  TargetPtr target = community_target("public");
  IQasCommunityTarget* community = community_view(target.get());
  // Setting the community from its own current string keeps "public", as does assigning the whole
  // target to itself.
  EXPECT_EQ(community->set_community(community->get_community()), kOk);
  EXPECT_STREQ(community->get_community(), "public");
  EXPECT_EQ(target->assign(target.get()), kOk);
  EXPECT_STREQ(community_of(target.get()), "public");
  // A null community clears it to null, unlike the user name, which reads back as "" after a null.
  EXPECT_EQ(community->set_community(nullptr), kOk);
  EXPECT_EQ(community->get_community(), nullptr);
}

TEST(SnmpTarget, UserNameOfAtMost32Characters) {
  TargetPtr target = usm_target();
  IQasUsmTarget* user = user_of(target.get());
  std::string name32(32, 'u');
  // 32 characters is the largest name accepted; 33 are refused with kErrBadArgument and leave the
  // earlier name in place.
  ASSERT_EQ(user->set_user_name(name32.c_str()), kOk);
  EXPECT_EQ(user->set_user_name(std::string(33, 'x').c_str()), kErrBadArgument);
  EXPECT_EQ(user->get_user_name(), name32);
  EXPECT_EQ(user->set_user_name(user->get_user_name()), kOk);
  EXPECT_EQ(user->get_user_name(), name32);
  EXPECT_EQ(user->set_user_name(nullptr), kOk);
  EXPECT_STREQ(user->get_user_name(), "");
}

// Builds an authPriv user with MD5 and DES in which only the engine id differs between calls, so
// two of them differ in that field alone; the setters' statuses go unchecked.
TargetPtr full_user(const char* engine) {
  TargetPtr target = usm_target();
  IQasUsmTarget* user = user_of(target.get());
  user->set_user_name("md5des");
  user->set_security_level(kAuthPriv);
  user->set_auth_protocol(kAuthMd5);
  user->set_priv_protocol(kPrivDes);
  user->set_auth_pass_phrase("authpass123");
  user->set_priv_pass_phrase("privpass123");
  user->set_context_name("ctx");
  user->set_engine_id(engine, std::strlen(engine));
  target->set_version(kVersion3);
  target->set_timeout(1000);
  return target;
}

TEST(SnmpTarget, CloneAssignAndEquality) {
  TargetPtr a = full_user("engine-a");
  TargetPtr b = full_user("engine-b");
  // The context name, unlike the engine id, does take part in equals.
  EXPECT_TRUE(a->equals(b.get()));  // the engine id is not compared
  user_of(b.get())->set_context_name("other");
  EXPECT_FALSE(a->equals(b.get()));
  TargetPtr copy(a->clone(nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->equals(a.get()));
  EXPECT_EQ(copy->get_timeout(), 1000);
  // The clone carries the engine id bytes even though equals ignores them.
  EXPECT_EQ(std::string(user_of(copy.get())->get_engine_id()->get_data()), "engine-a");
  EXPECT_EQ(a->assign(a.get()), kOk);
  EXPECT_TRUE(copy->equals(a.get()));
  // A null engine id with a nonzero length leaves the id at length 0.
  user_of(a.get())->set_engine_id(nullptr, 5);
  EXPECT_EQ(user_of(a.get())->get_engine_id()->get_length(), 0u);

  // Another kind: the common part is copied, then -2.
  TargetPtr community = community_target("public");
  EXPECT_EQ(community->assign(a.get()), kErrBadArgument);
  EXPECT_EQ(community->get_timeout(), 1000);
  EXPECT_FALSE(community->equals(a.get()));
  EXPECT_FALSE(a->equals(community.get()));
  // A null source is refused as well.
  EXPECT_EQ(community->assign(nullptr), kErrBadArgument);

  // Communities compare by text only, not by the common part.
  TargetPtr other = community_target("public", kVersion2c, 99);
  EXPECT_TRUE(other->equals(community_target("public").get()));
  EXPECT_FALSE(other->equals(community_target("private").get()));
  TargetPtr none(qas_create_target(kBuiltInTransport, nullptr));
  // A community target with no community text is unequal to one with text, while two targets that
  // both have none compare equal.
  EXPECT_FALSE(other->equals(none.get()));
  EXPECT_TRUE(none->equals(TargetPtr(qas_create_target(kBuiltInTransport, nullptr)).get()));
}

// clear on either kind leaves the common fields alone: the community target loses only its string,
// and the user target even keeps its name and timeout.
TEST(SnmpTarget, Clear) {
  TargetPtr community = community_target("public");
  community->set_timeout(5);
  community->clear();
  EXPECT_EQ(community_of(community.get()), nullptr);
  EXPECT_EQ(community->get_timeout(), 5);
  TargetPtr user = full_user("e");
  user->clear();
  EXPECT_EQ(user->get_timeout(), 1000);
  EXPECT_STREQ(user_of(user.get())->get_user_name(), "md5des");
  // The common part's own clear.
  void* base = nullptr;
  user->query_interface(kIidSnmpTargetBase, &base);
  // The qualified call skips the override, so only the common part's clear runs, resetting the
  // timeout to -1 and the version to none.
  static_cast<QasSnmpTarget*>(base)->QasSnmpTarget::clear();
  EXPECT_EQ(user->get_timeout(), -1);
  EXPECT_EQ(user->get_version(), kVersionNone);
}

// Returns a different value from each visit method, so the result of accept shows which one the
// target called.
class RecordingVisitor : public IQasSnmpTargetVisitor {
 public:
  int visit_community_target(IQasCommunityTarget*) override { return 1; }
  int visit_usm_target(IQasUsmTarget*) override { return 2; }
};

TEST(SnmpTarget, AcceptCallsTheVisitorOfItsKind) {
  RecordingVisitor visitor;
  EXPECT_EQ(community_target("c")->accept(&visitor), 1);
  EXPECT_EQ(usm_target()->accept(&visitor), 2);
}

// Pass phrases leave nothing in freed memory: not when replaced, not in a copy, not when the
// target goes. The targets live on a thread of their own, whose ending hands the blocks its cache
// kept back to the heap, where the watch sees them.
TEST(SnmpTarget, PassPhrasesAreWipedBeforeTheirMemoryIsFreed) {
  if (!FreedSecrets::available()) GTEST_SKIP() << "needs AddressSanitizer's free hook";
  // Longer than any string keeps inline, and looked for in pieces too.
  const std::string auth = "auth-secret-4711-longer-than-inline";
  const std::string priv = "priv-secret-0815-and-longer-still";
  // What the priv pass phrase must read after it is set from a pointer five characters into
  // itself.
  const std::string priv_tail = priv.substr(5);
  const std::vector<std::string> secrets = secret_pieces({auth, priv});
  std::vector<size_t> found;
  {
    FreedSecrets watch(secrets);
    std::thread([&] {
      TargetPtr target = usm_target();
      IQasUsmTarget* user = user_of(target.get());
      EXPECT_EQ(user->set_auth_pass_phrase(auth.c_str()), kOk);
      EXPECT_EQ(user->set_priv_pass_phrase(priv.c_str()), kOk);
      // The clone holds both phrases too and is destroyed when the thread ends, so its frees are
      // watched as well.
      TargetPtr copy(target->clone(nullptr));
      EXPECT_NE(copy.get(), nullptr);
      // Replaced by another, by itself, and by a part of itself.
      EXPECT_EQ(user->set_auth_pass_phrase("other"), kOk);
      EXPECT_EQ(user->set_priv_pass_phrase(user->get_priv_pass_phrase()), kOk);
      // The source lies inside the buffer being replaced; the following check expects the tail, so
      // the setter must read the new text before it wipes and frees the old buffer.
      EXPECT_EQ(user->set_priv_pass_phrase(user->get_priv_pass_phrase() + 5), kOk);
      EXPECT_EQ(user->get_priv_pass_phrase(), priv_tail);
    }).join();
    // Stopped only after the join, so the frees made when the thread ended have been seen.
    watch.stop();
    found = watch.found();
  }
  EXPECT_EQ(found, std::vector<size_t>{}) << "positions of the pass phrases found in freed blocks";
}

}  // namespace
