// Loads setvane.dll as the device installer would and calls its two exports: CoInstallerMain for
// the install functions it handles and ignores, and LaunchSetupW with a command line that runs
// launch_marker.exe. Prints one line per check; exit status 0 when every check holds.
#include <windows.h>

#include <setupapi.h>

#include <cstdio>
#include <string>

namespace {

using CoInstaller = DWORD(WINAPI*)(DI_FUNCTION, HDEVINFO, PSP_DEVINFO_DATA,
                                   PCOINSTALLER_CONTEXT_DATA);
using LaunchSetup = void(CALLBACK*)(HWND, HINSTANCE, LPWSTR, int);

int g_failures = 0;

void check(bool holds, const char* what, unsigned long value) {
  std::printf("%s %s (0x%lx)\n", holds ? "ok" : "FAIL", what, value);
  if (!holds) ++g_failures;
}

std::wstring own_folder() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, n);
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

}  // namespace

int main() {
  HMODULE setvane = LoadLibraryW(L"setvane.dll");
  check(setvane != nullptr, "setvane.dll loads", GetLastError());
  if (setvane == nullptr) return 1;
  auto co_installer = reinterpret_cast<CoInstaller>(
      reinterpret_cast<void (*)()>(GetProcAddress(setvane, "CoInstallerMain")));
  auto launch_setup = reinterpret_cast<LaunchSetup>(
      reinterpret_cast<void (*)()>(GetProcAddress(setvane, "LaunchSetupW")));
  check(co_installer != nullptr && launch_setup != nullptr, "both exports found", 0);
  if (co_installer == nullptr || launch_setup == nullptr) return 1;

  // A function the co-installer does not handle, and an install without context.
  DWORD result = co_installer(DIF_SELECTDEVICE, nullptr, nullptr, nullptr);
  check(result == NO_ERROR, "DIF_SELECTDEVICE passes", result);
  result = co_installer(DIF_INSTALLDEVICE, nullptr, nullptr, nullptr);
  check(result == NO_ERROR, "DIF_INSTALLDEVICE without context passes", result);
  // Before the install step it asks to be called again after it; after it, it passes the result
  // on (no printer was added, so there is nothing to store).
  COINSTALLER_CONTEXT_DATA context{};
  result = co_installer(DIF_INSTALLDEVICE, nullptr, nullptr, &context);
  check(result == ERROR_DI_POSTPROCESSING_REQUIRED, "DIF_INSTALLDEVICE asks for post-processing",
        result);
  context.PostProcessing = TRUE;
  context.InstallResult = ERROR_CANCELLED;
  result = co_installer(DIF_INSTALLDEVICE, nullptr, nullptr, &context);
  check(result == ERROR_CANCELLED, "DIF_INSTALLDEVICE passes the install result on", result);

  const std::wstring folder = own_folder();
  const std::wstring marker = folder + L"launch_marker.txt";
  DeleteFileW(marker.c_str());
  std::wstring command = L"\"" + folder + L"launch_marker.exe\" \"" + marker + L"\"";
  launch_setup(nullptr, nullptr, command.data(), SW_SHOWNORMAL);
  // LaunchSetupW does not wait for the program it starts.
  bool launched = false;
  for (int i = 0; i < 600 && !launched; ++i) {
    launched = GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!launched) Sleep(100);
  }
  check(launched, "LaunchSetupW runs its command line", 0);
  FreeLibrary(setvane);
  return g_failures == 0 ? 0 : 1;
}
