// What the session layer installs below it: the DOS layer's diagnostics go to
// the local screen while no capture file is open, and ^K cancels the output.
#include <gtest/gtest.h>

#include <string>

#include "caller_io/output_state.h"
#include "door/session_state.h"
#include "foundation/dos_files.h"
#include "foundation/file_test_fixture.h"
#include "foundation/program_end.h"
#include "foundation/text_helpers.h"
#include "platform/host_memory.h"
#include "platform/host_screen.h"
#include "screen/ansi_interpreter.h"
#include "serial/com_port.h"

namespace {

using DosFilesTest = FileTest;

TEST_F(DosFilesTest, Exists_TraceWithoutCaptureFile_GoesToTheLocalScreen) {
  host_screen_reset(ScreenShape{});
  ansi_reset(0x07);
  foundation_settings.debug_trace = true;
  EXPECT_FALSE(dos_exists("TUMBRX.CMB"));
  // Rows count from 1, so the trace is the first line on the fresh screen; trim_right takes off
  // the blanks that fill the row.
  EXPECT_EQ(std::string(trim_right(host_screen_row_text(1))), "dos_exists(TUMBRX.CMB)? -> FALSE");
  EXPECT_EQ(host_screen_cursor_row(), 2);
}

class DosMemoryTest : public ::testing::Test {
 protected:
  // kit_reset leaves the pool size alone, so a test that shrinks it must put it back here, or
  // later tests would run with 4000 bytes.
  void TearDown() override { host_memory_set_size(host_memory_default_bytes); }
};

TEST_F(DosMemoryTest, Getmem_PoolTooSmall_ShowsBothLinesAndEndsWith99) {
  host_screen_reset(ScreenShape{});
  ansi_reset(0x07);
  host_memory_set_size(4000);
  std::uint8_t* block = nullptr;
  // No exit code yet: if dos_getmem returned instead of throwing ProgramEnd, the check for 99
  // would fail on -1.
  int code = -1;
  try {
    dos_getmem(block, 64978);
  } catch (const ProgramEnd& end) {
    code = end.code;
  }
  EXPECT_EQ(code, 99);
  EXPECT_EQ(block, nullptr);
  auto row = [](int r) { return std::string(trim_right(host_screen_row_text(r))); };
  // The message starts with a line end, which leaves row 1 blank.
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(2), "dos_getmem: Can't allocate 64978 bytes.");
  EXPECT_EQ(row(3), "Largest available block is 4000 bytes.");
  EXPECT_EQ(host_screen_cursor_row(), 3);  // no line end after the last line
}

TEST(OutputCancelHookTest, CancelOutput_MarksTheOutputCancelledAndDropsWhatWasTypedAhead) {
  // Each value starts different from what the cancel must leave, so an unchanged one fails.
  line_count = 5;
  type_ahead = "zz";
  session.command_line = "PLAY";
  cancel_output();
  EXPECT_EQ(line_count, 9000);
  EXPECT_TRUE(type_ahead.empty());
  EXPECT_TRUE(session.command_line.empty());
  // This test has no fixture to restore the global count; 9000 would still mark output as
  // cancelled in later tests.
  line_count = 0;
}

}  // namespace
