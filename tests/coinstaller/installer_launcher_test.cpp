/*
 * Tests InstallerLauncher and the command and path helpers around it, using the package that
 * PackageFixture sets up. RunFinishInstallAction reads the stored new printer name, finds the
 * installer through the driver INF's source folder and its .ini, launches the installer and waits
 * for it. It then deletes the stored name, also when a step after the key was read fails, and
 * returns 1 only when the installer was started. LaunchInstallerViaRundll32 builds the rundll32
 * gate command and starts it without waiting. The last test checks that every helper that writes
 * into a caller's buffer stays within the capacity it is given.
 */
#include "coinstaller/installer_launcher.h"

#include "coinstaller/coinstaller_text.h"
#include "coinstaller/driver_inf.h"
#include "coinstaller/installer_command.h"
#include "coinstaller/new_printer_name.h"
#include "coinstaller/package_fixture.h"
#include "coinstaller/path_functions.h"
#include "support/file_text.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using FinishInstall = PackageFixture;

TEST_F(FinishInstall, RunsTheInstallerWaitsThenDeletesTheName) {
  StoreName(u"P1");
  InstallerLauncher launcher;
  // 1 means the installer was started; the wait and the delete follow before the call returns.
  EXPECT_EQ(launcher.RunFinishInstallAction(set_, &device_), 1);
  EXPECT_EQ(qarplat_events(),
            (std::vector<std::string>{
                "launch \"C:\\Pkg\\Setup\\setup.exe\" /runfromtemp /coinst /prn\"P1\"",
                "wait C:\\Pkg\\Setup\\setup.exe", "delete NEWPrinterName"}));
  auto processes = qarplat_processes();
  ASSERT_EQ(processes.size(), 1u);
  EXPECT_EQ(processes[0].application, kInstaller);
  // The finish-install launch is detached at normal priority, unlike the rundll32 gate, which gets
  // a new console.
  EXPECT_EQ(processes[0].creation_flags, NORMAL_PRIORITY_CLASS | DETACHED_PROCESS);
  // The startup info's cb must be 104.
  EXPECT_EQ(processes[0].startup_cb, 104u);
  // Handles must not be inherited by the installer process.
  EXPECT_FALSE(processes[0].inherit_handles);
  EXPECT_FALSE(ReadRegistryText(kHandOffKey, u"NEWPrinterName"));
}

TEST_F(FinishInstall, WaitsForARealInstallerToExit) {
  // The script writes its argument only after sleeping 0.2 s, so finding the file right after the
  // call proves the launcher waited.
  MakeExecutable("C:\\Pkg\\Setup\\setup.exe",
                 "#!/bin/sh\nsleep 0.2\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/seen.txt\"\n");
  // Runs the script as a real process, which receives the whole command line as its first
  // argument.
  qarplat_process_run_real(true);
  StoreName(u"Lab printer");
  InstallerLauncher launcher;
  EXPECT_EQ(launcher.RunFinishInstallAction(set_, &device_), 1);
  const std::string line = file_text(HostPath("C:\\Pkg\\Setup\\seen.txt"));
  EXPECT_EQ(line, "\"C:\\Pkg\\Setup\\setup.exe\" /runfromtemp /coinst /prn\"Lab printer\"");
  EXPECT_EQ(qarplat_events().back(), "delete NEWPrinterName");
}

struct FailureCase {
  const char* label;
  void (*arrange)(PackageFixture* package);
  // Tells whether Launches() must show one recorded attempt.
  bool start_attempted;  // CreateProcessW was called and failed
};

