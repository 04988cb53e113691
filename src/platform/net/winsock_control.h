// Test control of the Windows Sockets stand-in (test-only, like the module table's control API).
#pragma once

// The next `times` calls of the entry point `entry` ("recvfrom", "WSAStartup", ...) fail with the
// WSA error `wsa_error`; `times` < 0 makes every call fail until the reset. Entry points that
// return their error (WSAStartup, getaddrinfo, getnameinfo) return it, the others set it as the
// last error and return their failure value.
void qarplat_winsock_fail(const char* entry, int wsa_error, int times = 1);
// Clears every planned failure and the start-up count.
void qarplat_winsock_reset();
// Successful WSAStartup calls not yet balanced by WSACleanup.
int qarplat_winsock_startup_count();
