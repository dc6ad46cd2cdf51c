/*
 * Drives the DOS file layer against real files, then its tick delay and its DOS memory blocks. The
 * file tests share one pattern: make a file or directory, set retry_count or the pause where it
 * matters, call catch_diag_lines, make the calls, and compare diag_lines with the reports
 * expected. Registers, current_name and the settings are global state, so a test reads dos_regs or
 * dos_position straight after the call it checks, before another call replaces them.
 */
#include "foundation/dos_files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/file_test_fixture.h"
#include "foundation/program_end.h"
#include "foundation/text_helpers.h"
#include "platform/host_lock_holder.h"
#include "platform/host_memory.h"
#include "platform/host_screen.h"

namespace {

using DosFilesTest = FileTest;

// Error 5 is neither a missing file nor a missing directory, so dos_open uses up its attempts and
// reports each one. The five lines are the retry_count in force here, which the test does not set.
// They show BUSY without its blanks because the name is trimmed first.
TEST_F(DosFilesTest, Open_AccessDeniedEveryTime_ReportsEachOfRetryCountAttempts) {
  // A directory opened as a file to write: access denied. (To read, it is no
  // file at all: missing.)
  std::filesystem::create_directory("BUSY");
  catch_diag_lines();
  EXPECT_EQ(dos_open("BUSY   ", 2), -1);
  const std::vector<std::string> lines = diag_lines();
  ASSERT_EQ(lines.size(), 5u);
  for (const std::string& line : lines) EXPECT_EQ(line, " DOS error [ACCESS DENIED] on file [BUSY] during [OPEN]");
  EXPECT_EQ(dos_regs.last_error, 5);
}

// A count of 0 or -3 is raised to 1 by attempts(); otherwise the loop would never reach the host
// and the open would fail without a line.
TEST_F(DosFilesTest, Open_RetryCountBelowOne_MakesOneAttempt) {
  std::filesystem::create_directory("BUSY");
  for (std::int16_t retries : {0, -3}) {
    foundation_settings.retry_count = retries;
    // Begun anew on each pass, so that the second count does not include the first pass's line.
    catch_diag_lines();
    EXPECT_EQ(dos_open("BUSY", 2), -1);
    EXPECT_EQ(diag_lines().size(), 1u) << retries;
  }
}

// dos_open reports before it tests for error 3, hence one line and no further attempts.
TEST_F(DosFilesTest, Open_MissingDirectory_OneDirNotFoundLineThenStops) {
  catch_diag_lines();
  EXPECT_EQ(dos_open("NODIR\\TUMBRX.DAT", 2), -1);
  const std::vector<std::string> lines = diag_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], " DOS error [DIR NOT FOUND] on file [NODIR\\TUMBRX.DAT] during [OPEN]");
  EXPECT_EQ(dos_regs.last_error, 3);
}

TEST_F(DosFilesTest, Open_MissingFileOrEmptyName_SilentMinusOne) {
  catch_diag_lines();
  EXPECT_EQ(dos_open("TUMBRX.CMB", 0), -1);
  EXPECT_EQ(dos_regs.last_error, 2);
  // Cleared so that the check below proves the empty name sets an error itself, not that the 2
  // from the missing file is still there.
  dos_regs.last_error = 0;
  EXPECT_EQ(dos_open("   ", 0), -1);
  EXPECT_NE(dos_regs.last_error, 0);
  EXPECT_TRUE(diag_lines().empty());
}

TEST_F(DosFilesTest, Open_Success_RemembersNameForSmallHandles) {
  write_file("config.txt", "x");
  const std::int16_t h = dos_open("CONFIG.TXT  ", 0);
  // Handles 0 to 4 are DOS's standard ones, so a file's first is 5; names are kept only up to 10.
  ASSERT_GE(h, 5);
  ASSERT_LE(h, 10);
  EXPECT_EQ(handle_names[h], "CONFIG.TXT");
  EXPECT_EQ(current_name, "CONFIG.TXT");
  dos_close(h);
}

TEST_F(DosFilesTest, Handles_AboveTen_AreNotRemembered) {
  std::vector<std::int16_t> open;
  std::int16_t h = -1;
  // Files stay open so that the handle numbers climb to 11; the limit of 20 ends the loop if they
  // do not.
  for (int i = 0; h <= 10 && i < 20; ++i) {
    const std::string name = "F" + std::to_string(i);
    write_file(name, "x");
    h = dos_open(name, 0);
    ASSERT_NE(h, -1);
    open.push_back(h);
    if (h <= 10) {
      EXPECT_EQ(handle_names[h], name);
    }
  }
  ASSERT_GT(h, 10);
  EXPECT_EQ(current_name, "F" + std::to_string(open.size() - 1));
  for (std::int16_t small = 5; small <= 10; ++small) EXPECT_NE(handle_names[small], current_name) << small;
  // An error on it names whatever current_name holds.
  catch_diag_lines();
  // The handle was opened for reading, so the write fails with error 5. The report takes its name
  // from current_name, not from the handle, which is why this unrelated text appears in it.
  set_current_name("LAST NAME");
  dos_write(h, "z", 1);
  const std::vector<std::string> lines = diag_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], " DOS error [ACCESS DENIED] on file [LAST NAME] during [WRITE]");
  for (std::int16_t each : open) dos_close(each);
}

