/*
 * Drives the text files through real files: write_file prepares the bytes, the open, read, write
 * and close calls work on them, and the outcome is checked with read_file or against the values
 * read. Tables of cases feed the parameterized suites for appending, line ends and numbers.
 * Failures are provoked with missing paths, a directory, a full device and a held lock, with
 * retry_count lowered where retries matter. The plain forms are judged by their results, the
 * _checked forms by the code of the RuntimeFailure they raise.
 */
#include "foundation/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/dos_files.h"
#include "foundation/file_test_fixture.h"
#include "foundation/runtime_error.h"
#include "platform/host_lock_holder.h"

namespace {

using TextFileTest = FileTest;

// Every line of a file as text_read_line gives them, up to its end.
std::vector<std::string> lines_of(const std::string& name) {
  TextFile f;
  assign_text_file(f, name);
  std::vector<std::string> lines;
  // A failed opening gives the same empty vector as an empty file.
  if (text_open_input(f) != 0) return lines;
  // Asking before each read means that a final line end adds no empty line, while a last line
  // without an end still counts. Each pass takes at least one byte, so the loop ends.
  while (!text_eof(f)) {
    Text<255> line;
    EXPECT_EQ(text_read_line(f, line), 0);
    lines.push_back(line.str());
  }
  text_close(f);
  return lines;
}

// Takes a plain function pointer, so the lambdas given to it can capture nothing. 0 means that
// nothing was raised; an exception of another type passes through.
int failure_code(void (*body)()) {
  try {
    body();
  } catch (const RuntimeFailure& failure) {
    return failure.code;
  }
  return 0;
}

TEST_F(TextFileTest, Assign_KeepsFirst64CharactersNulFilledAndSetsCurrentName) {
  TextFile f;
  // Six characters more than assign_text_file keeps.
  const std::string long_name(70, 'N');
  assign_text_file(f, long_name);
  EXPECT_EQ(std::string(f.name), std::string(64, 'N'));
  // The 16 bytes behind the name must be zero too, since stored_name finds the end of the name by
  // the first NUL.
  for (int i = 64; i < 80; ++i) EXPECT_EQ(f.name[i], '\0');
  EXPECT_EQ(f.handle, -1);
  EXPECT_EQ(f.mode, TextMode::closed);
  EXPECT_EQ(current_name, std::string(64, 'N'));
}

TEST_F(TextFileTest, Output_HundredBytes_ReachTheFileOnlyAtClose) {
  TextFile f;
  assign_text_file(f, "CAPTURE.OUT");
  ASSERT_EQ(text_open_output(f), 0);
  EXPECT_EQ(text_write(f, std::string(100, 'x')), 0);
  // 100 bytes do not fill the 128-byte buffer, so the file has been created but is still empty.
  EXPECT_EQ(read_file("CAPTURE.OUT").size(), 0u);
  EXPECT_EQ(text_close(f), 0);
  EXPECT_EQ(read_file("CAPTURE.OUT"), std::string(100, 'x'));
  EXPECT_EQ(f.mode, TextMode::closed);
  EXPECT_EQ(f.handle, -1);
}

TEST_F(TextFileTest, Output_FullBuffer_GoesOutAtOnce) {
  TextFile f;
  assign_text_file(f, "OUT");
  ASSERT_EQ(text_open_output(f), 0);
  text_write(f, std::string(200, 'y'));
  // Of the 200 bytes the first 128 went out when the buffer filled; 72 wait in it, and the 5 bytes
  // of the next line join them until the close.
  EXPECT_EQ(read_file("OUT").size(), 128u);
  text_write_line(f, "end");
  text_close(f);
  EXPECT_EQ(read_file("OUT"), std::string(200, 'y') + "end\r\n");
}

TEST_F(TextFileTest, Output_CallersLargerBuffer_FillsBeforeWriting) {
  std::uint8_t* block = nullptr;
  dos_getmem(block, 8704);
  TextFile f;
  assign_text_file(f, "BIG");
  text_set_buffer(f, block, 8704);
  ASSERT_EQ(text_open_output(f), 0);
  // One byte less than the block holds, so nothing is written yet.
  text_write(f, std::string(8703, 'b'));
  EXPECT_EQ(read_file("BIG").size(), 0u);
  // The first b makes 8704 and sends the block out; the second stays behind and brings the file to
  // 8705 at the close.
  text_write(f, "bb");
  EXPECT_EQ(read_file("BIG").size(), 8704u);
  text_close(f);
  EXPECT_EQ(read_file("BIG").size(), 8705u);
  // Freed only after text_close, which still writes from the block.
  dos_freemem(block);
}

TEST_F(TextFileTest, Output_ExistingFile_IsReplaced) {
  // Created in lower case and opened in upper case: the DOS layer must find the existing file, not
  // make a second one.
  write_file("winrolls", "old line\r\n");
  TextFile f;
  assign_text_file(f, "WINROLLS");
  ASSERT_EQ(text_open_output(f), 0);
  text_write_line(f, "new");
  text_close(f);
  EXPECT_EQ(read_file("winrolls"), "new\r\n");
}

// One append: the file's bytes before and after writing the line ab. The before text is used only
// when exists is set.
struct AppendCase {
  const char* what;
  bool exists;
  std::string before;
  std::string after;
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const AppendCase& c, std::ostream* os) { *os << c.what; }

class TextAppendTest : public FileTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(TextAppendTest, WritesFromTheEndMark) {
  const AppendCase& c = GetParam();
  if (c.exists) write_file("caller", c.before);
  TextFile f;
  assign_text_file(f, "CALLER");
  ASSERT_EQ(text_open_append(f), 0);
  EXPECT_EQ(f.mode, TextMode::output);
  text_write_line(f, "ab");
  text_close(f);
  // An existing file keeps its lower-case name, while a missing one is created under the name as
  // assigned.
  EXPECT_EQ(read_file(std::filesystem::exists("caller") ? "caller" : "CALLER"), c.after);
}

// With several marks, writing starts at the first one, offset 5. The four bytes of the new line
// cover four of the six marks, and the last two remain because appending does not shorten the
// file. In the 201-byte case the mark at offset 200 is found although it lies beyond the first 128
// bytes.
INSTANTIATE_TEST_SUITE_P(Cases, TextAppendTest,
                         ::testing::Values(AppendCase{"missing_file_is_created", false, "", "ab\r\n"},
                                           AppendCase{"empty_file", true, "", "ab\r\n"},
                                           AppendCase{"no_mark", true, "log\r\n", "log\r\nab\r\n"},
                                           AppendCase{"one_mark", true, "log\r\n\x1a", "log\r\nab\r\n"},
                                           AppendCase{"several_marks", true, "log\r\n\x1a\x1a\x1a\x1a\x1a\x1a",
                                                      "log\r\nab\r\n\x1a\x1a"},
                                           AppendCase{"mark_beyond_128", true, std::string(200, 'z') + "\x1a",
                                                      std::string(200, 'z') + "ab\r\n"}),
                         [](const ::testing::TestParamInfo<AppendCase>& info) { return std::string(info.param.what); });

TEST_F(TextFileTest, Open_Failures_GiveTheDosErrorAndLeaveTheFileClosed) {
  std::filesystem::create_directory("adir");
  struct Case {
    const char* name;
    int (*open)(TextFile&);
    // The expected DOS error: 2 is file not found, 3 path not found, 5 access denied.
    int code;
  } cases[] = {
      {"MISSING.CNF", text_open_input, 2},
      {"NODIR\\TUMBRX.CNF", text_open_input, 3},
      {"NODIR\\TUMBRX.CNF", text_open_output, 3},
      {"NODIR\\TUMBRX.CNF", text_open_append, 3},
      {"ADIR", text_open_input, 2},  // no file to read: as missing
      {"ADIR", text_open_output, 5},
      {"", text_open_input, 2},
  };
  foundation_settings.retry_count = 1;
  catch_diag_lines();
  for (const Case& c : cases) {
    TextFile f;
    assign_text_file(f, c.name);
    EXPECT_EQ(c.open(f), c.code) << c.name;
    EXPECT_EQ(f.handle, -1) << c.name;
    EXPECT_EQ(f.mode, TextMode::closed) << c.name;
    Text<20> line = "unchanged";
    // A failed opening leaves the mode closed, so reading, writing and even closing give the
    // not-open code rather than the DOS error.
    EXPECT_EQ(text_read_line(f, line), runtime_file_not_open) << c.name;
    EXPECT_EQ(text_write(f, "x"), runtime_file_not_open) << c.name;
    EXPECT_EQ(text_close(f), runtime_file_not_open) << c.name;
  }
}

struct LinesCase {
  const char* what;
  std::string contents;
  std::vector<std::string> lines;
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.what; }

class TextLinesTest : public FileTest, public ::testing::WithParamInterface<LinesCase> {};

// The file is written as in and opened as IN, so each case also passes through the name lookup
// that ignores case.
TEST_P(TextLinesTest, ReadsTheLines) {
  write_file("in", GetParam().contents);
  EXPECT_EQ(lines_of("IN"), GetParam().lines);
}

// In the 128-byte case, 127 letters and the CR fill the first buffer exactly and the LF opens the
// next, which must not add an empty line. The 300 letters after it are cut to the 255 that a
// Text<255> holds. With a Ctrl-Z inside a line, the part before it is still a line and nothing
// behind it is read.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextLinesTest,
    ::testing::Values(LinesCase{"cr_lf", "one\r\ntwo\r\n", {"one", "two"}},
                      LinesCase{"lone_lf", "one\ntwo\n", {"one", "two"}},
                      LinesCase{"lone_cr", "one\rtwo\r", {"one", "two"}},
                      LinesCase{"mixed", "one\r\ntwo\nthree\r\n", {"one", "two", "three"}},
                      LinesCase{"last_line_without_end", "one\r\ntwo", {"one", "two"}},
                      LinesCase{"empty_lines", "\r\n\n\r\nx", {"", "", "", "x"}},
                      LinesCase{"ctrl_z_ends_the_file", "one\r\ntw\x1ao\r\nthree\r\n", {"one", "tw"}},
                      LinesCase{"ctrl_z_after_last_line", "one\r\n\x1a", {"one"}}, LinesCase{"empty_file", "", {}},
                      LinesCase{"lines_across_the_128_byte_buffer",
                                std::string(127, 'a') + "\r\n" + std::string(300, 'b') + "\n",
                                {std::string(127, 'a'), std::string(255, 'b')}}),
    [](const ::testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.what); });

