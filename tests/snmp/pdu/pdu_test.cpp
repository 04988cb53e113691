// PDUs, variable bindings, their lists and packets.
#include "snmp/ber/message_support.h"

#include <deque>

#include "corvane/qar_status.h"
#include "snmp/pdu/qas_snmp_packet_list.h"
#include "snmp/pdu/qas_var_bind_factory.h"
#include "snmp/pdu/qas_var_bind_list_factory.h"

namespace {

std::vector<int> statuses(IQasVarBindList* list) {
  std::vector<int> out;
  for (size_t i = 0; i < list->get_count(); ++i) out.push_back(list->get_at(i)->get_status());
  return out;
}

std::vector<std::string> names(IQasVarBindList* list) {
  std::vector<std::string> out;
  for (size_t i = 0; list != nullptr && i < list->get_count(); ++i)
    out.push_back(oid_text(list->get_at(i)->get_oid()));
  return out;
}

ListPtr list_of(std::initializer_list<const char*> oids) {
  ListPtr list(qas_create_var_bind_list(static_cast<int*>(nullptr)));
  for (const char* oid : oids) EXPECT_EQ(list->add(make_oid(oid).release(), nullptr), kOk);
  return list;
}

TEST(Pdu, NewAndClearedStates) {
  PduPtr pdu = new_pdu();
  EXPECT_EQ(pdu->get_type(), kPduTypeNone);
  EXPECT_EQ(pdu->get_var_bind_list(), nullptr);
  EXPECT_EQ(pdu->get_request_id(), 0);
  EXPECT_EQ(pdu->get_error_status(), 0);
  EXPECT_EQ(pdu->get_error_index(), 0);
  pdu->set_type(kGet);
  pdu->set_request_id(12);
  pdu->set_error_index(3);
  add_var(pdu.get(), "1.3");
  ASSERT_EQ(pdu->set_time_stamp(uint_value(1, kTimeTicks)), kOk);
  pdu->clear();
  EXPECT_EQ(pdu->get_type(), kPduTypeNone);
  EXPECT_EQ(pdu->get_error_status(), -1);
  EXPECT_EQ(pdu->get_error_index(), 0);
  EXPECT_EQ(pdu->get_request_id(), 12);
  EXPECT_EQ(pdu->get_var_bind_list(), nullptr);
  EXPECT_EQ(pdu->get_time_stamp(), nullptr);
}

TEST(Pdu, BindingsWithoutAList) {
  PduPtr pdu = new_pdu();
  EXPECT_EQ(pdu->pop_front_var_bind(), nullptr);
  IQasOid* oid = reinterpret_cast<IQasOid*>(0x1);
  IQasValue* value = reinterpret_cast<IQasValue*>(0x1);
  pdu->pop_front_var_bind_parts(&oid, &value);
  EXPECT_EQ(oid, reinterpret_cast<IQasOid*>(0x1));
  EXPECT_EQ(value, reinterpret_cast<IQasValue*>(0x1));
  ASSERT_EQ(pdu->add_var_bind(make_oid("1.3.2").release(), int_value(2)), kOk);
  ASSERT_EQ(pdu->add_var_bind_front(make_oid("1.3.1").release(), nullptr), kOk);
  VarBindPtr last(qas_create_var_bind(nullptr));
  last->set(make_oid("1.3.3").release(), nullptr);
  ASSERT_EQ(pdu->append_var_bind(last.release()), kOk);
  VarBindPtr first(qas_create_var_bind(nullptr));
  first->set(make_oid("1.3.0").release(), nullptr);
  ASSERT_EQ(pdu->insert_var_bind_front(first.release()), kOk);
  EXPECT_EQ(names(pdu->get_var_bind_list()),
            (std::vector<std::string>{"1.3.0", "1.3.1", "1.3.2", "1.3.3"}));
  EXPECT_EQ(pdu->get_var_bind_list()->get_at(1)->get_value()->get_type(), kNull);
  pdu->pop_front_var_bind_parts(&oid, nullptr);
  EXPECT_EQ(oid_text(oid), "1.3.0");
  oid->release();
  VarBindPtr popped(pdu->pop_front_var_bind());
  EXPECT_EQ(oid_text(popped->get_oid()), "1.3.1");
  ValuePtr kept(int_value(1));
  EXPECT_EQ(pdu->add_var_bind(nullptr, kept.get()), kErrBadArgument);
}

TEST(Pdu, TrapFieldsTakeOnlyTheirTypes) {
  PduPtr pdu = new_pdu(kTrap);
  ValuePtr integer(int_value(5));
  EXPECT_EQ(pdu->set_time_stamp(integer.get()), kErrBadArgument);
  EXPECT_EQ(pdu->set_time_stamp(nullptr), kErrBadArgument);
  EXPECT_EQ(pdu->set_enterprise(integer.get()), kErrBadArgument);
  IQasValue* oid = text_value("1.3.6.1.4.1.9", kObjectId);
  ASSERT_EQ(pdu->set_enterprise(oid), kOk);
  EXPECT_EQ(pdu->get_enterprise(), oid->as_oid());
  ASSERT_EQ(pdu->set_enterprise(oid), kOk);  // the one held again
  IQasOid* taken = pdu->take_enterprise();
  EXPECT_EQ(pdu->get_enterprise(), nullptr);
  taken->release();
}

TEST(Pdu, Equality) {
  auto make = [](int type, int32_t id, const char* oid) {
    PduPtr pdu = new_pdu(type);
    pdu->set_request_id(id);
    if (oid != nullptr) add_var(pdu.get(), oid);
    return pdu;
  };
  PduPtr none = new_pdu();
  EXPECT_FALSE(none->equals(none.get()));
  EXPECT_FALSE(make(kGet, 1, "1.3")->equals(make(kGet, 2, "1.3").get()));
  EXPECT_TRUE(make(kGet, 1, "1.3")->equals(make(kGet, 1, "1.3").get()));
  EXPECT_FALSE(make(kGet, 1, "1.3")->equals(make(kGet, 1, nullptr).get()));
  EXPECT_FALSE(make(kGet, 1, "1.3")->equals(make(kGetNext, 1, "1.3").get()));
  EXPECT_FALSE(make(kGet, 1, "1.3")->equals(nullptr));
  PduPtr trap1 = make(kTrap, 1, "1.3");
  PduPtr trap2 = make(kTrap, 2, "1.3");
  for (IQasPdu* trap : {trap1.get(), trap2.get()}) {
    trap->set_time_stamp(uint_value(7, kTimeTicks));
    trap->set_enterprise(text_value("1.3.6.1.4.1.9.0.1", kObjectId));
  }
  EXPECT_TRUE(trap1->equals(trap2.get()));
  trap2->set_time_stamp(uint_value(8, kTimeTicks));
  EXPECT_FALSE(trap1->equals(trap2.get()));
}

TEST(Pdu, CloneAssignAndHeader) {
  PduPtr pdu = new_pdu(kTrap);
  pdu->set_request_id(4);
  pdu->set_time_stamp(uint_value(7, kTimeTicks));
  pdu->set_enterprise(text_value("1.3.6.1.4.1.9.0.1", kObjectId));
  add_var(pdu.get(), "1.3.1", int_value(1));
  PduPtr copy(pdu->clone(nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->equals(pdu.get()));
  EXPECT_NE(copy->get_var_bind_list(), pdu->get_var_bind_list());
  ASSERT_EQ(pdu->assign(pdu.get()), kOk);  // assignment to itself
  EXPECT_TRUE(copy->equals(pdu.get()));
  PduPtr header_only = new_pdu(kGet);
  ASSERT_EQ(header_only->assign_header(pdu.get()), kOk);
  EXPECT_EQ(header_only->get_var_bind_list(), nullptr);
  EXPECT_EQ(header_only->get_request_id(), 4);
  // The other has neither trap field: this PDU keeps its own.
  ASSERT_EQ(header_only->assign_header(new_pdu(kGet).get()), kOk);
  ASSERT_NE(header_only->get_time_stamp(), nullptr);
  EXPECT_EQ(header_only->assign(nullptr), kErrBadArgument);
  EXPECT_EQ(header_only->assign_header(nullptr), kErrBadArgument);
}

TEST(VarBind, SetCloneDetachAndEquality) {
  VarBindPtr bind(qas_create_var_bind(nullptr));
  EXPECT_EQ(bind->get_oid(), nullptr);
  EXPECT_EQ(bind->get_value(), nullptr);
  ASSERT_EQ(bind->set(make_oid("1.3").release(), nullptr), kOk);
  EXPECT_EQ(bind->get_value()->get_type(), kNull);
  bind->set_oid(bind->get_oid());
  bind->set_value(bind->get_value());
  ASSERT_EQ(bind->assign_parts(bind->get_oid(), bind->get_value()), kOk);  // the parts held
  bind->set_status(5);
  VarBindPtr copy(bind->clone(nullptr));
  EXPECT_EQ(copy->get_status(), 0);
  EXPECT_FALSE(copy->equals(bind.get()));
  copy->set_status(5);
  EXPECT_TRUE(copy->equals(bind.get()));
  EXPECT_FALSE(copy->equals(nullptr));
  IQasOid* oid = nullptr;
  copy->detach(&oid, nullptr);
  EXPECT_EQ(oid_text(oid), "1.3");
  oid->release();
  EXPECT_EQ(copy->get_oid(), nullptr);
  EXPECT_EQ(copy->get_value(), nullptr);
}

TEST(VarBindList, TakeCopyAndRemove) {
  struct TakeCase {
    size_t take;
    size_t moved;
    size_t left;
  };
  for (const TakeCase& c : {TakeCase{5, 3, 0}, TakeCase{2, 2, 1}, TakeCase{0, 0, 3}}) {
    ListPtr list = list_of({"1.1", "1.2", "1.3"});
    ListPtr taken(list->take_first(c.take, nullptr));
    EXPECT_EQ(taken->get_count(), c.moved);
    EXPECT_EQ(list->get_count(), c.left);
  }
  ListPtr list = list_of({"1.1", "1.2", "1.3"});
  int err = 0;
  EXPECT_EQ(list->copy_range(3, 2, &err), nullptr);
  EXPECT_EQ(err, kErrBadArgument);
  ListPtr copy(list->copy_range(1, 10, &err));
  EXPECT_EQ(names(copy.get()), (std::vector<std::string>{"1.2", "1.3"}));
  ListPtr all(list->clone(nullptr));
  EXPECT_TRUE(all->equals(list.get()));
  ListPtr empty(list_of({})->clone(nullptr));
  EXPECT_EQ(empty->get_count(), 0u);
  EXPECT_EQ(list->remove_at(3, nullptr), kErrBadArgument);
  IQasVarBind* removed = nullptr;
  ASSERT_EQ(list->remove_at(1, &removed), kOk);
  EXPECT_EQ(oid_text(removed->get_oid()), "1.2");
  removed->release();
  ASSERT_EQ(list->remove_at(0, nullptr), kOk);
  EXPECT_EQ(names(list.get()), std::vector<std::string>{"1.3"});
  EXPECT_EQ(list->get_at(1), nullptr);
  EXPECT_EQ(list->append(nullptr), kErrBadArgument);
}

TEST(VarBindList, Statuses) {
  struct Case {
    int status;
    int64_t n;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {2, 2, {100, 2, 100}},    {5, 0, {100, 100, 100}}, {5, 4, {100, 100, 100}},
      {5, -1, {100, 100, 100}}, {3, 1, {3, 100, 100}},
  };
  for (const auto& c : cases) {
    ListPtr list = list_of({"1.1", "1.2", "1.3"});
    list->set_status_at(c.status, c.n);
    EXPECT_EQ(statuses(list.get()), c.expected) << c.status << "@" << c.n;
  }
  ListPtr list = list_of({"1.1", "1.2"});
  list->set_status_all(7);
  EXPECT_EQ(statuses(list.get()), (std::vector<int>{7, 7}));
}

TEST(VarBindList, GrowsPastItsFirstBlock) {
  ListPtr list = list_of({});
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(list->add_front(make_oid("1.3").release(), int_value(i)), kOk);
  ASSERT_EQ(list->get_count(), 100u);
  EXPECT_EQ(list->get_at(0)->get_value()->get_int32(nullptr), 99);
  EXPECT_EQ(list->get_at(99)->get_value()->get_int32(nullptr), 0);
  IQasVarBindList* out = nullptr;
  EXPECT_EQ(qas_create_var_bind_list(&out), kOk);
  out->release();
  EXPECT_EQ(qas_create_var_bind_list(static_cast<IQasVarBindList**>(nullptr)), kErrBadArgument);
}

// Bindings taken from the front free their slots before the first one; whatever comes after
// (appends past the storage, inserts at the front, takes, removals inside) must see
// the elements in their order. Checked against a deque of the same operations.
TEST(VarBindList, KeepsItsOrderThroughRemovalsAtTheFront) {
  enum Op { kAppend, kPopFront, kAddFront, kTakeFirst2, kRemoveSecond };
  struct Case {
    const char* name;
    std::vector<std::pair<Op, int>> steps;  // an operation and how many times
  };
  const std::vector<Case> cases = {
      {"read from the front to empty, then filled again",
       {{kAppend, 20}, {kPopFront, 20}, {kAppend, 20}, {kPopFront, 3}}},
      {"appends after removals move the rest down instead of growing",
       {{kAppend, 16}, {kPopFront, 12}, {kAppend, 9}}},
      {"appends after few removals grow the storage", {{kAppend, 16}, {kPopFront, 2}, {kAppend, 5}}},
      {"inserts at the front take the freed slots back, then more",
       {{kAppend, 10}, {kPopFront, 4}, {kAddFront, 6}}},
      {"takes and removals inside", {{kAppend, 30}, {kTakeFirst2, 5}, {kRemoveSecond, 3}, {kAppend, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListPtr list = list_of({});
    std::deque<int> model;
    int next = 0;
    for (const auto& [op, times] : c.steps) {
      for (int i = 0; i < times; ++i) {
        switch (op) {
          case kAppend:
            ASSERT_EQ(list->add(make_oid("1.3").release(), int_value(next)), kOk);
            model.push_back(next++);
            break;
          case kAddFront:
            ASSERT_EQ(list->add_front(make_oid("1.3").release(), int_value(next)), kOk);
            model.push_front(next++);
            break;
          case kPopFront: {
            IQasVarBind* first = list->pop_front();
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->get_value()->get_int32(nullptr), model.front());
            first->release();
            model.pop_front();
            break;
          }
          case kTakeFirst2: {
            ListPtr taken(list->take_first(2, nullptr));
            ASSERT_EQ(taken->get_count(), 2u);
            EXPECT_EQ(taken->get_at(1)->get_value()->get_int32(nullptr), model[1]);
            model.erase(model.begin(), model.begin() + 2);
            break;
          }
          case kRemoveSecond:
            ASSERT_EQ(list->remove_at(1, nullptr), kOk);
            model.erase(model.begin() + 1);
            break;
        }
      }
    }
    std::vector<int> values;
    for (size_t i = 0; i < list->get_count(); ++i)
      values.push_back(list->get_at(i)->get_value()->get_int32(nullptr));
    EXPECT_EQ(values, std::vector<int>(model.begin(), model.end()));
    EXPECT_EQ(list->get_at(model.size()), nullptr);
  }
}

TEST(SnmpPacket, OwnsCloneAndCompares) {
  PacketPtr packet(qas_create_snmp_packet(nullptr));
  PacketPtr empty(qas_create_snmp_packet(nullptr));
  EXPECT_TRUE(packet->equals(empty.get()));
  EXPECT_FALSE(packet->equals(nullptr));
  PduPtr pdu = new_pdu(kGet);
  add_var(pdu.get(), "1.3");
  packet->set_pdu(pdu.release());
  packet->set_target(community_target("public").release());
  packet->set_pdu(packet->get_pdu());  // the one held
  PacketPtr copy(packet->clone(nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->equals(packet.get()));
  EXPECT_FALSE(copy->equals(empty.get()));
  PduPtr taken(copy->take_pdu());
  EXPECT_EQ(copy->get_pdu(), nullptr);
  TargetPtr target(copy->take_target());
  EXPECT_STREQ(community_of(target.get()), "public");
}

TEST(PduList, ListsReleaseWhatTheyDrop) {
  QarLong err = 1;
  IQarPtrList<IQasPdu>* pdus = qas_create_pdu_list(&err);
  ASSERT_NE(pdus, nullptr);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(pdus->get_count(), 0u);
  ASSERT_EQ(pdus->push_back(new_pdu(kGet).release()), kOk);
  pdus->release();  // AddressSanitizer reports a PDU left behind
  int status = 1;
  IQasSnmpPacketList* packets = qas_create_snmp_packet_list(&status);
  ASSERT_NE(packets, nullptr);
  ASSERT_EQ(packets->push_back(qas_create_snmp_packet(nullptr)), kOk);
  packets->pop_front();
  EXPECT_EQ(packets->get_count(), 0u);
  packets->release();
}

}  // namespace
