/*
 * Tests that a Net-SNMP library scope gives an operation its own library state. The resource-lock
 * table is created by the first open scope and deleted by the last one. Users and default-store
 * settings do not outlive a scope, and a thousand scopes keep heap use flat, write no file and
 * print nothing to stderr. Library log lines reach the SNMP logger, and threads running scopes
 * side by side see only their own users. The helpers add, find and count USM users under one fixed
 * engine id, and they read the lock table's use count under the library lock.
 */
#include "runtime/log/log_level.h"
#include "runtime/log/log_test_support.h"
#include "runtime/log/logger_handle.h"
#include "runtime/sync/qar_scoped_lock.h"
#include "worker/crypto/qas_library_lock.h"
#include "worker/netsnmp/netsnmp_library_scope.h"
#include "worker/netsnmp/nqas_netsnmp.h"
#include "worker/netsnmp/snmp_res.h"
#include "worker/netsnmp/snmp_res_counts.h"

#include <net-snmp/net-snmp-includes.h>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// Declared only under AddressSanitizer, whose allocator replaces malloc, so allocated_bytes can
// read the sanitizer's own count instead of mallinfo2.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

#include <gtest/gtest.h>

#include "support/hang_guard.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every user made by add_user is bound to these bytes, and has_user looks users up under the same
// bytes, so the two helpers must keep using this one array.
const u_char kEngine[] = {0x80, 0x00, 0x1f, 0x88, 0x80, 0x01, 0x02, 0x03, 0x04};

// Returns the heap bytes in use, counted by the sanitizer or by glibc's uordblks. The two counts
// differ, so a value is only compared with another taken in the same build and process.
size_t allocated_bytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// The name, security name and engine id are heap copies because the record stays on the library's
// user list after this returns.
void add_user(const std::string& name) {
  usmUser* user = usm_create_user();
  // An ASSERT in a void helper only leaves add_user; the calling test goes on running.
  ASSERT_NE(user, nullptr);
  user->name = strdup(name.c_str());
  user->secName = strdup(name.c_str());
  user->engineID = static_cast<u_char*>(malloc(sizeof(kEngine)));
  std::memcpy(user->engineID, kEngine, sizeof(kEngine));
  user->engineIDLen = sizeof(kEngine);
  usm_add_user(user);
}

// The lookup matches the engine id as well as the name, so a user of the same name under another
// engine is not found.
bool has_user(const std::string& name) {
  return usm_get_user(kEngine, sizeof(kEngine), name.c_str()) != nullptr;
}

// Walks the library's current user list and counts the entries that have a non-empty name.
int named_users() {
  int count = 0;
  for (usmUser* user = usm_get_userList(); user != nullptr; user = user->next) {
    if (user->name != nullptr && user->name[0] != '\0') ++count;
  }
  return count;
}

// Takes the library section lock so the count is not read while a scope on another thread is
// counting itself up or down.
int open_lock_table_uses() {
  QarScopedLock lock(QasLibraryLock::section());
  return snmp_res_counts.open;
}

// One probe of the lock table: the group and resource passed to snmp_res_lock and snmp_res_unlock,
// and the result both calls must return.
struct ResCase {
  int group;
  int resource;
  int result;
};

TEST(SnmpLockTable, LocksInsideTheTableAndRefusesIdsOutsideIt) {
  // clang-format off
  const ResCase cases[] = {
      {0, 1, 0}, {2, 1, 0}, {7, 1, 0},  // the session list locks nothing, whatever the group
      {0, 2, 0}, {2, 5, 0},             // real sections
      {3, 0, kSnmpResOutOfRange}, {0, 6, kSnmpResOutOfRange}, {-1, 2, kSnmpResOutOfRange},
  };
  // clang-format on
  NetSnmpLibraryScope scope;
  // Lock and unlock get the same expectation. A refused id must be refused by both calls, and an
  // accepted one is released again before the next case locks.
  for (const auto& c : cases) {
    EXPECT_EQ(snmp_res_lock(c.group, c.resource), c.result) << c.group << "," << c.resource;
    EXPECT_EQ(snmp_res_unlock(c.group, c.resource), c.result) << c.group << "," << c.resource;
  }
}

TEST(SnmpLockTable, OverlappingScopesInitialiseItOnceAndTheLastDeletesIt) {
  // The counters are process-wide and earlier tests have opened scopes, so this test checks only
  // the change from these snapshots.
  int initialised = snmp_res_counts.initialisations.load();
  int deleted = snmp_res_counts.deletions.load();
  std::vector<std::thread> others;
  {
    NetSnmpLibraryScope first;
    EXPECT_EQ(open_lock_table_uses(), 1);
    // Each thread opens a scope that counts its use and then blocks while `first` is open.
    for (int i = 0; i < 2; ++i) others.emplace_back([] { NetSnmpLibraryScope waits_for_its_turn; });
    // Both count up before they wait for the operation lock that this scope holds.
    await_or_end("three uses of the lock table", [] { return open_lock_table_uses() == 3; });
    // Three uses are open, yet only the first of them initialised the table.
    EXPECT_EQ(snmp_res_counts.initialisations.load(), initialised + 1);
  }
  // Closing `first` lets the two threads run and close in turn; joining waits until all three uses
  // are gone.
  for (auto& thread : others) thread.join();
  EXPECT_EQ(open_lock_table_uses(), 0);
  EXPECT_EQ(snmp_res_counts.initialisations.load(), initialised + 1);
  EXPECT_EQ(snmp_res_counts.deletions.load(), deleted + 1);
  // After the last close the table is deleted, so even the in-range pair 0,2 is refused.
  EXPECT_EQ(snmp_res_lock(0, 2), kSnmpResOutOfRange) << "no table while no scope is open";

  { NetSnmpLibraryScope later; }
  // A scope opened after the deletion initialises a new table: two initialisations in all.
  EXPECT_EQ(snmp_res_counts.initialisations.load(), initialised + 2);
}

