// A host that loads libcorvane at run time: dlopen, optionally a change of directory, one GET of
// sysLocation.0 from a private agent on 127.0.0.1 (SNMPv1 community "public", or SNMPv3 user
// shaaes) on a thread of its own that then ends, dlclose from the main thread, and the end of the
// process.
//   loading_host <library> <port> <v1|v3> [<directory to change into after loading>]
// Prints "status=N" for the GET. Exit status: 0 when the GET succeeded and the library unloaded;
// 2 usage, 3 the library or its factory was not found, 4 the GET failed, 5 dlclose failed.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "corvane/corvane.h"

namespace {

int get_location(IQarGetData* data, uint16_t port, bool v3) {
  QarUsmParams usm{"shaaes", 2, 2, 2, "authpass123", "privpass123", nullptr};
  int status = v3 ? data->open("127.0.0.1", kAddressIPv4, port, 2, &usm, 2000, 1, 0)
                  : (data->set_community("public"),
                     data->open("127.0.0.1", kAddressIPv4, port, 0, nullptr, 2000, 1, 0));
  if (status == 0) status = data->add_oid("1.3.6.1.2.1.1.6", true);
  char text[kQarMaxStringLength + 1];
  if (status == 0) status = data->get_string(text);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) return 2;
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 3;
  }
  auto create =
      reinterpret_cast<decltype(&qar_create_get_data)>(dlsym(library, "_Z19qar_create_get_dataPi"));
  if (create == nullptr) return 3;
  if (argc == 5 && chdir(argv[4]) != 0) return 2;
  int status = -1;
  std::thread([&] {
    IQarGetData* data = create(nullptr);
    if (data == nullptr) return;
    status = get_location(data, static_cast<uint16_t>(std::atoi(argv[2])),
                          std::strcmp(argv[3], "v3") == 0);
    data->release();
  }).join();
  std::printf("status=%d\n", status);
  std::fflush(stdout);
  if (status != 0) return 4;
  return dlclose(library) == 0 ? 0 : 5;
}
