/*
 * The relay thread polls the client socket, the agent socket and a stop pipe. Client datagrams go
 * straight to the agent; agent datagrams pass through the rule and are sent at once or held until
 * due. The destructor writes one byte to the pipe to wake poll and end run(). mutex_ guards the
 * rule and both recorded lists, which the test thread reads; the held list and the client address
 * belong to the thread alone.
 */
#include "support/udp_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <utility>

namespace {

// Port 0 lets the kernel pick a free loopback port, reported through port when asked for.
int loopback_socket(uint16_t* port) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    close(fd);
    return -1;
  }
  if (port != nullptr) *port = ntohs(addr.sin_port);
  return fd;
}

void close_if_open(int fd) {
  if (fd >= 0) close(fd);
}

}  // namespace

UdpRelay::UdpRelay(uint16_t agent_port) : agent_port_(agent_port) {
  client_side_ = loopback_socket(&port_);
  agent_side_ = loopback_socket(nullptr);
  other_side_ = loopback_socket(nullptr);
  // On any failure ok_ stays false and no thread starts; the destructor still closes whatever
  // opened.
  if (client_side_ < 0 || agent_side_ < 0 || other_side_ < 0 || pipe(stop_pipe_) != 0) return;
  ok_ = true;
  thread_ = std::thread([this] { run(); });
}

UdpRelay::~UdpRelay() {
  if (thread_.joinable()) {
    char stop = 0;
    (void)!write(stop_pipe_[1], &stop, 1);
    thread_.join();
  }
  for (int fd : {client_side_, agent_side_, other_side_, stop_pipe_[0], stop_pipe_[1]})
    close_if_open(fd);
}

void UdpRelay::set_rule(Rule rule) {
  std::lock_guard<std::mutex> lock(mutex_);
  rule_ = std::move(rule);
  from_agent_.clear();
  from_client_.clear();
}

std::vector<std::string> UdpRelay::from_agent() {
  std::lock_guard<std::mutex> lock(mutex_);
  return from_agent_;
}

std::vector<std::string> UdpRelay::from_client() {
  std::lock_guard<std::mutex> lock(mutex_);
  return from_client_;
}

void UdpRelay::send_to_client(const Out& out, const void* client, unsigned client_length) {
  sendto(out.other_port ? other_side_ : client_side_, out.bytes.data(), out.bytes.size(), 0,
         static_cast<const sockaddr*>(client), client_length);
}

void UdpRelay::run() {
  using Clock = std::chrono::steady_clock;
  sockaddr_in agent{};
  agent.sin_family = AF_INET;
  agent.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  agent.sin_port = htons(agent_port_);
  sockaddr_in client{};
  bool have_client = false;
  std::vector<char> buffer(65536);
  std::vector<std::pair<Clock::time_point, Out>> held;
  pollfd entries[3] = {
      {client_side_, POLLIN, 0}, {agent_side_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
  for (;;) {
    // With nothing held, poll waits for input alone; otherwise until the soonest due time, rounded
    // up: a datagram due in 2.4 ms gives 2, so 3 ms, and an overdue one gives 0.
    int wait_ms = -1;
    for (const auto& [due, out] : held) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
      int ms = left < 0 ? 0 : static_cast<int>(left) + 1;
      if (wait_ms < 0 || ms < wait_ms) wait_ms = ms;
    }
    if (poll(entries, 3, wait_ms) < 0) continue;
    // Any readiness on the pipe ends the thread; datagrams still held are never sent.
    if (entries[2].revents != 0) return;
    for (size_t i = 0; i < held.size();) {
      // Due datagrams go out before new input is handled, to the latest client address.
      if (held[i].first <= Clock::now()) {
        send_to_client(held[i].second, &client, sizeof client);
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    if (entries[0].revents != 0) {
      socklen_t length = sizeof client;
      ssize_t n = recvfrom(client_side_, buffer.data(), buffer.size(), 0,
                           reinterpret_cast<sockaddr*>(&client), &length);
      if (n >= 0) {
        // The client address is that of the latest sender, so replies follow a client that changed
        // port.
        have_client = true;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          from_client_.emplace_back(buffer.data(), static_cast<size_t>(n));
        }
        sendto(agent_side_, buffer.data(), static_cast<size_t>(n), 0,
               reinterpret_cast<sockaddr*>(&agent), sizeof agent);
      }
    }
    if (entries[1].revents != 0) {
      ssize_t n = recv(agent_side_, buffer.data(), buffer.size(), 0);
      // Agent datagrams that arrive before any client has written are read and dropped, not
      // recorded.
      if (n < 0 || !have_client) continue;
      std::string datagram(buffer.data(), static_cast<size_t>(n));
      std::vector<Out> outs;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Counts from 0 after each set_rule, since set_rule clears from_agent_.
        int index = static_cast<int>(from_agent_.size());
        from_agent_.push_back(datagram);
        if (rule_) {
          // The rule runs under mutex_, so calling from_agent, from_client or set_rule inside it
          // would block on the same mutex.
          outs = rule_(datagram, index);
        } else {
          outs.push_back({datagram, false});
        }
      }
      for (Out& out : outs) {
        // A delay of 0 or less sends at once.
        if (out.delay_ms > 0) {
          held.emplace_back(Clock::now() + std::chrono::milliseconds(out.delay_ms), std::move(out));
        } else {
          send_to_client(out, &client, sizeof client);
        }
      }
    }
  }
}
