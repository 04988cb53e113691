// A program the test starts with pipes on its standard input and output, killed and collected at
// the end of its scope unless the test collected it before.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/wait_until.h"

extern char** environ;

struct PipedProgram {
  pid_t pid = -1;
  FILE* out = nullptr;
  int in = -1;

  explicit PipedProgram(std::vector<std::string> arguments) {
    int to_child[2];
    int from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0) return;
    if (pipe2(from_child, O_CLOEXEC) != 0) {
      close(to_child[0]);
      close(to_child[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    in = to_child[1];
    out = fdopen(from_child[0], "r");
  }
  ~PipedProgram() {
    if (in >= 0) close(in);
    if (out != nullptr) fclose(out);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  PipedProgram(const PipedProgram&) = delete;
  PipedProgram& operator=(const PipedProgram&) = delete;

  // One line of its output without the line end; empty at the end of the output.
  std::string line() {
    char text[256];
    if (out == nullptr || fgets(text, sizeof text, out) == nullptr) return "";
    std::string read(text);
    if (!read.empty() && read.back() == '\n') read.pop_back();
    return read;
  }
  bool say(const std::string& text) {
    return write(in, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  // Its wait status.
  int wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return status;
  }
  // Its wait status once it has ended, or -1 when it still runs after `limit`.
  int wait_within(std::chrono::milliseconds limit) {
    int status = 0;
    if (!wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit)) return -1;
    pid = -1;
    return status;
  }
};
