// The last screen a door leaves on the sysop's terminal: after the terminal is
// put back (the alternate screen left), the model's rows are written on the
// normal screen as plain UTF-8 lines; a screen in memory only writes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/cp437.h"
#include "platform/host_keyboard.h"
#include "platform/host_screen.h"
#include "test_support/caller_line.h"

namespace {

class LastScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    const char* t = std::getenv("TERM");
    old_term_ = t ? t : "";
    setenv("TERM", "xterm", 1);
    setenv("HVKCONSOLE", ptsname(master_), 1);
    host_screen_close();
    host_screen_open();
    ASSERT_TRUE(host_screen_on_terminal());
  }
  void TearDown() override {
    host_screen_close();
    setenv("HVKCONSOLE", "none", 1);
    if (old_term_.empty()) unsetenv("TERM");
    else setenv("TERM", old_term_.c_str(), 1);
    host_screen_reset({});
    host_keyboard_clear();
    if (master_ >= 0) close(master_);
  }
  // What the terminal received, read until it has been quiet for a while.
  std::string received() { return test_support::read_with_timeout(master_, 200, 200); }
  // The bytes after the terminal's "leave the alternate screen": its other
  // resets, then the last screen, whose line ends the terminal's restored
  // modes turn into CR LF.
  std::string after_close() {
    received();
    host_screen_close();
    const std::string out = received();
    const std::size_t left = out.rfind("\x1b[?1049l");
    return left == std::string::npos ? "(the alternate screen was not left) " + out : out.substr(left + 8);
  }
  static bool ends_with(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
  }
  int master_ = -1;
  std::string old_term_;
};

TEST_F(LastScreen, RowsFromTheFirstShownToTheLast_AsPlainLines) {
  host_screen_goto(1, 3);
  host_screen_set_attribute(0x1E);  // colours do not go along
  host_screen_write(cp437(u8"╔═╗ You win!").view());
  host_screen_goto(5, 5);
  host_screen_set_attribute(0x07);
  host_screen_write("closing notice");
  host_screen_goto(1, 6);
  host_screen_set_attribute(0x00);  // black on black: nothing shows
  host_screen_write("hidden");
  const std::string out = after_close();
  EXPECT_TRUE(ends_with(out, "╔═╗ You win!\r\n\r\n    closing notice\r\n")) << out;
  EXPECT_EQ(out.find("hidden"), std::string::npos) << out;
}

TEST_F(LastScreen, BlankScreen_WritesNoLines) {
  const std::string out = after_close();
  EXPECT_EQ(out.find('\n'), std::string::npos) << out;
}

TEST(LastScreenInMemory, Close_WritesNothingOnStandardOutput) {
  setenv("HVKCONSOLE", "none", 1);
  host_screen_close();
  host_screen_open();
  host_screen_write("only in memory");
  ::testing::internal::CaptureStdout();
  host_screen_close();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  host_screen_reset({});
}

}  // namespace
