/*
 * Drives CoInstallerMain through the device-install functions and checks which of two ways of
 * working it picks for each Windows version. When GetWindowsKind reports kWindowsNt6, install
 * post-processing stores the added printer's name under the hand-off key. The finish-install
 * wizard step then sets DI_FLAGSEX_FINISHINSTALL_ACTION, and the finish-install action launches
 * the installer, waits for it and deletes the name. On every other kind, post-processing starts
 * the rundll32 launch gate and stores nothing. The CoInstaller fixture's InstallDevice makes the
 * two calls in the order the entry point needs: a pre-processing call that must ask for
 * post-processing, then a post-processing call that carries the install result.
 */
#include "setvane.h"

#include "coinstaller/package_fixture.h"
#include "coinstaller/windows_kind.h"

namespace {

// Used only as a result other than NO_ERROR, which post-processing must hand back unchanged.
constexpr DWORD kInstallFailed = 0xE000020Bu;

class CoInstaller : public PackageFixture {
 protected:
  // Pre- and post-processing of DIF_INSTALLDEVICE; returns the post-processing result.
  DWORD InstallDevice(DWORD install_result = NO_ERROR) {
    // Zero-initialised, so PostProcessing is FALSE and the first call is taken as pre-processing.
    COINSTALLER_CONTEXT_DATA context{};
    EXPECT_EQ(CoInstallerMain(DIF_INSTALLDEVICE, set_, &device_, &context),
              ERROR_DI_POSTPROCESSING_REQUIRED);
    // Pre-processing must leave its private data (the printer snapshot) for post-processing; when
    // no snapshot can be taken it is cleared instead, as NoSnapshotMeansNoPostProcessing shows.
    EXPECT_NE(context.PrivateData, nullptr);
    context.PostProcessing = TRUE;
    // Lets a test simulate a failed install step, which post-processing must pass through.
    context.InstallResult = install_result;
    return CoInstallerMain(DIF_INSTALLDEVICE, set_, &device_, &context);
  }
};

TEST(WindowsKind, FollowsThePlatformAndVersion) {
  struct Case {
    DWORD platform, major, minor;
    WindowsKind expected;
  };
  const Case cases[] = {
      {VER_PLATFORM_WIN32_WINDOWS, 4, 10, kWindows9x},
      {VER_PLATFORM_WIN32s, 3, 1, kWindowsUnknown},
      {VER_PLATFORM_WIN32_NT, 3, 51, kWindowsNt351},
      {VER_PLATFORM_WIN32_NT, 3, 50, kWindowsUnknown},
      {VER_PLATFORM_WIN32_NT, 4, 0, kWindowsNt4},
      {VER_PLATFORM_WIN32_NT, 5, 2, kWindowsNt5},
      {VER_PLATFORM_WIN32_NT, 6, 0, kWindowsNt6},
      {VER_PLATFORM_WIN32_NT, 6, 3, kWindowsNt6},
      {VER_PLATFORM_WIN32_NT, 10, 0, kWindowsUnknown},
  };
  for (const Case& c : cases) {
    qarplat_set_version(c.platform, c.major, c.minor);
    EXPECT_EQ(GetWindowsKind(), c.expected) << c.platform << " " << c.major << "." << c.minor;
  }
  // A failing version query also yields kWindowsUnknown, whatever version was set before.
  qarplat_version_fails(true);
  EXPECT_EQ(GetWindowsKind(), kWindowsUnknown);
  // Resets the platform so the failing query does not carry over into later tests.
  qarplat_install_services_reset();
}

// No version is set here, so the fixture's default platform must already be reported as Windows 6.
TEST_F(CoInstaller, OnWindows6TheWholeFlowHandsTheNameToTheInstaller) {
  // "P1" is the only name missing from the first list, so it is the added printer.
  ScriptPrinters({u"Office"}, {u"Office", u"P1"});
  EXPECT_EQ(InstallDevice(), NO_ERROR);
  DWORD size = 0;
  EXPECT_EQ(ReadRegistryText(kHandOffKey, u"NEWPrinterName", nullptr, &size), u"P1");
  // 6 bytes is "P1" plus its NUL in UTF-16: (2 + 1) × 2.
  EXPECT_EQ(size, 6u);
  // On Windows 6 the install step itself starts no process; the launch waits for the
  // finish-install action.
  EXPECT_TRUE(qarplat_processes().empty());

  EXPECT_EQ(CoInstallerMain(DIF_NEWDEVICEWIZARD_FINISHINSTALL, set_, &device_, nullptr), NO_ERROR);
  EXPECT_EQ(qarplat_setup_device(set_)->params.FlagsEx & DI_FLAGSEX_FINISHINSTALL_ACTION,
            DI_FLAGSEX_FINISHINSTALL_ACTION);

  // The events must come in this order: the installer is launched, waited for, and only then is
  // the stored name deleted.
  EXPECT_EQ(CoInstallerMain(DIF_FINISHINSTALL_ACTION, set_, &device_, nullptr), NO_ERROR);
  EXPECT_EQ(qarplat_events(),
            (std::vector<std::string>{
                "launch \"C:\\Pkg\\Setup\\setup.exe\" /runfromtemp /coinst /prn\"P1\"",
                "wait C:\\Pkg\\Setup\\setup.exe", "delete NEWPrinterName"}));
  EXPECT_FALSE(ReadRegistryText(kHandOffKey, u"NEWPrinterName"));
}

TEST_F(CoInstaller, OnOtherVersionsTheInstallStepStartsTheLaunchGate) {
  // NT 5.1 maps to kWindowsNt5, which selects the rundll32 launch gate.
  qarplat_set_version(VER_PLATFORM_WIN32_NT, 5, 1);
  // With no printers before, the snapshot is a single spooler call. Both P1 and P2 are new, and
  // only the first, P1, is passed on.
  ScriptPrinters({}, {u"P1", u"P2"});
  EXPECT_EQ(InstallDevice(), NO_ERROR);
  EXPECT_EQ(
      Launches(),
      std::vector<std::string>{
          "Rundll32.exe telquist.dll LaunchSetup \"C:\\Pkg\\Setup\\setup.exe\" /coinst /prn\"P1\""});
  // The process is created from the full rundll32 path, although the command line begins with the
  // bare program name.
  EXPECT_EQ(qarplat_processes().at(0).application, u"C:\\Windows\\system32\\rundll32.exe");
  EXPECT_FALSE(ReadRegistryText(kHandOffKey, u"NEWPrinterName"));
}

struct VersionCase {
  const char* label;
  DWORD platform, major, minor;
  bool version_fails;
  // Whether the Windows 6 way (store the name, launch at the finish-install action) is expected.
  bool windows6;
};

class PerVersion : public CoInstaller, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(PerVersion, SelectsTheWayOfWorking) {
  const VersionCase& c = GetParam();
  qarplat_set_version(c.platform, c.major, c.minor);
  qarplat_version_fails(c.version_fails);
  ScriptPrinters({}, {u"P1"});
  EXPECT_EQ(InstallDevice(), NO_ERROR);
  EXPECT_EQ(ReadRegistryText(kHandOffKey, u"NEWPrinterName").has_value(), c.windows6);
  EXPECT_EQ(Launches().size(), c.windows6 ? 0u : 1u);

