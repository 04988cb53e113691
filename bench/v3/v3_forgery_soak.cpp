// A soak of SNMPv3 operations through faulty relays: each thread runs GETs, walks and SETs with
// read-back through libcorvane.so and the public headers, for every user of a private agent,
// while its relay drops, repeats, delays, corrupts, replays and sends from other ports what the
// agent answers; the agent is reinstalled with a new engine id now and then. Every value that
// comes back is compared with what the agent holds. Run by hand, never by CTest:
//
//   v3_forgery_soak [seconds] [threads]        (default 1800 and 8)
//
// It prints the counts per user every minute and at the end, and exits 1 when any operation gave
// a wrong value or a status of -250 (kErrDecode) or -2 (kErrBadArgument).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "corvane/corvane.h"
#include "support/host_objects.h"
#include "support/private_agent.h"
#include "support/udp_relay.h"
#include "support/v3_message_fields.h"

namespace {

constexpr const char* kAuthPass = "authpass123";
constexpr const char* kPrivPass = "privpass123";
// Supply levels the agent is told to hold: a walk's subtree of kRows, and one writable per thread.
constexpr const char* kLevels = "1.3.6.1.2.1.43.11.1.1.9.1";
constexpr int kRows = 12;
constexpr int kFirstWritable = 100;
constexpr const char* kLocation = "1.3.6.1.2.1.1.6";
constexpr int kTryMs = 300;
constexpr int kRetries = 2;

struct User {
  const char* name;
  int level;
  int auth;
  int priv;
  bool writes;
};
const User kUsers[] = {
    {"noauthuser", kNoAuthNoPriv, 0, 0, false},
    {"md5only", kAuthNoPriv, kAuthMd5, 0, false},
    {"md5des", kAuthPriv, kAuthMd5, kPrivDes, true},
    {"shaaes", kAuthPriv, kAuthSha, kPrivAes, true},
};
constexpr int kUserCount = sizeof kUsers / sizeof kUsers[0];

int row_value(int row) { return 1000 + row; }
std::string row_oid(int row) { return std::string(kLevels) + "." + std::to_string(row); }

struct Tally {
  long operations = 0;
  long values = 0;  // values compared
  long wrong = 0;
  std::map<int, long> statuses;
};

std::mutex g_mutex;
Tally g_tally[kUserCount];
std::atomic<bool> g_stop{false};
// Counts up before and after each reinstallation of the agent, which resets the writable rows.
std::atomic<int> g_reinstalls{0};

void count(int user, int status, long values, bool wrong) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Tally& t = g_tally[user];
  ++t.operations;
  t.values += values;
  if (wrong) ++t.wrong;
  ++t.statuses[status];
}

void print_tally(double minutes) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::printf("after %.1f min:\n", minutes);
  for (int u = 0; u < kUserCount; ++u) {
    const Tally& t = g_tally[u];
    std::printf("  %-10s %7ld operations, %8ld values compared, %ld wrong; statuses:",
                kUsers[u].name, t.operations, t.values, t.wrong);
    for (const auto& [status, n] : t.statuses) std::printf(" %d x%ld", status, n);
    std::printf("\n");
  }
  std::fflush(stdout);
}

bool failed() {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const Tally& t : g_tally) {
    if (t.wrong != 0 || t.statuses.count(kErrDecode) != 0 || t.statuses.count(kErrBadArgument) != 0)
      return true;
  }
  return false;
}

// What the relay does with each datagram of the agent. A noAuthNoPriv reply protects nothing
// after its header, so it is corrupted only up to its request id.
class Faults {
 public:
  explicit Faults(unsigned seed) : random_(seed) {}

