// Test control of the installation-services stand-ins (test-only; compiled into setvane so that
// tests drive the same code the library runs). Every setting stays until the reset.
#pragma once

#include "platform/setupapi.h"
#include "platform/winbase.h"

#include <string>
#include <vector>

// Everything below back to its default: no file root, empty registry and spooler, no devices,
// no windows, no processes, version 2/6.2, an empty event log, the built-in setupapi.dll.
void qarplat_install_services_reset();

// --- Event log: the order of launches, waits, registry deletes and installation waits ---
// "launch <command line>", "wait <program>", "delete <value name>", "pending-installs <timeout>".
void qarplat_log_event(std::string event);
std::vector<std::string> qarplat_events();

// --- Files: Windows paths live under a host folder ---
// "C:\Pkg\a.ini" is <root>/C/Pkg/a.ini; each component is matched case-insensitively against the
// entries that exist, "." and ".." are resolved by name. An empty root: no file exists.
void qarplat_set_file_root(const std::string& host_folder);
// The host path of a Windows path, or "" when there is no root.
std::string qarplat_map_path(LPCWSTR windows_path);

// --- Registry ---
// Opening or creating this key (or one below it) with a write right fails with ERROR_ACCESS_DENIED.
void qarplat_registry_protect(LPCWSTR key_path);

// --- Spooler ---
// EnumPrintersW call n lists the printers of lists[n]; the last list stays for later calls.
void qarplat_spooler_script(std::vector<std::vector<std::u16string>> lists);
// The next EnumPrintersW call fails with this error.
void qarplat_spooler_fail_next(DWORD error);
int qarplat_spooler_calls();

// --- Devices ---
struct QarPlatDevice {
  std::u16string inf_path;  // the selected driver's INF (a Windows path)
  bool driver_selected = true;
  std::vector<std::u16string> hardware_ids{u"USBPRINT\\VarnethPCL6"};
  DWORD detail_error = 0;           // SetupDiGetDriverInfoDetailW fails with it
  DWORD params_error = 0;           // SetupDiGetDeviceInstallParamsW fails with it
  SP_DEVINSTALL_PARAMS_W params{};  // the device's install parameters
};
// A new device information set holding one device; `data` receives its record.
HDEVINFO qarplat_setup_add_device(const QarPlatDevice& device, SP_DEVINFO_DATA* data);
// The device's current state (install parameters as the last set call left them).
const QarPlatDevice* qarplat_setup_device(HDEVINFO set);
// CMP_WaitNoPendingInstallEvents hands out these results in order, then WAIT_OBJECT_0.
void qarplat_pending_installs_script(std::vector<DWORD> results);

// --- Windows ---
void qarplat_set_windows(std::vector<std::u16string> titles);
int qarplat_window_lookups();

// --- Processes ---
struct QarPlatProcessRecord {
  std::u16string application;  // empty when none was named
  std::u16string command_line;
  DWORD creation_flags;
  BOOL inherit_handles;
  DWORD startup_cb;
  bool had_security;  // process or thread attributes were passed
  bool had_environment;
  bool had_directory;
};
std::vector<QarPlatProcessRecord> qarplat_processes();
// CreateProcessW fails with this error (0: it succeeds).
void qarplat_process_fail(DWORD error);
// Run the named program (mapped onto the file root) as a real process with the command line as
// its one argument, instead of only recording it.
void qarplat_process_run_real(bool run);

// --- OS version ---
void qarplat_set_version(DWORD platform_id, DWORD major, DWORD minor);
void qarplat_version_fails(bool fails);
