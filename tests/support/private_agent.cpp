#include "support/private_agent.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/wait_until.h"

extern char** environ;

namespace {

int bind_udp(int family, uint16_t port, uint16_t* bound) {
  int fd = socket(family, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  sockaddr_storage addr{};
  socklen_t len = 0;
  if (family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&addr);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    len = sizeof(*in);
  } else {
    int on = 1;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof(on));
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&addr);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    in6->sin6_addr = in6addr_loopback;
    len = sizeof(*in6);
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    close(fd);
    return -1;
  }
  if (bound != nullptr) {
    len = sizeof(addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *bound = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&addr)->sin_port
                                     : reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
  }
  return fd;
}

const char kLocation[] =
    "Building 7, third floor, print room beside the east stairwell, rack B, shelf 2, behind the "
    "paper store; ask the front desk for the key to the cabinet";
const char kContact[] =
    "Printer support team, internal extension 4471, on call weekdays from seven to seven; outside "
    "those hours use the facilities desk and leave a callback number";

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
            int out_fd) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_strings(extra_env);
  for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
  std::vector<char*> env;
  for (std::string& e : env_strings) env.push_back(e.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int devnull = open("/dev/null", O_RDWR);
  posix_spawn_file_actions_adddup2(&actions, devnull, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_fd >= 0 ? out_fd : devnull, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, devnull, STDERR_FILENO);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(devnull);
  return pid;
}

}  // namespace

uint16_t free_udp_port(bool also_ipv6) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    uint16_t port = 0;
    int fd4 = bind_udp(AF_INET, 0, &port);
    if (fd4 < 0) return 0;
    int fd6 = also_ipv6 ? bind_udp(AF_INET6, port, nullptr) : -2;
    close(fd4);
    if (fd6 >= 0) close(fd6);
    if (fd6 != -1) return port;
  }
  return 0;
}

bool ipv6_loopback_available() {
  int fd = bind_udp(AF_INET6, 0, nullptr);
  if (fd < 0) return false;
  close(fd);
  return true;
}

PrivateAgentOptions writable_agent_options() {
  PrivateAgentOptions options;
  options.ipv6 = false;
  options.extra_lines = {"sysservices 72", "override -rw 1.3.6.1.2.1.1.6.0 octet_str \"Room 2\"",
                         "override -rw 1.3.6.1.2.1.43.11.1.1.9.1.1 integer 80"};
  return options;
}

const char* PrivateAgent::location_text() { return kLocation; }
const char* PrivateAgent::contact_text() { return kContact; }

PrivateAgent::~PrivateAgent() {
  stop();
  if (why_.empty()) remove_directory();
}

void PrivateAgent::remove_directory() {
  if (dir_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
  dir_.clear();
}

bool PrivateAgent::start(const PrivateAgentOptions& options) {
  stop();
  ipv6_ = options.ipv6 && ipv6_loopback_available();
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = free_udp_port(ipv6_);
    if (port_ == 0) {
      why_ = "no free port";
      return false;
    }
    if (launch(options)) return true;
    // A directory or process that cannot be made; a port that did not answer is tried again.
    if (!why_.empty()) return false;
    stop();
  }
  why_ = "snmpd did not answer; see its log in " + dir_;
  return false;
}

bool PrivateAgent::restart(const PrivateAgentOptions& options) {
  stop();
  if (launch(options)) return true;
  stop();
  why_ = "snmpd did not answer again on port " + std::to_string(port_) + "; see its log in " + dir_;
  return false;
}

bool PrivateAgent::launch(const PrivateAgentOptions& options) {
  why_.clear();
  remove_directory();
  char tmpl[] = "/tmp/corvane-agent-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    why_ = "mkdtemp failed";
    return false;
  }
  dir_ = tmpl;
  std::ofstream conf(dir_ + "/snmpd.conf");
  conf << "[snmp] persistentDir " << dir_ << "/persist\n";
  if (options.small_messages) conf << "[snmp] sendMessageMaxSize 484\n";
  if (!options.engine_id.empty()) conf << "engineID " << options.engine_id << "\n";
  conf << "rocommunity public 127.0.0.1\n"
          "rwcommunity private 127.0.0.1\n"
          "rocommunity6 public ::1\n"
          "rwcommunity6 private ::1\n"
          "view systemonly included .1.3.6.1.2.1.1\n"
          "rocommunity sysonly 127.0.0.1 -V systemonly\n"
       << "sysLocation " << kLocation << "\n"
       << "sysContact " << kContact << "\n"
       << "createUser noauthuser\n"
          "createUser md5only MD5 \"authpass123\"\n"
          "createUser md5des MD5 \"authpass123\" DES \"privpass123\"\n"
          "createUser shaaes SHA \"authpass123\" AES \"privpass123\"\n"
          "rouser noauthuser noauth\n"
          "rouser md5only auth\n"
          "rwuser md5des priv\n"
          "rwuser shaaes priv\n"
          "extend big /usr/bin/printf %0600d 7\n";
  for (const std::string& line : options.extra_lines) conf << line << "\n";
  conf.close();
  std::string p = std::to_string(port_);
  std::vector<std::string> argv = {"/usr/sbin/snmpd",
                                   "-f",
                                   "-I",
                                   "-smux",
                                   "-Lf",
                                   dir_ + "/snmpd.log",
                                   "-C",
                                   "-c",
                                   dir_ + "/snmpd.conf",
                                   "-p",
                                   dir_ + "/snmpd.pid",
                                   "udp:127.0.0.1:" + p};
  if (ipv6_) argv.push_back("udp6:[::1]:" + p);
  pid_ = spawn(argv, {"MIBS="}, -1);
  if (pid_ < 0) {
    why_ = "cannot start /usr/sbin/snmpd";
    return false;
  }
  return answers();
}

