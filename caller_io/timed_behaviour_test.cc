// What a door waiting at a prompt does on time: the status redraws of seconds
// 2, 30, 55 and 58 and their bells, the keyboard time-out, the time limit's
// drop, the carrier of a serial port that no poll() reports, and the hang-up's
// pauses. Each runs under a test's clock, which moves on at every wait, where
// the time it acts at is exact to the 55 ms tick, and on the host's own clock,
// where the door sleeps between seconds and the bounds are generous.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "caller_io/caller_line_test_fixture.h"
#include "caller_io/input.h"
#include "caller_io/output.h"
#include "door/time_accounting.h"
#include "foundation/text_helpers.h"
#include "platform/host_line.h"
#include "platform/host_wait.h"
#include "test_support/steady_clock.h"

namespace {

constexpr std::int64_t tick_ms = 55;

std::int64_t real_ms() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

using test_support::steady_ms;

// The moments of the test's clock (ms since midnight) at which the caller
// received a bell: read at every wait, right after the line has written.
std::vector<std::int32_t> bell_moments;
int bell_reader_fd = -1;
void note_bells() {
  if (bell_reader_fd < 0) return;
  char bytes[4096];
  for (;;) {
    pollfd p{bell_reader_fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    const ssize_t n = read(bell_reader_fd, bytes, sizeof bytes);
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; ++i)
      if (bytes[i] == '\a') bell_moments.push_back(ms_since_midnight());
  }
}

// The test's clock near each whole second: at every wait it moves step ms
// when the next second is at most three steps away, and otherwise jumps to
// three steps before it and phase ms on, so that each second is crossed at
// phase ms into it and a minute takes a few hundred waits, not thousands.
struct SecondsClock {
  std::int64_t step = 50;
  std::int64_t phase = 0;
  std::int64_t moved = 0;  // since the clock was set at a whole second
};
SecondsClock seconds_clock;
void move_seconds_clock() {
  SecondsClock& c = seconds_clock;
  const std::int64_t next_second = (c.moved / 1000 + 1) * 1000;
  std::int64_t to = c.moved + c.step;
  if (next_second - c.moved > 3 * c.step) to = std::max(to, next_second - 3 * c.step + c.phase);
  host_clock_advance_ms(to - c.moved);
  c.moved = to;
}

struct ClockCase {
  bool bios;
  std::int64_t step;
  std::int64_t phase;
};

void PrintTo(const ClockCase& c, std::ostream* os) {
  *os << (c.bios ? "Bios" : "Interrupt") << " step " << c.step << " phase " << c.phase;
}

class TimedUnderATestClock : public CallerLineTest, public ::testing::WithParamInterface<ClockCase> {
 protected:
  void SetUp() override {
    CallerLineTest::SetUp();
    // A few hundred waits of the caller's 10 ms bound: room on a loaded machine.
    caller_line_test::watchdog_until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    open_line(GetParam().bios);
    // 10:00:00.00 on a standing clock, moved only by the hook; the bells are
    // noted before the clock moves on.
    run_clock_fast(0);
    bell_moments.clear();
    bell_reader_fd = fds_[1];
    host_add_yield_hook(note_bells);
    seconds_clock = SecondsClock{GetParam().step, GetParam().phase, 0};
    host_add_yield_hook(move_seconds_clock);
  }
  void TearDown() override {
    host_remove_yield_hook(move_seconds_clock);
    host_remove_yield_hook(note_bells);
    bell_reader_fd = -1;
    CallerLineTest::TearDown();
  }
};

// With a minute's keyboard time-out every redraw rings, so the bells show
// when each falls: in the first wait of its second, within a tick of it
// (the line may write it in the wait after); the time-out at 60 s, as exactly.
TEST_P(TimedUnderATestClock, RedrawsBellsAndTimeOut_EachWithinATickOfItsSecond) {
  const std::int64_t step = GetParam().step;
  session.pcb_dat.keyboard_timeout = 1;
  const std::int32_t start = ms_since_midnight();
  EXPECT_EQ(get_key(), lost_key);
  const std::int32_t ended = ms_since_midnight() - start;
  EXPECT_GE(ended, 60000);
  EXPECT_LT(ended, 60000 + tick_ms);
  EXPECT_NE(caller_log().find("Keyboard Time Expired!"), std::string::npos);
  ASSERT_EQ(bell_moments.size(), 4u);
  const std::int32_t seconds[] = {2, 30, 55, 58};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::int32_t late = bell_moments[i] - start - seconds[i] * 1000;
    EXPECT_GE(late, 0) << "second " << seconds[i];
    EXPECT_LT(late, tick_ms + step) << "second " << seconds[i];
  }
}

