/*
 * Checks lstrcmpiW against cases with a known sign, each in both operand orders, and checks how it
 * orders null strings.
 */
#include "platform/winbase.h"

#include <gtest/gtest.h>

namespace {

// The sign is -1, 0 or 1 for first below, equal to or above second.
struct CompareCase {
  const char* label;
  const char16_t* first;
  const char16_t* second;
  int sign;  // of lstrcmpiW(first, second)
};

class CaseInsensitive : public ::testing::TestWithParam<CompareCase> {};

// Windows compares names by upper-casing each UTF-16 unit, over the whole Basic Multilingual Plane.
TEST_P(CaseInsensitive, ComparesAsWindowsUpperCases) {
  const CompareCase& c = GetParam();
  int result = lstrcmpiW(c.first, c.second);
  // Only the sign of the result is compared, reduced to -1, 0 or 1, and swapping the operands must
  // give the opposite sign.
  EXPECT_EQ((result > 0) - (result < 0), c.sign);
  result = lstrcmpiW(c.second, c.first);
  EXPECT_EQ((result > 0) - (result < 0), -c.sign);
}

// The unequal signs follow from comparing units after upper-casing. '_' (0x5F) sorts above 'A'
// (0x41), surrogate halves stay as they are so 0xDC28 sorts above 0xDC00, and a string that is a
// prefix of another sorts first.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaseInsensitive,
    ::testing::Values(
        CompareCase{"Ascii", u"Printer 1", u"PRINTER 1", 0},
        CompareCase{"Latin1", u"Drucker B\u00fcro", u"DRUCKER B\u00dcRO", 0},
        CompareCase{"YWithDiaeresisLeavesLatin1", u"\u00ff", u"\u0178", 0},
        CompareCase{"Cyrillic", u"\u041f\u0440\u0438\u043d\u0442\u0435\u0440",
                    u"\u041f\u0420\u0418\u041d\u0422\u0415\u0420", 0},
        CompareCase{"GreekWithTonos", u"\u03ac\u03c1\u03b7\u03c2", u"\u0386\u03a1\u0397\u03a3", 0},
        CompareCase{"LatinExtendedPairs", u"\u0142\u00f3d\u017a", u"\u0141\u00d3D\u0179", 0},
        CompareCase{"Fullwidth", u"\uff50\uff52\uff4e", u"\uff30\uff32\uff2e", 0},
        CompareCase{"DotlessIStaysApart", u"\u0131", u"I", 1},
        CompareCase{"LongSStaysApart", u"\u017f", u"S", 1},
        CompareCase{"SharpSIsNoPairOfS", u"stra\u00dfe", u"STRASSE", 1},
        CompareCase{"SurrogatesUnchanged", u"\U00010428", u"\U00010400", 1},
        CompareCase{"UnderscoreAfterLetters", u"_a", u"a", 1},
        CompareCase{"Prefix", u"Printer", u"printer 2", -1}),
    [](const auto& info) { return std::string(info.param.label); });

// A null string sorts below even the empty string.
TEST(CaseInsensitiveNull, NullSortsFirst) {
  EXPECT_EQ(lstrcmpiW(nullptr, nullptr), 0);
  EXPECT_LT(lstrcmpiW(nullptr, u""), 0);
  EXPECT_GT(lstrcmpiW(u"", nullptr), 0);
}

}  // namespace
