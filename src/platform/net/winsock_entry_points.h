// The stand-in implementations behind the exports of "ws2_32.dll" and "wsock32.dll". They use the
// Windows records of winsock_abi.h and never see a POSIX socket header's names, so this header may
// be included next to platform/winsock2.h.
#pragma once

#include "platform/winsock_abi.h"

namespace qarws {

// Returns its error directly; a successful call raises the count reported by
// qarplat_winsock_startup_count, and WSACleanup lowers it.
int ws_WSAStartup(uint16_t version_requested, WSADATA* data);
int ws_WSACleanup();
int ws_WSAGetLastError();
void ws_WSASetLastError(int error);
SOCKET ws_socket(int af, int type, int protocol);
int ws_bind(SOCKET s, const sockaddr* name, int namelen);
uint16_t ws_htons(uint16_t value);
uint16_t ws_ntohs(uint16_t value);
uint32_t ws_htonl(uint32_t value);
uint32_t ws_ntohl(uint32_t value);
int ws_getsockname(SOCKET s, sockaddr* name, int* namelen);
int ws_getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen);
int ws_setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);
uint32_t ws_inet_addr(const char* text);
char* ws_inet_ntoa(in_addr address);
int ws_sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen);
int ws_recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen);
int ws_WSAIoctl(SOCKET s, uint32_t code, void* in, uint32_t in_size, void* out, uint32_t out_size,
                uint32_t* returned, void* overlapped, void* completion);
int ws_select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds,
              const timeval* timeout);
int ws_closesocket(SOCKET s);

int ws_gethostname(char* name, int namelen);
// The result points into a per-thread record that the next gethostbyname or gethostbyaddr on the
// same thread overwrites.
hostent* ws_gethostbyname(const char* name);
hostent* ws_gethostbyaddr(const char* addr, int len, int type);
servent* ws_getservbyname(const char* name, const char* proto);
// Returns its error and also sets it as the last error; the list belongs to the caller and must be
// released with ws_freeaddrinfo.
int ws_getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result);
// IPv6 scopes are written as numbers, as in "fe80::1%2".
int ws_getnameinfo(const sockaddr* address, int address_length, char* host, uint32_t host_size,
                   char* service, uint32_t service_size, int flags);
void ws_freeaddrinfo(addrinfo* list);

}  // namespace qarws
