// The socket library, loaded on first use and called only through entry points bound by name:
// "ws2_32.dll", or "wsock32.dll" when that is missing. The protocol-independent name service
// (getaddrinfo, getnameinfo, freeaddrinfo) is optional; with it the binding reports an extended
// API.
#pragma once

#include "platform/winsock2.h"
#include "platform/ws2tcpip.h"

namespace NQarSocketAPI {

// Null until bound. Call them only after load() (or a start-up) succeeded.
extern LPFN_WSASTARTUP WSAStartup;
extern LPFN_WSACLEANUP WSACleanup;
extern LPFN_WSAGETLASTERROR WSAGetLastError;
extern LPFN_SOCKET socket;
extern LPFN_BIND bind;
extern LPFN_HTONS htons;
extern LPFN_NTOHS ntohs;
extern LPFN_GETSOCKNAME getsockname;
extern LPFN_GETHOSTNAME gethostname;
extern LPFN_GETHOSTBYNAME gethostbyname;
extern LPFN_GETSOCKOPT getsockopt;
extern LPFN_SETSOCKOPT setsockopt;
extern LPFN_INET_ADDR inet_addr;
extern LPFN_INET_NTOA inet_ntoa;
extern LPFN_SENDTO sendto;
extern LPFN_RECVFROM recvfrom;
extern LPFN_SELECT select;
extern LPFN_CLOSESOCKET closesocket;
extern LPFN_GETHOSTBYADDR gethostbyaddr;
extern LPFN_GETSERVBYNAME getservbyname;
extern LPFN_GETADDRINFO getaddrinfo;
extern LPFN_GETNAMEINFO getnameinfo;
extern LPFN_FREEADDRINFO freeaddrinfo;
// Optional too (not in "wsock32.dll"); null when missing.
extern LPFN_WSAIOCTL WSAIoctl;

// Loads and binds once per process: 0; -10 when neither library loads; -1 when a required entry
// point (or an optional one, for another reason than its absence) cannot be bound. A failed
// binding frees the module and leaves every pointer null; the next load tries again.
int load();
// Binds every entry point from `module`: 0 or -1. Called by load() under the binding lock.
int set_api(HMODULE module);
bool is_loaded();
// False also when no socket library can be loaded.
bool has_extended_api();
// load(), then WSAStartup 1.1 (2.2): 0, load's failure, or -1 when WSAStartup fails.
int startup_v11();
int startup_v22();
// Balances one successful start-up.
void cleanup();

}  // namespace NQarSocketAPI