TEST_F(TextFileTest, ReadLine_LongerThanTheText_SkipsTheRest) {
  write_file("in", "abcdefgh\r\nxy\r\n");
  TextFile f;
  assign_text_file(f, "IN");
  ASSERT_EQ(text_open_input(f), 0);
  Text<5> line;
  // Five characters are kept; fgh and the line end are taken as well, so the next read starts at
  // xy.
  text_read_line(f, line);
  EXPECT_EQ(line, "abcde");
  text_read_line(f, line);
  EXPECT_EQ(line, "xy");
  EXPECT_TRUE(text_eof(f));
  text_read_line(f, line);  // at the end: an empty line, no error
  EXPECT_EQ(line, "");
  text_close(f);
}

TEST_F(TextFileTest, ReadChar_GivesLineEndsAsTheyStandAndCtrlZAtTheEnd) {
  write_file("in", "a\r\nb");
  TextFile f;
  assign_text_file(f, "IN");
  ASSERT_EQ(text_open_input(f), 0);
  std::string got;
  // Two reads more than the file has bytes: both must give Ctrl-Z with result 0, so reading past
  // the end is no error.
  for (int i = 0; i < 6; ++i) {
    char c = 0;
    EXPECT_EQ(text_read_char(f, c), 0);
    got += c;
  }
  EXPECT_EQ(got, "a\r\nb\x1a\x1a");
  text_close(f);
}

