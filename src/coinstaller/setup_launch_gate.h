// The rundll32 side of the launch: waits until device installation is idle and the package's
// wizard windows have closed, then starts the installer command line.
#pragma once

#include "platform/windows.h"

class SetupLaunchGate {
 public:
  virtual ~SetupLaunchGate() = default;

  // 0 when the command was not started, 1 once its start was attempted.
  int RunGatedSetup(LPWSTR command_line);
  // Returns (0) once none of the windows listed in the gate INI exists.
  int WaitForListedWindows(LPCWSTR ini_path);
  // "telquist.ini" in the folder of the installer named before the marker; 1 or 0.
  int MakeGateIniPath(LPCWSTR command_line, WCHAR* result);
  // 1 when the wait for pending installations timed out, else 0.
  int WaitNoPendingInstalls();
};
