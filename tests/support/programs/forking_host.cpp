// A host that forks after an SNMPv3 GET through libcorvane. The child runs a GET of its own and
// ends by returning from main, so that the library's static objects are destroyed in it; the
// parent waits at most 20 s for the child, then runs one more GET. Exit status: 0 when all went
// well; 2 the parent's first GET failed, 3 fork failed, 4 the child's GET failed, 5 the child
// did not end, 6 the child ended otherwise than with 0, 7 the parent's last GET failed.
//   forking_host <port of an agent on 127.0.0.1 with user shaaes>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "support/host_v3_get.h"

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  auto port = static_cast<uint16_t>(std::atoi(argv[1]));
  if (!host_authpriv_get(port)) return 2;
  // The GET has just started the pool's thread. AddressSanitizer's allocator (of this
  // toolchain) is not locked across fork, so a fork while that thread is still starting can give
  // the child an allocator lock that nobody will release; glibc's own malloc has no such gap.
  usleep(500000);
  pid_t child = fork();
  if (child < 0) return 3;
  if (child == 0) return host_authpriv_get(port) ? 0 : 4;
  int status = 0;
  pid_t ended = 0;
  for (int waited_ms = 0; (ended = waitpid(child, &status, WNOHANG)) == 0 && waited_ms < 20000;
       waited_ms += 10) {
    usleep(10000);
  }
  if (ended != child) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return 5;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 6;
  return host_authpriv_get(port) ? 0 : 7;
}
