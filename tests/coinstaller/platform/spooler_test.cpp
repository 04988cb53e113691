/*
 * Exercises the scripted EnumPrintersW of the install fixture at level 2. Each call takes the next
 * scripted printer list, and callers first ask for the size with no buffer, then fill a buffer of
 * that size. Records come first in the buffer, with their name strings after them.
 * qarplat_spooler_fail_next makes the next call fail with a given error, and qarplat_spooler_calls
 * counts calls, failed ones included.
 */
#include "coinstaller/install_fixture.h"

#include "platform/winspool.h"

namespace {

using Spooler = InstallFixture;

TEST_F(Spooler, NoPrinterSucceedsWithoutABuffer) {
  // Both start at 7 so the test can tell that a call with no printers writes zero to each.
  DWORD needed = 7;
  DWORD returned = 7;
  EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(returned, 0u);
}

TEST_F(Spooler, FillsRecordsThenTheirStringsInsideTheBuffer) {
  qarplat_spooler_script({{u"Office", u"Lab printer"}});
  DWORD needed = 0;
  DWORD returned = 0;
  ASSERT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  ASSERT_GT(needed, 2 * sizeof(PRINTER_INFO_2W));
  // One byte short of the reported size still fails; the single scripted list here serves all
  // three calls.
  std::vector<BYTE> small(needed - 1);
  EXPECT_FALSE(
      EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, small.data(), needed - 1, &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(
      EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &returned));
  ASSERT_EQ(returned, 2u);
  const auto* records = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  EXPECT_EQ(std::u16string(records[0].pPrinterName), u"Office");
  EXPECT_EQ(std::u16string(records[1].pPrinterName), u"Lab printer");
  // The names are placed after the array of two records, so each name pointer must fall between
  // there and the end of the buffer.
  const BYTE* strings = buffer.data() + 2 * sizeof(PRINTER_INFO_2W);
  for (DWORD i = 0; i < returned; ++i) {
    auto* name = reinterpret_cast<const BYTE*>(records[i].pPrinterName);
    EXPECT_GE(name, strings);
    EXPECT_LT(name, buffer.data() + buffer.size());
  }
}

TEST_F(Spooler, EachCallTakesTheNextScriptedListAndFailuresAreScripted) {
  qarplat_spooler_script({{u"A"}, {u"A", u"B"}});
  DWORD needed = 0;
  DWORD returned = 0;
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned));
  const DWORD first = needed;
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned));
  EXPECT_GT(needed, first);
  // The scripted failure sets the last error, and the failed call still counts as the third call.
  qarplat_spooler_fail_next(ERROR_ACCESS_DENIED);
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(qarplat_spooler_calls(), 3);
}

}  // namespace
