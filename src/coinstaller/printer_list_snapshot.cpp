/*
 * Detects the printer an install step added by comparing two enumerations of local printers.
 * TakePrinterSnapshot keeps the first EnumPrintersW level-2 buffer in a heap PrinterSnapshot.
 * FindAddedPrinter enumerates again and copies out the first current name the snapshot lacks,
 * compared without regard to case. FreePrinterSnapshot releases both allocations, so the caller
 * takes the snapshot before the step and frees it after the comparison.
 */
#include "coinstaller/printer_list_snapshot.h"

#include "coinstaller/coinstaller_text.h"
#include "platform/strsafe.h"

#include <new>

namespace {

// The list can grow between the size call and the fill call; a few rounds catch up with it.
constexpr int kFillAttempts = 4;

// 1 with the local printers in *buffer (null when there is none), or 0.
int EnumerateLocalPrinters(BYTE** buffer, DWORD* count) {
  *buffer = nullptr;
  *count = 0;
  DWORD needed = 0;
  DWORD returned = 0;
  // The first call has no buffer; it succeeds when the list is empty and otherwise reports the
  // size needed.
  if (EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned)) return 1;
  for (int attempt = 0; attempt < kFillAttempts; ++attempt) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return 0;
    BYTE* fill = new (std::nothrow) BYTE[needed]();
    if (fill == nullptr) return 0;
    returned = 0;
    if (EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, fill, needed, &needed, &returned)) {
      *buffer = fill;
      *count = returned;
      return 1;
    }
    DWORD error = GetLastError();
    delete[] fill;
    // The error is restored after the delete so that the next round's check sees the fill call's
    // error.
    SetLastError(error);
  }
  return 0;
}

bool Contains(const PrinterSnapshot& snapshot, LPCWSTR name) {
  const auto* known = reinterpret_cast<const PRINTER_INFO_2W*>(snapshot.printers);
  for (DWORD i = 0; known != nullptr && i < snapshot.count; ++i) {
    if (lstrcmpiW(known[i].pPrinterName, name) == 0) return true;
  }
  return false;
}

}  // namespace

int PrinterListSnapshot::TakePrinterSnapshot(PrinterSnapshot** snapshot) {
  if (snapshot == nullptr) return 0;
  BYTE* buffer = nullptr;
  DWORD count = 0;
  if (!EnumerateLocalPrinters(&buffer, &count)) return 0;
  auto* taken = new (std::nothrow) PrinterSnapshot{buffer, count};
  if (taken == nullptr) {
    delete[] buffer;
    return 0;
  }
  *snapshot = taken;
  return 1;
}

int PrinterListSnapshot::FindAddedPrinter(const PrinterSnapshot* snapshot, WCHAR* name) {
  if (snapshot == nullptr || name == nullptr) return 0;
  name[0] = 0;
  BYTE* buffer = nullptr;
  DWORD count = 0;
  if (!EnumerateLocalPrinters(&buffer, &count) || buffer == nullptr) return 0;
  const auto* current = reinterpret_cast<const PRINTER_INFO_2W*>(buffer);
  int found = 0;
  for (DWORD i = 0; i < count; ++i) {
    LPCWSTR candidate = current[i].pPrinterName;
    // A name already in the snapshot is skipped; the first new one ends the search, even when it
    // is empty or does not fit.
    if (Contains(*snapshot, candidate)) continue;
    // The name lives in the enumeration buffer: take it out before the buffer goes.
    found = candidate != nullptr && candidate[0] != 0 &&
            SUCCEEDED(StringCchCopyW(name, kTextCapacity, candidate));
    break;
  }
  delete[] buffer;
  if (!found) name[0] = 0;
  return found;
}

int PrinterListSnapshot::FreePrinterSnapshot(PrinterSnapshot* snapshot) {
  if (snapshot != nullptr) {
    delete[] snapshot->printers;
    delete snapshot;
  }
  return 1;
}
