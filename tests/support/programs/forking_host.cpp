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

#include "corvane/corvane.h"

namespace {

bool authpriv_get(uint16_t port) {
  QarUsmParams usm{"shaaes", 2, 2, 2, "authpass123", "privpass123", nullptr};
  IQarGetData* data = qar_create_get_data(nullptr);
  if (data == nullptr) return false;
  char text[kQarMaxStringLength + 1];
  bool ok = data->open("127.0.0.1", kAddressIPv4, port, 2, &usm, 2000, 1, 0) == 0 &&
            data->add_oid("1.3.6.1.2.1.1.6", true) == 0 && data->get_string(text) == 0;
  data->release();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  auto port = static_cast<uint16_t>(std::atoi(argv[1]));
  if (!authpriv_get(port)) return 2;
  pid_t child = fork();
  if (child < 0) return 3;
  if (child == 0) return authpriv_get(port) ? 0 : 4;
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
  return authpriv_get(port) ? 0 : 7;
}
