// What the SNMPv3 end-to-end suites share: the agent's users and objects, the address families,
// holders of the host's objects, and the Net-SNMP tool arguments that serve as the reference. Uses
// the public headers only, so that host programs can include it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "corvane/corvane.h"
#include "support/agent_objects.h"
#include "support/agent_suite.h"
#include "support/host_objects.h"
#include "support/private_agent.h"

inline constexpr const char* kAuthPass = "authpass123";
inline constexpr const char* kPrivPass = "privpass123";

// A user of the private agent's configuration.
struct User {
  const char* name;
  int level;
  int auth;
  int priv;
  const char* level_flag;  // snmpget -l
};

inline const User kNoAuth{"noauthuser", kNoAuthNoPriv, 0, 0, "noAuthNoPriv"};
inline const User kMd5Only{"md5only", kAuthNoPriv, kAuthMd5, 0, "authNoPriv"};
inline const User kMd5Des{"md5des", kAuthPriv, kAuthMd5, kPrivDes, "authPriv"};
inline const User kShaAes{"shaaes", kAuthPriv, kAuthSha, kPrivAes, "authPriv"};

struct Family {
  const char* host;
  AddressType type;
  bool ipv6;
};

inline QarUsmParams params_of(const User& user, const char* auth_pass = kAuthPass,
                              const char* priv_pass = kPrivPass) {
  return QarUsmParams{user.name, user.level, user.auth, user.priv, auth_pass, priv_pass, nullptr};
}

// The bytes as text; releases the byte string.
inline std::string text_of(IQarByteString* bytes) {
  std::string out;
  if (bytes != nullptr) {
    if (bytes->get_data() != nullptr) out.assign(bytes->get_data(), bytes->get_length());
    bytes->release();
  }
  return out;
}

// The arguments of a Net-SNMP tool for the user.
inline std::vector<std::string> tool_args(const User& user, const std::string& peer) {
  std::vector<std::string> args = {"-v3", "-u",  user.name, "-l", user.level_flag,
                                   "-On", "-Oq", "-r1",     "-t2"};
  if (user.level != kNoAuthNoPriv) {
    args.insert(args.end(), {"-a", user.auth == kAuthMd5 ? "MD5" : "SHA", "-A", kAuthPass});
  }
  if (user.level == kAuthPriv) {
    args.insert(args.end(), {"-x", user.priv == kPrivDes ? "DES" : "AES", "-X", kPrivPass});
  }
  args.push_back(peer);
  return args;
}

// The dotted text of an OID, read through the public interface.
inline std::string oid_text(IQasOid* oid) {
  IQasOid* copy = oid->clone(nullptr);
  std::string text = text_of(copy->take_prefix_text(SIZE_MAX, nullptr));
  copy->release();
  return text;
}

// The first OID of every PDU of a walk.
inline std::vector<std::string> walk_oids(IQarPtrList<IQasPdu>* list) {
  std::vector<std::string> out;
  QarPtrListPosition<IQasPdu>* pos = list->create_position(nullptr);
  for (IQasPdu* pdu = list->get_at(pos); pdu != nullptr;
       list->move_next(pos), pdu = list->get_at(pos)) {
    out.emplace_back(oid_text(pdu->get_var_bind_list()->get_at(0)->get_oid()));
  }
  list->release_position(pos);
  return out;
}

inline std::vector<std::string> oids_only(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<std::string> out;
  for (const auto& p : pairs) out.push_back(p.first);
  return out;
}

// A suite with its own private agent, reached over SNMPv3 on every family it listens on.
template <typename Suite>
class V3Suite : public AgentSuite<Suite> {
 protected:
  using AgentSuite<Suite>::agent_;

  static std::vector<Family> families() {
    std::vector<Family> out = {{"127.0.0.1", kAddressIPv4, false}};
    if (agent_->has_ipv6()) out.push_back({"::1", kAddressIPv6, true});
    return out;
  }
  // The agent's address as the Net-SNMP tools take it.
  static std::string peer(const Family& f) {
    std::string port = std::to_string(agent_->port());
    return f.ipv6 ? "udp6:[::1]:" + port : "127.0.0.1:" + port;
  }
  static int open_v3(Device& d, const Family& f, QarUsmParams* usm, int timeout = 2000,
                     int retries = 1) {
    return d->open(f.host, f.type, agent_->port(), 2, usm, timeout, retries, 0);
  }
  static int get_string(Device& d, const char* oid, std::string* out) {
    int status = d->add_oid(oid, true);
    if (status != kOk) return status;
    char text[kQarMaxStringLength + 1] = {};
    status = d->get_string(text);
    *out = text;
    return status;
  }
};