  EXPECT_EQ(CoInstallerMain(DIF_NEWDEVICEWIZARD_FINISHINSTALL, set_, &device_, nullptr), NO_ERROR);
  // FlagsEx is compared exactly, so on other versions the wizard step must leave the parameters
  // untouched.
  EXPECT_EQ(qarplat_setup_device(set_)->params.FlagsEx,
            c.windows6 ? DI_FLAGSEX_FINISHINSTALL_ACTION : 0u);
  // Counts launches up to here, so that only the finish-install action and the calls after it are
  // measured.
  const size_t launches = Launches().size();
  EXPECT_EQ(CoInstallerMain(DIF_FINISHINSTALL_ACTION, set_, &device_, nullptr), NO_ERROR);
  EXPECT_EQ(Launches().size(), launches + (c.windows6 ? 1 : 0));
  // Other function codes must return NO_ERROR and start nothing.
  for (DI_FUNCTION other : {0x01u, 0x03u, 0x1Du, 0x2Bu, 0xFFu}) {
    EXPECT_EQ(CoInstallerMain(other, set_, &device_, nullptr), NO_ERROR);
  }
  EXPECT_EQ(Launches().size(), launches + (c.windows6 ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PerVersion,
    ::testing::Values(VersionCase{"Nt60", VER_PLATFORM_WIN32_NT, 6, 0, false, true},
                      VersionCase{"Nt62", VER_PLATFORM_WIN32_NT, 6, 2, false, true},
                      VersionCase{"Nt51", VER_PLATFORM_WIN32_NT, 5, 1, false, false},
                      VersionCase{"Nt100", VER_PLATFORM_WIN32_NT, 10, 0, false, false},
                      VersionCase{"Win9x", VER_PLATFORM_WIN32_WINDOWS, 4, 90, false, false},
                      VersionCase{"Unreadable", VER_PLATFORM_WIN32_NT, 6, 2, true, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(CoInstaller, AFailedInstallStepKeepsItsResultAndDoesNothing) {
  // Both ways of working are checked: major 6 stores the name and major 5 launches the gate.
  for (DWORD major : {6u, 5u}) {
    qarplat_set_version(VER_PLATFORM_WIN32_NT, major, 0);
    ScriptPrinters({u"A"}, {u"A", u"P1"});
    // The failed result comes back unchanged, and neither way runs after it.
    EXPECT_EQ(InstallDevice(kInstallFailed), kInstallFailed);
  }
  EXPECT_FALSE(ReadRegistryText(kHandOffKey, u"NEWPrinterName"));
  EXPECT_TRUE(qarplat_processes().empty());
}

TEST_F(CoInstaller, NoSnapshotMeansNoPostProcessing) {
  // The snapshot's spooler call fails, so there is nothing to compare after the install.
  qarplat_spooler_fail_next(ERROR_ACCESS_DENIED);
  COINSTALLER_CONTEXT_DATA context{};
  // PrivateData is preset to a non-null value so that the test can see pre-processing clear it.
  context.PrivateData = &context;
  EXPECT_EQ(CoInstallerMain(DIF_INSTALLDEVICE, set_, &device_, &context), NO_ERROR);
  EXPECT_EQ(context.PrivateData, nullptr);
}

TEST_F(CoInstaller, NoAddedPrinterStoresNothing) {
  // "a" differs from "A" only in case and is not counted as added. An empty list after the install
  // adds nothing either.
  ScriptPrinters({u"A"}, {u"a"});
  EXPECT_EQ(InstallDevice(), NO_ERROR);
  ScriptPrinters({u"A"}, {});
  EXPECT_EQ(InstallDevice(), NO_ERROR);
  EXPECT_FALSE(ReadRegistryText(kHandOffKey, u"NEWPrinterName"));
}

// The device starts with set bits and a driver path that the wizard step must keep.
TEST_F(CoInstaller, TheFinishInstallFlagKeepsTheOtherParameters) {
  QarPlatDevice config;
  config.params.Flags = 0x10;
  config.params.FlagsEx = 0x100;
  config.params.DriverPath[0] = u'X';
  SP_DEVINFO_DATA device{};
  HDEVINFO set = AddDevice(kInf, &device, config);
  EXPECT_EQ(CoInstallerMain(DIF_NEWDEVICEWIZARD_FINISHINSTALL, set, &device, nullptr), NO_ERROR);
  const QarPlatDevice* after = qarplat_setup_device(set);
  EXPECT_EQ(after->params.Flags, 0x10u);
  // 0x100 | 0x8 = 0x108: the finish-install bit is OR-ed in and the existing FlagsEx bit stays.
  EXPECT_EQ(after->params.FlagsEx, 0x108u);
  EXPECT_EQ(after->params.DriverPath[0], u'X');

  // When the device's install parameters cannot be read, nothing is written, yet the step still
  // returns NO_ERROR.
  config.params_error = ERROR_INVALID_HANDLE;
  set = AddDevice(kInf, &device, config);
  EXPECT_EQ(CoInstallerMain(DIF_NEWDEVICEWIZARD_FINISHINSTALL, set, &device, nullptr), NO_ERROR);
  EXPECT_EQ(qarplat_setup_device(set)->params.FlagsEx, 0x100u);
}

}  // namespace
