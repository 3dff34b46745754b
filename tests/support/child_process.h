// Runs part of a test in a child process with a time limit, for code that
// hangs or crashes when it is broken: the test gets a verdict either way.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <ostream>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

enum class ChildResult { Passed, Failed, TimedOut, Crashed };

inline std::ostream &operator<<(std::ostream &os, ChildResult r) {
  static const char *const names[] = {"passed", "failed", "timed out", "crashed"};
  return os << names[static_cast<int>(r)];
}

// The body returns true for success; it runs at most `seconds`.
inline ChildResult runInChild(unsigned seconds, const std::function<bool()> &body) {
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) return ChildResult::Crashed;
  if (pid == 0) {
    alarm(seconds);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status))
    return WEXITSTATUS(status) == 0 ? ChildResult::Passed : ChildResult::Failed;
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return ChildResult::TimedOut;
  return ChildResult::Crashed;
}

}  // namespace testsupport