TEST_F(DosFilesTest, Read_RegionLockedByAnotherNode_RetriesThenMinusOne) {
  write_file("USERS", std::string(800, 'u'));
  // The lock covers bytes 0 to 399, exactly the record read below. Each refusal is error 5, the
  // one error dos_read tries again, so retry_count 3 gives three reports.
  const int holder = host_start_lock_holder(host("USERS"), 0, 400);
  ASSERT_GT(holder, 0);
  foundation_settings.retry_count = 3;
  catch_diag_lines();
  const std::int16_t h = dos_open("USERS", 0);
  ASSERT_NE(h, -1);
  char record[400];
  EXPECT_EQ(dos_read(h, record, 400), -1);
  // The report puts FFFFh in AX in place of the error code; the code itself stays in last_error.
  EXPECT_EQ(dos_regs.ax, 0xFFFF);
  host_stop_lock_holder(holder);
  EXPECT_EQ(dos_read(h, record, 400), 400);
  dos_close(h);
  const std::vector<std::string> lines = diag_lines();
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& line : lines) EXPECT_EQ(line, " DOS error [ACCESS DENIED] on file [USERS] during [READ]");
}

TEST_F(DosFilesTest, Read_BadHandle_ReportedOnceNotRetried) {
  catch_diag_lines();
  char b[4];
  EXPECT_EQ(dos_read(3, b, 4), -1);
  const std::vector<std::string> lines = diag_lines();
  ASSERT_EQ(lines.size(), 1u);
  // Error 6 has no text in error_text, so the line shows the bare number. Only error 5 is retried,
  // hence one line.
  EXPECT_NE(lines[0].find("[6]"), std::string::npos);
}

TEST_F(DosFilesTest, Write_FullDiskOrFailure_SetsShortFlag) {
  // Access 1 goes through host_open, so the regular-file rule for reading does not turn this
  // device away.
  const std::int16_t full = dos_open("/dev/full", 1);
  ASSERT_NE(full, -1);
  dos_write(full, "abc", 3);
  EXPECT_TRUE(dos_write_short);
  // Zero bytes with the carry flag clear: the short flag came from comparing 0 with 3. A failed
  // call would have left FFFFh here, as the closed handle does below.
  EXPECT_EQ(dos_regs.ax, 0);  // what write_or_fail shows as the bytes written
  dos_close(full);

  const std::int16_t h = dos_create("OUT.TXT");
  dos_write(h, "abc", 3);
  EXPECT_FALSE(dos_write_short);
  dos_close(h);
  dos_write(h, "abc", 3);  // closed: a failed call counts as short
  EXPECT_TRUE(dos_write_short);
  EXPECT_EQ(dos_regs.ax, 0xFFFF);
}

TEST_F(DosFilesTest, SeekAndPosition_RecordsAndFileSize) {
  write_file("recs", std::string(1000, 'r'));
  const std::int16_t h = dos_open("RECS", 2);
  dos_seek(h, 0, 2);
  EXPECT_EQ(dos_position(), 1000);
  dos_seek_record(h, 7, 36, 0);
  EXPECT_EQ(dos_position(), 252);
  // 2000 x 400 does not fit in 16 bits; the product is taken in 32.
  dos_seek_record(h, 2000, 400, 0);
  EXPECT_EQ(dos_position(), 800000);
  catch_diag_lines();
  dos_seek(h, -5000, 1);
  EXPECT_EQ(dos_position(), 800000 - 5000);
  dos_seek(h, -1, 0);  // from the start the offset is unsigned: 4 GiB - 1
  dos_close(h);
  // The failed seek is reported, which sets DX and AX to FFFFh; dos_position joins them into -1.
  dos_seek(h, 0, 0);
  EXPECT_EQ(dos_position(), -1);
  const std::vector<std::string> lines = diag_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("during [LSEEK]"), std::string::npos);
}

struct EofMarkCase {
  const char* what;
  std::string contents;
  std::int32_t position;
};

// GoogleTest finds this by argument type and prints the short label for a failing case instead of
// the contents with their control characters.
void PrintTo(const EofMarkCase& c, std::ostream* os) { *os << c.what; }

class DosSeekEofMarkTest : public FileTest, public ::testing::WithParamInterface<EofMarkCase> {};

