#include "runtime/text/qar_string.h"

#include "platform/mbctype.h"
#include "support/failing_heap.h"
#include "support/freed_secrets.h"
#include "support/secret_pieces.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint64_t npos = QarString::npos;

std::string text_of(const QarString& s) { return std::string(s.c_str(), s.length()); }

class StringTest : public ::testing::Test {
 protected:
  void TearDown() override { qar_memory_reset(); }
};

using QarStringStorage = StringTest;

TEST_F(QarStringStorage, EmptyStringsShareOneEmptyText) {
  QarString a, b;
  EXPECT_EQ(a.c_str(), b.c_str());
  EXPECT_STREQ(a.c_str(), "");
  EXPECT_EQ(a.length(), 0u);
  EXPECT_EQ(a.capacity(), 0u);
  EXPECT_TRUE(a.empty());

  QarString c("abc");
  c.clear();
  EXPECT_EQ(c.c_str(), a.c_str());
  EXPECT_EQ(c.capacity(), 0u);
  c.assign("abc", 0);
  EXPECT_EQ(c.c_str(), a.c_str());
}

struct SizeCase {
  uint64_t length;
  uint64_t capacity;
};

TEST_F(QarStringStorage, SizeClasses) {
  const SizeCase cases[] = {{1, 64},     {63, 64},     {64, 128},    {127, 128},
                            {128, 256},  {255, 256},   {256, 512},   {511, 512},
                            {512, 1024}, {1023, 1024}, {1024, 1025}, {5000, 5001}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string text(c.length, 'x');
    QarString s;
    s.assign(text.data(), text.size());
    EXPECT_EQ(s.capacity(), c.capacity);
    EXPECT_EQ(s.length(), c.length);
    EXPECT_EQ(s.c_str()[c.length], '\0');
    QarString appended;
    appended.append(text.data(), text.size());
    EXPECT_EQ(appended.capacity(), c.capacity);
  }
}

TEST_F(QarStringStorage, GrowsOnlyWhenTheClassIsFull) {
  QarString s(std::string(60, 'a').c_str());
  ASSERT_EQ(s.capacity(), 64u);
  const char* buffer = s.c_str();
  s += "bcd";
  EXPECT_EQ(s.length(), 63u);
  EXPECT_EQ(s.c_str(), buffer);
  s += 'e';
  EXPECT_EQ(s.length(), 64u);
  EXPECT_EQ(s.capacity(), 128u);
  EXPECT_EQ(text_of(s), std::string(60, 'a') + "bcde");

  // A shorter assignment reuses the larger buffer.
  buffer = s.c_str();
  s = "short";
  EXPECT_EQ(s.c_str(), buffer);
  EXPECT_EQ(s.capacity(), 128u);
  EXPECT_EQ(text_of(s), "short");
}

