/*
 * Checks how NQarSocketAPI binds its entry points from ws2_32 or wsock32 and balances start-ups
 * with clean-ups. Modules and exports are altered through the platform control functions before
 * load(), and reset_network_state unbinds everything so each case loads afresh. The scope classes
 * start up in their constructor, write the status into the int they are given, and clean up at
 * destruction only after a successful start-up. The last tests cover concurrent first use and the
 * module load and free helpers.
 */
#include "net/nqar_socket_api.h"

#include "corvane/qar_status.h"
#include "net/winsock_scope.h"
#include "net_test_support.h"
#include "runtime/qar_module.h"

#include <functional>
#include <thread>
#include <vector>

namespace {

using SocketApi = NetTest;

// One module set-up: arrange alters the modules, the rest is what load() must report and how often
// each library stays loaded.
struct Binding {
  const char* name;
  std::function<void()> arrange;
  int load_status;
  bool extended;
  int ws2_32_loads;
  int wsock32_loads;
};

// A missing getaddrinfo or freeaddrinfo still loads, only without the extended API; a missing
// required entry such as select fails the whole load and frees ws2_32.
TEST_F(SocketApi, BindsEachModuleConfiguration) {
  const Binding bindings[] = {
      {"full", [] {}, kOk, true, 1, 0},
      {"ws2_32 without getaddrinfo", [] { qarplat_export_remove("ws2_32.dll", "getaddrinfo"); },
       kOk, false, 1, 0},
      {"ws2_32 without freeaddrinfo", [] { qarplat_export_remove("ws2_32.dll", "freeaddrinfo"); },
       kOk, false, 1, 0},
      {"only wsock32", [] { qarplat_module_remove("ws2_32.dll"); }, kOk, false, 0, 1},
      {"none",
       [] {
         qarplat_module_remove("ws2_32.dll");
         qarplat_module_remove("wsock32.dll");
       },
       kErrLibraryMissing, false, 0, 0},
      {"required entry missing", [] { qarplat_export_remove("ws2_32.dll", "select"); }, kErrFailed,
       false, 0, 0},
  };
  for (const auto& b : bindings) {
    SCOPED_TRACE(b.name);
    // Each case starts unbound with the built-in modules, so one case's removals never carry into
    // the next.
    reset_network_state();
    b.arrange();
    EXPECT_EQ(NQarSocketAPI::load(), b.load_status);
    EXPECT_EQ(NQarSocketAPI::is_loaded(), b.load_status == kOk);
    EXPECT_EQ(NQarSocketAPI::has_extended_api(), b.extended);
    EXPECT_EQ(qarplat_module_load_count("ws2_32.dll"), b.ws2_32_loads)
        << "a failed binding frees its module";
    EXPECT_EQ(qarplat_module_load_count("wsock32.dll"), b.wsock32_loads);
    if (b.load_status == kOk) {
      EXPECT_NE(NQarSocketAPI::select, nullptr);
      EXPECT_NE(NQarSocketAPI::getservbyname, nullptr);
      EXPECT_EQ(NQarSocketAPI::freeaddrinfo != nullptr, b.extended);
      // Two start-ups of different versions count separately and need one clean-up each, bringing
      // the count back to 0.
      EXPECT_EQ(NQarSocketAPI::startup_v11(), kOk);
      EXPECT_EQ(NQarSocketAPI::startup_v22(), kOk);
      EXPECT_EQ(qarplat_winsock_startup_count(), 2);
      NQarSocketAPI::cleanup();
      NQarSocketAPI::cleanup();
    } else {
      EXPECT_EQ(NQarSocketAPI::WSAStartup, nullptr) << "no pointer of a failed binding stays";
      EXPECT_EQ(NQarSocketAPI::getaddrinfo, nullptr);
      // With no binding, both start-ups return the load's own failure status.
      EXPECT_EQ(NQarSocketAPI::startup_v11(), b.load_status);
      EXPECT_EQ(NQarSocketAPI::startup_v22(), b.load_status);
      NQarSocketAPI::cleanup();  // nothing to balance: must not reach a missing entry point
    }
    EXPECT_EQ(qarplat_winsock_startup_count(), 0);
  }
}

// The optional name entries are bound all or none: getnameinfo and freeaddrinfo stay null here
// though ws2_32 has them.
TEST_F(SocketApi, MissingGetaddrinfoLeavesTheOtherOptionalEntriesUnbound) {
  qarplat_export_remove("ws2_32.dll", "getaddrinfo");
  ASSERT_EQ(NQarSocketAPI::load(), kOk);
  EXPECT_EQ(NQarSocketAPI::getaddrinfo, nullptr);
  EXPECT_EQ(NQarSocketAPI::getnameinfo, nullptr);
  EXPECT_EQ(NQarSocketAPI::freeaddrinfo, nullptr);
}

TEST_F(SocketApi, FailedBindingIsLoggedAndRetriedOnTheNextLoad) {
  capture_socket_log();
  qarplat_export_remove("ws2_32.dll", "closesocket");
  // Missing closesocket fails the load; the log names the entry and the platform error, and the
  // enter and exit lines show the binding ran to its end.
  EXPECT_EQ(NQarSocketAPI::load(), kErrFailed);
  EXPECT_TRUE(
      logged("[NQarSocketAPI::set_api] fail GetProcAddress \"closesocket\": GetLastError()=127"));
  EXPECT_TRUE(logged("[NQarSocketAPI::set_api] enter."));
  EXPECT_TRUE(logged("[NQarSocketAPI::set_api] exit."));
  // Restoring the modules is enough for the next load to succeed, so a failed load is not
  // remembered.
  qarplat_modules_reset();
  EXPECT_EQ(NQarSocketAPI::load(), kOk);
  EXPECT_TRUE(NQarSocketAPI::has_extended_api());
}

TEST_F(SocketApi, FailedStartupIsLoggedWithItsResultAndNeverCleanedUp) {
  capture_socket_log();
  // The failure has to last through both start-ups below.
  qarplat_winsock_fail("WSAStartup", WSASYSNOTREADY, -1);
  EXPECT_EQ(NQarSocketAPI::startup_v11(), kErrFailed);
  EXPECT_TRUE(logged("fail WSAStartup(1.1). WSAGetLastError()=10091"));
  // A clean-up after a failed start-up would leave WSANOTINITIALISED as the last error, which the
  // check below looks for.
  SetLastError(0);
  {
    int status = kOk;
    WinsockScope22 scope(status);
    EXPECT_EQ(status, kErrFailed);
  }
  EXPECT_TRUE(logged("fail WSAStartup(2.2). WSAGetLastError()=10091"));
  EXPECT_NE(GetLastError(), static_cast<DWORD>(WSANOTINITIALISED))
      << "no clean-up follows a failed start-up";
}

TEST_F(SocketApi, ScopesBalanceTheirStartups) {
  // -99 marks a status the scope has not written.
  int outer = -99;
  int inner = -99;
  {
    WinsockScope11 first(outer);
    {
      WinsockScope22 second(inner);
      EXPECT_EQ(qarplat_winsock_startup_count(), 2);
    }
    EXPECT_EQ(qarplat_winsock_startup_count(), 1);
  }
  EXPECT_EQ(outer, kOk);
  EXPECT_EQ(inner, kOk);

  no_socket_library();
  // Unbinds the API loaded above, so the scope must load again and meets the missing libraries.
  NQarSocketAPIControl::reset();
  int status = kOk;
  { WinsockScope11 scope(status); }
  EXPECT_EQ(status, kErrLibraryMissing);
  EXPECT_FALSE(NQarSocketAPI::has_extended_api()) << "the -10 is not passed on";
}

TEST_F(SocketApi, ConcurrentFirstUseBindsOnce) {
  std::vector<std::thread> threads;
  // Eight threads start up at once on an unbound API; -99 means the scope never wrote the status,
  // -98 that the socket could not be opened or closed.
  std::vector<int> statuses(8, -99);
  for (size_t i = 0; i < statuses.size(); ++i) {
    threads.emplace_back([&statuses, i] {
      int& status = statuses[i];
      WinsockScope22 scope(status);
      if (status == kOk) {
        SOCKET s = NQarSocketAPI::socket(AF_INET, SOCK_DGRAM, 0);
        if (s == INVALID_SOCKET || NQarSocketAPI::closesocket(s) != 0) status = -98;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int status : statuses) EXPECT_EQ(status, kOk);
  // Although eight threads raced to bind, ws2_32 is loaded only once.
  EXPECT_EQ(qarplat_module_load_count("ws2_32.dll"), 1);
}

TEST_F(SocketApi, ModuleHelpers) {
  // A null module name gives null in every mode, the unknown mode 7 included.
  for (int mode : {0, 1, 2, 7}) EXPECT_EQ(qar_load_module(nullptr, mode), nullptr) << mode;
  for (int mode : {0, 1, 2}) {
    HMODULE module = qar_load_module("WS2_32.DLL", mode);
    ASSERT_NE(module, nullptr) << mode;
    // Mode 7 frees nothing and returns 0, so the count stays 1 until mode 0 frees it.
    EXPECT_EQ(qar_free_module(module, 7), 0);
    EXPECT_EQ(qarplat_module_load_count("ws2_32.dll"), 1) << "mode 7 frees nothing";
    EXPECT_EQ(qar_free_module(module, 0), TRUE);
  }
  int platform_id = 0;
  // With a platform id of 2, mode 1 frees the module just as mode 0 does.
  ASSERT_TRUE(qar_get_platform_id(&platform_id));
  EXPECT_EQ(platform_id, 2);
  HMODULE freed_on_nt = qar_load_module("ws2_32.dll", 0);
  EXPECT_EQ(qar_free_module(freed_on_nt, 1), TRUE);
  EXPECT_EQ(qarplat_module_load_count("ws2_32.dll"), 0);

  HMODULE first = qar_load_module("ws2_32.dll", 0);
  HMODULE second = qar_load_module("wsock32.dll", 0);
  {
    // set_if_empty keeps the first handle and ignores the second; the holder frees only the one it
    // kept, so the second is freed by hand below.
    QarModuleHolder holder;
    holder.set_if_empty(first);
    holder.set_if_empty(second);
    EXPECT_EQ(holder.get(), first);
  }
  EXPECT_EQ(qarplat_module_load_count("ws2_32.dll"), 0);
  EXPECT_EQ(qarplat_module_load_count("wsock32.dll"), 1) << "the second handle was never taken";
  qar_free_module(second, 0);
}

}  // namespace
