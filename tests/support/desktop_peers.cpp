/*
 * Runs outside programs for desktop tests: a headless X server, background programs stopped along
 * with their process group, a run that collects output while calling back, a /proc liveness check,
 * and an X11 clipboard owner. Spawn and EndProcess sit under the process classes. EndProcess sends
 * SIGTERM, waits up to 2 s, then uses SIGKILL. TX11Owner connects and claims CLIPBOARD in its
 * constructor. Start runs Run on a thread that answers selection requests from replies_ until the
 * destructor sets stop_, so replies_ is best filled before Start.
 */
#include "support/desktop_peers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace {

// posix_spawnp looks the program up on PATH. The result is -1 when spawning fails. The argv
// pointers borrow the strings, which outlive the call.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, posix_spawn_file_actions_t* actions,
            bool ownGroup = false) {
  // A program in a process group of its own is ended with everything it started.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (ownGroup) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's pid its group id, so kill(-pid) reaches it and everything it
    // started.
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, program.c_str(), actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  return rc == 0 ? pid : -1;
}

void EndProcess(pid_t pid, bool group = false) {
  if (pid <= 0) return;
  if (group) kill(-pid, SIGTERM);
  kill(pid, SIGTERM);
  int status = 0;
  // 200 checks 10 ms apart give 2 s before SIGKILL. ECHILD means the child was already reaped.
  for (int i = 0; i < 200; ++i) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) return;
    usleep(10000);
  }
  if (group) kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
}

}  // namespace

TXvfb::TXvfb() {
  int fds[2];
  // O_CLOEXEC keeps the pipe out of the child except through the dup2 to descriptor 3.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The display number comes back on descriptor 3. Without -noreset the server resets each
  // time its last client leaves and refuses connections meanwhile, so a program started just
  // after another one ended (LibreOffice after xclip) could not open the display.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  pid_ = Spawn("Xvfb", {"-displayfd", "3", "-noreset", "-nolisten", "tcp", "-screen", "0", "800x600x24"}, &actions);
  posix_spawn_file_actions_destroy(&actions);
  // Closing the write end here makes the read end see EOF if Xvfb exits without writing.
  close(fds[1]);
  if (pid_ <= 0) {
    close(fds[0]);
    error_ = "cannot start Xvfb (is the package xvfb installed?)";
    return;
  }
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Reads until a newline arrives. Each poll waits only for what is left of the 30 s deadline.
  while (number.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[32];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    error_ = "Xvfb did not report a display number within 30 s";
    EndProcess(pid_);
    pid_ = -1;
    return;
  }
  // A report of "99\n" gives ":99".
  display_ = ":" + number.substr(0, number.find('\n'));
}

TXvfb::~TXvfb() { EndProcess(pid_); }

TBackgroundProgram::TBackgroundProgram(const std::string& program, const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_ = Spawn(program, args, &actions, true);
  posix_spawn_file_actions_destroy(&actions);
}

TBackgroundProgram::~TBackgroundProgram() { Stop(); }

bool TBackgroundProgram::Running() {
  // ended_ records the reaping, because waitpid cannot report a pid that has already been reaped.
  if (pid_ <= 0 || ended_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) ended_ = true;
  return !ended_;
}

void TBackgroundProgram::Stop() {
  if (pid_ <= 0) return;
  // What it started lives on in its group after it has ended itself.
  if (!ended_) EndProcess(pid_, true);
  else kill(-pid_, SIGTERM);
  ended_ = true;
  pid_ = -1;
}

ProgramResult RunProgramServing(const std::string& program, const std::vector<std::string>& args,
                                const std::function<void()>& idle) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = Spawn(program, args, &actions);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write ends must be closed, or the reads would never see EOF.
  close(out[1]);
  close(err[1]);
  if (pid <= 0) {
    close(out[0]);
    close(err[0]);
    throw std::runtime_error("cannot start " + program);
  }
  ProgramResult result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.Output, &result.Errors};
  int open = 2;
  // The loop runs until both pipes reach EOF. The 5 ms poll timeout makes idle run about every 5
  // ms even while the program is silent.
  while (open > 0) {
    idle();
    if (poll(fds, 2, 5) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // Closed pipes are marked -1, which poll also skips.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[65536];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program ended by a signal reports -1.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool ProcessAlive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  size_t close = line.rfind(')');
  // The state letter follows ") " after the command name. rfind copes with ')' inside the name. A
  // zombie ('Z') or a missing entry counts as not alive.
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

struct TX11Owner::TConnection {
  xcb_connection_t* c = nullptr;
  xcb_window_t window = 0;
  xcb_window_t second = 0;
  xcb_atom_t clipboard = 0;
};

TX11Owner::TX11Owner(const std::string& display) : c_(new TConnection) {
  c_->c = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c_->c)) return;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_->c)).data;
  // Two 1x1 input-only windows. The first owns the selection, and the second is there to take
  // ownership away (aLoseSelection).
  for (xcb_window_t* w : {&c_->window, &c_->second}) {
    *w = xcb_generate_id(c_->c);
    xcb_create_window(c_->c, XCB_COPY_FROM_PARENT, *w, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      screen->root_visual, 0, nullptr);
  }
  c_->clipboard = Atom("CLIPBOARD");
  xcb_set_selection_owner(c_->c, c_->window, c_->clipboard, XCB_CURRENT_TIME);
  xcb_get_selection_owner_reply_t* r =
      xcb_get_selection_owner_reply(c_->c, xcb_get_selection_owner(c_->c, c_->clipboard), nullptr);
  // Ownership is confirmed by asking the server who owns CLIPBOARD.
  ok_ = r && r->owner == c_->window;
  std::free(r);
}

