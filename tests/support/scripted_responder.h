// A scripted SNMP responder on loopback for unit tests of the sessions: it decodes each request
// with the library's codec and answers with whatever datagrams the test's script returns (crafted
// replies, wrong request ids, junk, replies from another port, nothing at all).
// Header-only: only programs linked with the library's objects include it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corvane/iqas_var_bind.h"
#include "corvane/iqas_var_bind_list.h"
#include "snmp/ber/iqas_stream_registry.h"
#include "snmp/pdu/iqas_raw_packet.h"
#include "snmp/pdu/qas_pdu_factory.h"
#include "snmp/target/iqas_community_target.h"
#include "snmp/target/iqas_snmp_target.h"
#include "snmp/value/qas_oid.h"
#include "support/ber_tlv.h"
#include "support/wait_until.h"

struct ScriptedReply {
  std::string bytes;
  bool from_other_port = false;
  // Sent again every 100 us until the next request comes or the responder ends: a stream of
  // datagrams that lasts as long as a try does.
  bool repeat = false;
};

// One request as the responder saw it.
struct SeenRequest {
  std::string bytes;
  int request_id = 0;
  int type = -1;
  size_t var_binds = 0;
  std::vector<std::string> names;  // the OIDs asked for, in order
  std::vector<int> tags;           // the tags of their values
  // As they went out, read from the bytes rather than through the decoder.
  int64_t error_status = 0;
  int64_t error_index = 0;
};

class ScriptedResponder {
 public:
  // request: the decoded request (the script may change it, e.g. to build a reply from it);
  // index: 0 for the first request seen.
  using Script = std::function<std::vector<ScriptedReply>(IQasPdu* request, int index)>;

  explicit ScriptedResponder(Script script, bool ipv6 = false)
      : script_(std::move(script)), ipv6_(ipv6) {
    fd_ = bind_any(&port_);
    other_fd_ = bind_any(nullptr);
    if (fd_ >= 0 && other_fd_ >= 0) thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedResponder() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
    if (other_fd_ >= 0) close(other_fd_);
  }
  ScriptedResponder(const ScriptedResponder&) = delete;
  ScriptedResponder& operator=(const ScriptedResponder&) = delete;

  bool ok() const { return fd_ >= 0 && other_fd_ >= 0; }
  uint16_t port() const { return port_; }
  // The requests seen so far, once every datagram already sent to the responder has been read:
  // a loopback datagram is queued when its sendto returns, but the serving thread may not have
  // taken it yet when the caller's request returns.
  std::vector<SeenRequest> seen() {
    wait_until(
        [this] {
          std::lock_guard<std::mutex> hold(mutex_);
          pollfd queued{fd_, POLLIN, 0};
          return !reading_ && poll(&queued, 1, 0) == 0;
        },
        std::chrono::seconds(30));
    std::lock_guard<std::mutex> hold(mutex_);
    return seen_;
  }

  // The bytes of a reply to `request`: a Response with the given error fields whose variable
  // bindings are the request's, changed by `edit` when given.
  static std::string reply(IQasPdu* request, int error_status = 0, int64_t error_index = 0,
                           const std::function<void(IQasPdu*)>& edit = nullptr) {
    IQasPdu* pdu = request->clone(nullptr);
    pdu->set_type(kResponse);
    pdu->set_error_status(error_status);
    pdu->set_error_index(error_index);
    if (edit) edit(pdu);
    std::string bytes = encode(pdu);
    pdu->release();
    return bytes;
  }

  static std::string encode(IQasPdu* pdu) {
    IQasSnmpTarget* target = qas_create_target(kBuiltInTransport, nullptr);
    target->set_version(kVersion1);
    target->set_max_message_size(65000);
    IQasCommunityTarget* community = nullptr;
    target->query_interface(kIidCommunityTarget, reinterpret_cast<void**>(&community));
    community->set_community("public");
    IQasRawPacket* raw = qas_create_raw_packet(nullptr);
    std::string bytes;
    if (qas_get_trans_stream_registry()->encode(pdu, target, raw, nullptr) == 0) {
      bytes.assign(reinterpret_cast<const char*>(raw->get_start()), raw->get_length());
    }
    raw->release();
    target->release();
    return bytes;
  }

