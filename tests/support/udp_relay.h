// A UDP relay on 127.0.0.1 between one client and an agent, for tests of what a manager does with
// the datagrams it is sent: each datagram from the agent goes through a rule that may change,
// hold back, repeat or replace it, or send it from another port. Requests go to the agent as they
// came. The relay runs on its own thread, stopped and joined by the destructor.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class UdpRelay {
 public:
  // One datagram sent to the client in place of one from the agent.
  struct Out {
    std::string bytes;
    bool other_port = false;  // from a socket of the relay's other than the one the client uses
    int delay_ms = 0;         // held back this long
  };
  // What goes to the client for the agent's datagram `index` (0 for the first since set_rule).
  using Rule = std::function<std::vector<Out>(const std::string& datagram, int index)>;

  explicit UdpRelay(uint16_t agent_port);
  ~UdpRelay();
  UdpRelay(const UdpRelay&) = delete;
  UdpRelay& operator=(const UdpRelay&) = delete;

  bool ok() const { return ok_; }
  // The port the client sends to.
  uint16_t port() const { return port_; }

  // The rule for the agent's datagrams from now on (none: each goes on unchanged); the count of
  // the agent's datagrams starts again.
  void set_rule(Rule rule);
  // The agent's datagrams since the last set_rule, as the agent sent them.
  std::vector<std::string> from_agent();
  // The client's datagrams since the last set_rule, as the client sent them.
  std::vector<std::string> from_client();

 private:
  void run();
  void send_to_client(const Out& out, const void* client, unsigned client_length);

  int client_side_ = -1;
  int agent_side_ = -1;
  int other_side_ = -1;
  int stop_pipe_[2] = {-1, -1};
  uint16_t port_ = 0;
  uint16_t agent_port_ = 0;
  bool ok_ = false;

  std::mutex mutex_;
  Rule rule_;
  std::vector<std::string> from_agent_;
  std::vector<std::string> from_client_;
  std::thread thread_;
};
