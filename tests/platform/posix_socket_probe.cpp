#include "posix_socket_probe.h"

#include <netinet/in.h>
#include <sys/socket.h>

int posix_reports_errors(int fd, bool ipv6) {
  int value = 0;
  socklen_t length = sizeof value;
  if (::getsockopt(fd, ipv6 ? IPPROTO_IPV6 : IPPROTO_IP, ipv6 ? IPV6_RECVERR : IP_RECVERR, &value,
                   &length) != 0)
    return -1;
  return value;
}
