// The installer command lines; the printer name stands quoted after "/prn".
#pragma once

#include "platform/windows.h"

#include <cstddef>

// "<installer> /runfromtemp /coinst /prn\"<printer>\""; 1, or 0 when it does not fit or the
// name cannot be quoted.
int FormatFinishInstallCommand(LPCWSTR installer, LPCWSTR printer, WCHAR* command, size_t capacity);
// "Rundll32.exe <library> LaunchSetup <installer> /coinst /prn\"<printer>\""; 1 or 0 as above.
int FormatRundllCommand(LPCWSTR library, LPCWSTR installer, LPCWSTR printer, WCHAR* command,
                        size_t capacity);
