#include "platform/host_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/host_clock.h"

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
std::vector<WaitCheck> checks;
// While the hooks of a wait run: its poll() looked at the polled descriptors.
bool after_poll = false;

// What the next wait was told: the waiting loop's own time to act (told), and
// the earliest moment anything falls due (due_ms, host_monotonic_ms()).
constexpr std::int64_t no_time = INT64_MAX;
bool told = false;
std::int64_t told_ms = no_time;
std::int64_t due_ms = no_time;
std::uint64_t blocking_waits = 0;
// The pipe a signal handler writes to: read end polled by every wait.
int signal_pipe[2] = {-1, -1};

constexpr std::int64_t ns_per_ms = 1000000;
constexpr std::int64_t ns_per_second = 1000000000;
// Past the whole second by this much, so every reading of the clock (the
// coarse one included) already shows the new second when the wait ends.
constexpr std::int64_t past_the_second_ns = 2 * ns_per_ms;

// The local clock is the host's own, not one a test put elsewhere: the kit's
// local time of day and date agree with the host's to within a second or two.
// The host's conversion is remembered for the second it was made in.
bool clock_is_hosts(const timespec& real) {
  static time_t converted_second = -1;
  static tm local{};
  if (real.tv_sec != converted_second) {
    const time_t s = real.tv_sec;
    localtime_r(&s, &local);
    converted_second = real.tv_sec;
  }
  const HostDateTime kit = host_local_second();
  if (kit.year != local.tm_year + 1900 || kit.month != local.tm_mon + 1) return false;
  const long kit_s = ((kit.day * 24L + kit.hour) * 60 + kit.minute) * 60 + kit.second;
  const long host_s = ((local.tm_mday * 24L + local.tm_hour) * 60 + local.tm_min) * 60 + local.tm_sec;
  return kit_s - host_s <= 2 && host_s - kit_s <= 2;
}

// How long this wait may block, in nanoseconds.
std::int64_t wait_ns(int max_ms) {
  const std::int64_t bound_ms = told ? std::min(told_ms, due_ms) : due_ms;
  std::int64_t ns = no_time;
  if (bound_ms != no_time) {
    const std::int64_t left = bound_ms - host_monotonic_ms();
    ns = left <= 0 ? 0 : std::min<std::int64_t>(left, 86400000) * ns_per_ms;
  }
  const std::int64_t legacy_ns = static_cast<std::int64_t>(max_ms) * ns_per_ms;
  if (!told) return std::min(ns, legacy_ns);
  if (ns == 0) return 0;
  timespec real{};
  clock_gettime(CLOCK_REALTIME, &real);
  if (!clock_is_hosts(real)) return std::min(ns, legacy_ns);
  return std::min(ns, ns_per_second - real.tv_nsec + past_the_second_ns);
}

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

void host_remove_yield_hook(YieldHook hook) { hooks.erase(std::remove(hooks.begin(), hooks.end(), hook), hooks.end()); }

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

void host_wait_add_check(WaitCheck check) {
  if (std::find(checks.begin(), checks.end(), check) == checks.end()) checks.push_back(check);
}

void host_wait_until(std::int64_t monotonic_ms) {
  told = true;
  told_ms = std::min(told_ms, monotonic_ms);
}

void host_wait_until_next_second() { told = true; }

void host_wait_due(std::int64_t monotonic_ms) { due_ms = std::min(due_ms, monotonic_ms); }

void host_wait_due_in(int ms) { host_wait_due(host_monotonic_ms() + (ms < 0 ? 0 : ms)); }

void host_wait_watch_signals() {
  if (signal_pipe[0] >= 0) return;
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
  signal_pipe[1] = fds[1];
  signal_pipe[0] = fds[0];
}

void host_wait_wake_from_signal() {
  if (signal_pipe[1] < 0) return;
  const int saved = errno;
  const char byte = 's';
  // A full pipe already wakes the wait: the byte may be dropped.
  ssize_t unused = write(signal_pipe[1], &byte, 1);
  (void)unused;
  errno = saved;
}

namespace {

// Empties the signal pipe: the signal's handler has already noted what it
// means, and the wait it woke is over.
void drain_signal_pipe() {
  char bytes[64];
  while (read(signal_pipe[0], bytes, sizeof bytes) > 0) {}
}

// One poll() of the watched descriptors and the signal pipe for at most ns
// (0: a look without blocking), then the hooks. True when a signal came.
bool poll_and_run_hooks(std::int64_t ns) {
  const timespec span{static_cast<time_t>(ns / ns_per_second), static_cast<long>(ns % ns_per_second)};
  constexpr nfds_t most = 16;
  pollfd fds[most + 1];
  int slot_of[most];
  nfds_t n = 0;
  for (std::size_t i = 0; i < watches.size(); ++i) {
    Watch& w = watches[i];
    w.polled = false;
    if (w.used && w.fd >= 0 && w.events != 0 && n < most) {
      slot_of[n] = static_cast<int>(i);
      fds[n++] = {w.fd, w.events, 0};
    }
  }
  const nfds_t watched = n;
  if (signal_pipe[0] >= 0) fds[n++] = {signal_pipe[0], POLLIN, 0};
  bool signalled = false;
  if (n > 0) {
    // Interrupted (a hang-up signal) or failed, it says nothing of any of them.
    const int ready = ppoll(fds, n, &span, nullptr);
    if (ready >= 0) {
      for (nfds_t k = 0; k < watched; ++k) {
        watches[static_cast<std::size_t>(slot_of[k])].polled = true;
        watches[static_cast<std::size_t>(slot_of[k])].revents = fds[k].revents;
      }
      signalled = n > watched && fds[watched].revents != 0;
    } else {
      signalled = errno == EINTR;
    }
    if (signalled && signal_pipe[0] >= 0) drain_signal_pipe();
  } else if (ns > 0) {
    signalled = nanosleep(&span, nullptr) != 0 && errno == EINTR;
  }
  if (ns > 0) ++blocking_waits;
  after_poll = true;
  host_run_yield_hooks();
  after_poll = false;
  return signalled;
}

std::int64_t wait_ns_after_checks(int max_ms) {
  std::int64_t ns = wait_ns(max_ms);
  for (WaitCheck check : checks) {
    if (check()) ns = 0;
  }
  return ns;
}

}  // namespace

std::uint64_t host_wait_count() { return blocking_waits; }

void host_yield(int max_ms) {
  if (max_ms < 0) max_ms = 0;
  std::int64_t ns = wait_ns_after_checks(max_ms);
  if (ns > static_cast<std::int64_t>(max_ms) * ns_per_ms) {
    // Longer than the caller's bound: the hooks first have a pass without
    // blocking, so what they still owe (the local screen's drawing, output
    // gathered for the line) is done before the door sleeps, and whatever
    // they find due shortens the sleep.
    const bool was_told = told;
    const std::int64_t was_told_ms = told_ms;
    const bool signalled = poll_and_run_hooks(0);
    told = was_told;
    told_ms = std::min(told_ms, was_told_ms);
    ns = wait_ns_after_checks(max_ms);
    // A signal the first look found is this wait's: the loop sees it now.
    if (signalled) ns = 0;
  }
  told = false;
  told_ms = no_time;
  due_ms = no_time;
  poll_and_run_hooks(ns);
}
