// A host that forks after an SNMPv3 GET through libcorvane. The child runs a GET of its own and
// ends by returning from main, so that the library's static objects are destroyed in it; the
// parent waits for the child (at most a minute), then runs one more GET. Exit status: 0 when all
// went well; 2 the parent's first GET failed, 3 fork failed, 4 the child's GET failed, 5 the child
// did not end, 6 the child ended otherwise than with 0, 7 the parent's last GET failed, 8 another
// thread of the parent never came to rest.
//   forking_host <port of an agent on 127.0.0.1 with user shaaes>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/host_v3_get.h"
#include "support/wait_until.h"

namespace {

// Whether every other thread of this process sleeps.
bool other_threads_sleep() {
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return false;
  const std::string self = std::to_string(gettid());
  bool asleep = true;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.' || entry->d_name == self) continue;
    asleep &= process_state(std::string("/proc/self/task/") + entry->d_name) == 'S';
  }
  closedir(dir);
  return asleep;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  auto port = static_cast<uint16_t>(std::atoi(argv[1]));
  if (!host_authpriv_get(port)) return 2;
  // AddressSanitizer's allocator (of this toolchain) is not locked across fork, so a fork while
  // another thread allocates, as the pool's thread may after the GET, can give the child an
  // allocator lock that nobody will release; glibc's own malloc has no such gap.
  if (!wait_until(other_threads_sleep)) return 8;
  pid_t child = fork();
  if (child < 0) return 3;
  if (child == 0) return host_authpriv_get(port) ? 0 : 4;
  int status = 0;
  if (!wait_until([&] { return waitpid(child, &status, WNOHANG) == child; })) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return 5;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 6;
  return host_authpriv_get(port) ? 0 : 7;
}
