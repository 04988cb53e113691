#include "runtime/text/qar_byte_string.h"

#include "corvane/qar_status.h"
#include "support/failing_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace {

std::string bytes_of(const IQarByteString& s) {
  return s.get_length() == 0 ? std::string() : std::string(s.get_data(), s.get_length());
}

class QarByteStringTest : public ::testing::Test {
 protected:
  void TearDown() override { qar_memory_reset(); }
  QarByteString s_;
};

TEST_F(QarByteStringTest, EmptyHoldsNoCopy) {
  EXPECT_EQ(s_.get_length(), 0u);
  EXPECT_EQ(s_.get_data(), nullptr);
  ASSERT_EQ(s_.assign("xyz", 3), kOk);
  ASSERT_EQ(s_.assign("xyz", 0), kOk);
  EXPECT_EQ(s_.get_length(), 0u);
  EXPECT_EQ(s_.get_data(), nullptr);
  EXPECT_TRUE(s_.equals_cstr(""));
  EXPECT_TRUE(s_.equals(nullptr, 0));
  EXPECT_FALSE(s_.equals_cstr(nullptr));
}

TEST_F(QarByteStringTest, KeepsEmbeddedNulsAndATrailingNul) {
  ASSERT_EQ(s_.assign("a\0b", 3), kOk);
  EXPECT_EQ(s_.get_length(), 3u);
  EXPECT_EQ(s_.get_data()[3], '\0');
  EXPECT_TRUE(s_.equals("a\0b", 3));
  EXPECT_FALSE(s_.equals_cstr("a"));
  ASSERT_EQ(s_.append("\0c", 2), kOk);
  EXPECT_EQ(bytes_of(s_), std::string("a\0b\0c", 5));
  EXPECT_EQ(s_.get_data()[5], '\0');
}

struct NullCase {
  const char* name;
  std::function<int(IQarByteString&)> op;
  int status;
  std::string after;
};

TEST_F(QarByteStringTest, NullArguments) {
  const NullCase cases[] = {
      {"append_cstr(null)", [](IQarByteString& s) { return s.append_cstr(nullptr); }, kOk, "ab"},
      {"append_string(null)", [](IQarByteString& s) { return s.append_string(nullptr); }, kOk,
       "ab"},
      {"assign_cstr(null)", [](IQarByteString& s) { return s.assign_cstr(nullptr); }, kOk, ""},
      {"assign(null, 3)", [](IQarByteString& s) { return s.assign(nullptr, 3); }, kErrBadArgument,
       "ab"},
      {"append(null, 3)", [](IQarByteString& s) { return s.append(nullptr, 3); }, kErrBadArgument,
       "ab"},
      {"append(null, 0)", [](IQarByteString& s) { return s.append(nullptr, 0); }, kOk, "ab"},
      {"clone(null)", [](IQarByteString& s) { return s.clone(nullptr); }, kErrBadArgument, "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QarByteString s;
    ASSERT_EQ(s.assign_cstr("ab"), kOk);
    EXPECT_EQ(c.op(s), c.status);
    EXPECT_EQ(bytes_of(s), c.after);
  }
  EXPECT_FALSE(s_.equals_string(nullptr));
  EXPECT_FALSE(s_.equals(nullptr, 2));
}

TEST_F(QarByteStringTest, SourcesInsideItsOwnBytes) {
  ASSERT_EQ(s_.assign_cstr("ab"), kOk);
  ASSERT_EQ(s_.assign(s_.get_data(), 1), kOk);
  EXPECT_EQ(bytes_of(s_), "a");

  ASSERT_EQ(s_.assign_cstr("ab"), kOk);
  ASSERT_EQ(s_.append_string(&s_), kOk);
  EXPECT_EQ(bytes_of(s_), "abab");
  ASSERT_EQ(s_.append(s_.get_data() + 1, 2), kOk);
  EXPECT_EQ(bytes_of(s_), "ababba");
  ASSERT_EQ(s_.assign_cstr(s_.get_data() + 2), kOk);
  EXPECT_EQ(bytes_of(s_), "abba");
}

TEST_F(QarByteStringTest, Equality) {
  ASSERT_EQ(s_.assign_cstr("abc"), kOk);
  QarByteString same, shorter, other, empty;
  ASSERT_EQ(same.assign_cstr("abc"), kOk);
  ASSERT_EQ(shorter.assign_cstr("ab"), kOk);
  ASSERT_EQ(other.assign_cstr("abd"), kOk);
  EXPECT_TRUE(s_.equals_string(&same));
  EXPECT_FALSE(s_.equals_string(&shorter));
  EXPECT_FALSE(s_.equals_string(&other));
  EXPECT_FALSE(s_.equals_string(&empty));
  EXPECT_FALSE(empty.equals_string(&s_));
  EXPECT_TRUE(empty.equals_string(&empty));
  EXPECT_TRUE(s_.equals("abcdef", 3));
  EXPECT_FALSE(s_.equals("abc", 0));
}

TEST_F(QarByteStringTest, CloneIsAnIndependentCopy) {
  ASSERT_EQ(s_.assign_cstr("walk"), kOk);
  IQarByteString* copy = nullptr;
  ASSERT_EQ(s_.clone(&copy), kOk);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->equals_string(&s_));
  EXPECT_NE(copy->get_data(), s_.get_data());
  ASSERT_EQ(s_.append_cstr("ed"), kOk);
  EXPECT_TRUE(copy->equals_cstr("walk"));
  copy->release();

  QarByteString empty;
  ASSERT_EQ(empty.clone(&copy), kOk);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->get_length(), 0u);
  EXPECT_EQ(copy->get_data(), nullptr);
  copy->release();
}

TEST_F(QarByteStringTest, FailedAllocationsLeaveItUnchanged) {
  ASSERT_EQ(s_.assign_cstr("keep"), kOk);
  const char* before = s_.get_data();

  qar_memory_fail_after(0);
  EXPECT_EQ(s_.assign_cstr("other"), kErrNoMemory);
  EXPECT_EQ(bytes_of(s_), "keep");
  qar_memory_fail_after(0);
  EXPECT_EQ(s_.append_cstr("more"), kErrNoMemory);
  EXPECT_EQ(bytes_of(s_), "keep");
  EXPECT_EQ(s_.get_data(), before);

  // A length whose block size cannot be expressed is refused before any allocation.
  EXPECT_EQ(s_.assign("x", UINT64_MAX), kErrNoMemory);
  EXPECT_EQ(s_.append("x", UINT64_MAX), kErrNoMemory);
  EXPECT_EQ(bytes_of(s_), "keep");

  // The object, then its bytes: either failure leaves no copy behind.
  for (unsigned successes : {0u, 1u}) {
    SCOPED_TRACE(successes);
    IQarByteString* copy = reinterpret_cast<IQarByteString*>(&s_);
    qar_memory_fail_after(successes);
    EXPECT_EQ(s_.clone(&copy), kErrNoMemory);
    EXPECT_EQ(copy, nullptr);
  }
}

TEST_F(QarByteStringTest, HeapObjectEndsInRelease) {
  QarByteString* s = new (std::nothrow) QarByteString();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->assign_cstr("freed with the object"), kOk);
  s->release();

  qar_memory_fail_after(0);
  EXPECT_EQ(new (std::nothrow) QarByteString(), nullptr);
}

}  // namespace
