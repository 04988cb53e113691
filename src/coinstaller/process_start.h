// Starting the installer or the launch command.
#pragma once

#include "platform/windows.h"

// Starts the command in a new console and returns at once; the process creation's result.
BOOL StartProcessNoWait(LPCWSTR program, LPWSTR command_line);
// Starts the command detached and waits until it exits; the process creation's result.
BOOL RunProcessAndWait(LPCWSTR program, LPWSTR command_line);
