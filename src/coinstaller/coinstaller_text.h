// Buffer sizes and the fixed names that the co-installer's steps share.
#pragma once

#include "platform/windows.h"

#include <cstddef>

// Paths, INI values, key paths and printer names: at most 259 characters and the NUL.
inline constexpr size_t kTextCapacity = MAX_PATH;
// Command lines: at most 519 characters and the NUL.
inline constexpr size_t kCommandCapacity = 2 * MAX_PATH;

inline constexpr const WCHAR* kDefaultDriverKeyPath =
    TEXT("SOFTWARE\\Varneth\\Varneth PCL6 Printer Driver");
inline constexpr const WCHAR* kNewPrinterValueName = TEXT("NEWPrinterName");
inline constexpr const WCHAR* kCoInfoSection = TEXT("QvCoInfo");
// Where the installer's path begins to end in the launch command: " /coinst /prn\"".
inline constexpr const WCHAR* kPrinterOptionMarker = TEXT(" /coinst /prn\"");