TEST_F(TextFileTest, ReadCharLineAndSkip_OnAFileOpenForOutput_NotOpenForInput) {
  TextFile f;
  assign_text_file(f, "OUT");
  ASSERT_EQ(text_open_output(f), 0);
  char c;
  std::int32_t n;
  EXPECT_EQ(text_read_char(f, c), runtime_file_not_open_for_input);
  EXPECT_EQ(text_read_number(f, n), runtime_file_not_open_for_input);
  EXPECT_EQ(text_skip_line(f), runtime_file_not_open_for_input);
  // True for a file open for output as well, so that a reading loop on the wrong file stops.
  EXPECT_TRUE(text_eof(f));
  text_close(f);
  write_file("in", "x");
  // The same TextFile serves again once closed; assigning resets its name, buffer and positions.
  assign_text_file(f, "IN");
  ASSERT_EQ(text_open_input(f), 0);
  EXPECT_EQ(text_write(f, "x"), runtime_file_not_open_for_output);
  text_close(f);
}

// The value is compared only when the expected result is 0, so the failing cases give 0 as a
// filler.
struct NumberCase {
  const char* what;
  std::string contents;
  int result;
  std::int32_t value;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.what; }

class TextNumberTest : public FileTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(TextNumberTest, ReadsByTheNumberRule) {
  write_file("in", GetParam().contents);
  TextFile f;
  assign_text_file(f, "IN");
  ASSERT_EQ(text_open_input(f), 0);
  // No case expects -77, so a value left unset would show.
  std::int32_t value = -77;
  EXPECT_EQ(text_read_number(f, value), GetParam().result);
  if (GetParam().result == 0) {
    EXPECT_EQ(value, GetParam().value);
  }
  text_close(f);
}

