// The READBAS reader against real files: lines cut and stripped, numbers and
// flags converted, the single Ctrl-Z at the end, comma-separated fields, and
// the buffer held only while a file is open.
#include "door/readbas.h"

#include <gtest/gtest.h>

#include <string>

#include "caller_io/output_state.h"
#include "door/session_state.h"
#include "foundation/dos_files.h"
#include "foundation/file_test_fixture.h"
#include "platform/host_screen.h"

namespace {

// Puts small byte strings into a file named LIST, opens it with openfile and compares what
// successive reads return. The reader has one global state and one position in its file, so a test
// opens first and then reads in the order of the bytes; a call that takes a line or a field
// decides where the next one starts. SetUp and TearDown both reset that state, so neither an open
// file nor a switched comment character passes from one test to the next. The one-character string
// here is what the reads return at the end of the file.
const std::string ctrl_z(1, '\x1a');

class ReadbasTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    reset_readbas();
  }
  void TearDown() override {
    reset_readbas();
    FileTest::TearDown();
  }

  void open_with(const std::string& bytes) {
    write_file(host("LIST"), bytes);
    openfile("LIST");
    ASSERT_TRUE(open_ok);
  }

  std::string raw(int n) {
    Text<255> t;
    read_raw_line(t, n);
    return t.str();
  }
  std::string field(int n = 255) {
    Text<255> t;
    read_field(t, n);
    return t.str();
  }
};

TEST_F(ReadbasTest, RawLine_KeepsNMinusOneCharacters_ThenCtrlZAtTheEnd) {
  open_with("ABCDEFGHIJ\r\nsecond\r\n");
  // With n = 5 the line is cut to four characters, but the whole line has been read: EFGHIJ is
  // lost and the next read starts at "second".
  EXPECT_EQ(raw(5), "ABCD");
  EXPECT_EQ(raw(256), "second");
  EXPECT_TRUE(readbas_eof());
  EXPECT_EQ(raw(256), ctrl_z);
  // Reading at the end changes nothing, so the mark comes back however often a caller asks.
  EXPECT_EQ(raw(256), ctrl_z);
}

TEST_F(ReadbasTest, RawLine_TakesLoneLineFeedsAsLineEnds) {
  open_with("one\ntwo\n");
  EXPECT_EQ(raw(256), "one");
  EXPECT_EQ(raw(256), "two");
  EXPECT_EQ(raw(256), ctrl_z);
}

TEST_F(ReadbasTest, StripComment_CutsAtTheCommentCharacterOnly) {
  struct Case {
    char comment;
    std::string in;
    std::string out;
  } cases[] = {
      {'#', "   04:30 # the event", "04:30"},
      {'#', "  value  ", "value  "},  // no comment: trailing blanks stay
      {'#', "#all comment", ""},
      {';', "20 X QUIT ; callers of 20", "20 X QUIT"},
      {';', "a # b", "a # b"},
  };
  for (const auto& c : cases) {
    // Goes through the reference into readbas_state, so the last case leaves ';' in force until
    // TearDown resets it.
    readbas_comment_char = c.comment;
    Text<255> t = c.in;
    strip_comment(t);
    EXPECT_EQ(t.str(), c.out) << c.in;
  }
}

TEST_F(ReadbasTest, LineText_LeavesTheEndMarkUnstripped) {
  open_with("  #\r\n");
  Text<255> t;
  // A line of nothing but a comment comes back empty, which a caller can tell from the end of the
  // file only because the end gives Ctrl-Z.
  read_line_text(t, 256);
  EXPECT_EQ(t.str(), "");
  read_line_text(t, 256);
  EXPECT_EQ(t.str(), ctrl_z);
}

TEST_F(ReadbasTest, IntLine_IsAWholeNumberOrZero) {
  struct Case {
    std::string line;
    std::int16_t value;
  } cases[] = {
      {"30", 30}, {" 30", 30}, {"30 ", 0},       {"30;", 0},         {"-5", -5},   {"+7", 7},           {"", 0},
      {"abc", 0}, {"-", 0},    {"32767", 32767}, {"-32768", -32768}, {"40000", 0}, {"123456789012", 0},  // nine
                                                                                                         // characters
                                                                                                         // kept:
                                                                                                         // 123456789
  };
  std::string file;
  // The cases share one file, so the loop below has to read them in table order.
  for (const auto& c : cases) file += c.line + "\r\n";
  open_with(file);
  for (const auto& c : cases) {
    // Starting at 99 shows that a refused line stores 0 and does not leave the old value. "40000"
    // is refused for its range, "30 " for its trailing blank.
    std::int16_t n = 99;
    read_int_line(n);
    EXPECT_EQ(n, c.value) << "[" << c.line << "]";
  }
  std::int16_t n = 99;
  read_int_line(n);
  EXPECT_EQ(n, 0) << "past the end";
}

