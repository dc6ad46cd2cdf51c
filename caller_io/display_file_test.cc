/*
 * Runs the file display against a simulated caller line and compares the bytes the caller receives
 * and the state left behind. A test writes its files, sets the session and queues the caller's
 * keys first, because a display call runs to its end before the test goes on; caller_sees then
 * returns what has arrived since it was last read. The tests go from the More prompt through file
 * reading to variants and help topics. Two groups compare two ways of working instead of
 * written-out text: block reading against a byte-by-byte model, and joined line output against the
 * same output made in steps.
 */
#include "caller_io/display_file.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "caller_io/caller_line_test_fixture.h"
#include "caller_io/output.h"
#include "caller_io/output_state.h"
#include "platform/host_keyboard.h"
#include "platform/host_screen.h"
#include "screen/local_screen.h"
#include "serial/com_port.h"

namespace {

std::string numbered_lines(int n, const std::string& end = "\r\n") {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "Line " + std::to_string(i) + end;
  return s;
}

// The search resumes one character after the start of a match, not after its end, so overlapping
// matches count too: "aa" occurs twice in "aaa".
int occurrences(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// The line as shown, with its line end, so "Line 2" does not find "Line 24".
std::string shown(int n) { return "Line " + std::to_string(n) + "\r\n"; }

class DisplayFile : public CallerLineTest {
 protected:
  // The line is opened on top of the base set-up. Tests that depend on the driver call open_line
  // again, with true for the BIOS driver or false for the interrupt driver.
  void SetUp() override {
    CallerLineTest::SetUp();
    open_line();
  }
};

// --- More prompts --------------------------------------------------------------

TEST_F(DisplayFile, PageOf23_PromptsAfterLine23AndGoesOnAfterEnter) {
  // Thirty lines fill one page of 23 and leave 7, too few for a second prompt, so a single Enter
  // is enough.
  write_file("NEWS", numbered_lines(30));
  caller_types("\r");
  show_file("NEWS");
  const std::string seen = caller_sees();
  const std::size_t more = seen.find("More: (Enter) or (Y)es, (N)o, (NS)non-stop? ");
  ASSERT_NE(more, std::string::npos);
  EXPECT_LT(seen.find(shown(23)), more);
  EXPECT_GT(seen.find(shown(24)), more);
  EXPECT_NE(seen.find(shown(30)), std::string::npos);
  EXPECT_EQ(occurrences(seen, "More:"), 1);
}

TEST_F(DisplayFile, PageOf23_PromptsAgain23LinesLater) {
  write_file("NEWS", numbered_lines(50));
  caller_types("\ry\r");
  show_file("NEWS");
  const std::string seen = caller_sees();
  const std::size_t first = seen.find("More:");
  // Starting one past the first match keeps the search from finding the same prompt again.
  const std::size_t second = find_from(seen, "More:", first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(seen.find(shown(46)), second);
  EXPECT_GT(seen.find(shown(47)), second);
  EXPECT_NE(seen.find(shown(50)), std::string::npos);
}

TEST_F(DisplayFile, AnswerNs_ShowsTheRestWithoutPrompts) {
  write_file("NEWS", numbered_lines(80));
  caller_types("ns\r");
  show_file("NEWS");
  const std::string seen = caller_sees();
  EXPECT_EQ(occurrences(seen, "More:"), 1);
  EXPECT_NE(seen.find(shown(80)), std::string::npos);
}

// One answer that stops the display: what the caller types, without the Enter that the test adds,
// and the waiting command line before and after it.
struct StopCase {
  const char* name;
  std::string typed;
  std::string command_before;
  std::string command_after;
};

// GoogleTest finds this overload by the argument's type and uses it to name the parameter in
// failure messages, instead of dumping its bytes.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class MoreStops : public DisplayFile, public ::testing::WithParamInterface<StopCase> {};

TEST_P(MoreStops, EndsTheDisplayBeforeTheWaitingLine) {
  const StopCase& c = GetParam();
  write_file("NEWS", numbered_lines(30));
  session.command_line = c.command_before;
  caller_types(c.typed + "\r");
  show_file("NEWS");
  const std::string seen = caller_sees();
  EXPECT_NE(seen.find(shown(23)), std::string::npos);
  EXPECT_EQ(seen.find(shown(24)), std::string::npos);
  EXPECT_EQ(session.command_line.str(), c.command_after);
  // The stop is also left in line_count, where answered_no reads it, so the count carries more
  // than a number of lines.
  EXPECT_TRUE(answered_no(line_count));
  // The next prompt reads a command as usual.
  session.command_line.clear();
  // Some cases leave LATER, Q or LIST ALL waiting. With that cleared, the command compared below
  // can come just from this key, which read_line returns in capitals.
  caller_types("x\r");
  read_line();
  EXPECT_EQ(session.command_line.str(), "X");
}

// A plain N leaves a waiting command as it was. Words after the N become the new command, and an
// answer that is itself a command replaces the line, in capitals.
INSTANTIATE_TEST_SUITE_P(Answers, MoreStops,
                         ::testing::Values(StopCase{"No", "n", "", ""},
                                           StopCase{"NoKeepsTheCommandWaiting", "no", "LATER", "LATER"},
                                           StopCase{"NoWithACommand", "n q", "", "Q"},
                                           StopCase{"AnotherCommand", "q", "", "Q"},
                                           StopCase{"AnotherCommandWithWords", "list all", "", "LIST ALL"}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// The prompt reads its answer through the same session fields and colour that the interrupted
// output is using, so more_check has to put them back before it returns. Distinct values are set
// here so that a field left changed shows up.
TEST_F(DisplayFile, MoreCheck_AnswerYes_RestoresCommandParamAndColour) {
  session.graphics_mode = true;
  session.command_line = "REST OF IT";
  session.param = "WORD";
  last_colour = "\x1b[0;1;31m";
  input_error_count = 3;
  // One more than the page of 23 lines, so the check prompts at once.
  line_count = 24;
  caller_types("y\r");
  // False means that the output goes on, true that it stops.
  EXPECT_FALSE(more_check());
  EXPECT_EQ(session.command_line.str(), "REST OF IT");
  EXPECT_EQ(session.param.str(), "WORD");
  EXPECT_EQ(last_colour.str(), "\x1b[0;1;31m");
  EXPECT_EQ(input_error_count, 3);
  // The answered prompt starts a new page, and the count begins again at 1, not 0.
  EXPECT_EQ(line_count, 1);
  const std::string seen = caller_sees();
  // The colour sequence is 9 bytes long: ESC, "[", "0", ";", "1", ";", "3", "1" and "m". It must
  // be the last thing sent, or the following text would appear in the prompt's colour.
  EXPECT_EQ(seen.substr(seen.size() - 9), "\x1b[0;1;31m") << "output goes on in its colour";
}

struct NoPromptCase {
  const char* name;
  int page_length;
  bool nonstop_run;
};

void PrintTo(const NoPromptCase& c, std::ostream* os) { *os << c.name; }

class NoMorePrompt : public DisplayFile, public ::testing::WithParamInterface<NoPromptCase> {};

TEST_P(NoMorePrompt, LongOutputRunsThrough) {
  const NoPromptCase& c = GetParam();
  session.user_record.page_length = static_cast<std::uint8_t>(c.page_length);
  session.nonstop_run = c.nonstop_run;
  write_file("NEWS", numbered_lines(40));
  show_file("NEWS");
  const std::string seen = caller_sees();
  EXPECT_EQ(seen.find("More:"), std::string::npos);
  EXPECT_NE(seen.find(shown(40)), std::string::npos);
}

// Lengths 0 and 5 both turn the prompt off, so a short page is treated like none. The third case
// keeps 23, at which 40 lines would prompt, so it rests on nonstop_run alone.
INSTANTIATE_TEST_SUITE_P(Cases, NoMorePrompt,
                         ::testing::Values(NoPromptCase{"PageLengthZero", 0, false},
                                           NoPromptCase{"PageLengthFive", 5, false},
                                           NoPromptCase{"NonStopRun", 23, true}),
                         [](const ::testing::TestParamInfo<NoPromptCase>& info) {
                           return std::string(info.param.name);
                         });

// A count of 5 is far below the page of 20 and would not prompt. Since cursor_moved is set, the
// check goes by row 20 instead, and it clears the flag so that the correction is made once.
TEST_F(DisplayFile, MoreCheck_CursorMoved_CountsByTheCursorRow) {
  session.user_record.page_length = 20;
  local_goto(1, 20);
  cursor_moved = true;
  line_count = 5;
  caller_types("\r");
  EXPECT_FALSE(more_check());
  EXPECT_NE(caller_sees().find("More:"), std::string::npos);
  EXPECT_FALSE(cursor_moved);
}

// Row 1 does not replace the count, so 5 stands and no prompt appears, even though cursor_moved is
// set.
TEST_F(DisplayFile, MoreCheck_CursorMovedToTheTop_IsNotCorrected) {
  session.user_record.page_length = 20;
  local_goto(1, 1);
  cursor_moved = true;
  line_count = 5;
  EXPECT_FALSE(more_check());
  EXPECT_EQ(line_count, 5);
  EXPECT_EQ(caller_sees(), "");
}

TEST_F(DisplayFile, MoreCheck_TwentiethPrompt_DropsTheCaller) {
  line_count = 24;
  std::string answers;
  // Each "f" just brings the prompt back. Nineteen answers are enough for twenty prompts, because
  // the twentieth ends the call by dropping the caller instead of waiting for another answer.
  for (int i = 0; i < 19; ++i) answers += "f\r";
  caller_types(answers);
  EXPECT_TRUE(more_check());
  EXPECT_TRUE(session.aborting);
  const std::string seen = caller_sees();
  EXPECT_EQ(occurrences(seen, "More:"), 20);
  EXPECT_NE(seen.find("Excessive Input Errors!"), std::string::npos);
}

// HVKMORE is the help file shown for "?". Showing it does not use up the question: the prompt
// comes back and the "y" answers it.
TEST_F(DisplayFile, MoreCheck_QuestionMark_ShowsTheMoreHelpAndAsksAgain) {
  write_file("HVKMORE", "Y goes on, N stops\r\n");
  line_count = 24;
  caller_types("?\ry\r");
  EXPECT_FALSE(more_check());
  const std::string seen = caller_sees();
  EXPECT_NE(seen.find("Y goes on, N stops"), std::string::npos);
  EXPECT_EQ(occurrences(seen, "More:"), 2);
}

// The count of 2 is well below a page, so the true result comes from session.aborting alone, and
// nothing is sent to a caller who is being dropped.
TEST_F(DisplayFile, MoreCheck_Dropped_StopsAtOnce) {
  session.aborting = true;
  line_count = 2;
  EXPECT_TRUE(more_check());
  EXPECT_EQ(caller_sees(), "");
}

// The count of 24 exceeds a page of 23. The flag has to be cleared as well, or the next check
// could replace the forced count with one taken from the cursor row.
TEST_F(DisplayFile, ForceMore_MakesTheNextCheckPrompt) {
  cursor_moved = true;
  force_more();
  EXPECT_EQ(line_count, 24);
  EXPECT_FALSE(cursor_moved);
}

TEST_F(DisplayFile, CallersCtrlK_StopsTheDisplay) {
  open_line(false);
  std::string lines;
  // The 400 lines come to about 40,000 bytes, enough for the display still to be busy when the key
  // arrives.
  for (int i = 1; i <= 400; ++i) lines += "Line " + std::to_string(i) + " " + std::string(90, '.') + "\r\n";
  write_file("NEWS", lines);
  session.nonstop_run = true;
  // A slow caller: the output fills the host's buffer and the door's queue,
  // and the ^K arrives while the door waits for room.
  line_set_output_budget(1, 0);
  // The key is sent after the door has yielded once, not before the display starts, so it has to
  // be noticed in the middle of the output.
  caller_types_after_yields(1, "\x0b");
  show_file("NEWS");
  line_set_output_budget(1, -1);
  const std::string seen = caller_sees();
  EXPECT_NE(seen.find("^K\r\n"), std::string::npos);
  EXPECT_EQ(seen.find("Line 400"), std::string::npos);
  // A cancel leaves the count at the start of a page, unlike an N at the More prompt, which leaves
  // its answer there.
  EXPECT_EQ(line_count, 1);
}

// --- Reading the file -----------------------------------------------------------

TEST_F(DisplayFile, CrLfAndLfFiles_ShowTheSame) {
  write_file("CRLF", "one\r\ntwo\r\n\r\nfour\r\n");
  write_file("LF", "one\ntwo\n\nfour\n");
  show_file("CRLF");
  const std::string crlf = caller_sees();
  show_file("LF");
  EXPECT_EQ(caller_sees(), crlf);
  EXPECT_EQ(crlf, "one\r\ntwo\r\n\r\nfour\r\n");
}

TEST_F(DisplayFile, NoFinalLineEnd_StillShowsTheLastLine) {
  write_file("NEWS", "one\r\ntwo");
  show_file("NEWS");
  EXPECT_EQ(caller_sees(), "one\r\ntwo");
}

TEST_F(DisplayFile, CtrlZ_EndsTheFile) {
  // Byte 0x1a is Ctrl-Z, the DOS end-of-file mark. The line end before it is still shown and
  // nothing after it is.
  write_file("NEWS",
             "one\r\n\x1a"
             "hidden\r\n");
  show_file("NEWS");
  EXPECT_EQ(caller_sees(), "one\r\n");
}

// A $NOMACS$ line loses its text but keeps its line end, hence the two blank lines. It is
// recognised while macros are off too; otherwise the second one could not turn them on again.
TEST_F(DisplayFile, NoMacs_TurnsMacrosOffAndOnAgain) {
  write_file("NEWS", "$YES$\n$NOMACS$\n$YES$\n$NOMACS$\n$YES$\n");
  show_file("NEWS");
  EXPECT_EQ(caller_sees(), "YES\r\n\r\n$YES$\r\n\r\nYES\r\n");
}

// A code is translated during reading once its four characters are there, so $NOMACS$ does not
// affect it. "@X1" has three, so it is left for the macro step, which is switched off by then.
TEST_F(DisplayFile, AtXCodes_AreTranslatedAsTheyAreRead) {
  session.graphics_mode = true;
  write_file("NEWS", "ab@X0Fcd\n$NOMACS$\nef@X0Egh\nend@X1\n");
  show_file("NEWS");
  const std::string seen = caller_sees();
  EXPECT_NE(seen.find("ab\x1b[0;1mcd\r\n"), std::string::npos);
  EXPECT_NE(seen.find("ef\x1b[0;1;33mgh\r\n"), std::string::npos) << "with macros off too";
  EXPECT_NE(seen.find("end@X1\r\n"), std::string::npos) << "macros are off: the short code stays";
}

// Here macros are on, and the macro step removes the incomplete "@X1".
TEST_F(DisplayFile, ShortAtXAtTheLineEnd_IsLeftToTheMacros) {
  write_file("NEWS", "end@X1\n");
  show_file("NEWS");
  EXPECT_EQ(caller_sees(), "end\r\n");
}

// The 450 characters are passed on as pieces of 201, 201 and 48, and no line end may appear
// between them.
TEST_F(DisplayFile, LineOver200Characters_IsShownWhole) {
  const std::string line(450, 'a');
  write_file("NEWS", line + "\nnext\n");
  show_file("NEWS");
  EXPECT_EQ(caller_sees(), line + "\r\nnext\r\n");
}

// The line is passed on in pieces once it holds more than 200 characters, and
// each piece is expanded alone: where the limit falls decides what a colour
// code or a macro at it becomes.
TEST_F(DisplayFile, LongLineLimit_CutsCodesAndMacrosWhereTheReadingReachesIt) {
  session.graphics_mode = true;
  session.user_record.page_length = 0;
  // A piece is passed on at its 201st character, after any code completed there is translated.
  // With 198 x's, "@X0" ends at character 201, so the piece leaves without the E; the macro step
  // drops "@X0" and the E becomes plain text. With 197, the E itself is character 201 and the
  // whole code is translated first.
  struct Case {
    const char* name;
    std::string line;
    std::string shown;
  } cases[] = {
      {"code whose third byte passes the limit", std::string(198, 'x') + "@X0Etail", std::string(198, 'x') + "Etail"},
      {"code completed at the limit", std::string(197, 'x') + "@X0Etail", std::string(197, 'x') + "\x1b[0;1;33mtail"},
      {"macro cut by the limit", std::string(199, 'x') + "$YES$", std::string(199, 'x') + "$YES$"},
      {"macro inside the limit", std::string(150, 'x') + "$YES$", std::string(150, 'x') + "YES"},
      {"macro right after a piece", std::string(201, 'x') + "$YES$", std::string(201, 'x') + "YES"},
  };
  // After 199 x's the piece ends in "$Y" and the next begins with "ES$", so neither half is a
  // macro. After 201 x's the first piece has just gone, and "$YES$" stands whole in the next one.
  for (const Case& c : cases) {
    write_file("NEWS", c.line + "\r\nnext\r\n");
    show_file("NEWS");
    EXPECT_EQ(caller_sees(), "\x1b[0m" + c.shown + "\r\nnext\r\n") << c.name;
  }
}

TEST_F(DisplayFile, AtSignsAndCarriageReturnsInsideLines_ReadAsByteByByte) {
  session.graphics_mode = true;
  // The CR inside "@X0\r@X1F" is dropped, so "@X0@" is the code (background
  // 0, foreground "@" read as 9) and "X1F" plain text.
  write_file("NEWS", "mail me@@X0Ehere\nsum $ 5 and @ 6\nab\rcd\r\r\nend@X\r\n@X0\r@X1F\n");
  show_file("NEWS");
  // In "me@@X0E" the last four characters are tested as each byte arrives. "@@X0" does not match
  // and "@X0E" does, so the first "@" stays as text.
  EXPECT_EQ(caller_sees(), "\x1b[0mmail me@\x1b[0;1;33mhere\r\nsum $ 5 and @ 6\r\nabcd\r\nend\r\n\x1b[0;1;34mX1F\r\n");
}

// A colour code that the end of a read cuts in two is still one code.
TEST_F(DisplayFile, CodeAcrossTwoReads_IsTranslatedAsOne) {
  session.graphics_mode = true;
  session.user_record.page_length = 0;
  // The code starts at offset "at". For a read ending after 4096 bytes, 4092 puts it wholly before
  // the cut, 4093 to 4095 split it after three, two or one of its characters, and 4096 and 4097
  // put it wholly after.
  for (std::size_t at = 4092; at <= 4097; ++at) {
    std::string text;
    while (text.size() + 50 < at) text += std::string(48, 'w') + "\r\n";
    // The loop above stops while the text is still shorter than "at", so there are between 1 and
    // 50 v's here. The search below needs at least one in front of the colour sequence.
    text += std::string(at - text.size(), 'v') + "@X0Ecode\r\n";
    write_file("NEWS", text);
    show_file("NEWS");
    const std::string seen = caller_sees();
    EXPECT_NE(seen.find("v\x1b[0;1;33mcode\r\n"), std::string::npos) << at;
    EXPECT_EQ(seen.find("@X"), std::string::npos) << at;
  }
}

TEST_F(DisplayFile, SmallMemory_ReadsInSmallBlocksAndShowsTheSame) {
  host_memory_set_size(64);
  // Makes sure that the memory setting has its effect: a block of a quarter of the free memory
  // would hold fewer than 20 bytes, less than the 26 characters of the third line, which then has
  // to be put together from several reads.
  ASSERT_LT(dos_maxavail() / 4, 20);
  write_file("NEWS", "first line\r\nsecond line\r\nthe third and longest line\r\n");
  show_file("NEWS");
  EXPECT_EQ(caller_sees(), "first line\r\nsecond line\r\nthe third and longest line\r\n");
}

// Without a buffer the display tells the caller so and returns without showing any of the file.
TEST_F(DisplayFile, NoMemory_ReportsTheBufferAndShowsNothing) {
  host_memory_set_size(0);
  write_file("NEWS", "content\r\n");
  show_file("NEWS");
  const std::string seen = caller_sees();
  EXPECT_NE(seen.find("Can't allocate DISPLAY_FILE buffer!"), std::string::npos);
  EXPECT_EQ(seen.find("content"), std::string::npos);
}

// A missing file is not treated as an error: neither the caller nor the log gets a message.
TEST_F(DisplayFile, MissingFile_ShowsNothing) {
  show_file("NOSUCH");
  EXPECT_EQ(caller_sees(), "");
  EXPECT_EQ(caller_log(), "");
}

TEST_F(DisplayFile, LogoffScreen_BlanksALeadingSemicolonAndExpandsMacros) {
  // This value in line_count marks the closing screen and has to be set before the call. The
  // semicolon then becomes a space instead of being removed, so the text after it keeps its
  // column.
  line_count = line_count_closing;
  write_file("LOGOFF", ";Bye $YES$\r\nsee you\r\n");
  display_file("LOGOFF", 2);
  EXPECT_EQ(caller_sees(), " Bye YES\r\nsee you\r\n");
}

// --- Reading in pieces shows what reading byte by byte shows ----------------------

// The reading rules applied one byte at a time, as a caller who answers no
// More prompt sees them: CR ignored, LF ends the line, Ctrl-Z the file, each
// byte joins the line, a fourth byte after "@X" translates the code, a line
// past 200 characters is passed on, every piece through the macros.
std::string shown_byte_by_byte(const std::string& file) {
  // In graphics mode a display begins by resetting the colour, so the model's text has to begin
  // with it too.
  std::string out(colour_text(0).view());
  Str255 line;
  bool macros_on = true;
  // Passes on what has gathered in the line. Only a piece that is exactly "$NOMACS$" switches
  // macros, and it adds no text; the line end is added by the caller of this step. The comparison
  // comes after the expansion and so works in both states.
  auto flush = [&] {
    Str255 piece = line;
    if (macros_on) expand_macros(piece);
    if (piece == "$NOMACS$") macros_on = !macros_on;
    else out += piece.str();
    line.clear();
  };
  for (char c : file) {
    // Dropped before the line is touched, so a CR between the characters of a code does not break
    // it up.
    if (c == '\r') continue;
    if (c == '\n') {
      flush();
      out += "\r\n";
      continue;
    }
    if (c == '\x1a') break;
    line.push_back(c);
    const std::size_t n = line.size();
    if (n > 3 && line[n - 4] == '@' && line[n - 3] == 'X') {
      // The code is held in a text of its own because the view points into the line, which is cut
      // and written to next.
      const Text<4> code = line.view().substr(n - 4);
      line.truncate(n - 4);
      line.append(at_x_text(code));
    }
    // This test must follow the translation, so that a code ending at character 201 is still taken
    // whole. With 197 x's and "@X0E" the line goes from 201 to 197 and then, with 9 bytes of
    // colour, to 206, which still fits in a Str255.
    if (line.size() > 200) flush();
  }
  // The end of the file or a Ctrl-Z can leave a line without its LF; its text is still shown, with
  // no line end added.
  flush();
  return out;
}

// Files made of the pieces that meet the reading's edges: codes valid and not,
// whole and cut, lone "@" and "$", macros, CRs inside lines, runs up to and
// past the long line limit, box characters.
std::string mixed_file(std::mt19937& random, std::size_t size) {
  static const char* const pieces[] = {
      "@X0E",
      "@X1F",
      "@X07",
      "@XC4",
      "@X9A",
      "@X1f",
      "@XG0",
      "@X",
      "@X0",
      "@",
      "@@",
      "@@X0B",
      "X",
      "0E",
      "$",
      "$$",
      "$YES$",
      "$NO$",
      "$FIRST$",
      "@FIRST@",
      "$YE",
      "S$",
      "\r",
      "\n",
      "\r\n",
      "\r\n",
      "\r\n",
      " ",
      "vault",
      "prize ",
      "\xcd\xcd\xcd\xcd",
      "\x09",
      "\x1b[1m",
      "@X@X",
      "@X\r\n",
      "@X0\n",
  };
  std::string s;
  while (s.size() < size) {
    // Of the 48 values 36 choose a piece, and the other quarter give a run of one letter, 0 to 229
    // long, so that some lines pass the 200-character limit. CR LF is listed three times to make
    // line ends more frequent.
    const unsigned pick = random() % 48;
    if (pick < sizeof pieces / sizeof pieces[0]) s += pieces[pick];
    else s += std::string(random() % 230, static_cast<char>('a' + random() % 26));
  }
  return s;
}

struct PiecesCase {
  unsigned seed;
  bool graphics;
  bool small_memory;
};

void PrintTo(const PiecesCase& c, std::ostream* os) {
  *os << "seed " << c.seed << (c.graphics ? " graphics" : "") << (c.small_memory ? " small memory" : "");
}

class ReadingInPieces : public DisplayFile, public ::testing::WithParamInterface<PiecesCase> {};

TEST_P(ReadingInPieces, AnyFile_ShowsWhatReadingByteByByteShows) {
  const PiecesCase& c = GetParam();
  session.graphics_mode = c.graphics;
  // The name gives the $FIRST$ and @FIRST@ pieces something to expand to.
  session.first_name = "JOHN";
  session.user_record.page_length = 0;
  if (c.small_memory) host_memory_set_size(64);
  std::mt19937 random(c.seed);
  const std::string file = mixed_file(random, 9000);
  write_file("NEWS", file);
  // The model calls the same macro and colour functions as the program, so it has to run after the
  // session is set up. It therefore checks how the reading cuts the text, not what a macro or code
  // expands to.
  const std::string expected = shown_byte_by_byte(file);
  show_file("NEWS");
  const std::string seen = caller_sees();
  ASSERT_EQ(seen.size(), expected.size());
  // The equal sizes asserted above keep both indexes in range. Going byte by byte stops at the
  // first difference and prints the text around it, instead of two strings of some 9000 bytes.
  for (std::size_t i = 0; i < seen.size(); ++i)
    ASSERT_EQ(seen[i], expected[i]) << "first difference at " << i << ": ..."
                                    << expected.substr(i < 40 ? 0 : i - 40, 80);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadingInPieces,
                         ::testing::Values(PiecesCase{1, true, false}, PiecesCase{2, true, false},
                                           PiecesCase{3, false, false}, PiecesCase{4, true, true},
                                           PiecesCase{5, false, true}, PiecesCase{6, true, false},
                                           PiecesCase{7, true, true}, PiecesCase{8, true, false}),
                         [](const ::testing::TestParamInfo<PiecesCase>& info) {
                           return "Seed" + std::to_string(info.param.seed) + (info.param.graphics ? "Graphics" : "") +
                                  (info.param.small_memory ? "SmallMemory" : "");
                         });

// --- The variant that suits the caller -----------------------------------------

struct VariantCase {
  const char* name;
  std::vector<std::string> files;
  bool graphics;
  const char* language;
  std::int16_t security;
  const char* asked;
  const char* expected;  // empty: nothing shown
};

void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.name; }

class Variants : public DisplayFile, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(Variants, DisplayFile_PicksTheFirstVariantThatExists) {
  const VariantCase& c = GetParam();
  // Each file holds its own name, so the output tells which one was picked. The brackets keep NEWS
  // from being found in NEWSG.
  for (const std::string& f : c.files) write_file(f, "<" + f + ">\r\n");
  session.graphics_mode = c.graphics;
  session.language = c.language;
  session.security_level = c.security;
  show_file(c.asked);
  const std::string seen = caller_sees();
  for (const std::string& f : c.files) {
    EXPECT_EQ(seen.find("<" + f + ">") != std::string::npos, f == c.expected) << f;
  }
  // With no files the loop above checks nothing, so the empty output is checked here.
  if (std::string(c.expected).empty()) {
    EXPECT_EQ(seen, "");
  }
}

// Security level 20 replaces the first three characters with "020", and graphics adds a G: for
// NEWS the order is 020SG, NEWSG, 020S, NEWS. Names with a language extension are tried before
// those without. ABC, with nothing after its third character, and AB1CD, with a digit as its
// third, get no level variant. An extension in the name stays in place, so TUMBRX.SCR becomes
// 020BRX.SCR.
INSTANTIATE_TEST_SUITE_P(
    Search, Variants,
    ::testing::Values(
        VariantCase{"LevelGraphicsFirst", {"020SG", "NEWSG", "020S", "NEWS"}, true, "", 20, "NEWS", "020SG"},
        VariantCase{"GraphicsBeforeLevel", {"NEWSG", "020S", "NEWS"}, true, "", 20, "NEWS", "NEWSG"},
        VariantCase{"LevelWithoutGraphicsFile", {"020S", "NEWS"}, true, "", 20, "NEWS", "020S"},
        VariantCase{"PlainLast", {"NEWS"}, true, "", 20, "NEWS", "NEWS"},
        VariantCase{"GraphicsOffSkipsGraphicsFiles", {"020SG", "NEWSG", "020S", "NEWS"}, false, "", 20, "NEWS", "020S"},
        VariantCase{
            "LanguageFirst", {"020SG.FRE", "NEWSG.FRE", "020SG", "NEWS"}, true, ".FRE", 20, "NEWS", "020SG.FRE"},
        VariantCase{"LanguagePlain", {"NEWS.FRE", "NEWS"}, false, ".FRE", 20, "NEWS", "NEWS.FRE"},
        VariantCase{"OtherLevelNotShown", {"030S", "NEWS"}, false, "", 20, "NEWS", "NEWS"},
        VariantCase{"ThreeDigitLevel", {"100S", "NEWS"}, false, "", 100, "NEWS", "100S"},
        VariantCase{"ShortNameKeepsItsName", {"020", "ABC"}, false, "", 20, "ABC", "ABC"},
        VariantCase{"DigitThirdKeepsItsName", {"020CD", "AB1CD"}, false, "", 20, "AB1CD", "AB1CD"},
        VariantCase{"ExtensionStays", {"020BRX.SCR", "TUMBRX.SCR"}, false, "", 20, "TUMBRX.SCR", "020BRX.SCR"},
        VariantCase{"NoneExists", {}, true, ".FRE", 20, "NEWS", ""}),
    [](const ::testing::TestParamInfo<VariantCase>& info) { return std::string(info.param.name); });

// --- Help files -------------------------------------------------------------------

const char* const help_file =
    "Index of topics\n"
    "~\n"
    ":GAMES\n"
    "Games text\n"
    "~\n"
    ":GAMES CHESS\n"
    "Chess text\n"
    "~~\n"
    ":OTHER\n"
    "Other text\n"
    "~\n";

TEST_F(DisplayFile, HelpFile_FindsATopicThenASubtopic) {
  write_file("HELP", help_file);
  // The keys answer four prompts in turn: the topic, the subtopic, the pause after the chess text,
  // and the topic prompt that follows the index again. "chess" finds ":GAMES CHESS" because a
  // subtopic is looked up under the topic just shown.
  caller_types("games\rchess\r\r\r");
  show_help_file("HELP");
  const std::string seen = caller_sees();
  std::size_t at = 0;
  for (const char* step : {"Index of topics", "Topic: (Enter)=none? ", "Games text", "[GAMES] Subtopic: (Enter)=none? ",
                           "Chess text", "Press (Enter) to continue:", "Index of topics", "Topic:"}) {
    at = find_from(seen, step, at);
    ASSERT_NE(at, std::string::npos) << step << " in\n" << seen;
    // Moving past the match makes each step begin later than the one before, so the second "Index
    // of topics" has to be the return to the index.
    at += 1;
  }
  EXPECT_EQ(seen.find("Other text"), std::string::npos);
  EXPECT_EQ(seen.find(":GAMES"), std::string::npos) << "headers are not shown";
}

TEST_F(DisplayFile, HelpFile_TopicFromTheCommand_IsShownStraightAway) {
  write_file("HELP", help_file);
  // A waiting command serves as the answer to the topic question, so the index is skipped. The one
  // Enter queued below answers the subtopic prompt.
  session.command_line = "OTHER";
  caller_types("\r");
  show_help_file("HELP");
  const std::string seen = caller_sees();
  EXPECT_EQ(seen.find("Index of topics"), std::string::npos);
  const std::size_t text = seen.find("Other text");
  ASSERT_NE(text, std::string::npos);
  EXPECT_GT(seen.find("[OTHER] Subtopic:"), text);
}

TEST_F(DisplayFile, HelpFile_CallerGoneAtTheTopicPrompt_EndsTheDisplay) {
  // The answer of a dropped caller is the lost-caller key; taken as a topic it
  // would show the file again and ask again for ever.
  write_file("HELP", "~");
  caller_hangs_up();
  run_clock_fast(200);
  // Returning from this call is part of the test, since a display that kept asking would hang
  // here.
  show_help_file("HELP");
  EXPECT_TRUE(session.aborting);
}

TEST_F(DisplayFile, HelpFile_MissingTopic_SaysSoAndShowsTheWholeFile) {
  write_file("HELP", help_file);
  session.command_line = "NOPE";
  caller_types("\r");
  show_help_file("HELP");
  const std::string seen = caller_sees();
  const std::size_t sorry = seen.find("Sorry, help topic not available.\r\n");
  ASSERT_NE(sorry, std::string::npos);
  EXPECT_GT(seen.find("Index of topics"), sorry);
  EXPECT_GT(seen.find("Topic:"), sorry);
}

// The marker line switches an ordinary display to the help rules and is not shown itself. The
// display then stops at "~" and asks for a topic, so the text under ":A" stays hidden when the
// caller just presses Enter.
TEST_F(DisplayFile, HelpFileLine_MakesAPlainFileAHelpFile) {
  write_file("NEWS", "$HELPFILE$\nIndex\n~\n:A\nA text\n");
  caller_types("\r");
  show_file("NEWS");
  const std::string seen = caller_sees();
  EXPECT_NE(seen.find("Index"), std::string::npos);
  EXPECT_NE(seen.find("Topic:"), std::string::npos);
  EXPECT_EQ(seen.find("A text"), std::string::npos);
  EXPECT_EQ(seen.find("$HELPFILE$"), std::string::npos);
}

// --- A line and its end in one pass --------------------------------------------

// Everything a display leaves that the caller, the sysop or the kit reads
// back.
struct DisplayOutcome {
  std::string caller;
  std::string screen;  // every cell's character and attribute
  int cursor_column = 0;
  int cursor_row = 0;
  std::uint8_t attribute = 0;
  std::string current;
  std::int16_t count = 0;
  std::string colour;
  std::string command;
  std::string ahead;
  bool aborting = false;
  int beeps = 0;
  // The defaulted comparison covers every member, so a field added to the struct is compared
  // without further code.
  bool operator==(const DisplayOutcome&) const = default;
};

void PrintTo(const DisplayOutcome& o, std::ostream* os) {
  *os << o.caller.size() << " bytes to the caller, cursor " << o.cursor_column << "," << o.cursor_row << " count "
      << o.count << " current \"" << o.current << "\"";
}

struct JoinCase {
  const char* name;
  unsigned seed;
  bool bios;
  bool graphics;
  std::int16_t page_length;
  std::string typed_before;  // waiting on the line when the display starts
  int later_yields;          // and these after that many of the door's waits
  std::string typed_later;
  std::string local_keys;  // on the sysop's keyboard when the display starts
  // False where an N or a cancel is expected to end the display early.
  bool whole;              // the display runs to the end of the file
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

// Beside the pieces of mixed_file: a bell at a line start (the local copies
// drop it), a line longer than one text holds with its end, an escape
// sequence cut by a line end.
std::string joined_file(std::mt19937& random) {
  // With their line ends the w line comes to 256 bytes, one more than a Str255 holds, and the v
  // line to 255, which just fits.
  return mixed_file(random, 7000) + "\r\n\aBell first\r\n" + std::string(254, 'w') + "\r\n" + std::string(253, 'v') +
         "\r\n" + "\x1b[1;3" + "\r\n" + "4m tail\r\n" + mixed_file(random, 3000);
}

class LinesJoined : public DisplayFile, public ::testing::WithParamInterface<JoinCase> {
 protected:
  DisplayOutcome show(bool joined) {
    const JoinCase& c = GetParam();
    open_line(c.bios);
    session.graphics_mode = c.graphics;
    session.first_name = "JOHN";
    session.user_record.page_length = c.page_length;
    // The generator starts from the case's seed in both runs, so both display the same file.
    std::mt19937 random(c.seed);
    write_file("NEWS", joined_file(random));
    if (!c.typed_before.empty()) caller_types(c.typed_before);
    if (!c.typed_later.empty()) caller_types_after_yields(c.later_yields, c.typed_later);
    if (!c.local_keys.empty()) host_keyboard_push(c.local_keys);
    output_state.lines_joined = joined;
    show_file("NEWS");
    // Output may still be queued when show_file returns; it has to go out before the caller's side
    // is read.
    com_drain();
    DisplayOutcome o;
    o.caller = caller_sees();
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const ScreenCell cell = host_screen_cell(column, row);
        // Character and attribute are stored as a pair, so the 25 rows of 80 cells make 4000
        // bytes, and a difference in colour alone also counts.
        o.screen += static_cast<char>(cell.ch);
        o.screen += static_cast<char>(cell.attr);
      }
    }
    o.cursor_column = host_screen_cursor_column();
    o.cursor_row = host_screen_cursor_row();
    o.attribute = local_attribute();
    o.current = current_line;
    o.count = line_count;
    o.colour = last_colour;
    o.command = session.command_line;
    o.ahead = type_ahead;
    o.aborting = session.aborting;
    o.beeps = host_screen_beep_count();
    return o;
  }
};

TEST_P(LinesJoined, LeaveWhatTheStepsOneByOneLeave) {
  const DisplayOutcome apart = show(false);
  // A fresh world for the second run, as the first had.
  TearDown();
  SetUp();
  const DisplayOutcome joined = show(true);
  EXPECT_EQ(joined, apart);
  // The summary printed for an outcome gives only the number of bytes sent, so the first differing
  // byte is looked up here with the text before it.
  if (joined.caller != apart.caller) {
    std::size_t i = 0;
    while (i < joined.caller.size() && i < apart.caller.size() && joined.caller[i] == apart.caller[i]) ++i;
    ADD_FAILURE() << "first difference at byte " << i << ": ..." << apart.caller.substr(i < 40 ? 0 : i - 40, 80);
  }
  // This line lies behind more than 7000 bytes of mixed text. Finding it or not confirms that the
  // case ran on or stopped as intended, since two runs that both ended too early would still be
  // equal.
  EXPECT_EQ(apart.caller.find("Bell first") != std::string::npos, GetParam().whole);
}

// Bytes 0x13 and 0x11 are Ctrl-S and Ctrl-Q, which pause and resume; the second is sent after a
// yield so that it meets a display already paused. A Ctrl-K waiting on the line stops the display
// with the interrupt driver but not with the BIOS one, while one from the sysop's keyboard stops
// it there too.
INSTANTIATE_TEST_SUITE_P(
    Files, LinesJoined,
    ::testing::Values(JoinCase{"NonStopBios", 11, true, true, 0, "", 0, "", "", true},
                      JoinCase{"NonStopInterrupt", 12, false, true, 0, "", 0, "", "", true},
                      JoinCase{"NonStopNoGraphics", 13, false, false, 0, "", 0, "", "", true},
                      JoinCase{"PagedAnswersInterrupt", 14, false, true, 23, "\r\r\r\ry\r\r\r\r\r\r\r\r\r\r\r", 0, "",
                               "", true},
                      JoinCase{"PagedNonStopAnswerBios", 15, true, true, 23, "\rns\r", 0, "", "", true},
                      JoinCase{"PagedNoAnswerInterrupt", 16, false, true, 23, "n\r", 0, "", "", false},
                      JoinCase{"PausedAndResumedInterrupt", 17, false, true, 0, "\x13", 1, "\x11", "", true},
                      JoinCase{"PausedThenCancelledInterrupt", 18, false, true, 0, "\x13", 1, "\x11\x0b", "", false},
                      JoinCase{"CancelWaitingInterrupt", 19, false, true, 0, "\x0b", 0, "", "", false},
                      JoinCase{"CancelWaitingBios", 20, true, true, 0, "\x0b", 0, "", "", true},
                      JoinCase{"LocalKeyWaitingInterrupt", 21, false, true, 0, "", 0, "", "x", true},
                      JoinCase{"LocalCancelWaitingBios", 22, true, true, 0, "", 0, "", "\x0b", false}),
    [](const ::testing::TestParamInfo<JoinCase>& info) { return std::string(info.param.name); });

}  // namespace
