// Shared set-up of the network tests: every test starts from an unbound socket API, the built-in
// modules as registered, no start-ups, a fresh name service and a fresh log manager.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/nqar_socket_api.h"
#include "net/qar_net_utility.h"
#include "platform/module_table.h"
#include "platform/net/winsock_control.h"
#include "runtime/log/log_level.h"
#include "runtime/log/log_test_support.h"
#include "runtime/log/logger_handle.h"
#include "support/log_manager_control.h"
#include "support/net_utility_control.h"
#include "support/socket_api_control.h"

inline void reset_network_state() {
  QarNetUtilityControl::reset();
  NQarSocketAPIControl::reset();
  qarplat_modules_reset();
  qarplat_winsock_reset();
  QarLogManagerControl::reset();
}

// Whether this machine lets a socket bind to ::1 (asked of the platform directly).
inline bool ipv6_loopback_usable() {
  if (NQarSocketAPI::startup_v22() != 0) return false;
  bool usable = false;
  SOCKET s = NQarSocketAPI::socket(AF_INET6, SOCK_DGRAM, 0);
  if (s != INVALID_SOCKET) {
    sockaddr_in6 loopback{};
    loopback.sin6_family = AF_INET6;
    loopback.sin6_addr.s6_addr[15] = 1;
    usable = NQarSocketAPI::bind(s, reinterpret_cast<sockaddr*>(&loopback), sizeof(loopback)) == 0;
    NQarSocketAPI::closesocket(s);
  }
  NQarSocketAPI::cleanup();
  return usable;
}

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_network_state(); }
  void TearDown() override {
    EXPECT_EQ(qarplat_winsock_startup_count(), 0) << "every start-up is balanced by one clean-up";
    reset_network_state();
  }

  // Lines of the logger "socket" from now on, all levels.
  void capture_socket_log() {
    IQarLogger* logger = socket_logger.get();
    logger->add_output(&capture_);
    logger->set_level_mask(kLogAll);
    logger->set_header_flags(0);
  }
  bool logged(const std::string& text) {
    for (const auto& line : capture_.lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Only "wsock32.dll" (no protocol-independent name service), or no socket library at all.
  static void only_wsock32() { qarplat_module_remove("ws2_32.dll"); }
  static void no_socket_library() {
    qarplat_module_remove("ws2_32.dll");
    qarplat_module_remove("wsock32.dll");
  }

  CaptureOutput capture_{"capture"};
};
