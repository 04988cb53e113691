// A private Net-SNMP agent on loopback for end-to-end tests: started on a free port with its own
// configuration and scratch directory, stopped by its process id.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct PrivateAgentOptions {
  // Adds "[snmp] sendMessageMaxSize 484": the agent answers tooBig to large replies.
  bool small_messages = false;
  // Also listen on udp6:[::1].
  bool ipv6 = true;
  // Extra configuration lines (override, view, ...).
  std::vector<std::string> extra_lines;
  // The text the agent's engine id is built from; empty: the agent's default.
  std::string engine_id;
};

// An agent, on IPv4 only, that managers write to: sysServices.0 is 72, and sysLocation.0
// ("Room 2") and the supply level 1.3.6.1.2.1.43.11.1.1.9.1.1 (80) may be written.
PrivateAgentOptions writable_agent_options();

class PrivateAgent {
 public:
  PrivateAgent() = default;
  ~PrivateAgent();
  PrivateAgent(const PrivateAgent&) = delete;
  PrivateAgent& operator=(const PrivateAgent&) = delete;

  // Starts snmpd and waits until it answers; false (with why()) when it cannot.
  bool start(const PrivateAgentOptions& options = {});
  // Stops the agent and starts it again as if reinstalled: on the same port, with a fresh
  // persistent directory and the new options (a new engine id, for instance).
  bool restart(const PrivateAgentOptions& options);
  void stop();

  uint16_t port() const { return port_; }
  bool has_ipv6() const { return ipv6_; }
  pid_t pid() const { return pid_; }
  const std::string& why() const { return why_; }
  // The agent's scratch directory: removed with the agent, unless its start failed (why() names
  // the log in it).
  const std::string& directory() const { return dir_; }

  // Runs a Net-SNMP command-line tool against this agent and returns its standard output,
  // e.g. run_tool("snmpwalk", {"-v1", "-c", "public", "-On", "127.0.0.1:" + port})
  static std::string run_tool(const std::string& tool, const std::vector<std::string>& args,
                              int* exit_code = nullptr);

  // Runs snmpget/snmpwalk with -On -Oq arguments and the OID appended; one (oid without its
  // leading dot, value without surrounding quotes) pair per variable, continuation lines joined.
  static std::vector<std::pair<std::string, std::string>> tool_lines(const std::string& tool,
                                                                     std::vector<std::string> args,
                                                                     const std::string& oid);

  // As another manager of this agent, on IPv4: snmpset -v1 of one object with the community that
  // may write (whether it succeeded), and the value snmpget -v1 -Oq reads ("(none)" without one).
  bool set_object(const std::string& oid, const char* type, const std::string& value) const;
  std::string object_value(const std::string& oid) const;

  // The sysLocation and sysContact texts the configuration sets (about 150 characters each).
  static const char* location_text();
  static const char* contact_text();

 private:
  bool answers();
  // Writes the configuration into a new scratch directory and starts snmpd on port_; false when
  // it does not answer. The directory of the launch before goes.
  bool launch(const PrivateAgentOptions& options);
  void remove_directory();

  pid_t pid_ = -1;
  uint16_t port_ = 0;
  bool ipv6_ = false;
  std::string dir_;
  std::string why_;
};

// Holds a running agent stopped while it lives: requests wait in its socket and are answered once
// it goes on, so that operations on it stay under way for as long as a test needs them to.
class AgentPause {
 public:
  explicit AgentPause(const PrivateAgent& agent);
  ~AgentPause() { resume(); }
  AgentPause(const AgentPause&) = delete;
  AgentPause& operator=(const AgentPause&) = delete;

  bool stopped() const { return stopped_; }
  void resume();

 private:
  pid_t pid_ = -1;
  bool stopped_ = false;
};

// Starts `count` agents on IPv4 loopback only, one for each thread of a benchmark; prints the
// reason and returns false when one does not start.
bool start_ipv4_agents(int count, std::vector<std::unique_ptr<PrivateAgent>>* out);

// A UDP socket on a free loopback port that counts datagrams and never answers.
class SilentPort {
 public:
  explicit SilentPort(bool ipv6 = false);
  ~SilentPort();
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;

  bool ok() const { return fd_ >= 0; }
  uint16_t port() const { return port_; }
  // Reads every datagram waiting now (without blocking) and returns all seen so far.
  const std::vector<std::string>& drain();
  // Waits until a datagram has come, at most `limit_ms`; whether one has.
  bool await_datagram(int limit_ms);

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  std::vector<std::string> seen_;
};

// A free UDP port on 127.0.0.1 (and ::1 when asked), or 0.
uint16_t free_udp_port(bool also_ipv6);
// Whether ::1 can be bound here.
bool ipv6_loopback_available();
