// A host program for the wine tests: GETs of sysLocation.0 from a private agent on 127.0.0.1,
// over SNMPv1 and as each SNMPv3 user of the agent, through corvane.dll's exports. Prints one
// line per case: its name, the status and the value, for the test to hold against snmpget.
// With a second port, where nothing listens, one more line: "closed <status>" of an SNMPv1 GET
// there (no answer: -203 after its tries, whatever port-unreachable report comes back).
//   host_get <port> [<closed port>]
#include <cstdio>
#include <cstdlib>

#include "corvane/corvane.h"
#include "support/host_objects.h"

namespace {

constexpr const char* kSysLocation = "1.3.6.1.2.1.1.6";

struct Case {
  const char* name;
  QarUsmParams usm;  // user_name null: SNMPv1
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <port> [<closed port>]\n", argv[0]);
    return 2;
  }
  const auto port = static_cast<uint16_t>(std::atoi(argv[1]));
  const char* auth = "authpass123";
  const char* priv = "privpass123";
  const Case cases[] = {
      {"v1", {nullptr, 0, 0, 0, nullptr, nullptr, nullptr}},
      {"noauthuser", {"noauthuser", kNoAuthNoPriv, 0, 0, nullptr, nullptr, nullptr}},
      {"md5only", {"md5only", kAuthNoPriv, kAuthMd5, 0, auth, nullptr, nullptr}},
      {"md5des", {"md5des", kAuthPriv, kAuthMd5, kPrivDes, auth, priv, nullptr}},
      {"shaaes", {"shaaes", kAuthPriv, kAuthSha, kPrivAes, auth, priv, nullptr}},
      {"nosuchuser", {"nosuchuser", kAuthNoPriv, kAuthSha, 0, auth, nullptr, nullptr}},
  };
  for (const Case& c : cases) {
    Device d;
    QarUsmParams usm = c.usm;
    const bool v3 = usm.user_name != nullptr;
    char text[kQarMaxStringLength + 1] = "";
    int status = d.data == nullptr ? -1
                                   : d->open("127.0.0.1", kAddressIPv4, port, v3 ? 2 : 1,
                                             v3 ? &usm : nullptr, 2000, 1, 0);
    if (status == kOk) status = d->add_oid(kSysLocation, true);
    if (status == kOk) status = d->get_string(text);
    std::printf("%s %d %s\n", c.name, status, text);
  }
  if (argc == 3) {
    Device d;
    char text[kQarMaxStringLength + 1] = "";
    int status = d->open("127.0.0.1", kAddressIPv4, static_cast<uint16_t>(std::atoi(argv[2])), 1,
                         nullptr, 300, 1, 0);
    if (status == kOk) status = d->add_oid(kSysLocation, true);
    if (status == kOk) status = d->get_string(text);
    std::printf("closed %d\n", status);
  }
  return 0;
}
