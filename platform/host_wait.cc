#include "platform/host_wait.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <vector>

namespace {

struct Watch {
  int fd;
  short events;
  bool used;
  bool polled = false;  // in the last wait's poll(), which returned normally
  short revents = 0;    // what that poll() found on it
};

std::vector<Watch> watches;
std::vector<YieldHook> hooks;
// While the hooks of a wait run: its poll() looked at the polled descriptors.
bool after_poll = false;

}  // namespace

int host_wait_add(int fd, short events) {
  for (std::size_t i = 0; i < watches.size(); ++i) {
    if (!watches[i].used) {
      watches[i] = {fd, events, true, false, 0};
      return static_cast<int>(i);
    }
  }
  watches.push_back({fd, events, true, false, 0});
  return static_cast<int>(watches.size() - 1);
}

void host_wait_set_events(int slot, short events) {
  if (slot >= 0 && static_cast<std::size_t>(slot) < watches.size()) watches[slot].events = events;
}

void host_wait_remove(int slot) {
  if (slot >= 0 && static_cast<std::size_t>(slot) < watches.size()) watches[slot].used = false;
}

void host_add_yield_hook(YieldHook hook) {
  if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

void host_remove_yield_hook(YieldHook hook) {
  hooks.erase(std::remove(hooks.begin(), hooks.end(), hook), hooks.end());
}

void host_run_yield_hooks() {
  // A hook may add or remove hooks; walk a copy, on the stack while the
  // hooks are as few as they are (a line, the keyboard, the screen).
  constexpr std::size_t few = 16;
  if (hooks.size() <= few) {
    YieldHook now[few];
    const std::size_t n = hooks.size();
    std::copy(hooks.begin(), hooks.end(), now);
    for (std::size_t i = 0; i < n; ++i) now[i]();
    return;
  }
  const std::vector<YieldHook> now = hooks;
  for (YieldHook h : now) h();
}

bool host_wait_found_nothing(int slot) {
  if (!after_poll || slot < 0 || static_cast<std::size_t>(slot) >= watches.size()) return false;
  const Watch& w = watches[slot];
  return w.used && w.polled && (w.revents & (POLLIN | POLLPRI | POLLHUP | POLLERR | POLLNVAL)) == 0;
}

void host_yield(int max_ms) {
  if (max_ms < 0) max_ms = 0;
  pollfd fds[16];
  int slot_of[16];
  nfds_t n = 0;
  for (std::size_t i = 0; i < watches.size(); ++i) {
    Watch& w = watches[i];
    w.polled = false;
    if (w.used && w.fd >= 0 && w.events != 0 && n < 16) {
      slot_of[n] = static_cast<int>(i);
      fds[n++] = {w.fd, w.events, 0};
    }
  }
  if (n > 0) {
    // Interrupted (a hang-up signal) or failed, it says nothing of any of them.
    if (poll(fds, n, max_ms) >= 0) {
      for (nfds_t k = 0; k < n; ++k) {
        watches[static_cast<std::size_t>(slot_of[k])].polled = true;
        watches[static_cast<std::size_t>(slot_of[k])].revents = fds[k].revents;
      }
    }
  } else if (max_ms > 0) {
    timespec ts{max_ms / 1000, static_cast<long>(max_ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
  }
  after_poll = true;
  host_run_yield_hooks();
  after_poll = false;
}