bool PrivateAgent::answers() {
  // A loaded machine may take its time over the first answer; an agent that ended does not
  // answer at all.
  bool answered = false;
  wait_until([&] {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return true;
    }
    int code = -1;
    run_tool("snmpget",
             {"-v1", "-c", "public", "-r0", "-t1", "-On", "127.0.0.1:" + std::to_string(port_),
              ".1.3.6.1.2.1.1.3.0"},
             &code);
    return answered = code == 0;
  });
  return answered;
}

void PrivateAgent::stop() {
  if (pid_ <= 0) return;
  int handle = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  // A paused agent ends too.
  kill(pid_, SIGTERM);
  kill(pid_, SIGCONT);
  pollfd ended{handle, POLLIN, 0};
  if (handle < 0 || poll(&ended, 1, static_cast<int>(kHangLimit.count())) != 1) kill(pid_, SIGKILL);
  if (handle >= 0) close(handle);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

AgentPause::AgentPause(const PrivateAgent& agent) : pid_(agent.pid()) {
  if (pid_ <= 0) return;
  kill(pid_, SIGSTOP);
  const std::string entry = "/proc/" + std::to_string(pid_);
  stopped_ = wait_until([&] { return process_state(entry) == 'T'; });
}

void AgentPause::resume() {
  if (pid_ > 0) kill(pid_, SIGCONT);
  pid_ = -1;
  stopped_ = false;
}

std::string PrivateAgent::run_tool(const std::string& tool, const std::vector<std::string>& args,
                                   int* exit_code) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::vector<std::string> argv = {tool};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = spawn(argv, {"MIBS=", "MIBDIRS=/nonexistent"}, fds[1]);
  close(fds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(fds[0], buffer, sizeof(buffer))) > 0) out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  if (exit_code != nullptr) *exit_code = (pid > 0 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return out;
}

bool PrivateAgent::set_object(const std::string& oid, const char* type,
                              const std::string& value) const {
  int code = -1;
  run_tool("snmpset",
           {"-v1", "-c", "private", "127.0.0.1:" + std::to_string(port_), oid, type, value}, &code);
  return code == 0;
}

std::string PrivateAgent::object_value(const std::string& oid) const {
  auto lines = tool_lines(
      "snmpget", {"-v1", "-c", "public", "-On", "-Oq", "127.0.0.1:" + std::to_string(port_)}, oid);
  return lines.size() == 1 ? lines[0].second : "(none)";
}

std::vector<std::pair<std::string, std::string>> PrivateAgent::tool_lines(
    const std::string& tool, std::vector<std::string> args, const std::string& oid) {
  args.push_back(oid);
  std::string out = run_tool(tool, args);
  std::vector<std::pair<std::string, std::string>> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] != '.') {
      if (!lines.empty()) lines.back().second += " " + line;
      continue;
    }
    size_t space = line.find(' ');
    std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    lines.emplace_back(line.substr(1, space - 1), value);
  }
  return lines;
}

SilentPort::SilentPort(bool ipv6) { fd_ = bind_udp(ipv6 ? AF_INET6 : AF_INET, 0, &port_); }

SilentPort::~SilentPort() {
  if (fd_ >= 0) close(fd_);
}

const std::vector<std::string>& SilentPort::drain() {
  char buffer[65536];
  for (;;) {
    ssize_t n = recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (n < 0) break;
    seen_.emplace_back(buffer, static_cast<size_t>(n));
  }
  return seen_;
}

bool SilentPort::await_datagram(int limit_ms) {
  pollfd entry{fd_, POLLIN, 0};
  return !seen_.empty() || poll(&entry, 1, limit_ms) == 1;
}

bool start_ipv4_agents(int count, std::vector<std::unique_ptr<PrivateAgent>>* out) {
  for (int i = 0; i < count; ++i) {
    auto agent = std::make_unique<PrivateAgent>();
    PrivateAgentOptions options;
    options.ipv6 = false;
    if (!agent->start(options)) {
      std::fprintf(stderr, "no private agent: %s\n", agent->why().c_str());
      return false;
    }
    out->push_back(std::move(agent));
  }
  return true;
}
