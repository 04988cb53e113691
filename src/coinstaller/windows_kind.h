// Which Windows family the co-installer runs on; version 6 works through the finish-install action.
#pragma once

enum WindowsKind : int {
  kWindowsUnknown = -1,
  kWindows9x = 0,
  kWindowsNt351 = 1,
  kWindowsNt4 = 2,
  kWindowsNt5 = 3,
  kWindowsNt6 = 4,
};

WindowsKind GetWindowsKind();
