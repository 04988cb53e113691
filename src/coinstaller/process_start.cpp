/*
 * Wraps CreateProcessW in two ways. StartProcessNoWait starts a process in a new console and
 * closes both handles at once. RunProcessAndWait starts it detached with the caller's startup info
 * and blocks until it exits. Neither reports the child's exit code.
 */
#include "coinstaller/process_start.h"

#include "platform/winbase.h"

BOOL StartProcessNoWait(LPCWSTR program, LPWSTR command_line) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program, command_line, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                      nullptr, &startup, &process)) {
    return FALSE;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return TRUE;
}

BOOL RunProcessAndWait(LPCWSTR program, LPWSTR command_line) {
  if (command_line == nullptr) return FALSE;
  STARTUPINFOW startup{};
  GetStartupInfoW(&startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program, command_line, nullptr, nullptr, FALSE,
                      NORMAL_PRIORITY_CLASS | DETACHED_PROCESS, nullptr, nullptr, &startup,
                      &process)) {
    return FALSE;
  }
  CloseHandle(process.hThread);
  WaitForMultipleObjects(1, &process.hProcess, FALSE, INFINITE);
  CloseHandle(process.hProcess);
  return TRUE;
}
