// What the kernel holds for a socket of the Windows Sockets stand-in (a SOCKET is its
// descriptor), read with the POSIX headers, which the stand-in's Windows names keep out of the
// tests that include them.
#pragma once

// Whether the kernel queues ICMP errors for the socket (IP_RECVERR, IPV6_RECVERR for IPv6); -1
// when it cannot be read.
int posix_reports_errors(int fd, bool ipv6);