TEST_P(DosSeekEofMarkTest, PositionsForAppending) {
  write_file("text", GetParam().contents);
  const std::int16_t h = dos_open("TEXT", 2);
  ASSERT_NE(h, -1);
  dos_seek_eof_mark(h);
  // A move of 0 from the current position changes nothing but loads the position into DX:AX,
  // whichever call dos_seek_eof_mark ended with.
  dos_seek(h, 0, 1);
  EXPECT_EQ(dos_position(), GetParam().position);
  dos_close(h);
}

// The block start is (size - 1) rounded down to 128. For 300 bytes that is 256, and the mark 43
// bytes on gives 299. For 128 bytes it is 0, not 128, so a full last block is still searched. With
// 200 bytes the search starts at 128, so the mark at 10 is not seen and the end is taken.
INSTANTIATE_TEST_SUITE_P(Cases, DosSeekEofMarkTest,
                         ::testing::Values(EofMarkCase{"empty", "", 0},
                                           EofMarkCase{"300 ending in ctrl-z", std::string(299, 'a') + "\x1a", 299},
                                           EofMarkCase{"128 without ctrl-z", std::string(128, 'a'), 128},
                                           EofMarkCase{"129 without ctrl-z", std::string(129, 'a'), 129},
                                           EofMarkCase{"several ctrl-z", std::string(260, 'a') + "\x1a\x1a\x1a", 260},
                                           EofMarkCase{"ctrl-z only in an earlier block",
                                                       std::string(10, 'a') + "\x1a" + std::string(189, 'a'), 200},
                                           EofMarkCase{"ctrl-z at a block start", std::string(256, 'a') + "\x1a", 256}),
                         [](const ::testing::TestParamInfo<EofMarkCase>& info) {
                           std::string n = info.param.what;
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, and they must stay unique after the change.
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST_F(DosFilesTest, SeekEofMark_LastBlockLocked_AppendsAtTheEndInsteadOfOverwriting) {
  write_file("log", std::string(300, 'a'));
  // Bytes 256 to 299 are the whole last block, so the search for the mark cannot read it. Without
  // the seek back to the size, the position would stay at 256 and an append would overwrite 44
  // bytes.
  const int holder = host_start_lock_holder(host("log"), 256, 44);
  ASSERT_GT(holder, 0);
  foundation_settings.retry_count = 1;
  const std::int16_t h = dos_open("LOG", 2);
  catch_diag_lines();
  dos_seek_eof_mark(h);
  host_stop_lock_holder(holder);
  dos_seek(h, 0, 1);
  EXPECT_EQ(dos_position(), 300);
  dos_close(h);
  EXPECT_EQ(diag_lines().size(), 1u);
}

TEST_F(DosFilesTest, Exists_TrimmedNameEmptyNameAndDirectory) {
  write_file("tumbrx.lck", "");
  std::filesystem::create_directory("Doors");
  EXPECT_TRUE(dos_exists("TUMBRX.LCK   "));
  EXPECT_EQ(current_name, "TUMBRX.LCK");
  EXPECT_TRUE(dos_exists("DOORS"));
  EXPECT_FALSE(dos_exists("TUMBRX.CMB"));
  EXPECT_FALSE(dos_exists("NODIR\\TUMBRX.CMB"));
  set_current_name("BEFORE");
  EXPECT_FALSE(dos_exists(""));
  EXPECT_FALSE(dos_exists("   "));
}

// The empty name returns before the trace is written, so three calls under debug_trace leave two
// lines. The names in them are already trimmed.
TEST_F(DosFilesTest, Exists_WithDebugTrace_WritesItsTraceLine) {
  write_file("tumbrx.dat", "");
  catch_diag_lines();
  EXPECT_FALSE(dos_exists("TUMBRX.CMB"));  // no trace without debug_trace
  foundation_settings.debug_trace = true;
  EXPECT_FALSE(dos_exists("TUMBRX.CMB  "));
  EXPECT_TRUE(dos_exists("TUMBRX.DAT"));
  EXPECT_FALSE(dos_exists(""));
  const std::vector<std::string> lines = diag_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "dos_exists(TUMBRX.CMB)? -> FALSE");
  EXPECT_EQ(lines[1], "dos_exists(TUMBRX.DAT)? -> TRUE");
}

TEST_F(DosFilesTest, Create_TruncatesAndReportsFailure) {
  write_file("endpcb", "old");
  const std::int16_t h = dos_create("ENDPCB");
  ASSERT_NE(h, -1);
  dos_close(h);
  EXPECT_EQ(read_file("endpcb"), "");
  catch_diag_lines();
  EXPECT_EQ(dos_create("NODIR\\ENDPCB"), -1);
  // An empty name fails before the host is asked and sets last_error without a report, so only the
  // missing directory gives a line.
  EXPECT_EQ(dos_create(""), -1);
  const std::vector<std::string> lines = diag_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], " DOS error [DIR NOT FOUND] on file [NODIR\\ENDPCB] during [CREAT]");
}