TEST(NetSnmpLibraryScopeTest, NothingOfAnOperationSurvivesItsScope) {
  {
    NetSnmpLibraryScope scope;
    add_user("first");
    // Changes a library default-store string inside the scope; the next scope must find it reset.
    netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_APPTYPE, "changed");
    EXPECT_TRUE(has_user("first"));
  }
  NetSnmpLibraryScope scope;
  EXPECT_FALSE(has_user("first")) << "a user with its keys was kept";
  EXPECT_STREQ(netsnmp_ds_get_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_APPTYPE), "");
  // A fresh scope has DONT_PERSIST_STATE switched on.
  EXPECT_TRUE(netsnmp_ds_get_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE));
  EXPECT_TRUE(NQasNetSnmp::library_uses_system_crypto())
      << "USM did not reach the system's random source";
}

TEST(NetSnmpLibraryScopeTest, ManyScopesKeepMemoryFlatWriteNoFileAndPrintNothing) {
  namespace fs = std::filesystem;
  // The process id keeps the directories of test processes running side by side apart.
  fs::path dir = fs::temp_directory_path() / ("corvane-scopes-" + std::to_string(getpid()));
  fs::create_directories(dir);
  // Both the persistent directory and the configuration path point into the empty directory, so
  // any file a scope writes shows up in the is_empty check.
  setenv("SNMP_PERSISTENT_DIR", dir.c_str(), 1);
  setenv("SNMPCONFPATH", dir.c_str(), 1);

  testing::internal::CaptureStderr();
  // Ten scopes run before the first measurement so that allocations the library makes once, on
  // first use, are not counted as growth.
  for (int i = 0; i < 10; ++i) NetSnmpLibraryScope warm_up;
  size_t before = allocated_bytes();
  for (int i = 0; i < 1000; ++i) {
    NetSnmpLibraryScope scope;
    // i % 7 reuses seven names, and each scope adds one user with its own copies of name and
    // engine id.
    add_user("user" + std::to_string(i % 7));
  }
  size_t after = allocated_bytes();
  std::string printed = testing::internal::GetCapturedStderr();

  // 64 KiB spread over 1000 scopes allows about 65 bytes per scope (65536 / 1000); a steady leak
  // of more than that fails.
  EXPECT_LT(after, before + 64 * 1024) << "grew by " << after - before << " bytes";
  EXPECT_EQ(printed, "");
  EXPECT_TRUE(fs::is_empty(dir)) << "a scope wrote into the persistent directory";
  unsetenv("SNMP_PERSISTENT_DIR");
  unsetenv("SNMPCONFPATH");
  fs::remove_all(dir);
}

class NetSnmpLibraryLog : public FreshLogManager {};

TEST_F(NetSnmpLibraryLog, LibraryLinesGoToTheSnmpLoggerNotToStderr) {
  {
    // Net-SNMP used outside a scope earlier in this process (the codec comparisons) leaves the
    // library's one-time stderr notice pending; it belongs to that use, not to a scope.
    NetSnmpLibraryScope warm_up;
    // The warm-up scope logs once before stderr is captured, so a notice left pending by earlier
    // use of the library is printed here.
    snmp_log(LOG_DEBUG, "warm-up\n");
  }
  CaptureOutput output("capture");
  IQarLogger* logger = snmp_logger.get();
  ASSERT_EQ(logger->add_output(&output), kOk);
  // Every level is let through, so the warning and the error below both reach the capture output.
  logger->set_level_mask(kLogAll);
  testing::internal::CaptureStderr();
  {
    NetSnmpLibraryScope scope;
    snmp_log(LOG_WARNING, "routed %d\n", 7);
    snmp_log(LOG_ERR, "and an error\n");
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  std::vector<std::string> lines = output.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("Warn , "), std::string::npos) << lines[0];
  // The last eight characters are the formatted text without its newline, which shows that the %d
  // argument was applied.
  EXPECT_EQ(lines[0].substr(lines[0].size() - 8), "routed 7");
  EXPECT_NE(lines[1].find("Error, "), std::string::npos) << lines[1];
}

TEST(NetSnmpLibraryScopeTest, ThreadsRunScopesWithoutSeeingEachOther) {
  std::atomic<int> cross_talk{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &cross_talk] {
      for (int i = 0; i < 50; ++i) {
        NetSnmpLibraryScope scope;
        std::string name = "thread" + std::to_string(t);
        // Before its add, the scope must show no user at all: not this thread's user from the last
        // iteration and not another thread's.
        if (has_user(name) || named_users() != 0) ++cross_talk;
        add_user(name);
        // After the add exactly one named user is listed, and it is this thread's.
        if (!has_user(name) || named_users() != 1) ++cross_talk;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(cross_talk.load(), 0);
}

}  // namespace