// A text that grows to exactly the bytes of its buffer has no room left for its NUL: it moves to
// the next class; one byte less still fits. Every way of growing, at every class edge.
TEST_F(QarStringStorage, GrowingToExactlyTheCapacityMovesToTheNextClass) {
  struct Grow {
    const char* name;
    std::function<void(QarString&, const std::string&)> to;
  };
  const Grow grows[] = {
      {"assign", [](QarString& s, const std::string& t) { s.assign(t.data(), t.size()); }},
      {"assign text", [](QarString& s, const std::string& t) { s = t.c_str(); }},
      {"assign string", [](QarString& s, const std::string& t) { s = QarString(t.c_str()); }},
      {"append rest",
       [](QarString& s, const std::string& t) {
         s.append(t.data() + s.length(), t.size() - s.length());
       }},
      {"append characters",
       [](QarString& s, const std::string& t) {
         while (s.length() < t.size()) s += t[s.length()];
       }},
  };
  for (uint64_t capacity : {64u, 128u, 256u, 512u, 1024u, 1025u}) {
    for (const Grow& grow : grows) {
      for (uint64_t length : {capacity - 1, capacity}) {
        SCOPED_TRACE(std::string(grow.name) + " to " + std::to_string(length) + " in " +
                     std::to_string(capacity));
        std::string text;
        for (uint64_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
        // Beyond the classes a buffer holds exactly its text.
        QarString s(text.substr(0, capacity - (capacity > 1024 ? 1 : 2)).c_str());
        ASSERT_EQ(s.capacity(), capacity);
        grow.to(s, text);
        EXPECT_EQ(text_of(s), text);
        EXPECT_EQ(s.c_str()[length], '\0');
        EXPECT_EQ(s.capacity(), length < capacity ? capacity : length >= 1024 ? length + 1 : 2 * length);
      }
    }
  }
}

TEST_F(QarStringStorage, AppendingACharacterAppendsOneByte) {
  QarString s("ab");
  s.append('\0').append('c');
  EXPECT_EQ(text_of(s), std::string("ab\0c", 4));
}

TEST_F(QarStringStorage, CopiesAreIndependent) {
  QarString a("original");
  QarString b(a);
  EXPECT_NE(a.c_str(), b.c_str());
  b += "!";
  EXPECT_EQ(text_of(a), "original");
  EXPECT_EQ(text_of(b), "original!");
  QarString c;
  c = b;
  EXPECT_EQ(text_of(c), "original!");
}

TEST_F(QarStringStorage, NullCStringsCountAsEmpty) {
  QarString s(nullptr);
  EXPECT_TRUE(s.empty());
  s = "abc";
  s.append(nullptr);
  s += static_cast<const char*>(nullptr);
  s.append(nullptr, 5);
  EXPECT_EQ(text_of(s), "abc");
  s = static_cast<const char*>(nullptr);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.compare(static_cast<const char*>(nullptr)), 0);
  EXPECT_TRUE(s == static_cast<const char*>(nullptr));
  EXPECT_TRUE(QarString("a") > static_cast<const char*>(nullptr));
  EXPECT_TRUE(static_cast<const char*>(nullptr) < QarString("a"));
}

TEST_F(QarStringStorage, FailedAllocationKeepsTheOldText) {
  const std::string longer(100, 'z');
  QarString s("keep");
  qar_memory_fail_after(0);
  s.assign(longer.c_str());
  EXPECT_EQ(text_of(s), "keep");
  EXPECT_EQ(s.capacity(), 64u);

  s = std::string(63, 'k').c_str();
  qar_memory_fail_after(0);
  s += "x";
  EXPECT_EQ(text_of(s), std::string(63, 'k'));

  qar_memory_fail_after(0);
  QarString copy(s);
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(copy.capacity(), 0u);

  // Sizes that cannot be allocated are refused without touching the text.
  s.append("x", npos);
  EXPECT_EQ(s.length(), 63u);
}

struct AliasCase {
  const char* name;
  std::string start;
  std::function<void(QarString&)> op;
  std::string expected;
};

