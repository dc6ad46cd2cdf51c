// The plainest waits a door can do at a prompt, measured beside the real door:
// poll() on a quiet socket and nothing else, for at most BOUND_MS at a time
// (10 by default: the host's price of 100 wake-ups a second), or with no
// time-out at all for BOUND_MS -1 (it wakes only when the seconds asked are
// over: the floor of any wait).
// Usage: idle_floor [SECONDS [BOUND_MS]]
// Prints "cpu_percent run_percent wakeups_per_second" for the seconds asked.
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

double cpu_seconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The scheduler's exact run time, where the kernel keeps it.
double run_seconds() {
  std::ifstream in("/proc/self/schedstat");
  double ns = 0;
  if (!(in >> ns)) return cpu_seconds();
  return ns / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
  const int bound_ms = argc > 2 ? std::atoi(argv[2]) : 10;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 1;
  pollfd p{fds[0], POLLIN, 0};
  const double cpu0 = cpu_seconds();
  const double run0 = run_seconds();
  const auto t0 = std::chrono::steady_clock::now();
  long wakeups = 0;
  double elapsed = 0;
  while (elapsed < seconds) {
    const int left_ms = static_cast<int>((seconds - elapsed) * 1000.0) + 1;
    poll(&p, 1, bound_ms < 0 ? left_ms : bound_ms);
    ++wakeups;
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  std::printf("%.4f %.4f %.1f\n", 100.0 * (cpu_seconds() - cpu0) / elapsed, 100.0 * (run_seconds() - run0) / elapsed,
              static_cast<double>(wakeups) / elapsed);
  return 0;
}
