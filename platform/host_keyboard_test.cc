#include "platform/host_keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/host_wait.h"

namespace {

long long now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits, through the idle wait, up to a second for a key.
bool key_within_a_second() {
  long long end = now_ms() + 1000;
  while (!host_keyboard_ready()) {
    if (now_ms() > end) return false;
    host_yield(5);
  }
  return true;
}

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    host_keyboard_detach();
    host_keyboard_clear();
  }
  void TearDown() override {
    host_keyboard_detach();
    host_keyboard_clear();
    keyboard_escape_ms = 50;
  }
};

TEST_F(Keyboard, NoTerminal_NothingPushed_ReadReturnsZeroAtOnce) {
  EXPECT_FALSE(host_keyboard_ready());
  long long start = now_ms();
  EXPECT_EQ(host_keyboard_read(), 0);
  EXPECT_LT(now_ms() - start, 100);
}

TEST_F(Keyboard, PushedExtendedKey_ReadsAsZeroThenScanCode) {
  host_keyboard_push(std::string("\0\x3B", 2));
  host_keyboard_push("Y\r");
  ASSERT_TRUE(host_keyboard_ready());
  EXPECT_EQ(host_keyboard_read(), 0);
  EXPECT_EQ(host_keyboard_read(), 59);
  EXPECT_EQ(host_keyboard_read(), 'Y');
  EXPECT_EQ(host_keyboard_read(), 13);
  EXPECT_FALSE(host_keyboard_ready());
}

TEST_F(Keyboard, FullQueue_LosesWholeKeysOnly) {
  host_keyboard_push(std::string(keyboard_queue_size - 1, 'a'));
  host_keyboard_push(std::string("\0\x44", 2));  // F10 no longer fits whole
  host_keyboard_push("b");
  EXPECT_EQ(host_keyboard_lost_count(), 2);
  for (int i = 0; i < keyboard_queue_size - 1; ++i) ASSERT_EQ(host_keyboard_read(), 'a');
  EXPECT_EQ(host_keyboard_read(), 'b');
  EXPECT_FALSE(host_keyboard_ready());
}

TEST_F(Keyboard, TerminalEsc_ArrivesAloneAfterTheEscTimeout) {
  keyboard_escape_ms = 30;
  long long start = now_ms();
  host_keyboard_push_terminal("\x1b");
  EXPECT_FALSE(host_keyboard_ready());
  ASSERT_TRUE(key_within_a_second());
  EXPECT_GE(now_ms() - start, 30);
  EXPECT_EQ(host_keyboard_read(), 27);
  EXPECT_FALSE(host_keyboard_ready());
}

// Waiting for the key, the wait sleeps until the Esc's time-out is due: one
// wake-up (two when a whole second falls between), not one every few ms, and
// never before the time-out.
TEST_F(Keyboard, TerminalEsc_ReadSleepsUntilTheEscTimeoutIsDue) {
  keyboard_escape_ms = 120;
  host_yield(0);  // what an earlier test left due
  const std::uint64_t waits_before = host_wait_count();
  long long start = now_ms();
  host_keyboard_push_terminal("\x1b");
  EXPECT_EQ(host_keyboard_read(), 27);
  const long long waited = now_ms() - start;
  EXPECT_GE(waited, 120);
  EXPECT_LT(waited, 2000);
  EXPECT_LE(host_wait_count() - waits_before, 2u);
}

TEST_F(Keyboard, TerminalAltX_ArrivesAtOnceAsExtendedKey) {
  host_keyboard_push_terminal("\x1bx");
  ASSERT_TRUE(host_keyboard_ready());
  EXPECT_EQ(host_keyboard_read(), 0);
  EXPECT_EQ(host_keyboard_read(), 45);
}

// A pseudo-terminal stands for the sysop's terminal.
class KeyboardOnPty : public Keyboard {
 protected:
  void SetUp() override {
    Keyboard::SetUp();
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    // Raw, as the screen leaves the sysop's terminal: every byte at once.
    termios t;
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    cfmakeraw(&t);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
    host_keyboard_attach(slave);
  }
  void TearDown() override {
    Keyboard::TearDown();
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  void type(std::string_view bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  int master = -1;
  int slave = -1;
};

TEST_F(KeyboardOnPty, TypedF1AndText_ReadAsPcKeys) {
  type("\x1bOPok\r");
  ASSERT_TRUE(key_within_a_second());
  std::string got;
  for (int i = 0; i < 5 && key_within_a_second(); ++i) got += static_cast<char>(host_keyboard_read());
  EXPECT_EQ(got, std::string("\0\x3Bok\r", 5));
}

TEST_F(KeyboardOnPty, KeyTyped_WakesTheIdleWait) {
  type("z");
  long long start = now_ms();
  host_yield(2000);
  EXPECT_LT(now_ms() - start, 1000);
  ASSERT_TRUE(host_keyboard_ready());
  EXPECT_EQ(host_keyboard_read(), 'z');
}

TEST_F(KeyboardOnPty, TerminalHungUp_KeyboardLetsGoAndWaitsNoLonger) {
  close(master);
  master = -1;
  EXPECT_FALSE(host_keyboard_ready());
  EXPECT_FALSE(host_keyboard_attached());
  // The dead descriptor is out of the idle wait: a wait lasts its time again.
  long long start = now_ms();
  host_yield(50);
  EXPECT_GE(now_ms() - start, 40);
  EXPECT_EQ(host_keyboard_read(), 0);
}

}  // namespace