// A caller waiting at the prompt is dropped in the first wait after the last
// minute of the time limit has gone, within a tick of that minute.
TEST_P(TimedUnderATestClock, TimeLimit_DropsTheWaitingCallerWithinATickOfTheMinute) {
  session.pcb_dat.keyboard_timeout = 0;
  session.pcb_sys.time_allowed = 1;
  const std::int32_t start = ms_since_midnight();  // 10:00:00.00, the logon minute
  EXPECT_EQ(get_key(), lost_key);
  const std::int32_t ended = ms_since_midnight() - start;
  EXPECT_GE(ended, 60000);
  EXPECT_LT(ended, 60000 + tick_ms);
  EXPECT_TRUE(session.aborting);
  EXPECT_NE(caller_log().find("Time Limit Exceeded!"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Steps, TimedUnderATestClock,
                         ::testing::Values(ClockCase{true, 50, 0}, ClockCase{false, 50, 0}, ClockCase{true, 37, 36},
                                           ClockCase{false, 37, 36}, ClockCase{true, 54, 20}, ClockCase{false, 54, 20}),
                         [](const auto& info) {
                           return std::string(info.param.bios ? "Bios" : "Interrupt") + "Step" +
                                  std::to_string(info.param.step);
                         });

class TimedAtThePrompt : public CallerLineTest, public ::testing::WithParamInterface<bool> {};

// On the host's clock: the redraw of second 2 rings within a second of it
// (never before it), and the caller's key, typed after it, ends the wait.
TEST_P(TimedAtThePrompt, OnTheHostsClock_TheRedrawOfSecondTwoComesOnTime) {
  open_line(GetParam());
  session.pcb_dat.keyboard_timeout = 1;
  // Not at the end of a second: the door's start falls in the second read here.
  if (real_ms() % 1000 > 900) {
    const timespec d{0, 150 * 1000000L};
    nanosleep(&d, nullptr);
  }
  const std::int64_t started_ms = real_ms();
  std::int64_t bell_ms = -1;
  std::thread caller([&] {
    char bytes[256];
    const std::int64_t give_up = steady_ms() + 4500;
    while (bell_ms < 0 && steady_ms() < give_up) {
      pollfd p{fds_[1], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = read(fds_[1], bytes, sizeof bytes);
      for (ssize_t i = 0; i < n; ++i)
        if (bytes[i] == '\a' && bell_ms < 0) bell_ms = real_ms();
    }
    (void)!write(fds_[1], "k", 1);
  });
  const std::uint64_t wakes = host_wait_count();
  const std::uint8_t key = get_key();
  caller.join();
  EXPECT_EQ(key, 'k');
  ASSERT_GE(bell_ms, 0) << "no bell at second 2";
  const std::int64_t second_two = (started_ms / 1000 + 2) * 1000;
  EXPECT_GE(bell_ms, second_two);
  EXPECT_LT(bell_ms, second_two + 1000);
  // About one a second, and a few for the line taking the bell and the key.
  EXPECT_LE(host_wait_count() - wakes, 12u);
}

// On the host's clock the hang-up's pauses last their time: half a second
// for a caller still there, half a second after DTR drops.
TEST_P(TimedAtThePrompt, OnTheHostsClock_HangUpTakesItsTwoPauses) {
  open_line(GetParam());
  emit_text("bye");
  const std::int64_t start = steady_ms();
  hang_up();
  const std::int64_t took = steady_ms() - start;
  EXPECT_GE(took, 1000 - 20);  // the pauses count in hundredths
  EXPECT_LT(took, 2000);
  EXPECT_EQ(caller_sees(), "bye");
}

// Under a test's clock moving 37 ms at every wait: each of the two pauses
// ends within a tick of its time, five seconds and a half for a modem whose
// speed to the door differs from the caller's.
TEST_P(TimedAtThePrompt, UnderATestClock_HangUpsPausesEachEndWithinATick) {
  open_line(GetParam());
  run_clock_fast(37);
  struct Case {
    const char* connect;
    std::int32_t pauses_ms;
  };
  for (const Case& c : {Case{"19200", 1000}, Case{"2400 ", 5500}}) {
    session.pcb_sys.connect_speed_field.put(c.connect);
    open_line(GetParam());
    const std::int32_t start = ms_since_midnight();
    hang_up();
    const std::int32_t took = ms_since_midnight() - start;
    EXPECT_GE(took, c.pauses_ms) << c.connect;
    EXPECT_LT(took, c.pauses_ms + 2 * tick_ms) << c.connect;
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, TimedAtThePrompt, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Bios" : "Interrupt"; });

// --- A serial port's carrier -------------------------------------------------
// A serial device's DCD reaches no poll(): the door reads its modem lines at
// every wake-up, and a waiting door wakes by the next whole second. A pty
// stands for the port, its modem lines given by the test.

std::atomic<int> port_modem_lines{TIOCM_CAR | TIOCM_DSR | TIOCM_CTS};
std::atomic<int> carrier_drops_at_yield{-1};
int port_lines(int, int* bits) {
  if (carrier_drops_at_yield.load() >= 0 && caller_line_test::yield_count >= carrier_drops_at_yield.load())
    port_modem_lines = TIOCM_DSR | TIOCM_CTS;
  *bits = port_modem_lines.load();
  return 0;
}

class SerialPortCarrier : public CallerLineTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    CallerLineTest::SetUp();
    port_modem_lines = TIOCM_CAR | TIOCM_DSR | TIOCM_CTS;
    carrier_drops_at_yield = -1;
    line_read_modem_lines_for_test(port_lines);
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    // The door's COM1 on the pty's other side, as a device path.
    com_reset();
    pc_hardware_reset();
    setenv("HVKCOM1", ptsname(master_), 1);
    com.port = 1;
    com.via_bios = GetParam();
    com_open();
    ASSERT_TRUE(line_has_modem(1));
    ASSERT_TRUE(com_carrier());
  }
  void TearDown() override {
    CallerLineTest::TearDown();
    line_read_modem_lines_for_test(nullptr);
    if (master_ >= 0) close(master_);
  }
  int master_ = -1;
};

// DCD drops while the door sleeps at the prompt: it notices by the next
// second, confirms the loss for a second and drops the caller, with few
// wake-ups on the way.
TEST_P(SerialPortCarrier, OnTheHostsClock_DcdLostWhileWaiting_DropsTheCallerWithinTwoSeconds) {
  std::int64_t dropped_at = 0;
  std::thread modem([&] {
    const timespec d{0, 400 * 1000000L};
    nanosleep(&d, nullptr);
    dropped_at = steady_ms();
    port_modem_lines = TIOCM_DSR | TIOCM_CTS;
  });
  const std::uint64_t wakes = host_wait_count();
  const std::uint8_t key = get_key();
  const std::int64_t ended = steady_ms();
  modem.join();
  EXPECT_EQ(key, lost_key);
  EXPECT_TRUE(session.aborting);
  // A second to notice at most, the second of the carrier check, and room.
  EXPECT_GE(ended - dropped_at, 1000 - 20);
  EXPECT_LT(ended - dropped_at, 2000 + 1000);
  EXPECT_LE(host_wait_count() - wakes, 10u);
  EXPECT_NE(caller_log().find("Carrier Lost ..."), std::string::npos);
}

// Under the test's clock: the wait after DCD drops sees it, and the caller is
// dropped when the carrier check's second has passed, within a tick.
TEST_P(SerialPortCarrier, UnderATestClock_DcdLost_DropsTheCallerAfterTheCarrierChecksSecond) {
  run_clock_fast(30);
  carrier_drops_at_yield = caller_line_test::yield_count + 20;
  const std::int32_t start = ms_since_midnight();
  EXPECT_EQ(get_key(), lost_key);
  const std::int32_t ended = ms_since_midnight();
  // The wait that read DCD low had moved the clock 20 steps on.
  const std::int32_t lost_at = start + 20 * 30;
  EXPECT_GE(ended - lost_at, 1000);
  EXPECT_LT(ended - lost_at, 1000 + tick_ms + 30);
  EXPECT_TRUE(session.aborting);
}

INSTANTIATE_TEST_SUITE_P(Drivers, SerialPortCarrier, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Bios" : "Interrupt"; });

}  // namespace