TEST_F(QarStringStorage, SourcesInsideItsOwnBuffer) {
  const std::string big(60, 'b');
  const AliasCase cases[] = {
      {"self-assign", "abcdef", [](QarString& s) { s = s; }, "abcdef"},
      {"assign own buffer", "abcdef", [](QarString& s) { s.assign(s.c_str()); }, "abcdef"},
      {"assign own prefix", "abcdef", [](QarString& s) { s.assign(s.c_str(), 3); }, "abc"},
      {"assign own middle", "abcdef", [](QarString& s) { s.assign(s.c_str() + 2, 3); }, "cde"},
      {"assign own tail", "abcdef", [](QarString& s) { s = s.c_str() + 1; }, "bcdef"},
      {"substr prefix into itself", "abcdef", [](QarString& s) { s.substr(s, 0, 3); }, "abc"},
      {"substr whole into itself", "abcdef", [](QarString& s) { s.substr(s); }, "abcdef"},
      {"substr tail into itself", "abcdef", [](QarString& s) { s.substr(s, 2); }, "cdef"},
      {"substr past end into itself", "abcdef", [](QarString& s) { s.substr(s, 6); }, ""},
      {"self-append", "abc", [](QarString& s) { s += s; }, "abcabc"},
      {"append own part", "abc", [](QarString& s) { s.append(s.c_str() + 1, 2); }, "abcbc"},
      {"self-append that grows", big, [](QarString& s) { s.append(s); }, big + big},
      {"append own tail that grows", big, [](QarString& s) { s += s.c_str() + 10; },
       big + big.substr(10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QarString s(c.start.c_str());
    c.op(s);
    EXPECT_EQ(text_of(s), c.expected);
    EXPECT_EQ(s.c_str()[s.length()], '\0');
  }
}

struct EraseCase {
  uint64_t pos;
  uint64_t count;
  std::string expected;
};

// wipe() zeroes the whole buffer, not only the text it holds now: a buffer that once held a
// longer secret, and then a shorter text in the same room, leaves no piece of the secret where the
// buffer goes. The thread's block cache is set aside, so that the buffer goes to the heap, where
// the watch sees all of it.
TEST_F(QarStringStorage, WipeZeroesTheWholeBufferThatOnceHeldALongerSecret) {
  if (!FreedSecrets::available()) GTEST_SKIP() << "needs AddressSanitizer's free hook";
  std::string secret;
  for (int i = 0; i < 200; ++i) secret += static_cast<char>('!' + (i * 7) % 90);
  const std::vector<std::string> patterns = secret_pieces({secret});
  struct Case {
    const char* how;
    std::function<void(QarString&)> shorten;
  };
  const std::vector<Case> cases = {
      {"assigned a shorter text", [](QarString& s) { s.assign("short"); }},
      {"assigned its own first bytes", [](QarString& s) { s.assign(s.c_str(), 5); }},
      {"assigned its own last bytes",
       [](QarString& s) { s.assign(s.c_str() + s.length() - 5); }},
      {"erased to its end", [](QarString& s) { s.erase(5); }},
      {"erased from its start", [](QarString& s) { s.erase(0, s.length() - 5); }},
      {"cut to a part of itself", [](QarString& s) { s.substr(s, 100, 5); }},
      {"left as it was", [](QarString&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    qar_memory_fail_after(~0u);
    std::vector<size_t> found;
    {
      FreedSecrets watch(patterns);
      QarString s(secret.c_str());
      c.shorten(s);
      s.wipe();
      EXPECT_EQ(s.length(), 0u);
      watch.stop();
      found = watch.found();
    }
    qar_memory_reset();
    EXPECT_EQ(found, std::vector<size_t>{}) << "pieces of the secret found in the freed buffer";
  }
}

TEST_F(QarStringStorage, EraseBounds) {
  const EraseCase cases[] = {
      {0, npos, ""},          {0, 6, ""},       {0, 7, ""},
      {6, 1, "abcdef"},       {7, 1, "abcdef"}, {npos, 1, "abcdef"},
      {2, 100, "ab"},         {2, npos, "ab"},  {2, npos - 1, "ab"},
      {5, npos - 4, "abcde"}, {1, 2, "adef"},   {3, 0, "abcdef"},
      {0, 1, "bcdef"},        {4, 1, "abcdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pos << "," << c.count);
    QarString s("abcdef");
    EXPECT_EQ(&s.erase(c.pos, c.count), &s);
    EXPECT_EQ(text_of(s), c.expected);
    EXPECT_EQ(s.c_str()[s.length()], '\0');
    EXPECT_EQ(s.capacity(), c.expected.empty() ? 0u : 64u);
  }
  QarString empty;
  empty.erase(0, 1);
  EXPECT_EQ(empty.capacity(), 0u);
}

struct SubstrCase {
  std::string source;
  uint64_t pos;
  uint64_t count;
  std::string expected;
};

TEST_F(QarStringStorage, Substr) {
  const SubstrCase cases[] = {
      {"abcdef", 0, npos, "abcdef"}, {"abcdef", 1, 3, "bcd"}, {"abcdef", 4, 100, "ef"},
      {"abcdef", 4, npos - 1, "ef"}, {"abcdef", 6, 1, ""},    {"abcdef", npos, 1, ""},
      {"abcdef", 2, 0, ""},          {"", 0, npos, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " " << c.pos << "," << c.count);
    QarString source(c.source.c_str());
    QarString dest("previous content");
    source.substr(dest, c.pos, c.count);
    EXPECT_EQ(text_of(dest), c.expected);
    EXPECT_EQ(text_of(source), c.source);
    if (c.expected.empty()) {
      EXPECT_EQ(dest.capacity(), 0u);
    }
  }
}

struct CompareCase {
  std::string left;
  std::string right;
  int expected;
};

TEST_F(QarStringStorage, CompareIsUnsignedAndStopsAtTheFirstNul) {
  const CompareCase cases[] = {
      {"a", "b", -1},
      {"b", "a", 1},
      {"abc", "abc", 0},
      {"ab", "abc", -1},
      {"abc", "ab", 1},
      {"", "", 0},
      {"", "a", -1},
      {"\x80", "a", 1},
      {"a", "\xff", -1},
      {"\x7f", "\x80", -1},
      {std::string("ab\0c", 4), "ab", 0},
      {std::string("ab\0c", 4), std::string("ab\0d", 4), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.left << "\" vs \"" << c.right << '"');
    const QarString l(c.left.data(), c.left.size());
    const QarString r(c.right.data(), c.right.size());
    const char* rc = c.right.c_str();
    const char* lc = c.left.c_str();
    EXPECT_EQ(l.compare(r), c.expected);
    EXPECT_EQ(l.compare(rc), c.expected);
    EXPECT_EQ(l == r, c.expected == 0);
    EXPECT_EQ(l != rc, c.expected != 0);
    EXPECT_EQ(l < r, c.expected < 0);
    EXPECT_EQ(l < rc, c.expected < 0);
    EXPECT_EQ(lc < r, c.expected < 0);
    EXPECT_EQ(l > r, c.expected > 0);
    EXPECT_EQ(lc > r, c.expected > 0);
    EXPECT_EQ(l <= rc, c.expected <= 0);
    EXPECT_EQ(lc <= r, c.expected <= 0);
    EXPECT_EQ(l >= r, c.expected >= 0);
    EXPECT_EQ(lc == r, c.expected == 0);
    EXPECT_EQ(lc != r, c.expected != 0);
    EXPECT_EQ(lc >= r, c.expected >= 0);
  }
}

// Each search runs under the single-byte code page and under a double-byte one whose lead bytes
// are 0x81-0x9F and 0xE0-0xFC; "\x81" "A" is then one character whose trail byte is 'A'.
class QarStringSearch : public StringTest {
 protected:
  void TearDown() override {
    qarplat_mbcs_reset();
    StringTest::TearDown();
  }
  static void use_double_byte() { qarplat_mbcs_set_lead_ranges({{0x81, 0x9F}, {0xE0, 0xFC}}); }
};

struct SearchCase {
  const char* name;
  std::string text;
  std::function<uint64_t(const QarString&)> search;
  uint64_t single_byte;
  uint64_t double_byte;
};

TEST_F(QarStringSearch, FindAndRfind) {
  using S = const QarString&;
  // clang-format off
  const SearchCase cases[] = {
      {"find NUL", "abc", [](S s) { return s.find('\0', 0); }, npos, npos},
      {"find char from length", "abc", [](S s) { return s.find('c', 3); }, npos, npos},
      {"find char", "abcb", [](S s) { return s.find('b'); }, 1, 1},
      {"find char from", "abcb", [](S s) { return s.find('b', 2); }, 3, 3},
      {"find absent char", "abc", [](S s) { return s.find('z'); }, npos, npos},
      {"find empty pattern", "abc", [](S s) { return s.find(""); }, 0, 0},
      {"find empty pattern from", "abc", [](S s) { return s.find("", 2); }, 2, 2},
      {"find empty pattern in empty", "", [](S s) { return s.find(""); }, npos, npos},
      {"find null pattern", "abc", [](S s) { return s.find(static_cast<const char*>(nullptr), 1); }, 1, 1},
      {"find text", "abcbc", [](S s) { return s.find("bc"); }, 1, 1},
      {"find text from", "abcbc", [](S s) { return s.find("bc", 2); }, 3, 3},
      {"find text from length", "abc", [](S s) { return s.find("c", 3); }, npos, npos},
      {"find absent text", "abc", [](S s) { return s.find("bd"); }, npos, npos},
      {"rfind char", "abcb", [](S s) { return s.rfind('b'); }, 3, 3},
      {"rfind absent char", "abc", [](S s) { return s.rfind('z'); }, npos, npos},
      {"rfind char in empty", "", [](S s) { return s.rfind('a'); }, npos, npos},
      {"rfind text", "abcbc", [](S s) { return s.rfind("bc"); }, 3, 3},
      {"rfind text from", "abcbc", [](S s) { return s.rfind("bc", 2); }, 1, 1},
      {"rfind text from length", "abc", [](S s) { return s.rfind("c", 3); }, 2, 2},
      {"rfind text from past length", "abc", [](S s) { return s.rfind("a", 4); }, npos, npos},
      {"rfind longer text", "abc", [](S s) { return s.rfind("abcd"); }, npos, npos},
      {"rfind text one longer", "abc", [](S s) { return s.rfind("abcde"); }, npos, npos},
      {"rfind empty pattern", "abc", [](S s) { return s.rfind(""); }, 3, 3},
      {"rfind absent text", "abc", [](S s) { return s.rfind("ca"); }, npos, npos},
      // Double-byte characters: a trail byte is never a match of its own.
      {"find char after trail", "\x81" "AA", [](S s) { return s.find('A'); }, 1, 2},
      {"find char only as trail", "\x81" "A", [](S s) { return s.find('A'); }, 1, npos},
      {"find char after lead-valued trail", "\x81\x81" "A", [](S s) { return s.find('A'); }, 2, 2},
      {"find lead-valued trail", "\x81\x82" "A", [](S s) { return s.find('\x82'); }, 1, npos},
      {"find text after trail", "\x81" "AA", [](S s) { return s.find("A"); }, 1, 2},
      {"find text across trail", "\x81" "AA", [](S s) { return s.find("AA"); }, 1, npos},
      {"find double-byte text", "A\x81" "A", [](S s) { return s.find("\x81" "A"); }, 1, 1},
      {"rfind char before trail", "A\x81" "A", [](S s) { return s.rfind('A'); }, 2, 0},
      {"rfind char only as trail", "\x81" "A", [](S s) { return s.rfind('A'); }, 1, npos},
      {"rfind char after lead-valued trail", "\x81\x81" "A", [](S s) { return s.rfind('A'); }, 2, 2},
      {"rfind lead-valued trail", "\x81\x82" "A", [](S s) { return s.rfind('\x82'); }, 1, npos},
      {"rfind text before trail", "A\x81" "A", [](S s) { return s.rfind("A"); }, 2, 0},
      {"rfind text from trail", "\x81" "AA", [](S s) { return s.rfind("AA", 1); }, 1, npos},
      {"rfind double-byte text", "\x81" "A\x81" "A", [](S s) { return s.rfind("\x81" "A"); }, 2, 2},
  };
  // clang-format on
  for (bool double_byte : {false, true}) {
    if (double_byte) use_double_byte();
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << c.name << (double_byte ? " (double-byte)" : " (single-byte)"));
      const QarString s(c.text.data(), c.text.size());
      EXPECT_EQ(c.search(s), double_byte ? c.double_byte : c.single_byte);
    }
  }
}

TEST_F(QarStringSearch, LeadBytesFollowTheRunOfLeadValues) {
  // 0x81 0x81 is one character, the second 0x81 starts another whose trail is 'A'.
  // clang-format off
  const QarString s("\x81\x81\x81" "Ab\xE0");
  // clang-format on
  const bool single_byte[] = {false, false, false, false, false, false, false};
  const bool double_byte[] = {true, false, true, false, false, true, false};
  for (uint64_t pos = 0; pos <= s.length(); ++pos) {
    SCOPED_TRACE(pos);
    EXPECT_EQ(s.is_lead_byte(pos), single_byte[pos]);
  }
  use_double_byte();
  for (uint64_t pos = 0; pos <= s.length(); ++pos) {
    SCOPED_TRACE(pos);
    EXPECT_EQ(s.is_lead_byte(pos), double_byte[pos]);
  }
  EXPECT_FALSE(s.is_lead_byte(npos));
}

}  // namespace
