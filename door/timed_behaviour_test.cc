// The door's own timed paths outside the prompt: the fatal path's 15-second
// pause, exact to the tick under a test's clock and on time on the host's,
// and the printer's time-out, which costs no waiting: a printer that takes
// nothing switches printing off at once, and the log goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "caller_io/output.h"
#include "door/caller_log.h"
#include "door/door_run.h"
#include "door/door_test_fixture.h"
#include "foundation/text_helpers.h"
#include "platform/host_clock.h"
#include "platform/host_keyboard.h"
#include "platform/host_printer.h"
#include "platform/host_wait.h"
#include "test_support/steady_clock.h"

namespace door_test {
namespace {

constexpr std::int64_t tick_ms = 55;

using test_support::steady_ms;

class TimedDoorPaths : public LoggedDoorTest {};

// --- The 15-second pause -------------------------------------------------------

// Under the test's clock (50 ms at every wait): fifteen seconds, not one
// tick more, however the clock's steps fall on its tenths.
TEST_F(TimedDoorPaths, FifteenSecondPause_UnderATestClock_LastsFifteenSecondsToTheTick) {
  attach_keyboard();
  delay_prompt_tenths = 150;
  const std::int64_t start = host_monotonic_ms();
  delay_prompt();
  const std::int64_t took = host_monotonic_ms() - start;
  EXPECT_GE(took, 15000);
  // The pause reads the DOS clock in hundredths, which the test's clock
  // reaches only at its own steps: a hundredth more than a tick at most.
  EXPECT_LT(took, 15000 + tick_ms + 10);
}

// On the host's clock: its time and not a tenth's rounding more per tenth,
// sleeping in between; a key ends it at once.
TEST_F(TimedDoorPaths, Pause_OnTheHostsClock_LastsItsTimeAndAKeyEndsIt) {
  host_remove_yield_hook(step_clock);
  host_clock_clear();
  attach_keyboard();
  delay_prompt_tenths = 20;
  const std::uint64_t wakes = host_wait_count();
  std::int64_t start = steady_ms();
  delay_prompt();
  const std::int64_t took = steady_ms() - start;
  EXPECT_GE(took, 2000 - 10);  // the pause counts in hundredths
  EXPECT_LT(took, 2000 + 500);
  EXPECT_LE(host_wait_count() - wakes, 2u * 20 + 2);

  delay_prompt_tenths = 150;
  ASSERT_EQ(write(keyboard_[1], "\r", 1), 1);
  start = steady_ms();
  delay_prompt();
  EXPECT_LT(steady_ms() - start, 1000);
}

// --- The printer's time-out ----------------------------------------------------

// A printer port on a FIFO: nobody reading it, or a reader that never reads
// (the printer takes 64 KiB into its pipe, then nothing). Either way printing
// switches off, without a wait, and every line still reaches the caller log.
TEST_F(TimedDoorPaths, PrinterThatTakesNothing_SwitchesPrintingOffWithoutWaiting) {
  const std::string fifo = (dir_ / "LPT1").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (bool reader : {false, true}) {
    SCOPED_TRACE(reader ? "a reader that never reads" : "nobody reading");
    host_printer_reset();
    int reader_fd = reader ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    ASSERT_EQ(reader_fd >= 0, reader);
    print_to(fifo);
    print_output = true;
    const std::uint64_t wakes = host_wait_count();
    const std::int64_t start = steady_ms();
    int lines = 0;
    // Lines of 100 characters: the pipe is full after some 650.
    const std::string text(94, 'p');
    while (session.pcb_sys.printer_on.view() == "-1" && lines < 5000) log_raw(std::to_string(100000 + ++lines) + text);
    EXPECT_LT(steady_ms() - start, 3000);
    EXPECT_EQ(host_wait_count(), wakes) << "the time-out waited";
    EXPECT_EQ(session.pcb_sys.printer_on.view(), " 0");
    EXPECT_FALSE(print_output);
    if (reader) {
      EXPECT_GT(lines, 100) << "the printer took its pipe's worth first";
    } else {
      EXPECT_EQ(lines, 1);
    }
    EXPECT_EQ(caller_log().back(), log_line_of(std::to_string(100000 + lines) + text));
    // Printing is off: the next line goes to the log only.
    log_raw("after");
    EXPECT_EQ(caller_log().back(), log_line_of("after"));
    if (reader_fd >= 0) close(reader_fd);
  }
}

}  // namespace
}  // namespace door_test