TEST_F(ReadbasTest, FlagLine_IsOnForMinusOrY) {
  // Only the first character counts and its case matters: " -1" is off because it starts with a
  // blank, though read_int_line would make it -1.
  open_with("-1\r\nY\r\n 0\r\ny\r\n -1\r\n");
  const bool expected[] = {true, true, false, false, false, false /* the end */};
  for (bool e : expected) {
    // Starts as the opposite of the expected value, so a read that left the flag alone would fail.
    bool flag = !e;
    read_flag_line(flag);
    EXPECT_EQ(flag, e);
  }
}

TEST_F(ReadbasTest, TextLine_Keeps254CharactersAsTheyStand) {
  open_with(std::string(300, 'x') + "\r\n  spaced # not a comment here  \r\n");
  HeapText h;
  read_text_line(h);
  EXPECT_EQ(h.view().size(), 254u);
  read_text_line(h);
  EXPECT_EQ(std::string(h.view()), "  spaced # not a comment here  ");
  // The end mark is stored like a line's text, so a caller sees one character here, not an empty
  // text.
  read_text_line(h);
  EXPECT_EQ(std::string(h.view()), ctrl_z);
  free_str(h);
}

TEST_F(ReadbasTest, SkipLines_ReadsPastIntoParam) {
  open_with("a\r\nb\r\n  c # note\r\nd\r\n");
  // The skipped lines go through read_line_text, so the third, "  c # note", stays in
  // session.param without its blanks and comment.
  skip_lines(3);
  EXPECT_EQ(session.param.str(), "c");
  EXPECT_EQ(raw(256), "d");
}

TEST_F(ReadbasTest, Fields_SplitAtCommasAndLineEnds_SkippingCommentLines) {
  open_with("# the list\r\n  *.TXT, 10,SECRET\r\n\r\nLAST\n");
  EXPECT_EQ(field(), "*.TXT");
  EXPECT_EQ(field(), "10");
  EXPECT_EQ(field(), "SECRET");
  EXPECT_EQ(field(), "");  // the empty line
  EXPECT_EQ(field(), "LAST");
  EXPECT_EQ(field(), ctrl_z);
}

TEST_F(ReadbasTest, Field_BeyondNCharacters_ReplacesItsLastCharacter) {
  // A, B and C fill the three places, then D, E, F and G each overwrite the third, giving ABG. The
  // comma is still found and taken, so the next field starts cleanly.
  open_with("ABCDEFG,next\r\n");
  EXPECT_EQ(field(3), "ABG");
  EXPECT_EQ(field(), "next");
}

TEST_F(ReadbasTest, PathAndNumberFields) {
  open_with("c:\\pcb\\gen\\,1a0,\r\n");
  Text<255> path;
  read_path_field(path);
  EXPECT_EQ(path.str(), "C:\\PCB\\GEN");
  std::int16_t n = 0;
  // The letter in "1a0" is passed over and the digits give 10, where whole_number would refuse the
  // text. The field after the last comma is empty and gives 0.
  read_number_field(n);
  EXPECT_EQ(n, 10);
  read_number_field(n);
  EXPECT_EQ(n, 0);
}

TEST_F(ReadbasTest, OpenFile_MissingOrUnnamed_IsNotOpen) {
  openfile("");
  EXPECT_FALSE(open_ok);
  openfile("NOSUCH.LST");
  EXPECT_FALSE(open_ok);
  // A failed open leaves the reader at its end, so a read loop that ignores open_ok stops at once.
  EXPECT_TRUE(readbas_eof());
  EXPECT_EQ(raw(256), ctrl_z);
}

TEST_F(ReadbasTest, Buffer_IsHeldOnlyWhileAFileIsOpen) {
  write_file(host("LIST"), "x\r\n");
  const std::int32_t before = dos_maxavail();
  openfile("LIST");
  ASSERT_TRUE(open_ok);
  EXPECT_LE(dos_maxavail(), before - readbas_buffer_size);
  closefile();
  EXPECT_EQ(dos_maxavail(), before);
  openfile("MISSING");
  // A failed open must give its buffer back itself, since no closefile follows it.
  EXPECT_EQ(dos_maxavail(), before);
}

TEST_F(ReadbasTest, NestedOpen_WarnsAndReplacesTheOldFile) {
  host_screen_reset(ScreenShape{});
  session.pcb_sys.display_on.put("-1");
  const std::int32_t before = dos_maxavail();
  write_file(host("FIRST"), "first\r\n");
  write_file(host("SECOND"), "second\r\n");
  openfile("FIRST");
  openfile("SECOND");
  ASSERT_TRUE(open_ok);
  bool shown = false;
  for (int row = 1; row <= 25; ++row)
    if (host_screen_row_text(row).find("?READBAS: openfile SECOND during FIRST!") != std::string::npos) shown = true;
  EXPECT_TRUE(shown);
  EXPECT_EQ(raw(256), "second");
  closefile();
  // Equal only if the nested openfile also freed FIRST's buffer; this closefile frees SECOND's
  // alone.
  EXPECT_EQ(dos_maxavail(), before);
}

}  // namespace