  UdpRelay::Rule rule(bool authenticated) {
    return [this, authenticated](const std::string& datagram, int) {
      std::vector<UdpRelay::Out> out;
      int dice = pick(100);
      if (dice < 8) {
        // dropped
      } else if (dice < 14) {
        out.push_back({datagram});
        out.push_back({datagram});
      } else if (dice < 20) {
        out.push_back({datagram, false, 20 + pick(400)});
      } else if (dice < 40) {
        size_t end = authenticated ? datagram.size() : v3_message_fields(datagram).request_id_end;
        std::string changed = datagram;
        if (end > 0 && end <= changed.size()) {
          size_t at = static_cast<size_t>(pick(static_cast<int>(end)));
          changed[at] = static_cast<char>(changed[at] ^ (1 + pick(255)));
        }
        out.push_back({changed});
        if (pick(2) == 0) out.push_back({datagram});
      } else if (dice < 46 && !history_.empty()) {
        out.push_back({history_[static_cast<size_t>(pick(static_cast<int>(history_.size())))]});
        out.push_back({datagram});
      } else if (dice < 50) {
        out.push_back({datagram, true});
      } else {
        out.push_back({datagram});
      }
      if (history_.size() < 64) {
        history_.push_back(datagram);
      } else {
        history_[static_cast<size_t>(pick(64))] = datagram;
      }
      return out;
    };
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  std::mt19937 random_;
  std::vector<std::string> history_;  // older datagrams of the agent, for replays
};

class Soaker {
 public:
  Soaker(int index, uint16_t agent_port)
      : index_(index),
        relay_(agent_port),
        faults_(1234u + static_cast<unsigned>(index)),
        random_(99u + static_cast<unsigned>(index)) {}

  void run() {
    if (!relay_.ok()) {
      std::fprintf(stderr, "thread %d: no relay\n", index_);
      return;
    }
    for (long round = 0; !g_stop; ++round) {
      int u = static_cast<int>(round % kUserCount);
      const User& user = kUsers[u];
      // A kept object asks with the engine id it learnt; a new one learns it with a probe. The
      // object's PDU keeps what an operation left in it, so only a GET that read its value leaves
      // the object fit to be kept, and a walk or a SET has an object of its own.
      if (round % (kUserCount * 8) < kUserCount) renew(u);
      relay_.set_rule(faults_.rule(user.level != kNoAuthNoPriv));
      int op = std::uniform_int_distribution<int>(0, 3)(random_);
      if (op == 3 && !user.writes) op = 0;
      bool ok = true;
      switch (op) {
        case 0: ok = get_integer(u, kept(u)); break;
        case 1: ok = get_location(u, kept(u)); break;
        case 2: {
          Device d;
          ok = open(u, d) && walk(u, d);
          break;
        }
        default: {
          Device d;
          ok = open(u, d) && set_and_read(u, d);
          break;
        }
      }
      if (!ok) renew(u);
    }
    for (int u = 0; u < kUserCount; ++u) renew(u);
  }

 private:
  bool open(int u, Device& d) {
    const User& user = kUsers[u];
    QarUsmParams usm{user.name, user.level, user.auth, user.priv, kAuthPass, kPrivPass, nullptr};
    int status = d->open("127.0.0.1", kAddressIPv4, relay_.port(), 2, &usm, kTryMs, kRetries, 0);
    if (status != kOk) count(u, status, 0, false);
    return status == kOk;
  }
  Device& kept(int u) {
    if (devices_[u] == nullptr) {
      devices_[u] = new Device();
      open(u, *devices_[u]);
    }
    return *devices_[u];
  }
  void renew(int u) {
    delete devices_[u];
    devices_[u] = nullptr;
  }

  bool get_integer(int u, Device& d) {
    int row = 1 + std::uniform_int_distribution<int>(0, kRows - 1)(random_);
    int value = 0;
    int status = d->add_oid(row_oid(row).c_str(), true);
    if (status == kOk) status = d->get_integer(&value);
    count(u, status, status == kOk ? 1 : 0, status == kOk && value != row_value(row));
    return status == kOk;
  }

  bool get_location(int u, Device& d) {
    char text[kQarMaxStringLength + 1] = {};
    int status = d->add_oid(kLocation, true);
    if (status == kOk) status = d->get_string(text);
    count(u, status, status == kOk ? 1 : 0,
          status == kOk && std::string(text) != PrivateAgent::location_text());
    return status == kOk;
  }

  // The walk's first rows are the fixed ones, in order, each under its name; the writable rows
  // of the threads follow.
  bool walk(int u, Device& d) {
    PduList out;
    int status = d->add_oid(kLevels, false);
    if (status == kOk) status = d->walk(out.list, kLevels);
    long compared = 0;
    bool wrong = false;
    QarPtrListPosition<IQasPdu>* pos = out.list->create_position(nullptr);
    for (IQasPdu* pdu = out.list->get_at(pos); pdu != nullptr && compared < kRows;
         out.list->move_next(pos), pdu = out.list->get_at(pos)) {
      int row = static_cast<int>(++compared);
      IQasVarBindList* list = pdu->get_var_bind_list();
      IQasVarBind* var_bind = list != nullptr ? list->get_at(0) : nullptr;
      IQasValue* value = var_bind != nullptr ? var_bind->get_value() : nullptr;
      IQasOid* name = var_bind != nullptr ? var_bind->get_oid() : nullptr;
      int err = 0;
      wrong = wrong || value == nullptr || name == nullptr ||
              name->compare((row_oid(row) + ".0").c_str(), &err) != 0 ||
              value->get_int32(&err) != row_value(row);
    }
    out.list->release_position(pos);
    if (status == kOk && compared < kRows) wrong = true;
    count(u, status, compared, wrong);
    return true;
  }

