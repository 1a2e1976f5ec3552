// Descriptors served by the message loop, and the blocking wait for messages.
#include <poll.h>

#include <algorithm>
#include <vector>

#include "win/window_table.h"
#include "win/winuser.h"

namespace {

struct LoopDescriptor {
  int fd = -1;
  std::function<void()> serve;
  std::function<bool()> pending;
  bool serving = false;
};

std::vector<LoopDescriptor>& Descriptors() {
  static std::vector<LoopDescriptor> list;
  return list;
}

// How many times a descriptor has been served: serving changes the program's state without a
// message, which a wait must not sleep through.
unsigned long gServings = 0;

bool Readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeoutMs) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace

void AddLoopDescriptor(int fd, std::function<void()> serve, std::function<bool()> pending) {
  RemoveLoopDescriptor(fd);
  Descriptors().push_back(LoopDescriptor{fd, std::move(serve), std::move(pending), false});
}

void RemoveLoopDescriptor(int fd) {
  auto& list = Descriptors();
  list.erase(std::remove_if(list.begin(), list.end(), [fd](const LoopDescriptor& d) { return d.fd == fd; }),
             list.end());
}

namespace wintable {

void ServeLoopDescriptors() {
  auto& list = Descriptors();
  if (list.empty()) return;
  // Serving may add or remove descriptors: each is looked up again by its number.
  std::vector<int> fds;
  for (const LoopDescriptor& d : list) fds.push_back(d.fd);
  for (int fd : fds) {
    auto it = std::find_if(list.begin(), list.end(), [fd](const LoopDescriptor& d) { return d.fd == fd; });
    if (it == list.end() || it->serving) continue;
    if (!(it->pending && it->pending()) && !Readable(fd, 0)) continue;
    std::function<void()> serve = it->serve;
    it->serving = true;
    ++gServings;
    try {
      serve();
    } catch (...) {
      auto again = std::find_if(list.begin(), list.end(), [fd](const LoopDescriptor& d) { return d.fd == fd; });
      if (again != list.end()) again->serving = false;
      throw;
    }
    auto again = std::find_if(list.begin(), list.end(), [fd](const LoopDescriptor& d) { return d.fd == fd; });
    if (again != list.end()) again->serving = false;
  }
}

}  // namespace wintable

BOOL WaitMessageTimeout(DWORD timeoutMs) {
  // Input a descriptor had waiting is served by the look at the queue below; the caller (a
  // loop that runs until that input changes something) must see it before anything blocks.
  const unsigned long servings = gServings;
  if (PeekMessage(nullptr, nullptr, 0, 0, PM_NOREMOVE)) return TRUE;
  if (gServings != servings) return TRUE;
  auto& list = Descriptors();
  if (list.empty()) return TRUE;
  std::vector<pollfd> fds;
  for (const LoopDescriptor& d : list) {
    if (d.pending && d.pending()) return TRUE;
    fds.push_back(pollfd{d.fd, POLLIN, 0});
  }
  int timeout = timeoutMs == 0xFFFFFFFFu ? -1 : static_cast<int>(std::min<DWORD>(timeoutMs, 0x7FFFFFFF));
  return poll(fds.data(), fds.size(), timeout) > 0 ? TRUE : FALSE;
}
