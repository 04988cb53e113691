#include "coinstaller/setup_launch_gate.h"

#include "coinstaller/coinstaller_text.h"
#include "coinstaller/path_functions.h"
#include "coinstaller/process_start.h"
#include "platform/strsafe.h"
#include "platform/winbase.h"
#include "platform/winuser.h"

#include <algorithm>
#include <new>

namespace {

constexpr const WCHAR* kWindowSection = TEXT("APW Window Name");
constexpr DWORD kWindowPollMs = 2000;
// The most titles the gate holds; a longer list is checked as far as that, never skipped.
constexpr UINT kMaxListedWindows = 256;

using WaitNoPendingInstallEvents = DWORD(WINAPI*)(DWORD timeout);

// `value` as decimal text.
void FormatIndex(UINT value, WCHAR* text) {
  WCHAR digits[16];
  int n = 0;
  do {
    digits[n++] = static_cast<WCHAR>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  text[n] = 0;
}

// Removes the quotes around a program path as the launcher writes it.
void Unquote(WCHAR* path) {
  const int length = lstrlenW(path);
  if (length < 2 || path[0] != u'"' || path[length - 1] != u'"') return;
  for (int i = 0; i + 2 < length; ++i) path[i] = path[i + 1];
  path[length - 2] = 0;
}

// The program path of the command line, the text before the marker without its quotes, into
// `program` (kCommandCapacity); 0 without the marker or when the command does not fit.
int ProgramBeforeMarker(LPCWSTR command_line, WCHAR* program) {
  if (FAILED(StringCchCopyW(program, kCommandCapacity, command_line))) return 0;
  const int marker_length = lstrlenW(kPrinterOptionMarker);
  for (WCHAR* at = program; *at != 0; ++at) {
    int i = 0;
    while (i < marker_length && at[i] == kPrinterOptionMarker[i]) ++i;
    if (i == marker_length) {
      *at = 0;
      Unquote(program);
      return 1;
    }
  }
  return 0;
}

}  // namespace

int SetupLaunchGate::RunGatedSetup(LPWSTR command_line) {
  if (command_line == nullptr) return 0;
  if (WaitNoPendingInstalls()) return 0;
  WCHAR ini_path[kTextCapacity] = {};
  if (MakeGateIniPath(command_line, ini_path) && FileExists(ini_path))
    WaitForListedWindows(ini_path);
  // A command too long to examine is not started: without its program named, the platform would
  // guess the program from an unquoted path.
  WCHAR program[kCommandCapacity] = {};
  size_t length = 0;
  if (FAILED(StringCchLengthW(command_line, kCommandCapacity, &length))) return 0;
  const int has_marker = ProgramBeforeMarker(command_line, program);
  StartProcessNoWait(has_marker ? program : nullptr, command_line);
  return 1;
}

int SetupLaunchGate::WaitForListedWindows(LPCWSTR ini_path) {
  UINT count = GetPrivateProfileIntW(kWindowSection, TEXT("number"), 0, ini_path);
  if (count == 0) return 0;
  count = std::min(count, kMaxListedWindows);
  WCHAR* titles = nullptr;
  // Short of memory, the first titles are checked rather than none.
  while ((titles = new (std::nothrow) WCHAR[static_cast<size_t>(count) * kTextCapacity]) ==
             nullptr &&
         count > 1) {
    count /= 2;
  }
  if (titles == nullptr) return 0;
  for (UINT i = 0; i < count; ++i) {
    WCHAR key[16];
    FormatIndex(i + 1, key);
    ReadIniText(kWindowSection, key, ini_path, titles + i * kTextCapacity);
  }
  for (bool found = true; found;) {
    found = false;
    for (UINT i = 0; i < count && !found; ++i) {
      const WCHAR* title = titles + i * kTextCapacity;
      if (title[0] != 0 && FindWindowW(nullptr, title) != nullptr) {
        Sleep(kWindowPollMs);
        found = true;
      }
    }
  }
  delete[] titles;
  return 0;
}

int SetupLaunchGate::MakeGateIniPath(LPCWSTR command_line, WCHAR* result) {
  if (result == nullptr || command_line == nullptr) return 0;
  WCHAR path[kCommandCapacity] = {};
  if (!ProgramBeforeMarker(command_line, path)) return 0;
  WCHAR* last = nullptr;
  for (WCHAR* at = path; *at != 0; ++at) {
    if (*at == u'\\') last = at;
  }
  if (last == nullptr) return 0;
  last[1] = 0;
  if (FAILED(StringCchCatW(path, kCommandCapacity, TEXT("telquist.ini")))) return 0;
  if (static_cast<size_t>(lstrlenW(path)) + 1 > kTextCapacity) return 0;
  return SUCCEEDED(StringCchCopyW(result, kTextCapacity, path));
}

int SetupLaunchGate::WaitNoPendingInstalls() {
  DWORD result = WAIT_OBJECT_0;
  HMODULE setupapi = LoadLibraryW(TEXT("setupapi.dll"));
  if (setupapi == nullptr) return 0;
  if (FARPROC proc = GetProcAddress(setupapi, "CMP_WaitNoPendingInstallEvents")) {
    auto wait = reinterpret_cast<WaitNoPendingInstallEvents>(reinterpret_cast<void (*)()>(proc));
    result = wait(INFINITE);
  }
  FreeLibrary(setupapi);
  return result == WAIT_TIMEOUT;
}