  bool set_and_read(int u, Device& d) {
    int row = kFirstWritable + index_;
    int value = std::uniform_int_distribution<int>(1, 1000000)(random_);
    int reinstalls = g_reinstalls;
    int status = d->add_oid_integer(kLevels, (std::to_string(row) + ".0").c_str(), value);
    if (status == kOk) status = d->set();
    if (status == kOk) {
      written_ = maybe_ = value;
    } else {
      maybe_ = value;  // the agent may have taken it and its answer been lost
    }
    count(u, status, 0, false);
    // Read back by an object of its own: the SET's leaves its reply in its PDU.
    Device reader;
    if (!open(u, reader)) return false;
    int read = 0;
    int read_status = reader->add_oid(row_oid(row).c_str(), true);
    if (read_status == kOk) read_status = reader->get_integer(&read);
    bool wrong = false;
    if (read_status == kOk) {
      bool reset = read == 0 && reinstalls != g_reinstalls;
      wrong = read != written_ && read != maybe_ && !reset;
      written_ = maybe_ = read;
    }
    count(u, read_status, read_status == kOk ? 1 : 0, wrong);
    return true;
  }

  int index_;
  UdpRelay relay_;
  Faults faults_;
  std::mt19937 random_;
  Device* devices_[kUserCount] = {};
  int written_ = 0;  // what the agent holds in this thread's writable row
  int maybe_ = 0;
};

PrivateAgentOptions agent_options(int threads, int reinstalls) {
  PrivateAgentOptions options;
  options.ipv6 = false;
  if (reinstalls > 0) options.engine_id = "soak-" + std::to_string(reinstalls);
  for (int row = 1; row <= kRows; ++row) {
    options.extra_lines.push_back("override " + row_oid(row) + ".0 integer " +
                                  std::to_string(row_value(row)));
  }
  for (int t = 0; t < threads; ++t) {
    options.extra_lines.push_back("override -rw " + row_oid(kFirstWritable + t) + ".0 integer 0");
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 1800;
  const int threads = argc > 2 ? std::atoi(argv[2]) : 8;
  if (seconds <= 0 || threads <= 0 || threads > 16) {
    std::fprintf(stderr, "usage: %s [seconds] [threads 1-16]\n", argv[0]);
    return 2;
  }
  PrivateAgent agent;
  int reinstalls = 0;
  if (!agent.start(agent_options(threads, reinstalls))) {
    std::fprintf(stderr, "no private agent: %s\n", agent.why().c_str());
    return 2;
  }
  std::vector<std::thread> workers;
  std::vector<Soaker*> soakers;
  for (int t = 0; t < threads; ++t) soakers.push_back(new Soaker(t, agent.port()));
  for (Soaker* s : soakers) workers.emplace_back([s] { s->run(); });

  const auto start = std::chrono::steady_clock::now();
  auto minutes = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 60;
  };
  int next_report = 1;
  while (minutes() * 60 < seconds) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (minutes() >= next_report) {
      print_tally(minutes());
      ++next_report;
      // Every fifth minute the agent is reinstalled: a new engine id on the same port.
      if (next_report % 5 == 0) {
        ++g_reinstalls;
        bool back = agent.restart(agent_options(threads, ++reinstalls));
        ++g_reinstalls;
        if (!back) {
          std::fprintf(stderr, "agent did not come back: %s\n", agent.why().c_str());
          break;
        }
      }
    }
  }
  g_stop = true;
  for (std::thread& w : workers) w.join();
  for (Soaker* s : soakers) delete s;
  print_tally(minutes());
  bool bad = failed();
  std::printf("%s\n",
              bad ? "FAILED: wrong values or statuses made by datagrams" : "no wrong value");
  return bad ? 1 : 0;
}