// Both calls take the reply into the registers without report_dos_error, so deleting a missing
// file shows only there. Unlike dos_replace, dos_rename refuses an existing target.
TEST_F(DosFilesTest, DeleteAndRename_Silent) {
  write_file("$door.bat", "x");
  write_file("event.sys", "e");
  catch_diag_lines();
  dos_delete("$DOOR.BAT");
  EXPECT_FALSE(std::filesystem::exists("$door.bat"));
  dos_delete("$DOOR.BAT");
  dos_delete("");
  EXPECT_TRUE(dos_rename("EVENT.SYS", "EVENT.BAT"));
  EXPECT_EQ(read_file("EVENT.BAT"), "e");
  write_file("event.sys", "again");
  EXPECT_FALSE(dos_rename("EVENT.SYS", "EVENT.BAT"));  // the target exists
  EXPECT_TRUE(diag_lines().empty());
}

TEST_F(DosFilesTest, CurrentDir_ChangeAwayAndBack) {
  std::filesystem::create_directory("work");
  const std::string start = dos_current_dir();
  ASSERT_TRUE(dos_change_dir("WORK"));
  EXPECT_NE(dos_current_dir(), start);
  EXPECT_FALSE(dos_change_dir("NOWHERE"));
  // The current directory belongs to the whole process, so it must be put back for whatever runs
  // next.
  ASSERT_TRUE(dos_change_dir(start));
  EXPECT_EQ(dos_current_dir(), start);
}

// A tick is 55 ms, so 150 ms ends on the third tick after the one it began in: between 110 and 165
// ms, depending on how much of the first tick had passed. The bounds of 100 and 400 leave room for
// the clocks and the wake-up.
TEST(TickDelay, WaitsAboutTheTimeAskedWithoutSpinning) {
  const std::uint16_t before = tick_ms();
  const auto t0 = std::chrono::steady_clock::now();
  tick_delay(150);
  const auto elapsed = std::chrono::steady_clock::now() - t0;
  const std::uint16_t after = tick_ms();
  EXPECT_LT(elapsed, std::chrono::milliseconds(400));
  // A wrap of the 16-bit counter ends the wait early, as on the PC.
  if (after >= before) {
    EXPECT_GE(elapsed, std::chrono::milliseconds(100));
  }
}

TEST_F(DosFilesTest, ErrorPause_EachReportWaits) {
  std::filesystem::create_directory("BUSY");
  foundation_settings.retry_count = 2;
  foundation_settings.dos_error_pause_ms = 120;
  catch_diag_lines();
  const std::uint16_t before = tick_ms();
  const auto t0 = std::chrono::steady_clock::now();
  dos_open("BUSY", 2);
  const auto elapsed = std::chrono::steady_clock::now() - t0;
  // A pause of 120 ms lasts at least two full ticks, 110 ms, so 70 for each report is a loose
  // floor. It is checked only if the count did not wrap, since a wrap cuts a pause short.
  if (tick_ms() >= before) {
    EXPECT_GE(elapsed, std::chrono::milliseconds(2 * 70));
  }
  EXPECT_EQ(diag_lines().size(), 2u);
}

class DosMemoryTest : public ::testing::Test {
 protected:
  // The DOS memory is shared by the whole process, so its size is set back after each test.
  void TearDown() override { host_memory_set_size(host_memory_default_bytes); }
};

TEST_F(DosMemoryTest, Getmem_GivesZeroFilledBlockAndFreemem_EmptiesTheReference) {
  const std::int32_t before = dos_maxavail();
  // dos_maxavail asks for FFFFh paragraphs, more than the 32768 there are, and reads the largest
  // block from the refusal.
  EXPECT_EQ(before, 512 * 1024);
  std::uint8_t* block = nullptr;
  // 8704 is 544 paragraphs of 16 bytes exactly, so the free memory drops by just that; another
  // size would be rounded up.
  dos_getmem(block, 8704);
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 8704; ++i) ASSERT_EQ(block[i], 0) << i;
  // Leaves a mark in the memory, so that the zero read after the second dos_getmem shows the block
  // was cleared again.
  block[0] = 0x55;
  EXPECT_EQ(dos_maxavail(), before - 8704);
  dos_freemem(block);
  EXPECT_EQ(block, nullptr);
  dos_freemem(block);
  EXPECT_EQ(dos_maxavail(), before);
  // The same memory comes back zero-filled again.
  dos_getmem(block, 8704);
  EXPECT_EQ(block[0], 0);
  dos_freemem(block);
}

}  // namespace
