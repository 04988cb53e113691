/*
 * Tests LaunchSetupW, which starts the installer named in a command line only once the gate allows
 * it. For commands carrying the /coinst /prn" marker, the gate reads a window-name list from
 * telquist.ini beside the installer and sleeps 2000 ms at a time while a listed window exists. A
 * timeout from CMP_WaitNoPendingInstallEvents in setupapi.dll keeps the installer from starting. A
 * fake Sleep hook counts each wait and clears the window list after a set number of sleeps, so
 * every wait ends without real time passing.
 */
#include "coinstaller/setup_launch_gate.h"

#include "coinstaller/coinstaller_text.h"
#include "coinstaller/install_fixture.h"
#include "platform/module_table.h"
#include "setvane.h"

namespace {

// The fake clock: every Sleep is counted, and after `g_windows_close_after` sleeps the windows go.
std::vector<DWORD> g_sleeps;
// Zero never closes the windows, since the count is at least one after each push.
size_t g_windows_close_after = 0;

void CountingSleep(DWORD milliseconds) {
  g_sleeps.push_back(milliseconds);
  if (g_sleeps.size() == g_windows_close_after) qarplat_set_windows({});
}

class LaunchGate : public InstallFixture {
 protected:
  // The globals outlive each test, so they are reset before the hook is installed.
  void SetUp() override {
    InstallFixture::SetUp();
    g_sleeps.clear();
    g_windows_close_after = 0;
    qarplat_set_sleep_hook(&CountingSleep);
  }

  // Taken by value so that data() hands LaunchSetupW a writable buffer of its own. The first two
  // arguments are null and the last is 1.
  void Launch(std::u16string command) { LaunchSetupW(nullptr, nullptr, command.data(), 1); }

  static std::vector<std::u16string> Started() {
    std::vector<std::u16string> lines;
    for (const auto& record : qarplat_processes()) lines.push_back(record.command_line);
    return lines;
  }

  const std::u16string command_ = u"C:\\Pkg\\setup.exe /coinst /prn\"P1\"";
};

TEST_F(LaunchGate, WaitsWhileAListedWindowExistsThenStarts) {
  // Entry 2 is empty and is skipped, while number=3 still makes entry 3 count. Explorer is not
  // listed, so only Found New Hardware holds the launch, for three sleeps.
  WriteFile("C:\\Pkg\\telquist.ini",
            "[APW Window Name]\nnumber=3\n1=Add Printer Wizard\n2=\n3=Found New Hardware\n");
  qarplat_set_windows({u"Explorer", u"Found New Hardware"});
  g_windows_close_after = 3;
  Launch(command_);
  EXPECT_EQ(g_sleeps, (std::vector<DWORD>{2000, 2000, 2000}));
  EXPECT_EQ(Started(), std::vector<std::u16string>{command_});
  auto record = qarplat_processes().at(0);
  EXPECT_EQ(record.application, u"C:\\Pkg\\setup.exe");
  EXPECT_EQ(record.creation_flags, CREATE_NEW_CONSOLE);
  EXPECT_EQ(qarplat_events().front(), "pending-installs 4294967295");
}

TEST_F(LaunchGate, AQuotedPathWithABlankIsTheProgramAndFindsItsList) {
  WriteFile("C:\\Printer Pkg\\telquist.ini", "[APW Window Name]\nnumber=1\n1=Wizard\n");
  qarplat_set_windows({u"Wizard"});
  g_windows_close_after = 1;
  // The quotes around the path are dropped for the application name and for finding telquist.ini,
  // but the command line is passed unchanged.
  const std::u16string command = u"\"C:\\Printer Pkg\\setup.exe\" /coinst /prn\"P1\"";
  Launch(command);
  EXPECT_EQ(g_sleeps, std::vector<DWORD>{2000});
  EXPECT_EQ(Started(), std::vector<std::u16string>{command});
  EXPECT_EQ(qarplat_processes().at(0).application, u"C:\\Printer Pkg\\setup.exe");
}

TEST_F(LaunchGate, NoWindowWaitWithoutAUsableList) {
  struct Case {
    const char* ini;  // null: no telquist.ini
    int lookups;
  };
  // The first five cases give no usable list: no file, no number, number=0, only an empty entry,
  // or a single name at 257, beyond the 256 entries read. The last case has a name that no window
  // matches, so it is looked up once but never waited on.
  const Case cases[] = {
      {nullptr, 0},
      {"[APW Window Name]\n1=Wizard\n", 0},
      {"[APW Window Name]\nnumber=0\n1=Wizard\n", 0},
      {"[APW Window Name]\nnumber=2\n1=\n", 0},
      {"[APW Window Name]\nnumber=300\n257=Wizard\n", 0},
      {"[APW Window Name]\nnumber=1\n1=Other Wizard\n", 1},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(HostPath("C:\\Pkg\\telquist.ini"));
    if (c.ini != nullptr) WriteFile("C:\\Pkg\\telquist.ini", c.ini);
    qarplat_install_services_reset();
    qarplat_set_file_root(root_.string());
    qarplat_set_windows({u"Wizard"});
    Launch(command_);
    // g_sleeps is not cleared between cases, so a sleep in one case would also show in every later
    // case.
    EXPECT_TRUE(g_sleeps.empty()) << (c.ini ? c.ini : "no ini");
    EXPECT_EQ(qarplat_window_lookups(), c.lookups) << (c.ini ? c.ini : "no ini");
    EXPECT_EQ(Started().size(), 1u);
  }
}

TEST_F(LaunchGate, ALongListIsCheckedAsFarAsTheGateHoldsIt) {
  // Counts from 257 up to 4294967295 still read the entries the gate holds, entry 256 included.
  const char* const lists[] = {
      "[APW Window Name]\nnumber=257\n1=Wizard\n",
      "[APW Window Name]\nnumber=100000\n1=Wizard\n",
      "[APW Window Name]\nnumber=4294967295\n1=Wizard\n",
      "[APW Window Name]\nnumber=300\n256=Wizard\n",
  };
  for (const char* list : lists) {
    WriteFile("C:\\Pkg\\telquist.ini", list);
    qarplat_install_services_reset();
    qarplat_set_file_root(root_.string());
    qarplat_set_windows({u"Wizard"});
    g_sleeps.clear();
    g_windows_close_after = 1;
    Launch(command_);
    EXPECT_EQ(g_sleeps, std::vector<DWORD>{2000}) << list;
    EXPECT_EQ(Started(), std::vector<std::u16string>{command_}) << list;
  }
}

TEST_F(LaunchGate, PendingInstallationsDecideWhetherToStart) {
  // Only WAIT_TIMEOUT stops the start; WAIT_FAILED, a missing export or a missing setupapi.dll all
  // let the installer run.
  qarplat_pending_installs_script({WAIT_TIMEOUT});
  Launch(command_);
  EXPECT_TRUE(Started().empty());
  EXPECT_EQ(qarplat_module_load_count("setupapi.dll"), 0);

  qarplat_pending_installs_script({WAIT_FAILED});
  Launch(command_);
  EXPECT_EQ(Started().size(), 1u);

  qarplat_export_remove("setupapi.dll", "CMP_WaitNoPendingInstallEvents");
  Launch(command_);
  qarplat_module_remove("setupapi.dll");
  Launch(command_);
  EXPECT_EQ(Started().size(), 3u);
}

TEST_F(LaunchGate, ACommandWithoutTheMarkerStartsAsItIsWithoutWindowWait) {
  WriteFile("C:\\Pkg\\telquist.ini", "[APW Window Name]\nnumber=1\n1=Wizard\n");
  qarplat_set_windows({u"Wizard"});
  Launch(u"C:\\Pkg\\setup.exe /prn P1");
  EXPECT_EQ(qarplat_window_lookups(), 0);
  auto records = qarplat_processes();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].application, u"");
  EXPECT_EQ(records[0].command_line, u"C:\\Pkg\\setup.exe /prn P1");
}

