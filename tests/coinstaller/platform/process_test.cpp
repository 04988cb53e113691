#include "coinstaller/install_fixture.h"

#include "platform/module_table.h"
#include "platform/winbase.h"
#include "platform/winuser.h"
#include "support/file_text.h"

namespace {

using Processes = InstallFixture;

TEST_F(Processes, CreateProcessRecordsItsArgumentsAndTheProcessCanBeWaitedFor) {
  WCHAR command[] = u"C:\\Pkg\\setup.exe /coinst";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(u"C:\\Pkg\\setup.exe", command, nullptr, nullptr, FALSE,
                             CREATE_NEW_CONSOLE, nullptr, nullptr, &startup, &process));
  EXPECT_EQ(WaitForMultipleObjects(1, &process.hProcess, FALSE, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(process.hThread));
  EXPECT_TRUE(CloseHandle(process.hProcess));
  auto records = qarplat_processes();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].application, u"C:\\Pkg\\setup.exe");
  EXPECT_EQ(records[0].command_line, u"C:\\Pkg\\setup.exe /coinst");
  EXPECT_EQ(records[0].creation_flags, CREATE_NEW_CONSOLE);
  EXPECT_EQ(records[0].startup_cb, 104u);
  EXPECT_EQ(qarplat_events(), (std::vector<std::string>{"launch C:\\Pkg\\setup.exe /coinst",
                                                        "wait C:\\Pkg\\setup.exe"}));

  qarplat_process_fail(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &process));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(Processes, ARealHelperRunsWithTheCommandLineAndIsWaitedFor) {
  MakeExecutable("C:\\Tools\\helper.exe",
                 "#!/bin/sh\nsleep 0.2\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/out.txt\"\n");
  qarplat_process_run_real(true);
  WCHAR command[] = u"\"C:\\tools\\HELPER.exe\" /prn\"P1\"";
  STARTUPINFOW startup{};
  GetStartupInfoW(&startup);
  EXPECT_EQ(startup.cb, 104u);
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process));
  CloseHandle(process.hThread);
  EXPECT_EQ(WaitForMultipleObjects(1, &process.hProcess, FALSE, INFINITE), WAIT_OBJECT_0);
  CloseHandle(process.hProcess);
  const std::string written = file_text(HostPath("C:\\Tools\\out.txt"));
  EXPECT_EQ(written, "\"C:\\tools\\HELPER.exe\" /prn\"P1\"");

  WCHAR missing[] = u"C:\\Tools\\none.exe";
  EXPECT_FALSE(CreateProcessW(nullptr, missing, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &process));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  WCHAR missing_folder[] = u"C:\\None\\helper.exe";
  EXPECT_FALSE(CreateProcessW(nullptr, missing_folder, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &process));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(Processes, VersionWindowsAndSystemFolderAreConfigurable) {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  ASSERT_TRUE(GetVersionExW(&info));
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(info.dwMajorVersion, 6u);
  EXPECT_EQ(info.dwMinorVersion, 2u);
  qarplat_set_version(VER_PLATFORM_WIN32_WINDOWS, 4, 10);
  ASSERT_TRUE(GetVersionExW(&info));
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_WINDOWS);
  qarplat_version_fails(true);
  EXPECT_FALSE(GetVersionExW(&info));
  info.dwOSVersionInfoSize = 100;
  qarplat_version_fails(false);
  EXPECT_FALSE(GetVersionExW(&info));

  qarplat_set_windows({u"Setup Wizard"});
  EXPECT_NE(FindWindowW(nullptr, u"Setup Wizard"), nullptr);
  EXPECT_EQ(FindWindowW(nullptr, u"Setup"), nullptr);

  WCHAR folder[MAX_PATH];
  EXPECT_EQ(GetSystemDirectoryW(folder, 5), 20u);
  EXPECT_EQ(GetSystemDirectoryW(folder, MAX_PATH), 19u);
  EXPECT_EQ(Utf8(folder), "C:\\Windows\\system32");
}

TEST_F(Processes, PendingInstallWaitIsABuiltInScriptedExport) {
  qarplat_pending_installs_script({WAIT_TIMEOUT});
  HMODULE setupapi = LoadLibraryW(u"SetupAPI.dll");
  ASSERT_NE(setupapi, nullptr);
  auto wait = reinterpret_cast<DWORD (*)(DWORD)>(
      reinterpret_cast<void (*)()>(GetProcAddress(setupapi, "CMP_WaitNoPendingInstallEvents")));
  ASSERT_NE(wait, nullptr);
  EXPECT_EQ(wait(INFINITE), WAIT_TIMEOUT);
  EXPECT_EQ(wait(INFINITE), WAIT_OBJECT_0);
  FreeLibrary(setupapi);
  EXPECT_EQ(qarplat_events(), (std::vector<std::string>{"pending-installs 4294967295",
                                                        "pending-installs 4294967295"}));
}

}  // namespace