 private:
  int bind_any(uint16_t* port) {
    int fd = socket(ipv6_ ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    sockaddr_storage addr{};
    socklen_t length = 0;
    if (ipv6_) {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&addr);
      in6->sin6_family = AF_INET6;
      in6->sin6_addr = in6addr_loopback;
      length = sizeof(*in6);
    } else {
      auto* in = reinterpret_cast<sockaddr_in*>(&addr);
      in->sin_family = AF_INET;
      in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof(*in);
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0) {
      close(fd);
      return -1;
    }
    if (port != nullptr) {
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
      *port = ntohs(ipv6_ ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                          : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    }
    return fd;
  }

  void send_all(const std::vector<ScriptedReply>& replies, const sockaddr_storage& to,
                socklen_t to_length) {
    for (const ScriptedReply& r : replies) {
      sendto(r.from_other_port ? other_fd_ : fd_, r.bytes.data(), r.bytes.size(), 0,
             reinterpret_cast<const sockaddr*>(&to), to_length);
    }
  }

  void serve() {
    int index = 0;
    std::vector<ScriptedReply> repeating;
    sockaddr_storage repeat_to{};
    socklen_t repeat_length = 0;
    while (!stop_) {
      pollfd wait{fd_, POLLIN, 0};
      if (poll(&wait, 1, repeating.empty() ? 20 : 0) <= 0) {
        if (!repeating.empty()) {
          send_all(repeating, repeat_to, repeat_length);
          std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        continue;
      }
      {
        std::lock_guard<std::mutex> hold(mutex_);
        reading_ = true;
      }
      char buffer[65536];
      sockaddr_storage from{};
      socklen_t from_length = sizeof(from);
      ssize_t n = recvfrom(fd_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from),
                           &from_length);
      if (n < 0) {
        std::lock_guard<std::mutex> hold(mutex_);
        reading_ = false;
        continue;
      }
      IQasPdu* request = qas_create_pdu(nullptr);
      IQasSnmpTarget* target = qas_create_target(kBuiltInTransport, nullptr);
      IQasRawPacket* raw = qas_create_raw_packet(nullptr);
      void* copy = std::malloc(static_cast<size_t>(n));
      std::memcpy(copy, buffer, static_cast<size_t>(n));
      raw->attach(copy, static_cast<size_t>(n), kOwnedByMalloc);
      qas_get_trans_stream_registry()->decode(raw, request, target, 0);
      raw->release();
      SeenRequest seen;
      seen.bytes.assign(buffer, static_cast<size_t>(n));
      BerErrorFields errors = ber_error_fields(seen.bytes, ber_community_pdu(seen.bytes));
      seen.error_status = errors.status;
      seen.error_index = errors.index;
      seen.request_id = request->get_request_id();
      seen.type = request->get_type();
      IQasVarBindList* list = request->get_var_bind_list();
      seen.var_binds = list != nullptr ? list->get_count() : 0;
      for (size_t i = 0; i < seen.var_binds; ++i) {
        seen.names.push_back(QasOid::from(list->get_at(i)->get_oid())->text());
        seen.tags.push_back(list->get_at(i)->get_value()->get_type());
      }
      {
        std::lock_guard<std::mutex> hold(mutex_);
        seen_.push_back(seen);
        reading_ = false;
      }
      std::vector<ScriptedReply> replies = script_(request, index++);
      request->release();
      target->release();
      send_all(replies, from, from_length);
      repeating.clear();
      for (const ScriptedReply& r : replies) {
        if (r.repeat) repeating.push_back(r);
      }
      repeat_to = from;
      repeat_length = from_length;
    }
  }

  Script script_;
  bool ipv6_;
  int fd_ = -1;
  int other_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<SeenRequest> seen_;
  bool reading_ = false;  // a datagram has left the queue but is not in seen_ yet
  std::thread thread_;
};