// A number ends at a blank, a line end or Ctrl-Z, and everything before that must belong to it: 5x
// and 5-5 fail as whole words. In the case of a sign alone the word is just the minus, since the
// blank ends it before the 5. The 9 behind the Ctrl-Z is out of reach, so blanks alone give 0. The
// two limits pass, and one above the high limit fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextNumberTest,
    ::testing::Values(NumberCase{"plain", "9\r\n", 0, 9}, NumberCase{"blank_number_blank_word", " 5 minutes\r\n", 0, 5},
                      NumberCase{"tab_before", "\t12\r\n", 0, 12}, NumberCase{"negative", "-120\r\n", 0, -120},
                      NumberCase{"plus_sign", "+7", 0, 7}, NumberCase{"line_ends_skipped", "\r\n\n \r\n42\r\n", 0, 42},
                      NumberCase{"leading_zeros", "0003", 0, 3}, NumberCase{"low_limit", "-2147483648", 0, INT32_MIN},
                      NumberCase{"high_limit", "2147483647", 0, INT32_MAX}, NumberCase{"end_of_file_gives_0", "", 0, 0},
                      NumberCase{"only_blanks_gives_0", "  \r\n \x1a 9", 0, 0},
                      NumberCase{"ends_at_ctrl_z", "15\x1a", 0, 15}, NumberCase{"word", "five\r\n", 106, 0},
                      NumberCase{"trailing_letter", "5x\r\n", 106, 0}, NumberCase{"sign_alone", "- 5", 106, 0},
                      NumberCase{"sign_inside", "5-5", 106, 0}, NumberCase{"too_large", "2147483648", 106, 0},
                      NumberCase{"far_too_large", "99999999999999999999999", 106, 0},
                      NumberCase{"hex_is_not_decimal", "$1F", 106, 0}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.what); });

TEST_F(TextFileTest, ReadNumber_LeavesTheRestOfTheLineForTheNextRead) {
  // An empty third line moves the next line's number up, as the configuration
  // file's reading does it.
  write_file("tumbrx.cnf", "3 4 rest\r\n\r\n150\r\nlast\r\n");
  TextFile f;
  assign_text_file(f, "TUMBRX.CNF");
  ASSERT_EQ(text_open_input(f), 0);
  std::int32_t a = 0, b = 0, c = 0;
  text_read_number(f, a);
  text_read_number(f, b);
  // The two numbers left the blank and rest unread; this takes them together with the line end.
  text_skip_line(f);
  // Skipping blanks covers the empty line too, so this finds 150 and stops before its CR.
  text_read_number(f, c);
  // Without this the following line read would get the empty remainder behind 150 instead of last.
  text_skip_line(f);
  Text<35> line;
  text_read_line(f, line);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 4);
  EXPECT_EQ(c, 150);
  EXPECT_EQ(line, "last");
  text_close(f);
}

TEST_F(TextFileTest, Input_CallersLargerBuffer_ReadsLinesAcrossIt) {
  std::string contents;
  for (int i = 0; i < 500; ++i) contents += "line " + std::to_string(i) + "\r\n";
  write_file("pcboard.dat", contents);
  std::uint8_t* block = nullptr;
  dos_getmem(block, 8704);
  TextFile f;
  assign_text_file(f, "PCBOARD.DAT");
  text_set_buffer(f, block, 8704);
  ASSERT_EQ(text_open_input(f), 0);
  int n = 0;
  for (; !text_eof(f); ++n) {
    Text<255> line;
    text_read_line(f, line);
    // The running number shows a lost, doubled or cut line, and the assertion stops the loop at
    // the first one.
    ASSERT_EQ(line.str(), "line " + std::to_string(n));
  }
  EXPECT_EQ(n, 500);
  text_close(f);
  dos_freemem(block);
}

