// A host that loads the library at run time, as installed: it runs only the worker program
// installed beside the library, found by an absolute path fixed at load, whatever the host's
// directory; and it unloads the library and ends cleanly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/agent_suite.h"
#include "support/run_command.h"

namespace {

class LoadingHost : public AgentSuite<LoadingHost> {
 protected:
  void SetUp() override {
    AgentSuite<LoadingHost>::SetUp();
    char pattern[] = "/tmp/corvane-loading-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    scratch_ = pattern;
    lib_ = scratch_ + "/lib";
    worker_ = lib_ + "/corvane/corvane-v3-worker";
    run_command("mkdir -p " + lib_ + "/corvane " + scratch_ + "/elsewhere/corvane && cp " +
                CORVANE_LIBRARY + " " + lib_ + "/libcorvane.so.0 && cp " + CORVANE_V3_WORKER + " " +
                worker_);
  }
  void TearDown() override { run_command("rm -rf " + scratch_); }

  // Runs the host from `directory` with `environment` before it; its output and "exit=N". The
  // host's LeakSanitizer sees whatever the unloaded library left behind.
  std::string host(const std::string& directory, const std::string& environment,
                   const std::string& library, const char* version,
                   const std::string& then_into = "") {
    return run_command("cd " + directory + " && ASAN_OPTIONS=detect_leaks=1 " + environment + " " +
                       LOADING_HOST + " " + library + " " + std::to_string(agent_->port()) + " " +
                       version + " " + then_into + " 2>/dev/null; echo exit=$?");
  }

  std::string scratch_;
  std::string lib_;
  std::string worker_;
};

TEST_F(LoadingHost, MissingOrUnrunnableInstalledWorkerIsAnErrorNotAnotherProgram) {
  struct Case {
    const char* name;
    const char* change;
  } cases[] = {{"missing", "rm -f"}, {"not executable", "chmod a-x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run_command(std::string("cp ") + CORVANE_V3_WORKER + " " + worker_ + " && " + c.change + " " +
                worker_);
    EXPECT_EQ(host(scratch_, "", lib_ + "/libcorvane.so.0", "v3"), "status=-200\nexit=4\n");
  }
}

// Loaded through a relative search path, then the host moves to a directory that holds a program
// of the worker's name: the installed worker still runs, the other never does.
TEST_F(LoadingHost, RelativeSearchPathAndChangedDirectoryRunTheInstalledWorker) {
  const std::string decoy = scratch_ + "/elsewhere/corvane/corvane-v3-worker";
  const std::string ran = scratch_ + "/decoy-ran";
  run_command("printf '#!/bin/sh\\ntouch " + ran + "\\n' > " + decoy + " && chmod a+x " + decoy);
  EXPECT_EQ(host(lib_, "LD_LIBRARY_PATH=.", "libcorvane.so.0", "v3", scratch_ + "/elsewhere"),
            "status=0\nexit=0\n");
  EXPECT_EQ(run_command("test -e " + ran + " && echo ran"), "");
}

TEST_F(LoadingHost, UnloadAfterAnOperationThenExitEndsCleanly) {
  for (const char* version : {"v1", "v3"}) {
    SCOPED_TRACE(version);
    EXPECT_EQ(host(scratch_, "", lib_ + "/libcorvane.so.0", version), "status=0\nexit=0\n");
  }
}

}  // namespace
