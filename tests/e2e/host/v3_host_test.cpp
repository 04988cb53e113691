// SNMPv3 as a host sees it: libcorvane.so and the public headers only, against the private agent,
// with Net-SNMP's own tools as the reference.
#include "corvane/corvane.h"
#include "support/run_command.h"
#include "support/v3_suite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Passes itself as V3Suite's template argument and adds nothing, so the agent, users and helpers
// used below all come from V3Suite.
class V3Host : public V3Suite<V3Host> {};

// Every user of the four over every family from families(): the library's GET of sysLocation must
// match both the agent's configured text and snmpget run with the same user's arguments. A second
// GET of it and a GET of sysContact follow on the same Device, then a walk of the system group
// whose OIDs must equal snmpwalk's, in order.
TEST_F(V3Host, UserMatrixGetsAndWalksEqualTheTools) {
  for (const Family& f : families()) {
    for (const User* user : {&kNoAuth, &kMd5Only, &kMd5Des, &kShaAes}) {
      SCOPED_TRACE(std::string(f.host) + " " + user->name);
      QarUsmParams usm = params_of(*user);
      Device d;
      ASSERT_EQ(open_v3(d, f, &usm), kOk);
      std::string location;
      ASSERT_EQ(get_string(d, kSysLocation, &location), kOk);
      EXPECT_EQ(location, PrivateAgent::location_text());
      // The second element of the tool's line is compared with the library's string as is, so both
      // must give the text in the same form.
      auto reference = PrivateAgent::tool_lines("snmpget", tool_args(*user, peer(f)),
                                                std::string(kSysLocation) + ".0");
      ASSERT_EQ(reference.size(), 1u);
      EXPECT_EQ(location, reference[0].second);

      // The same object again on the same object: the target now carries the engine id.
      std::string again;
      ASSERT_EQ(get_string(d, kSysLocation, &again), kOk);
      EXPECT_EQ(again, location);
      std::string contact;
      ASSERT_EQ(get_string(d, kSysContact, &contact), kOk);
      EXPECT_EQ(contact, PrivateAgent::contact_text());

      // The walk starts after the object added here and stays under the root passed to walk.
      ASSERT_EQ(d->add_oid(kSystem, false), kOk);
      PduList out;
      ASSERT_EQ(d->walk(out.list, kSystem), kOk);
      auto theirs = PrivateAgent::tool_lines("snmpwalk", tool_args(*user, peer(f)), kSystem);
      ASSERT_FALSE(theirs.empty());
      EXPECT_EQ(walk_oids(out.list), oids_only(theirs));
    }
  }
}

// A wrong privacy pass phrase with a right authentication one is expected to end in kErrTimeout,
// not kErrSecurity. The shorter wait passed to open_v3 keeps that case quick.
TEST_F(V3Host, WrongKeysAndUnknownUsers) {
  struct Case {
    const char* what;
    User user;
    const char* auth_pass;
    const char* priv_pass;
    int status;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"wrong auth pass phrase", kMd5Only, "wrongpass123", kPrivPass, kErrSecurity},
      {"wrong auth pass phrase, authPriv", kShaAes, "wrongpass123", kPrivPass, kErrSecurity},
      {"unknown user", {"nosuchuser", kAuthNoPriv, kAuthSha, 0, "authNoPriv"}, kAuthPass, kPrivPass, kErrSecurity},
      {"wrong priv pass phrase", kMd5Des, kAuthPass, "wrongpriv123", kErrTimeout},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QarUsmParams usm = params_of(c.user, c.auth_pass, c.priv_pass);
    Device d;
    ASSERT_EQ(open_v3(d, families()[0], &usm, 500, 0), kOk);
    std::string location;
    EXPECT_EQ(get_string(d, kSysLocation, &location), c.status);
  }
}

// The same user is tried right, wrong, then right again in one process, each round on a fresh
// Device. A refused round must leave nothing behind that makes the next right pass phrase fail.
TEST_F(V3Host, RightWrongRightInOneProcess) {
  const std::vector<std::pair<const char*, int>> rounds = {
      {kAuthPass, kOk}, {"wrongpass123", kErrSecurity}, {kAuthPass, kOk}};
  for (const auto& [pass, status] : rounds) {
    SCOPED_TRACE(pass);
    QarUsmParams usm = params_of(kShaAes, pass);
    Device d;
    ASSERT_EQ(open_v3(d, families()[0], &usm, 1000, 0), kOk);
    std::string location;
    EXPECT_EQ(get_string(d, kSysLocation, &location), status);
  }
}

