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
};

std::vector<Watch> watches;
std::vector<YieldHook> hooks;

}  // namespace

int host_wait_add(int fd, short events) {
  for (std::size_t i = 0; i < watches.size(); ++i) {
    if (!watches[i].used) {
      watches[i] = {fd, events, true};
      return static_cast<int>(i);
    }
  }
  watches.push_back({fd, events, true});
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
  // A hook may add or remove hooks; walk a copy.
  std::vector<YieldHook> now = hooks;
  for (YieldHook h : now) h();
}

void host_yield(int max_ms) {
  if (max_ms < 0) max_ms = 0;
  pollfd fds[16];
  nfds_t n = 0;
  for (const Watch& w : watches) {
    if (w.used && w.fd >= 0 && w.events != 0 && n < 16) fds[n++] = {w.fd, w.events, 0};
  }
  if (n > 0) {
    poll(fds, n, max_ms);
  } else if (max_ms > 0) {
    timespec ts{max_ms / 1000, static_cast<long>(max_ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
  }
  host_run_yield_hooks();
}
