/*
 * QarInfoRecord is one object seen through two views, IQarInfoRecord and IQarInfoRecordEx, reached
 * with query_interface. An unset number reads -1 and an unset text reads null; numbers 1 and 2 are
 * shared by both views. The interface selector limits which view query_interface hands out and
 * which properties clone and the copy functions move, while equals compares only the properties of
 * the view it is called on. Records are owned through RecordPtr and ended with release.
 */
#include "runtime/container/qar_info_record.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "corvane/qar_status.h"

namespace {

// Records are ended with release rather than delete, so unique_ptr needs this deleter.
struct RecordDeleter {
  void operator()(IQarInfoRecord* record) const { record->release(); }
};
using RecordPtr = std::unique_ptr<IQarInfoRecord, RecordDeleter>;

// Nothing in the system makes a first record: only clone does.
RecordPtr make_record() { return RecordPtr(new QarInfoRecord()); }

// The view is never released by the tests; it is used only while its record lives.
IQarInfoRecordEx* ex_view(IQarInfoRecord* record) {
  void* out = nullptr;
  EXPECT_EQ(record->query_interface(kQarInfoRecordExId, &out), kOk);
  return static_cast<IQarInfoRecordEx*>(out);
}

TEST(QarInfoRecord, NewRecordIsUnsetAndSettersCheckArguments) {
  RecordPtr record = make_record();
  IQarInfoRecordEx* ex = ex_view(record.get());
  EXPECT_EQ(record->get_number_1(), -1);
  EXPECT_EQ(ex->get_number_5(), -1);
  EXPECT_EQ(record->get_text_1(), nullptr);
  EXPECT_EQ(ex->get_text_6(), nullptr);
  EXPECT_EQ(record->get_interface_selector(), nullptr);

  // set_number_1 returns nothing and takes -1, but set_number_3 below refuses it with
  // kErrBadArgument.
  record->set_number_1(-1);  // allowed: -1 reads back like unset
  EXPECT_EQ(record->get_number_1(), -1);
  EXPECT_EQ(ex->set_number_3(-1), kErrBadArgument);
  EXPECT_EQ(ex->set_number_3(7), kOk);
  EXPECT_EQ(ex->get_number_3(), 7);
  EXPECT_EQ(record->set_text_2(nullptr), kErrBadArgument);
  EXPECT_EQ(ex->set_text_4(nullptr), kErrBadArgument);
  EXPECT_EQ(record->set_text_2("two"), kOk);
  EXPECT_STREQ(record->get_text_2(), "two");
  ex->set_number_2(5);
  EXPECT_EQ(record->get_number_2(), 5) << "the views share numbers 1 and 2";
}

// Which pointer query_interface is expected to write: null, the IQarInfoRecord base or the
// IQarInfoRecordEx base.
enum class View { kNone, kRecord, kEx };

struct QueryCase {
  const char* selector;
  const char* id;
  int status;
  View view;
};

// With no selector every known id succeeds, the Ex id giving the Ex view; a Record selector
// refuses the Ex id, an Ex selector refuses the Record id and answers the object id and "" with
// the Ex view; an unknown selector refuses everything.
TEST(QarInfoRecord, QueryInterfaceFollowsTheSelector) {
  const char* other_selector = "00000000-0000-0000-0000-000000000000";
  const QueryCase cases[] = {
      {nullptr, kQarInfoObjectId, kOk, View::kRecord},
      {nullptr, "", kOk, View::kRecord},
      {nullptr, kQarInfoRecordId, kOk, View::kRecord},
      {nullptr, kQarInfoRecordExId, kOk, View::kEx},
      {nullptr, "9d78b717", kErrNoInterface, View::kNone},
      {kQarInfoRecordId, kQarInfoObjectId, kOk, View::kRecord},
      {kQarInfoRecordId, "", kOk, View::kRecord},
      {kQarInfoRecordId, kQarInfoRecordId, kOk, View::kRecord},
      {kQarInfoRecordId, kQarInfoRecordExId, kErrNoInterface, View::kNone},
      {kQarInfoRecordExId, kQarInfoObjectId, kOk, View::kEx},
      {kQarInfoRecordExId, "", kOk, View::kEx},
      {kQarInfoRecordExId, kQarInfoRecordId, kErrNoInterface, View::kNone},
      {kQarInfoRecordExId, kQarInfoRecordExId, kOk, View::kEx},
      {other_selector, kQarInfoObjectId, kErrNoInterface, View::kNone},
      {other_selector, kQarInfoRecordId, kErrNoInterface, View::kNone},
      {other_selector, kQarInfoRecordExId, kErrNoInterface, View::kNone},
  };
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(std::string(c.selector ? c.selector : "(none)") + " asked " + c.id);
    RecordPtr record = make_record();
    // The expected pointers are taken by casting the concrete object to each base, since the two
    // bases can sit at different addresses.
    auto* object = static_cast<QarInfoRecord*>(record.get());
    record->set_interface_selector(c.selector);
    // Preset to a non-null value so the kNone check proves a refusal writes null rather than
    // leaving out untouched.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(record->query_interface(c.id, &out), c.status);
    switch (c.view) {
      case View::kNone: EXPECT_EQ(out, nullptr); break;
      case View::kRecord: EXPECT_EQ(out, static_cast<IQarInfoRecord*>(object)); break;
      case View::kEx: EXPECT_EQ(out, static_cast<IQarInfoRecordEx*>(object)); break;
    }
  }
  // A null id or a null out pointer is refused before any selector check.
  RecordPtr record = make_record();
  void* out = nullptr;
  EXPECT_EQ(record->query_interface(nullptr, &out), kErrBadArgument);
  EXPECT_EQ(record->query_interface("", nullptr), kErrBadArgument);
}

