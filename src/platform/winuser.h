// Top-level window look-up.
#pragma once

#include "platform/windows.h"

#ifdef _WIN32
#include <winuser.h>
#else

// Finds a top-level window by exact title (a null title or class matches any).
HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name);

#endif  // _WIN32