void TX11Owner::Start() {
  // The thread starts only after ownership succeeded, and never twice.
  if (ok_ && !thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

TX11Owner::~TX11Owner() {
  // Run checks stop_ at least every 20 ms, so join returns soon after.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  // Run clears c_->c after disconnecting itself, so it is not disconnected twice.
  if (c_->c) xcb_disconnect(c_->c);
  delete c_;
}

unsigned TX11Owner::Atom(const std::string& name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
      c_->c, xcb_intern_atom(c_->c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
  // A failed lookup gives atom 0.
  unsigned atom = r ? r->atom : 0;
  std::free(r);
  return atom;
}

std::string TX11Owner::Name(unsigned atom) {
  xcb_get_atom_name_reply_t* r = xcb_get_atom_name_reply(c_->c, xcb_get_atom_name(c_->c, atom), nullptr);
  std::string name = r ? std::string(xcb_get_atom_name_name(r), xcb_get_atom_name_name_length(r)) : "";
  std::free(r);
  return name;
}

std::string TX11Owner::AtomList(const std::vector<std::string>& targets) {
  std::string bytes;
  for (const std::string& t : targets) {
    uint32_t a = Atom(t);
    // Atoms are stored as 32-bit values in native byte order, ready for a format-32 property.
    bytes.append(reinterpret_cast<const char*>(&a), 4);
  }
  return bytes;
}

void TX11Owner::Run() {
  xcb_connection_t* c = c_->c;
  while (!stop_) {
    pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
    poll(&p, 1, 20);
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      // The top bit only marks events sent with SendEvent, so it is masked off.
      if ((e->response_type & 0x7F) != XCB_SELECTION_REQUEST) {
        std::free(e);
        continue;
      }
      // The event is copied before it is freed.
      xcb_selection_request_event_t r = *reinterpret_cast<xcb_selection_request_event_t*>(e);
      std::free(e);
      auto it = replies_.find(Name(r.target));
      // A target with no reply is refused: the notification carries property None.
      TReply reply = it == replies_.end() ? TReply{aRefuse, "", 8, ""} : it->second;
      xcb_atom_t answered = XCB_NONE;
      switch (reply.Action) {
        // No notification is sent, and the requestor is left waiting.
        case aIgnore: continue;
        case aLoseSelection:
          // The second window takes the selection, and the request stays unanswered.
          xcb_set_selection_owner(c, c_->second, c_->clipboard, XCB_CURRENT_TIME);
          xcb_flush(c);
          continue;
        case aIncrThenVanish: {
          uint32_t size = 1 << 20;
          // An INCR property announcing 1 MiB starts an incremental transfer. The owner then
          // disconnects without sending any piece.
          xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, r.property, Atom("INCR"), 32, 1, &size);
          answered = r.property;
          break;
        }
        case aAnswer: {
          // Format 8, 16 or 32 gives a unit of 1, 2 or 4 bytes, and the element count is
          // Bytes.size() / unit.
          int unit = reply.Format / 8;
          xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, r.property, Atom(reply.Type),
                              static_cast<uint8_t>(reply.Format), static_cast<uint32_t>(reply.Bytes.size() / unit),
                              reply.Bytes.data());
          answered = r.property;
          break;
        }
        case aRefuse: break;
      }
      // xcb_send_event takes a 32-byte event buffer, so the notify event is copied into a zeroed
      // one.
      char event[32] = {};
      xcb_selection_notify_event_t n{};
      n.response_type = XCB_SELECTION_NOTIFY;
      n.time = r.time;
      n.requestor = r.requestor;
      n.selection = r.selection;
      n.target = r.target;
      n.property = answered;
      std::memcpy(event, &n, sizeof n);
      xcb_send_event(c, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, event);
      xcb_flush(c);
      if (reply.Action == aIncrThenVanish) {
        // Disconnecting ends Run. The connection is cleared so the destructor skips it.
        xcb_disconnect(c);
        c_->c = nullptr;
        return;
      }
    }
  }
}
