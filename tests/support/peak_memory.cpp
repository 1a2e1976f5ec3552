#include "support/peak_memory.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

namespace {

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

size_t PeakMemoryGrowthKiB(const std::function<void()>& work) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return SIZE_MAX;
  pid_t child = fork();
  if (child < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return SIZE_MAX;
  }
  if (child == 0) {
    // A new process's peak starts at the size it was forked with.
    close(pipeFds[0]);
    const long before = PeakKiB();
    // The child never returns into the caller's code: whatever Work throws ends it.
    try {
      work();
    } catch (...) {
      _exit(2);
    }
    const long grown = PeakKiB() - before;
    const bool sent = write(pipeFds[1], &grown, sizeof grown) == static_cast<ssize_t>(sizeof grown);
    _exit(sent ? 0 : 1);
  }
  close(pipeFds[1]);
  long grown = -1;
  const bool got = read(pipeFds[0], &grown, sizeof grown) == static_cast<ssize_t>(sizeof grown);
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || grown < 0) return SIZE_MAX;
  return static_cast<size_t>(grown);
}
