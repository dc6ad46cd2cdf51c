// The whole output path: display_file of a 1 MiB display file to a caller on
// a socket pair who reads as fast as the line delivers, through each serial
// driver, beside the plainest form of the same job: the file copied through
// the same kind of socket with read and write in 4 KiB and in 128 KiB blocks,
// and the display's own system calls with nothing done between them. Each
// reports the write calls it made, so a path that costs a system call per
// byte shows.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_session.h"
#include "caller_io/display_file.h"
#include "caller_io/output.h"
#include "platform/host_line.h"
#include "platform/host_screen.h"
#include "platform/host_wait.h"

namespace {

constexpr std::size_t file_size = 1 << 20;
constexpr const char* file_name = "BIGDISP";

// A display file as sysops write them: colour codes at the starts of lines
// and inside them, box lines, now and then a macro, CR LF line ends.
std::string display_text() {
  const std::string box = "@X09" + std::string(77, '\xcd') + "\r\n";
  const char* lines[] = {
      "@X0E    HOW TO CRACK THE TUMBRIX VAULT\r\n",
      "@X07Behind a wall of red bricks sits a steel safe, and in that safe sits the\r\n",
      "@X07prize.  Break the vault and the @X0Fprize@X07 is yours, along with a place on\r\n",
      "@X0Bthe roll.  You have @X0Efive@X0B guesses for each of three numbers; after each\r\n",
      "@X07guess the dial tells you @X0Ahigher@X07 or @X0Clower@X07.\r\n",
      "\r\n",
      "@X0A$FIRST$, you have @X0E@TIMELEFT@@X0A minutes left for this call.\r\n",
  };
  std::string s;
  while (s.size() < file_size) {
    s += box;
    for (const char* l : lines) s += l;
  }
  s.resize(file_size);
  return s;
}

// Waits until the caller has received total bytes; false when they stop
// coming. The door pumps its line only while some of its output has not left
// it yet; after that the wait is the plain copy's: for the reader to catch up.
bool settle(bench::Session& s, std::uint64_t total) {
  com_drain();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!line_output_empty(1)) {
    if (std::chrono::steady_clock::now() > until) return false;
    host_yield(1);
  }
  while (s.received() < total) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

// The caller answered NS at a More prompt: the whole file goes out (without
// it, 1000 lines after the last prompt would count as a No).
void show_non_stop() {
  line_count = line_count_non_stop;
  show_file(file_name);
}

// What one display sends: a display, then the caller's count once it stops
// growing.
std::uint64_t bytes_of_one_display(bench::Session& s) {
  std::uint64_t before = s.received();
  show_non_stop();
  com_drain();
  std::uint64_t last = 0;
  for (int still = 0; still < 20;) {
    host_yield(2);
    std::uint64_t now = s.received();
    still = now == last ? still + 1 : 0;
    last = now;
  }
  return last - before;
}

// Arg 0: the interrupt driver (the demo board's), 1: the BIOS driver, 2: a
// LOCAL run, where nothing goes to a line: what the display costs without the
// serial path; 3: the interrupt driver on a node without a terminal, whose
// local screen keeps no cells (as tumbrx runs under a host with no console).
void BM_DisplayFile_1MiB(benchmark::State& state) {
  const bool bios = state.range(0) == 1;
  const bool local = state.range(0) == 2;
  const bool headless = state.range(0) == 3;
  state.SetLabel(local      ? "LOCAL, no line"
                 : bios     ? "BIOS driver"
                 : headless ? "interrupt driver, no terminal"
                            : "interrupt driver");
  bench::Session s(bios);
  host_screen_keep_cells(!headless);
  bench::write_file(file_name, display_text());
  if (local) {
    session.local_mode = true;
    std::uint64_t writes = 0;
    for (auto _ : state) {
      std::uint64_t w0 = bench::write_calls();
      show_non_stop();
      writes += bench::write_calls() - w0;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
    state.counters["writes"] = static_cast<double>(writes) / static_cast<double>(state.iterations());
    return;
  }
  const std::uint64_t per_display = bytes_of_one_display(s);
  if (per_display < file_size) state.SkipWithError("the display stopped before the end of the file");
  std::uint64_t expected = s.received();
  std::uint64_t writes = 0;
  for (auto _ : state) {
    std::uint64_t w0 = bench::write_calls();
    show_non_stop();
    expected += per_display;
    if (!settle(s, expected)) {
      state.SkipWithError("the caller stopped receiving");
      break;
    }
    writes += bench::write_calls() - w0;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
  state.counters["sent"] = static_cast<double>(per_display);
  state.counters["writes"] = static_cast<double>(writes) / static_cast<double>(state.iterations());
  state.counters["bytes_per_write"] = static_cast<double>(per_display) * static_cast<double>(state.iterations()) /
                                      static_cast<double>(writes ? writes : 1);
}
// Both wait on a reader thread the host schedules, so besides the median the
// fastest repetition is reported: what the work costs when nothing else
// gets in its way.
double fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

BENCHMARK(BM_DisplayFile_1MiB)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

// The display file copied to a caller on a socket pair with plain system
// calls: read in blocks of read_size, each after the probe for another's lock
// on its bytes where probe_locks says so, and written in blocks of at most
// write_size as they gather.
void copy_through_socket(benchmark::State& state, std::size_t read_size, std::size_t write_size, bool probe_locks) {
  bench::Session s;  // the same temporary directory, and a door state around it
  bench::write_file(file_name, display_text());
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
  std::uint64_t writes = 0;
  {
    bench::Drain reader(fds[1]);
    std::uint64_t expected = 0;
    std::vector<char> buffer(write_size);
    for (auto _ : state) {
      std::uint64_t w0 = bench::write_calls();
      int in = open(file_name, O_RDONLY);
      std::size_t held = 0;
      auto send = [&] {
        for (std::size_t done = 0; done < held;) {
          ssize_t w = write(fds[0], buffer.data() + done, held - done);
          if (w <= 0) std::abort();
          done += static_cast<std::size_t>(w);
        }
        held = 0;
      };
      for (;;) {
        if (probe_locks) {
          struct flock probe {};
          probe.l_type = F_WRLCK;
          probe.l_whence = SEEK_CUR;
          probe.l_len = static_cast<off_t>(read_size);
          if (fcntl(in, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK) std::abort();
        }
        ssize_t n = read(in, buffer.data() + held, read_size);
        if (n <= 0) break;
        held += static_cast<std::size_t>(n);
        if (held + read_size > write_size) send();
      }
      send();
      close(in);
      expected += file_size;
      reader.wait_for(expected);
      writes += bench::write_calls() - w0;
    }
    close(fds[0]);
  }
  close(fds[1]);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
  state.counters["sent"] = static_cast<double>(file_size);
  state.counters["writes"] = static_cast<double>(writes) / static_cast<double>(state.iterations());
  state.counters["bytes_per_write"] = static_cast<double>(file_size) * static_cast<double>(state.iterations()) /
                                      static_cast<double>(writes ? writes : 1);
}

// Arg: the block size of the copy, 4 KiB (a display file's read size) or
// 128 KiB (the fewest calls a copy of 1 MiB sensibly makes).
void BM_DisplayFile_1MiB_Plain(benchmark::State& state) {
  const std::size_t block_size = static_cast<std::size_t>(state.range(0));
  state.SetLabel(std::to_string(block_size / 1024) + " KiB blocks");
  copy_through_socket(state, block_size, block_size, false);
}
BENCHMARK(BM_DisplayFile_1MiB_Plain)
    ->Arg(4096)
    ->Arg(128 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

// The system calls a display cannot leave out, and nothing else: the file read
// in 4 KiB blocks, each after the probe for another's lock on its bytes that
// every read of a shared file makes, and the bytes written to the socket in
// blocks of Arg bytes: 16 KiB as a socket line gathers them, or 128 KiB as
// the copy writes. What is left of three times the 128 KiB copy after this is
// all the display's own work may take.
void BM_DisplayFile_1MiB_SystemCallsAlone(benchmark::State& state) {
  const std::size_t write_size = static_cast<std::size_t>(state.range(0));
  state.SetLabel("4 KiB reads with lock probes, " + std::to_string(write_size / 1024) + " KiB writes");
  copy_through_socket(state, 4096, write_size, true);
}
BENCHMARK(BM_DisplayFile_1MiB_SystemCallsAlone)
    ->Arg(16 * 1024)
    ->Arg(128 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

}  // namespace

BENCHMARK_MAIN();