class FinishInstallFailure : public PackageFixture,
                             public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FinishInstallFailure, StartsNothingAndStillDeletesTheName) {
  StoreName(u"P1");
  GetParam().arrange(this);
  InstallerLauncher launcher;
  // Every failure returns 0, including a failed process start.
  EXPECT_EQ(launcher.RunFinishInstallAction(set_, &device_), 0);
  EXPECT_EQ(Launches().size(), GetParam().start_attempted ? 1u : 0u);
  // No case may wait, because nothing was started.
  for (const auto& event : qarplat_events())
    EXPECT_EQ(event.rfind("wait", 0), std::string::npos) << event;
  EXPECT_EQ(qarplat_events().back(), "delete NEWPrinterName");
  EXPECT_FALSE(ReadRegistryText(kHandOffKey, u"NEWPrinterName"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FinishInstallFailure,
    ::testing::Values(
        FailureCase{"NoIni",
                    [](PackageFixture* p) {
                      // Without the .ini, no installer path can be found.
                      std::filesystem::remove(p->HostPath("C:\\Pkg\\Drv\\x64\\prn.ini"));
                    },
                    false},
        FailureCase{"NoInstallerPath",
                    [](PackageFixture* p) { p->WriteIni("[Installer]\nOther=setup.exe\n"); },
                    false},
        FailureCase{"EmptyInstallerPath",
                    [](PackageFixture* p) { p->WriteIni("[Installer]\nPath=\n"); }, false},
        FailureCase{"InstallerPathFillsTheBuffer",
                    [](PackageFixture* p) {
                      // A 259-character path counts as filling the buffer and is refused.
                      p->WriteIni("[Installer]\nPath=" + std::string(259, 's') + "\n");
                    },
                    false},
        FailureCase{
            "TooManyStepsUp",
            [](PackageFixture* p) { p->WriteIni("[Installer]\nPath=..\\..\\..\\..\\setup.exe\n"); },
            false},
        FailureCase{"NoSourcePathInInf",
                    [](PackageFixture* p) {
                      // Replaces the INF with one that names a registry root but has no source
                      // path.
                      p->WriteInf("[QvCoInfo]\nRegDriverRootPath=SOFTWARE\\Varneth\\Test\n");
                    },
                    false},
        FailureCase{"QuoteInName", [](PackageFixture* p) { p->StoreName(u"P\"1 /evil \"x"); },
                    false},
        FailureCase{"CommandTooLong",
                    [](PackageFixture* p) {
                      // A 230-character path plus a 259-character name, with the switches and
                      // quotes, exceeds the 519 characters a command may have.
                      p->WriteIni("[Installer]\nPath=" + std::string(230, 's') + "\n");
                      p->StoreName(std::u16string(259, u'n'));
                    },
                    false},
        FailureCase{"ProcessNotCreated",
                    [](PackageFixture*) { qarplat_process_fail(ERROR_ACCESS_DENIED); }, true}),
    [](const auto& info) { return std::string(info.param.label); });

// Without the hand-off key there is no name to act on, so not even the delete happens.
TEST_F(FinishInstall, WithoutTheKeyNothingIsStartedOrDeleted) {
  InstallerLauncher launcher;
  EXPECT_EQ(launcher.RunFinishInstallAction(set_, &device_), 0);
  EXPECT_TRUE(qarplat_events().empty());
}

TEST_F(FinishInstall, AKeyWithoutTheValueStartsTheInstallerWithAnEmptyName) {
  // 4 bytes is "x" plus its NUL; the key exists but NEWPrinterName does not.
  WriteRegistry(kHandOffKey, u"Other", REG_SZ, u"x", 4);
  InstallerLauncher launcher;
  EXPECT_EQ(launcher.RunFinishInstallAction(set_, &device_), 1);
  // A missing value reads as an empty name, and the installer still starts with an empty /prn"".
  EXPECT_EQ(Launches(), std::vector<std::string>{
                            "\"C:\\Pkg\\Setup\\setup.exe\" /runfromtemp /coinst /prn\"\""});
}

// When the device's INF cannot be opened, the default key is used for reading and deleting the
// name, but no installer path can be found.
TEST_F(FinishInstall, WithoutTheInfTheDefaultKeyIsReadAndCleared) {
  const std::u16string default_key = u"SOFTWARE\\Varneth\\Varneth PCL6 Printer Driver";
  StoreName(u"P1", default_key);
  SP_DEVINFO_DATA device{};
  HDEVINFO set = AddDevice(u"C:\\Elsewhere\\gone.inf", &device);
  InstallerLauncher launcher;
  EXPECT_EQ(launcher.RunFinishInstallAction(set, &device), 0);
  EXPECT_TRUE(Launches().empty());
  EXPECT_FALSE(ReadRegistryText(default_key, u"NEWPrinterName"));
}

TEST_F(FinishInstall, TheFirstListedIniOfTheSourceFolderNamesTheInstaller) {
  // A.ini is added next to prn.ini. Its relative Path is resolved against the source folder
  // C:\Pkg\Drv\x64\.
  WriteFile("C:\\Pkg\\Drv\\x64\\A.ini", "[Installer]\nPath=Tools\\setup.exe\n");
  StoreName(u"P1");
  InstallerLauncher launcher;
  EXPECT_EQ(launcher.RunFinishInstallAction(set_, &device_), 1);
  EXPECT_EQ(qarplat_processes().at(0).application, u"C:\\Pkg\\Drv\\x64\\Tools\\setup.exe");
}

// Backslashes are doubled only before the closing quote, where they would otherwise escape it.
// Inner backslashes stay as they are, and an embedded quote is refused.
TEST(InstallerCommand, ThePrinterNameIsQuotedSoThatItReadsBackUnchanged) {
  struct Case {
    std::u16string name;
    std::u16string expected;  // empty: refused
  };
  const Case cases[] = {
      {u"P1", u"\"C:\\S\\setup.exe\" /runfromtemp /coinst /prn\"P1\""},
      {u"", u"\"C:\\S\\setup.exe\" /runfromtemp /coinst /prn\"\""},
      {u"Office \\ 2", u"\"C:\\S\\setup.exe\" /runfromtemp /coinst /prn\"Office \\ 2\""},
      // A trailing backslash would escape the closing quote.
      {u"Share\\", u"\"C:\\S\\setup.exe\" /runfromtemp /coinst /prn\"Share\\\\\""},
      {u"A\\\\", u"\"C:\\S\\setup.exe\" /runfromtemp /coinst /prn\"A\\\\\\\\\""},
      {u"P\"1", u""},
  };
  for (const Case& c : cases) {
    WCHAR command[kCommandCapacity];
    EXPECT_EQ(
        FormatFinishInstallCommand(u"C:\\S\\setup.exe", c.name.c_str(), command, kCommandCapacity),
        c.expected.empty() ? 0 : 1)
        << Utf8(c.name);
    // A refused name leaves an empty, terminated command.
    EXPECT_EQ(std::u16string(command), c.expected);
  }
  WCHAR command[kCommandCapacity];
  EXPECT_TRUE(
      FormatRundllCommand(u"telquist.dll", u"C:\\S\\setup.exe", u"P1", command, kCommandCapacity));
  EXPECT_EQ(std::u16string(command),
            u"Rundll32.exe telquist.dll LaunchSetup \"C:\\S\\setup.exe\" /coinst /prn\"P1\"");
  // 519 characters fit, 520 do not.
  const std::u16string name_fits(
      519 - std::u16string(u"\"C:\\S\\setup.exe\" /runfromtemp /coinst /prn\"\"").size(), u'n');
  EXPECT_TRUE(FormatFinishInstallCommand(u"C:\\S\\setup.exe", name_fits.c_str(), command,
                                         kCommandCapacity));
  EXPECT_FALSE(FormatFinishInstallCommand(u"C:\\S\\setup.exe", (name_fits + u"n").c_str(), command,
                                          kCommandCapacity));
}

using RundllLaunch = PackageFixture;

TEST_F(RundllLaunch, StartsTheGateCommandWithoutWaiting) {
  InstallerLauncher launcher;
  // The gate command runs setup.exe without /runfromtemp, and the launcher does not wait for it.
  EXPECT_EQ(launcher.LaunchInstallerViaRundll32(set_, &device_, u"P1"), 1);
  auto processes = qarplat_processes();
  ASSERT_EQ(processes.size(), 1u);
  EXPECT_EQ(processes[0].application, u"C:\\Windows\\system32\\rundll32.exe");
  EXPECT_EQ(
      processes[0].command_line,
      u"Rundll32.exe telquist.dll LaunchSetup \"C:\\Pkg\\Setup\\setup.exe\" /coinst /prn\"P1\"");
  EXPECT_EQ(processes[0].creation_flags, CREATE_NEW_CONSOLE);
  EXPECT_EQ(processes[0].startup_cb, 104u);
  // Only the launch event is recorded; no wait follows.
  EXPECT_EQ(qarplat_events().size(), 1u);  // no wait

  qarplat_process_fail(ERROR_FILE_NOT_FOUND);
  // A failed process start still returns 1, so the result tells only that the steps before the
  // start succeeded.
  EXPECT_EQ(launcher.LaunchInstallerViaRundll32(set_, &device_, u"P1"), 1);
}

TEST_F(RundllLaunch, AStepThatFailsBeforeTheStartReturnsZero) {
  InstallerLauncher launcher;
  // Each call below fails before any process is created: a quote in the name, no name, or an INF
  // path without a folder.
  EXPECT_EQ(launcher.LaunchInstallerViaRundll32(set_, &device_, u"P\"1"), 0);
  EXPECT_EQ(launcher.LaunchInstallerViaRundll32(set_, &device_, nullptr), 0);
  SP_DEVINFO_DATA bare{};
  HDEVINFO no_folder = AddDevice(u"prn.inf", &bare);
  EXPECT_EQ(launcher.LaunchInstallerViaRundll32(no_folder, &bare, u"P1"), 0);
  QarPlatDevice unselected;
  unselected.driver_selected = false;
  HDEVINFO no_driver = AddDevice(kInf, &bare, unselected);
  // No selected driver, a path that climbs too far, and prn.ini removed with only other.ini left
  // also fail.
  EXPECT_EQ(launcher.LaunchInstallerViaRundll32(no_driver, &bare, u"P1"), 0);
  WriteIni("[Installer]\nPath=..\\..\\..\\..\\setup.exe\n");
  EXPECT_EQ(launcher.LaunchInstallerViaRundll32(set_, &device_, u"P1"), 0);
  std::filesystem::remove(HostPath("C:\\Pkg\\Drv\\x64\\prn.ini"));
  WriteFile("C:\\Pkg\\Drv\\x64\\other.ini", "[Installer]\nPath=setup.exe\n");
  EXPECT_EQ(launcher.LaunchInstallerViaRundll32(set_, &device_, u"P1"), 0);
  EXPECT_TRUE(qarplat_processes().empty());
}

TEST_F(RundllLaunch, TheDriverDetailIsReadEvenWhenItsHardwareIdsDoNotFit) {
  struct Case {
    DWORD detail_error;
    std::vector<std::u16string> ids;
    bool found;
  };
  const Case cases[] = {
      {0, {}, true}, {0, {std::u16string(40, u'h')}, true}, {ERROR_INVALID_PARAMETER, {}, false}};
  for (const Case& c : cases) {
    QarPlatDevice config;
    config.detail_error = c.detail_error;
    config.hardware_ids = c.ids;
    SP_DEVINFO_DATA device{};
    HDEVINFO set = AddDevice(kInf, &device, config);
    InstallerLauncher launcher;
    WCHAR inf[kTextCapacity] = {};
    // The buffer is kTextCapacity characters, the size GetInfFileName expects.
    EXPECT_EQ(launcher.GetInfFileName(set, &device, inf), c.found ? 1 : 0);
    EXPECT_EQ(std::u16string(inf), c.found ? kInf : u"");
  }
}

using CallersBuffer = PackageFixture;

// Each call writes into a buffer of exactly the capacity it is given, followed by a guard that
// must stay untouched.
TEST_F(CallersBuffer, EveryWriterStaysWithinTheCapacityItIsGiven) {
  using Call = std::function<int(WCHAR * buffer, size_t capacity)>;
  struct Case {
    const char* what;
    Call call;
    std::u16string preset;    // the buffer's text before the call
    std::u16string expected;  // its text afterwards; the call fits from expected.size() + 1 on
    // What a call returns when its buffer is too short but not zero.
    int result_when_short;
  };
  InstallerLauncher launcher;
  const std::u16string finish = u"\"C:\\S\\setup.exe\" /runfromtemp /coinst /prn\"P1\"";
  const std::u16string rundll =
      u"Rundll32.exe telquist.dll LaunchSetup \"C:\\S\\setup.exe\" /coinst /prn\"P1\"";
  // The stored name is what ReadNewPrinterName must return; the format helpers get their name
  // directly.
  StoreName(u"Printer 1");
  const Case cases[] = {
      {"GetInfSourcePath",
       [&](WCHAR* b, size_t n) { return launcher.GetInfSourcePath(set_, &device_, b, n); }, u"",
       u"C:\\Pkg\\Drv\\x64\\", 0},
      {"GetInfRegDriverRootPath",
       [&](WCHAR* b, size_t n) { return GetInfRegDriverRootPath(set_, &device_, b, n); }, u"",
       kHandOffKey, 0},
      {"GetSelectedDriverInfPath",
       [&](WCHAR* b, size_t n) { return GetSelectedDriverInfPath(set_, &device_, b, n); }, u"",
       kInf, 0},
      {"AppendBackslash", [](WCHAR* b, size_t n) { return AppendBackslash(b, n); }, u"C:\\Pkg",
       u"C:\\Pkg\\", 0},
      {"AppendBackslash to an empty text", [](WCHAR* b, size_t n) { return AppendBackslash(b, n); },
       u"", u"\\", 0},
      {"FormatFinishInstallCommand",
       [](WCHAR* b, size_t n) {
         return FormatFinishInstallCommand(u"C:\\S\\setup.exe", u"P1", b, n);
       },
       u"", finish, 0},
      {"FormatRundllCommand",
       [](WCHAR* b, size_t n) {
         return FormatRundllCommand(u"telquist.dll", u"C:\\S\\setup.exe", u"P1", b, n);
       },
       u"", rundll, 0},
      // The key opens, so the read succeeds; a name that does not fit is left out.
      {"ReadNewPrinterName",
       [](WCHAR* b, size_t n) {
         // ReadNewPrinterName takes its size in bytes, not characters.
         return ReadNewPrinterName(kHandOffKey, b, static_cast<DWORD>(n * sizeof(WCHAR)));
       },
       u"", u"Printer 1", 1},
  };
  constexpr WCHAR kGuard = u'#';
  for (const Case& c : cases) {
    // Room for the expected text and its terminator; AppendBackslash on "C:\\Pkg" needs 8.
    const size_t fits = c.expected.size() + 1;
    // Exact fit, one short, a single slot, and no room at all.
    for (size_t capacity : {fits, fits - 1, size_t{1}, size_t{0}}) {
      // One extra slot holds the guard just past the capacity.
      std::vector<WCHAR> buffer(capacity + 1, 0);
      // The preset is cut to the capacity, so with capacity 0 nothing is copied.
      const size_t preset = std::min(c.preset.size() + 1, capacity);
      std::copy_n(c.preset.c_str(), preset, buffer.begin());
      buffer[capacity] = kGuard;
      const int result = c.call(buffer.data(), capacity);
      EXPECT_EQ(buffer[capacity], kGuard) << c.what << " with " << capacity;
      if (capacity == fits) {
        EXPECT_EQ(result, 1) << c.what;
        EXPECT_EQ(std::u16string(buffer.data()), c.expected) << c.what;
      } else {
        // A zero capacity always returns 0, even for ReadNewPrinterName, which otherwise returns 1
        // on a short buffer.
        EXPECT_EQ(result, capacity == 0 ? 0 : c.result_when_short)
            << c.what << " with " << capacity;
        // A buffer that started empty must be left as an empty, terminated text after a failed
        // write.
        if (capacity > 0 && c.preset.empty()) {
          EXPECT_EQ(buffer[0], 0) << c.what << " with " << capacity;
        }
      }
    }
  }
}

}  // namespace