TEST_F(TextFileTest, Write_DiskFull_IsWriteErrorOnTheWriteAndTheClose) {
  TextFile f;
  // This Linux device can be opened, but each write to it fails as on a full disk.
  assign_text_file(f, "/dev/full");
  ASSERT_EQ(text_open_output(f), 0);
  EXPECT_EQ(text_write(f, std::string(100, 'x')), 0);  // still in the buffer
  // The 28th character fills the buffer to 128 and the flush comes out short; the other 72
  // characters are buffered after it.
  EXPECT_EQ(text_write(f, std::string(100, 'x')), runtime_disk_write_error);
  // The 72 bytes and these 3 still fit, so no write is tried and no error is due until the close.
  EXPECT_EQ(text_write_line(f, "x"), 0);
  // The close flushes the 75 waiting bytes and meets the full device again.
  EXPECT_EQ(text_close(f), runtime_disk_write_error);
  EXPECT_EQ(f.mode, TextMode::closed);
}

TEST_F(TextFileTest, Read_LockedByAnotherNode_EndsTheFileAndIsReadError) {
  write_file("shared", "first\r\nsecond\r\n");
  const int holder = host_start_lock_holder(host("shared"), 0, 100);
  ASSERT_GT(holder, 0);
  foundation_settings.retry_count = 2;
  catch_diag_lines();
  TextFile f;
  assign_text_file(f, "SHARED");
  ASSERT_EQ(text_open_input(f), 0);
  Text<20> line;
  // The failed fill leaves the buffer empty, so the line is empty and the result tells it from a
  // true end of file.
  EXPECT_EQ(text_read_line(f, line), runtime_disk_read_error);
  EXPECT_EQ(line, "");
  host_stop_lock_holder(holder);
  // Nothing was consumed by the failure, so with the lock gone the same opening reads the file
  // from its first line.
  EXPECT_EQ(text_read_line(f, line), 0);
  EXPECT_EQ(line, "first");
  text_close(f);
  // Counted after both reads, with retry_count at 2.
  EXPECT_EQ(diag_lines().size(), 2u);
}

TEST_F(TextFileTest, CheckedForms_RaiseTheRunTimeErrorWithItsCode) {
  write_file("tumbrx.cmb", "five\r\n");
  std::filesystem::create_directory("adir");
  struct Case {
    const char* what;
    // Each body runs its steps up to the call that should raise, and the code must be the one the
    // plain form would return.
    void (*body)();
    int code;
  } cases[] = {
      {"missing file",
       [] {
         TextFile f;
         assign_text_file(f, "TUMBRX.ADJ");
         text_open_input_checked(f);
       },
       2},
      {"missing directory",
       [] {
         TextFile f;
         assign_text_file(f, "NODIR\\WINROLLS");
         text_open_append_checked(f);
       },
       3},
      {"directory",
       [] {
         TextFile f;
         assign_text_file(f, "ADIR");
         text_open_output_checked(f);
       },
       5},
      {"malformed number",
       [] {
         TextFile f;
         assign_text_file(f, "TUMBRX.CMB");
         text_open_input_checked(f);
         text_read_number_checked(f);
       },
       106},
      {"not open",
       [] {
         TextFile f;
         assign_text_file(f, "TUMBRX.CMB");
         Text<10> line;
         // The file was assigned but not opened, so the read raises before it touches the disk.
         text_read_line_checked(f, line);
       },
       103},
      {"disk full",
       [] {
         TextFile f;
         assign_text_file(f, "/dev/full");
         text_open_output_checked(f);
         // The 8 bytes of this line fit in the buffer, so the call succeeds and the error comes
         // from the close.
         text_write_line_checked(f, "winner");
         text_close_checked(f);
       },
       101},
  };
  foundation_settings.retry_count = 1;
  catch_diag_lines();
  for (const Case& c : cases) EXPECT_EQ(failure_code(c.body), c.code) << c.what;
  // The counterpart to the failures: a run in which each checked call succeeds must raise nothing.
  EXPECT_EQ(failure_code([] {
              TextFile f;
              assign_text_file(f, "TUMBRX.CMB");
              text_open_input_checked(f);
              text_skip_line_checked(f);
              // The file has one line, so after the skip there is only its end, given as Ctrl-Z
              // without an error.
              EXPECT_EQ(text_read_char_checked(f), '\x1a');
              text_close_checked(f);
            }),
            0);
}

}  // namespace
