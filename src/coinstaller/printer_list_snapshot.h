// The local printers before an install step, and the printer that the step added.
#pragma once

#include "platform/winspool.h"

struct PrinterSnapshot {
  BYTE* printers;  // EnumPrintersW level-2 buffer: records, then their strings; null when none
  DWORD count;
};

class PrinterListSnapshot {
 public:
  virtual ~PrinterListSnapshot() = default;

  // 1 with a new snapshot in *snapshot, or 0.
  int TakePrinterSnapshot(PrinterSnapshot** snapshot);
  // 1 with the first printer (in the spooler's order) whose name the snapshot does not hold,
  // copied into `name` (kTextCapacity characters), or 0 with `name` empty.
  int FindAddedPrinter(const PrinterSnapshot* snapshot, WCHAR* name);
  // Frees the buffer and the record; a null snapshot is fine. Returns 1.
  int FreePrinterSnapshot(PrinterSnapshot* snapshot);
};
