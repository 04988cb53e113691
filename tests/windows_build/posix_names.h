// Force-included by check_corvane_sources.sh: what mingw-w64 offers of POSIX beyond the Windows
// C run-time is hidden, so that a call to it fails the check.
#pragma once

// The CRT's POSIX-named aliases (access, strcasecmp, unlink ...). winpthreads, under the C++
// thread library, needs pid_t from among them first.
#include <sys/types.h>
#define NO_OLDNAMES 1

// POSIX functions that mingw-w64 adds to the C headers.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#pragma GCC poison fseeko ftello fseeko64 ftello64 fopen64 fdopen fileno strtok_r mkstemp