// a and b differ only in text_4, which the record view does not compare but the Ex view does.
TEST(QarInfoRecord, EachViewComparesItsOwnProperties) {
  RecordPtr a = make_record();
  RecordPtr b = make_record();
  for (IQarInfoRecord* r : {a.get(), b.get()}) {
    r->set_number_1(1);
    r->set_text_1("one");
  }
  ex_view(a.get())->set_text_4("left");
  ex_view(b.get())->set_text_4("right");
  EXPECT_TRUE(a->equals(b.get()));
  EXPECT_FALSE(ex_view(a.get())->equals(ex_view(b.get())));
  EXPECT_FALSE(a->equals(static_cast<IQarInfoRecord*>(nullptr)));

  // An unset text and "" are equal; the selector does not count.
  RecordPtr c = make_record();
  RecordPtr d = make_record();
  c->set_text_3("");
  d->set_interface_selector(kQarInfoRecordId);
  EXPECT_TRUE(c->equals(d.get()));
  EXPECT_TRUE(ex_view(c.get())->equals(ex_view(c.get())));
}

TEST(QarInfoRecord, CloneCopiesWhatTheSelectorExposes) {
  RecordPtr source = make_record();
  IQarInfoRecordEx* ex = ex_view(source.get());
  source->set_number_1(11);
  source->set_number_2(22);
  source->set_text_1("t1");
  source->set_text_3("t3");
  ex->set_text_4("t4");
  ex->set_number_4(44);
  ex->set_text_6("t6");

  // With no selector the clone copies every set property, and the selector itself is not copied.
  RecordPtr full(source->clone());
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->get_interface_selector(), nullptr);
  EXPECT_TRUE(full->equals(source.get()));
  EXPECT_TRUE(ex_view(full.get())->equals(ex));
  EXPECT_EQ(full->get_text_2(), nullptr) << "unset properties stay unset";

  // Under the Record selector only record-view properties are copied: number_2 and text_3 arrive,
  // while the Ex-only text_4 and number_4 stay unset.
  source->set_interface_selector(kQarInfoRecordId);
  RecordPtr first_view_only(static_cast<const IQarInfoRecord*>(source.get())->clone());
  ASSERT_NE(first_view_only, nullptr);
  EXPECT_EQ(first_view_only->get_number_2(), 22);
  EXPECT_STREQ(first_view_only->get_text_3(), "t3");
  IQarInfoRecordEx* copy_ex = ex_view(first_view_only.get());
  EXPECT_EQ(copy_ex->get_text_4(), nullptr);
  EXPECT_EQ(copy_ex->get_number_4(), -1);

  // Under the Ex selector text_1 is not copied, but number_1 still arrives as 11 because numbers 1
  // and 2 belong to both views; text_6 arrives as "t6".
  source->set_interface_selector(kQarInfoRecordExId);
  RecordPtr second_view_only(static_cast<const IQarInfoRecordEx*>(ex)->clone());
  // This clone is an Ex view outside any RecordPtr, so it is released by hand.
  IQarInfoRecordEx* ex_clone = ex->clone();
  ASSERT_NE(ex_clone, nullptr);
  EXPECT_TRUE(ex_clone->equals(ex));
  ex_clone->release();
  ASSERT_NE(second_view_only, nullptr);
  EXPECT_EQ(second_view_only->get_text_1(), nullptr);
  EXPECT_EQ(second_view_only->get_number_1(), 11);
  EXPECT_STREQ(ex_view(second_view_only.get())->get_text_6(), "t6");
}

// Copying skips properties the source has unset, so number_1 stays 1; a text set to "" counts as
// set and replaces "kept".
TEST(QarInfoRecord, CopyKeepsDestinationValuesThatTheSourceLacks) {
  RecordPtr destination = make_record();
  RecordPtr source = make_record();
  destination->set_number_1(1);
  destination->set_text_2("kept");
  source->set_number_2(2);
  source->set_text_2("");
  EXPECT_EQ(qar_copy_info_record(destination.get(), source.get()), kOk);
  EXPECT_EQ(destination->get_number_1(), 1);
  EXPECT_EQ(destination->get_number_2(), 2);
  EXPECT_STREQ(destination->get_text_2(), "");

  // When both records carry a selector that matches neither view, the copy is refused.
  const char* nobody = "00000000-0000-0000-0000-000000000000";
  destination->set_interface_selector(nobody);
  source->set_interface_selector(nobody);
  EXPECT_EQ(qar_copy_info_record(destination.get(), source.get()), kErrBadArgument);
  EXPECT_EQ(qar_copy_info_record(nullptr, source.get()), kErrBadArgument);
  EXPECT_EQ(qar_copy_info_numbers(destination.get(), nullptr), kErrBadArgument);
}

// Two threads comparing the same pair in opposite directions must not deadlock.
TEST(QarInfoRecord, CrossedEqualsOnTwoThreadsFinishes) {
  RecordPtr a = make_record();
  RecordPtr b = make_record();
  a->set_text_1("same");
  b->set_text_1("same");
  std::atomic<int> unequal{0};
  // Each thread compares 20000 times through both views; any false result would mean the crossed
  // calls disturbed each other.
  auto compare = [&](IQarInfoRecord* left, IQarInfoRecord* right) {
    for (int i = 0; i < 20000; ++i) {
      if (!left->equals(right) || !ex_view(left)->equals(ex_view(right))) ++unequal;
    }
  };
  // The two threads take the same pair in opposite order.
  std::thread one(compare, a.get(), b.get());
  std::thread two(compare, b.get(), a.get());
  one.join();
  two.join();
  EXPECT_EQ(unequal, 0);
}

}  // namespace
