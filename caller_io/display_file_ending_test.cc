// How a display ends when nothing in the file ends it: paging off over a file
// of thousands of lines, a caller who hangs up (or a SIGTERM) in the middle of
// a file without line ends, and names that lead to no regular file at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "caller_io/caller_line_test_fixture.h"
#include "caller_io/display_file.h"

namespace {

std::string numbered_lines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "Line " + std::to_string(i) + "\r\n";
  return s;
}

class DisplayEnding : public CallerLineTest {
 protected:
  void SetUp() override {
    CallerLineTest::SetUp();
    open_line();
  }
  void TearDown() override {
    host_remove_yield_hook(hang_up_at_first_wait);
    line_hangup_signal = 0;
    CallerLineTest::TearDown();
  }

  // How the caller goes at the door's first wait for the line.
  enum class Gone { line_closed, hangup_signal };
  static inline Gone gone_by = Gone::line_closed;
  static inline int caller_end = -1;

  void gone_during_endless_display(Gone how);

  static void hang_up_at_first_wait() {
    if (caller_end < 0) return;
    if (gone_by == Gone::line_closed) close(caller_end);
    else line_hangup_signal = 1;  // what the SIGHUP and SIGTERM handler leaves
    caller_end = -1;
  }
};

TEST_F(DisplayEnding, PagingOff_AFileOfThousandsOfLinesRunsToItsEnd) {
  write_file("BULLETIN", numbered_lines(2500));
  struct Case {
    std::int16_t page_length;
    bool nonstop_run;
  } cases[] = {{0, false}, {1, false}, {5, false}, {23, true}};
  for (const Case& c : cases) {
    session.user_record.page_length = c.page_length;
    session.nonstop_run = c.nonstop_run;
    line_count = 1;
    show_file("BULLETIN");
    const std::string seen = caller_sees();
    EXPECT_NE(seen.find("Line 2500\r\n"), std::string::npos) << "page " << c.page_length;
    EXPECT_EQ(seen.find("More:"), std::string::npos) << "page " << c.page_length;
    EXPECT_FALSE(output_stopped(line_count)) << "the next prompt would take it for a No";
  }
}

// A gigabyte of NULs without a line end (a sparse file: no disk is used), far
// more than the watchdog's seconds could show. The caller reads nothing; when
// the door first waits for room on the line, the caller goes.
void DisplayEnding::gone_during_endless_display(Gone how) {
  write_file("ENDLESS.SCR", "");
  std::filesystem::resize_file("ENDLESS.SCR", std::uintmax_t{1} << 30);
  gone_by = how;
  if (how == Gone::line_closed) {
    caller_end = fds_[1];
    fds_[1] = -1;
    caller_line_test::caller_fd = -1;
  } else {
    caller_end = 0;  // anything but -1: the hook raises the signal's flag
  }
  host_add_yield_hook(hang_up_at_first_wait);
  show_file("ENDLESS.SCR");
  EXPECT_EQ(caller_end, -1) << "the door never waited for the line";
  EXPECT_TRUE(session.aborting);
  EXPECT_NE(caller_log().find("Carrier Lost ..."), std::string::npos);
}

TEST_F(DisplayEnding, CallerHangsUpInAFileWithoutLineEnds_TheDisplayEnds) {
  gone_during_endless_display(Gone::line_closed);
}

TEST_F(DisplayEnding, HangUpSignalInAFileWithoutLineEnds_TheDisplayEnds) {
  gone_during_endless_display(Gone::hangup_signal);
}

TEST_F(DisplayEnding, NoRegularFile_IsMissingWithACallerLogLine) {
  ASSERT_EQ(mkfifo("TUMBRX.SCR", 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", "TUMBRX.HLP"), 0);
  std::filesystem::create_directory("adopt.dat");
  show_file("TUMBRX.SCR");
  show_help_file("TUMBRX.HLP");
  show_file("ADOPT.DAT");
  EXPECT_EQ(caller_sees(), "");
  const std::string log = caller_log();
  for (const char* name : {"TUMBRX.SCR", "TUMBRX.HLP", "ADOPT.DAT"})
    EXPECT_NE(log.find("      Not a regular file: " + std::string(name) + " "), std::string::npos) << log;
  EXPECT_FALSE(session.aborting);
}

}  // namespace
