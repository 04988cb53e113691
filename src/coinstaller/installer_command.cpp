#include "coinstaller/installer_command.h"

#include "coinstaller/coinstaller_text.h"
#include "platform/strsafe.h"

namespace {

// Appends "\"<name>\"" so that the argument parser reads the name back unchanged: a name with a
// double quote is refused, and backslashes before the closing quote are doubled so that they
// do not escape it.
int AppendQuotedName(WCHAR* command, size_t capacity, LPCWSTR name) {
  size_t trailing_backslashes = 0;
  for (LPCWSTR c = name; *c != 0; ++c) {
    if (*c == u'"') return 0;
    trailing_backslashes = *c == u'\\' ? trailing_backslashes + 1 : 0;
  }
  if (FAILED(StringCchCatW(command, capacity, TEXT("\""))) ||
      FAILED(StringCchCatW(command, capacity, name)))
    return 0;
  for (size_t i = 0; i < trailing_backslashes; ++i) {
    if (FAILED(StringCchCatW(command, capacity, TEXT("\\")))) return 0;
  }
  return SUCCEEDED(StringCchCatW(command, capacity, TEXT("\"")));
}

// Appends "\"<path>\"": a program path with a blank would otherwise split into two arguments.
// The program's name is read up to the closing quote with no escapes, so only a quote in the path
// cannot be placed.
int AppendQuotedPath(WCHAR* command, size_t capacity, LPCWSTR path) {
  for (LPCWSTR c = path; *c != 0; ++c) {
    if (*c == u'"') return 0;
  }
  return SUCCEEDED(StringCchCatW(command, capacity, TEXT("\""))) &&
         SUCCEEDED(StringCchCatW(command, capacity, path)) &&
         SUCCEEDED(StringCchCatW(command, capacity, TEXT("\"")));
}

int Fail(WCHAR* command) {
  command[0] = 0;
  return 0;
}

}  // namespace

int FormatFinishInstallCommand(LPCWSTR installer, LPCWSTR printer, WCHAR* command,
                               size_t capacity) {
  if (installer == nullptr || printer == nullptr || command == nullptr || capacity == 0) return 0;
  command[0] = 0;
  if (!AppendQuotedPath(command, capacity, installer) ||
      FAILED(StringCchCatW(command, capacity, TEXT(" /runfromtemp /coinst /prn"))) ||
      !AppendQuotedName(command, capacity, printer)) {
    return Fail(command);
  }
  return 1;
}

int FormatRundllCommand(LPCWSTR library, LPCWSTR installer, LPCWSTR printer, WCHAR* command,
                        size_t capacity) {
  if (library == nullptr || installer == nullptr || printer == nullptr || command == nullptr ||
      capacity == 0)
    return 0;
  command[0] = 0;
  if (FAILED(StringCchCatW(command, capacity, TEXT("Rundll32.exe "))) ||
      FAILED(StringCchCatW(command, capacity, library)) ||
      FAILED(StringCchCatW(command, capacity, TEXT(" LaunchSetup "))) ||
      !AppendQuotedPath(command, capacity, installer) ||
      FAILED(StringCchCatW(command, capacity, TEXT(" /coinst /prn"))) ||
      !AppendQuotedName(command, capacity, printer)) {
    return Fail(command);
  }
  return 1;
}