// Every line the "snmp" logger writes at every level, through right and wrong keys.
TEST_F(V3Host, UnusableUsersAreRefusedAtOpen) {
  // 33 characters, one more than the 32 that the first case names.
  std::string long_name(33, 'u');
  struct Case {
    const char* what;
    QarUsmParams usm;
  };
  // Each record is refused by open itself with kErrBadArgument, before any request is sent. For
  // example, "short" is 5 characters and "1234567" is 7.
  const std::vector<Case> cases = {
      {"user name over 32 characters",
       {long_name.c_str(), kNoAuthNoPriv, 0, 0, nullptr, nullptr, nullptr}},
      {"short auth pass phrase", {"md5only", kAuthNoPriv, kAuthMd5, 0, "short", nullptr, nullptr}},
      {"short priv pass phrase",
       {"md5des", kAuthPriv, kAuthMd5, kPrivDes, kAuthPass, "1234567", nullptr}},
      {"no auth pass phrase", {"md5only", kAuthNoPriv, kAuthMd5, 0, nullptr, nullptr, nullptr}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QarUsmParams usm = c.usm;
    Device d;
    EXPECT_EQ(open_v3(d, families()[0], &usm), kErrBadArgument);
  }
  Device d;
  // A null pointer in place of the user parameters is refused the same way.
  EXPECT_EQ(open_v3(d, families()[0], nullptr), kErrBadArgument) << "no user parameters";
}

TEST_F(V3Host, SetByReadOnlyUserIsRefusedAndByReadWriteUserWorks) {
  struct Case {
    User user;
    int value;
    bool refused;
  };
  // Only kMd5Only is expected to be refused. The accepted SETs write 2, then 1, so each read-back
  // shows a value the previous case did not leave.
  const std::vector<Case> cases = {{kMd5Only, 1, true}, {kShaAes, 2, false}, {kMd5Des, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user.name);
    QarUsmParams usm = params_of(c.user);
    Device writer;
    ASSERT_EQ(open_v3(writer, families()[0], &usm), kOk);
    ASSERT_EQ(writer->add_oid_integer(kEnableAuthenTraps, "0", c.value), kOk);
    int status = writer->set();
    if (c.refused) {
      // The agent's refusal reaches the host as kErrNoSuchData.
      EXPECT_EQ(status, kErrNoSuchData) << "noAccess: the user's view is read-only";
      continue;
    }
    EXPECT_EQ(status, kOk);
    // Read back by snmpget as kNoAuth, apart from both the writing user and the library.
    auto reference = PrivateAgent::tool_lines("snmpget", tool_args(kNoAuth, peer(families()[0])),
                                              std::string(kEnableAuthenTraps) + ".0");
    ASSERT_EQ(reference.size(), 1u);
    EXPECT_EQ(reference[0].second, std::to_string(c.value));
  }
}

TEST_F(V3Host, SilentPortTimesOut) {
  SilentPort silent;
  ASSERT_TRUE(silent.ok());
  QarUsmParams usm = params_of(kShaAes);
  Device d;
  // A 200 ms time-out and one retry, so exactly two datagrams are expected at the silent port.
  ASSERT_EQ(d->open("127.0.0.1", kAddressIPv4, silent.port(), 2, &usm, 200, 1, 0), kOk);
  std::string location;
  EXPECT_EQ(get_string(d, kSysLocation, &location), kErrTimeout);
  EXPECT_EQ(silent.drain().size(), 2u) << "the engine-id probe and its one retry";
}

// Five rounds in each of four threads, every Device opened and used within its own thread.
TEST_F(V3Host, FourThreadsMixSnmpV1AndSnmpV3) {
  // Atomic because all four threads increment it.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      const Family f = families()[0];
      for (int i = 0; i < 5; ++i) {
        Device d;
        int status;
        // Even t+i uses SNMPv3, odd uses SNMPv1, so each thread alternates versions. In round 0,
        // threads 0 and 2 use SNMPv3 as kShaAes and threads 1 and 3 use SNMPv1; in round 1 the
        // versions swap. Threads 1 and 3 use kMd5Des on their SNMPv3 rounds.
        if ((t + i) % 2 == 0) {
          QarUsmParams usm = params_of(t % 2 == 0 ? kShaAes : kMd5Des);
          status = open_v3(d, f, &usm);
        } else {
          status = d->open(f.host, f.type, agent_->port(), 1, nullptr, 2000, 1, 0);
        }
        std::string location;
        // A failed open skips the GET and counts one failure, but the ifNumber read below still
        // runs on the same Device.
        if (status == kOk) status = get_string(d, kSysLocation, &location);
        if (status != kOk || location != PrivateAgent::location_text()) ++failures;
        int interfaces = -1;
        // An interface count below 1 also counts as a failure.
        if (d->add_oid(kIfNumber, true) != kOk || d->get_integer(&interfaces) != kOk ||
            interfaces < 1)
          ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

// A host may fork after SNMPv3 operations: the child runs one of its own and ends, and the parent
// goes on with its own.
TEST_F(V3Host, HostThatForksAfterAnOperation) {
  std::string status =
      run_command(std::string(FORKING_HOST) + " " + std::to_string(agent_->port()) + "; echo $?");
  // The expected text is "0\n" alone, so the forking host must write nothing else to standard
  // output.
  EXPECT_EQ(status, "0\n") << "the forking host's exit status (its source says what each means)";
}

}  // namespace
