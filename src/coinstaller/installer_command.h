// The installer command lines: the installer's path quoted, the printer name quoted after "/prn".
#pragma once

#include "platform/windows.h"

#include <cstddef>

// "\"<installer>\" /runfromtemp /coinst /prn\"<printer>\""; 1, or 0 when it does not fit or the
// path or name cannot be quoted.
int FormatFinishInstallCommand(LPCWSTR installer, LPCWSTR printer, WCHAR* command, size_t capacity);
// "Rundll32.exe <library> LaunchSetup \"<installer>\" /coinst /prn\"<printer>\""; 1 or 0 as above.
int FormatRundllCommand(LPCWSTR library, LPCWSTR installer, LPCWSTR printer, WCHAR* command,
                        size_t capacity);
