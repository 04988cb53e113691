// A helper program started by the library as a child process that talks to it over one duplex
// channel. The POSIX form starts it with clone, which gives a pidfd, and a socket pair
// (child_process.cpp); the Windows form with CreateProcessW and a named pipe
// (child_process_win.cpp). Only the child's channel is open in it besides standard input, output
// and error (the null device, or for error output the caller's own when asked), so it inherits no
// descriptor or handle of the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A started child. `handle` names this process alone for as long as it is open (a pidfd here; the
// process handle on Windows): the child is ended and collected through it, never through its id,
// which the host may already have collected and the system handed to another process.
struct QarChildProcess {
  int handle = -1;
  int process_id = -1;  // for log lines and tests
  int channel = -1;
};

// Starts `path` with the arguments (null-terminated list, the program name first) and exactly the
// environment given ("NAME=value" strings, null-terminated; nothing of the caller's own); the child
// finds its end of the channel through QarChildChannel. The child ends when the thread that started
// it ends (on Windows, when the host does), so children that must outlive a thread are started from
// one that lives as long as they are needed. False when the program cannot be started.
bool QarStartChildProcess(const char* path, const char* const* arguments,
                          const char* const* environment, bool share_error_output,
                          QarChildProcess* out);
// In the child: its end of the channel (descriptor 3; on Windows its standard input).
int QarChildChannel();
// In a child that will hold secrets: no core dump, and no process of the same user without the
// debugging right (CAP_SYS_PTRACE; on Windows SeDebugPrivilege) may read its memory. Best effort.
void QarKeepMemoryPrivate();

// Results of the channel calls.
enum QarChannelResult : int {
  kQarChannelOk = 0,
  kQarChannelClosed = 1,  // the other end is gone, or the channel failed
  kQarChannelTimedOut = 2,
};

// A point of the monotonic clock in milliseconds, for the deadlines below.
int64_t QarChannelClock();
// Writes all `length` bytes before the deadline. Never raises a signal when the other end is gone.
QarChannelResult QarChannelWrite(int channel, const void* data, size_t length, int64_t deadline);
// Reads exactly `length` bytes before the deadline (a deadline below 0 waits without limit).
QarChannelResult QarChannelRead(int channel, void* data, size_t length, int64_t deadline);
// Whether the other end has closed or something waits to be read, without waiting.
bool QarChannelReadable(int channel);
// Waits until the other end has closed the channel (its process may have ended), or this end has
// been shut.
void QarChannelWaitClosed(int channel);
// Shuts this end for both directions without closing it.
void QarChannelShut(int channel);
void QarCloseChannel(int channel);

// Ends the child at once; it then ends with kQarChildKilledExitCode. Nothing once it is collected.
void QarKillChildProcess(const QarChildProcess& child);
inline constexpr int kQarChildKilledExitCode = 128 + 9;
// Waits for the child to end and collects it, then closes its handle. *exit_code: its exit status,
// or 128 + the signal that ended it (0 when the host collected it first). With `wait_ms` 0 it does
// not wait; below 0 without limit. False while the child still runs.
bool QarWaitChildProcess(QarChildProcess* child, int wait_ms, int* exit_code);
// Closes this process's channel and handle of a child that stays another process's (after a fork).
void QarForgetChildProcess(QarChildProcess* child);

// Calls `prepare` in the thread that forks, just before, then `parent` in the parent and `child` in
// the new process just after. A Windows process has no fork; there this does nothing.
bool QarOnFork(void (*prepare)(), void (*parent)(), void (*child)());

// Whether the process is ending with other threads already gone (Windows ends them before it
// unloads the libraries at process exit): a lock one of them held stays held, so nothing may
// take a lock or join a thread. Always false where the other threads outlive the exit handlers.
bool QarProcessExiting();

// Whether `path` names a program this process may run and trust with secrets: a file it may run
// that nobody but its owner can write, in a folder of which the same holds, each owned by root or
// by this process's user, so that nobody else can change or replace it. Otherwise *why says what
// fails. On Windows only that the file exists: there the folder's access list rules, which the
// installer sets.
bool QarIsTrustedProgram(const char* path, std::string* why);
// The absolute path of the loaded module (the library or the program) that holds `address`; call
// it while the module loads, as a relative name is taken from the current directory.
bool QarModuleFileOf(const void* address, std::string* path);
