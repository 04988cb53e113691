/*
 * Tests PrinterListSnapshot over scripted spooler lists. TakePrinterSnapshot records the printers
 * present, and FreePrinterSnapshot releases that record. FindAddedPrinter enumerates again and
 * writes the first name, in spooler order, that the snapshot lacks, comparing names without case.
 * Each enumeration asks for the size and then fills, enumerating again when the list grew in
 * between, so each one consumes at least two scripted lists.
 */
#include "coinstaller/printer_list_snapshot.h"

#include "coinstaller/coinstaller_text.h"
#include "coinstaller/install_fixture.h"

namespace {

using Names = std::vector<std::u16string>;

struct DetectionCase {
  const char* label;
  Names before;
  Names after;
  std::u16string expected;  // empty: nothing found
};

std::u16string Long(size_t length) { return std::u16string(length, u'n'); }

class PrinterDetection : public InstallFixture,
                         public ::testing::WithParamInterface<DetectionCase> {};

TEST_P(PrinterDetection, FindsTheFirstPrinterTheSnapshotDoesNotHold) {
  const DetectionCase& c = GetParam();
  ScriptPrinters(c.before, c.after);
  PrinterListSnapshot snapshots;
  PrinterSnapshot* snapshot = nullptr;
  ASSERT_TRUE(snapshots.TakePrinterSnapshot(&snapshot));
  EXPECT_EQ(snapshot->count, c.before.size());
  EXPECT_EQ(snapshot->printers == nullptr, c.before.empty());
  WCHAR name[kTextCapacity];
  // Filling with 'x' and no terminator shows that FindAddedPrinter writes an empty string when it
  // finds nothing.
  std::fill(std::begin(name), std::end(name), u'x');
  EXPECT_EQ(snapshots.FindAddedPrinter(snapshot, name), c.expected.empty() ? 0 : 1);
  EXPECT_EQ(std::u16string(name), c.expected);
  EXPECT_TRUE(snapshots.FreePrinterSnapshot(snapshot));
}

// OFFICE matches Office, so names compare without case. A 259-unit name is reported, but a
// 260-unit one gives nothing found.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrinterDetection,
    ::testing::Values(DetectionCase{"NoneBefore", {}, {u"Office", u"Lab"}, u"Office"},
                      DetectionCase{"SpoolerOrder", {u"A"}, {u"A", u"C", u"B"}, u"C"},
                      DetectionCase{"AddedInFront", {u"A", u"B"}, {u"New", u"A", u"B"}, u"New"},
                      DetectionCase{"CaseOnlyDiffers", {u"Office"}, {u"OFFICE"}, u""},
                      DetectionCase{"NothingAdded", {u"A", u"B"}, {u"B", u"A"}, u""},
                      DetectionCase{"NoneAfter", {u"A"}, {}, u""},
                      DetectionCase{"EmptyName", {}, {u"", u"B"}, u""},
                      DetectionCase{"Name259", {u"A"}, {u"A", Long(259)}, Long(259)},
                      DetectionCase{"Name260", {u"A"}, {u"A", Long(260)}, u""}),
    [](const auto& info) { return std::string(info.param.label); });

using PrinterSnapshots = InstallFixture;

TEST_F(PrinterSnapshots, AListThatGrowsBetweenSizeAndFillIsEnumeratedAgain) {
  // Size call sees one printer, the fill call two: the fill is repeated with the new size.
  qarplat_spooler_script({{u"A"}, {u"A", u"B"}, {u"A", u"B"}});
  PrinterListSnapshot snapshots;
  PrinterSnapshot* snapshot = nullptr;
  ASSERT_TRUE(snapshots.TakePrinterSnapshot(&snapshot));
  EXPECT_EQ(snapshot->count, 2u);
  // The size call, the fill that finds the list too small and the repeated fill with the new size
  // make three calls.
  EXPECT_EQ(qarplat_spooler_calls(), 3);
  snapshots.FreePrinterSnapshot(snapshot);
}

TEST_F(PrinterSnapshots, AListThatKeepsGrowingOrAnErrorGivesNoSnapshot) {
  // List n holds n names, so every call sees one more printer than the call before and the retries
  // never catch up. The snapshot is refused and left null.
  std::vector<Names> growing;
  for (int n = 1; n <= 10; ++n)
    growing.push_back(Names(n, u"printer " + Wide(std::to_string(growing.size()))));
  qarplat_spooler_script(growing);
  PrinterListSnapshot snapshots;
  PrinterSnapshot* snapshot = nullptr;
  EXPECT_FALSE(snapshots.TakePrinterSnapshot(&snapshot));
  EXPECT_EQ(snapshot, nullptr);

  qarplat_spooler_script({{u"A"}});
  // An error on the size call also gives no snapshot.
  qarplat_spooler_fail_next(ERROR_ACCESS_DENIED);
  EXPECT_FALSE(snapshots.TakePrinterSnapshot(&snapshot));
  // Null arguments fail, except that freeing a null snapshot succeeds.
  EXPECT_FALSE(snapshots.TakePrinterSnapshot(nullptr));
  WCHAR name[kTextCapacity];
  EXPECT_FALSE(snapshots.FindAddedPrinter(nullptr, name));
  EXPECT_TRUE(snapshots.FreePrinterSnapshot(nullptr));
}

TEST_F(PrinterSnapshots, TheListChangingBetweenDetectionCallsIsFollowed) {
  // Snapshot {A}; detection: size call sees {A}, fill call sees {A, B}, the retry {A, B}.
  qarplat_spooler_script({{u"A"}, {u"A"}, {u"A"}, {u"A", u"B"}, {u"A", u"B"}});
  PrinterListSnapshot snapshots;
  PrinterSnapshot* snapshot = nullptr;
  ASSERT_TRUE(snapshots.TakePrinterSnapshot(&snapshot));
  WCHAR name[kTextCapacity] = {};
  EXPECT_TRUE(snapshots.FindAddedPrinter(snapshot, name));
  EXPECT_EQ(std::u16string(name), u"B");
  snapshots.FreePrinterSnapshot(snapshot);
}

}  // namespace