TEST_F(LaunchGate, ACommandTooLongToExamineIsNotStarted) {
  // A 500-unit directory makes the command too long to start, and a null command is not started
  // either.
  std::u16string path = u"C:\\" + std::u16string(500, u'p') + u"\\setup.exe";
  Launch(path + u" /coinst /prn\"P1\"");
  EXPECT_TRUE(Started().empty());
  LaunchSetupW(nullptr, nullptr, nullptr, 1);
  EXPECT_TRUE(Started().empty());
}

TEST(GateIniPath, IsBesideTheInstallerBeforeTheMarker) {
  struct Case {
    std::u16string command;
    std::u16string expected;  // empty: none
  };
  // The path ends before the first marker, even when the printer name repeats the marker. With 243
  // p's the ini path is 3 + 243 + 1 + 12 = 259 units. With 246 it would be 262, and the call
  // returns 0 and leaves the buffer empty.
  const Case cases[] = {
      {u"C:\\Pkg\\setup.exe /coinst /prn\"P1\"", u"C:\\Pkg\\telquist.ini"},
      {u"C:\\Program Files\\Pkg\\setup.exe /coinst /prn\"P /coinst /prn\"",
       u"C:\\Program Files\\Pkg\\telquist.ini"},
      // The path as the rundll32 launch quotes it.
      {u"\"C:\\Printer Pkg\\setup.exe\" /coinst /prn\"P1\"", u"C:\\Printer Pkg\\telquist.ini"},
      {u"C:\\Pkg\\setup.exe /coinst /prn P1", u""},
      {u"setup.exe /coinst /prn\"P1\"", u""},
      {u"C:\\" + std::u16string(246, u'p') + u"\\setup.exe /coinst /prn\"P1\"", u""},
      {u"C:\\" + std::u16string(243, u'p') + u"\\setup.exe /coinst /prn\"P1\"",
       u"C:\\" + std::u16string(243, u'p') + u"\\telquist.ini"},
  };
  SetupLaunchGate gate;
  for (const Case& c : cases) {
    WCHAR path[kTextCapacity] = {};
    EXPECT_EQ(gate.MakeGateIniPath(c.command.c_str(), path), c.expected.empty() ? 0 : 1)
        << Utf8(c.command);
    EXPECT_EQ(std::u16string(path), c.expected);
  }
  EXPECT_EQ(gate.MakeGateIniPath(cases[0].command.c_str(), nullptr), 0);
}

TEST(PendingInstalls, TimeoutIsTheOnlyReasonToHoldBack) {
  qarplat_install_services_reset();
  SetupLaunchGate gate;
  qarplat_pending_installs_script({WAIT_TIMEOUT, WAIT_OBJECT_0});
  EXPECT_EQ(gate.WaitNoPendingInstalls(), 1);
  EXPECT_EQ(gate.WaitNoPendingInstalls(), 0);
  qarplat_module_remove("setupapi.dll");
  EXPECT_EQ(gate.WaitNoPendingInstalls(), 0);
  // A plain TEST has no fixture to undo the removal of setupapi.dll, so the services are reset
  // before leaving.
  qarplat_install_services_reset();
}

}  // namespace
