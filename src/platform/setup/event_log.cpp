#include "platform/setup/install_services.h"
#include "platform/setup/reset_hooks.h"

#include <mutex>

namespace {

struct EventLog {
  std::mutex lock;
  std::vector<std::string> events;
};

EventLog& event_log() {
  static EventLog log;
  return log;
}

}  // namespace

void qarplat_log_event(std::string event) {
  EventLog& log = event_log();
  std::lock_guard guard(log.lock);
  log.events.push_back(std::move(event));
}

std::vector<std::string> qarplat_events() {
  EventLog& log = event_log();
  std::lock_guard guard(log.lock);
  return log.events;
}

void qarplat_event_log_reset() {
  EventLog& log = event_log();
  std::lock_guard guard(log.lock);
  log.events.clear();
}
