/*
 * Tests the multibyte lead-byte table and the string searches that use it. Until
 * qarplat_mbcs_set_lead_ranges installs inclusive byte ranges, no byte is a lead. Each install
 * replaces the previous table, and qarplat_mbcs_reset, also run by the fixture's TearDown, brings
 * back single-byte behavior. With a table, _mbschr and _mbsstr step over a lead byte and the byte
 * after it as one character.
 */
#include "platform/mbctype.h"

#include <gtest/gtest.h>

namespace {

// Views a literal as unsigned bytes, as the mbs functions take them.
const unsigned char* u(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

class CodePage : public ::testing::Test {
 protected:
  void TearDown() override { qarplat_mbcs_reset(); }
};

TEST_F(CodePage, SingleByteUntilATableIsInstalled) {
  for (unsigned b = 0; b < 256; ++b) EXPECT_EQ(_ismbblead(b), 0) << b;

  qarplat_mbcs_set_lead_ranges({{0x81, 0x9F}, {0xE0, 0xFC}});
  // Both ends of each range count as leads, and the test expects 0x181 to count as 0x81 does.
  for (unsigned b : {0x81u, 0x9Fu, 0xE0u, 0xFCu, 0x181u}) EXPECT_NE(_ismbblead(b), 0) << b;
  // The bytes just outside each range are not leads.
  for (unsigned b : {0x00u, 0x41u, 0x80u, 0xA0u, 0xDFu, 0xFDu, 0xFFu})
    EXPECT_EQ(_ismbblead(b), 0) << b;

  // A new table replaces the old one; reset restores the single-byte page.
  qarplat_mbcs_set_lead_ranges({{0xA1, 0xA1}});
  EXPECT_EQ(_ismbblead(0x81), 0);
  EXPECT_NE(_ismbblead(0xA1), 0);
  qarplat_mbcs_reset();
  EXPECT_EQ(_ismbblead(0xA1), 0);
}

TEST_F(CodePage, SearchesStepOverDoubleByteCharacters) {
  qarplat_mbcs_set_lead_ranges({{0x81, 0x9F}});
  // clang-format off
  const unsigned char* text = u("A\x81" "AB");
  // The bytes are A, 0x81, A, B, NUL, and 0x81 with the A after it forms one character; the
  // literal is split because a \x escape takes every hex digit after it, and A and B are hex
  // digits.
  EXPECT_EQ(_mbschr(text, 'A'), text);
  // From text + 1, the second A is a trail byte, so no standalone A remains.
  EXPECT_EQ(_mbschr(text + 1, 'A'), nullptr);
  // The value 0x8141 is the lead and trail pair searched as one character.
  EXPECT_EQ(_mbschr(text, 0x8141), text + 1);
  EXPECT_EQ(_mbschr(text, 'B'), text + 3);
  // Searching for 0 finds the terminator at text + 4.
  EXPECT_EQ(_mbschr(text, 0), text + 4);
  // The lead byte is followed only by the terminator, and the search still ends cleanly without a
  // match.
  EXPECT_EQ(_mbschr(u("A\x81"), 'B'), nullptr);  // ends inside a character

  // The bytes A, B exist at text + 2, but that A is a trail byte, so there is no match.
  EXPECT_EQ(_mbsstr(text, u("AB")), nullptr);
  EXPECT_EQ(_mbsstr(text, u("\x81" "AB")), text + 1);
  // clang-format on
  EXPECT_EQ(_mbsstr(text, u("B")), text + 3);
  // An empty needle matches at the start.
  EXPECT_EQ(_mbsstr(text, u("")), text);
  const unsigned char* empty = u("");
  EXPECT_EQ(_mbsstr(empty, u("")), empty);
  EXPECT_EQ(_mbsstr(empty, u("A")), nullptr);

  qarplat_mbcs_reset();
  // After the reset 0x81 is an ordinary byte, so the trail-byte A is found.
  EXPECT_EQ(_mbschr(text, 'A'), text);
  EXPECT_EQ(_mbschr(text + 1, 'A'), text + 2);
  EXPECT_EQ(_mbsstr(text, u("AB")), text + 2);
}

}  // namespace
