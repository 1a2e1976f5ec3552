/*
 * Starts a program with posix_spawn, with its input on /dev/null and its output and errors on two
 * pipes. Both pipes are drained with poll until each reaches end of file. Then the program is
 * waited for and its exit code reported, with -1 when it did not exit normally.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args) {
  int out[2], err[2];
  // O_CLOEXEC keeps the pipe ends out of the child. Only the dup2 copies on 1 and 2 survive exec.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  // The parent closed its write ends just above, even when the spawn failed. If it held them, the
  // reads below would never see end of file.
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    throw std::runtime_error("cannot start " + path);
  }
  ProgramResult result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.Output, &result.Errors};
  int open = 2;
  while (open > 0) {
    // A timeout of -1 waits without limit. EINTR is retried, and any other poll error ends the
    // loop with what was read so far.
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Both pipes are served in the same pass, so a child filling one pipe never blocks while the
      // other is being read.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // A negative fd makes poll ignore the entry, and open counts the pipes still live.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  // waitpid is retried on EINTR so the status is not lost.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}
