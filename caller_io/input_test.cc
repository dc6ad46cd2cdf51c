/*
 * Exercises the input code end to end: a typical case opens a line, queues bytes from the caller
 * or the local keyboard, calls one input function and compares the field, the command line,
 * line_count and the bytes that reached the caller. Keys go in before the call because the
 * functions under test return only once they have an answer, the line is lost or time runs out;
 * keys that must arrive during the wait are tied to a number of yields instead. Session,
 * line_count, type_ahead and the input state are globals, so a case sets the ones it depends on by
 * hand. Cases that wait out delays or time-outs run the clock fast.
 */
#include "caller_io/input.h"

#include <gtest/gtest.h>

#include "platform/host_line.h"

#include <algorithm>
#include <string>

#include "caller_io/caller_line_test_fixture.h"
#include "caller_io/output.h"
#include "door/console_hooks.h"
#include "door/door_run.h"
#include "foundation/text_file.h"
#include "serial/com_port.h"

namespace {

int count_of(const std::string& s, char c) { return static_cast<int>(std::count(s.begin(), s.end(), c)); }

// What the caller receives when n characters are rubbed out one at a time: back, blank, back for
// each.
std::string rubouts(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\b \b";
  return s;
}

// --- The line editor -------------------------------------------------------

struct EditCase {
  // Becomes the last part of the test's name, so it must be unique in its table and hold only
  // letters, digits and underscores.
  const char* name;
  // Counted in characters; edit_field brings a value outside 0 to 255 back into that range.
  int max;
  // Without the CR the editor's loop would go on waiting for keys, since only CR, a lost line or
  // an aborting session ends it.
  std::string typed;  // ends with CR
  std::string field;
  std::string echo;  // what the caller receives
};

// GoogleTest finds this by argument lookup and prints the name for a failing case instead of the
// raw bytes of the struct.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

// Must match the editor's answer to an unused control key byte for byte: three arrows, three steps
// back, three blanks over them, three steps back, so the cursor ends where it began.
const std::string arrows_wiped = "\x18\x18\x18\b\b\b   \b\b\b";
// The full-field answer: a bell, one arrow, then back, blank, back to wipe it. It is a std::string
// so that a literal can be joined in front of it.
const std::string full_bell = std::string("\a\x18\b \b");

class EditorKeys : public CallerLineTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditorKeys, Field_HoldsAndEchoesWhatTheKeysMake) {
  const EditCase& c = GetParam();
  open_line();
  caller_types(c.typed);
  // edit_line empties the buffer before it edits, so the old word may show up in neither the field
  // nor the echo. edit_field alone would display it and go on from it.
  Text<255> buffer = "leftover";
  edit_line(buffer, c.max);
  EXPECT_EQ(buffer.str(), c.field);
  EXPECT_EQ(caller_sees(), c.echo);
}

// Tab inserts at least one blank and then goes on to a multiple of four or the field's end: 3
// characters become 4, 4 become 8, and a field of two stops at 2. In a full field the first blank
// is refused, so one bell sounds. A character that the filter turns to zero leaves no mark, unlike
// a control key, and 0xFF has the value of no_key, which the editor passes over.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditorKeys,
    ::testing::Values(EditCase{"TabInEmptyField", 255, "\t\r", "    ", "    "},
                      EditCase{"TabAfterThreeCharacters", 255, "abc\t\r", "abc ", "abc "},
                      EditCase{"TabAfterFourCharacters", 255, "abcd\t\r", "abcd    ", "abcd    "},
                      EditCase{"TabInEmptyFieldOfTwo", 2, "\t\r", "  ", "  "},
                      EditCase{"TabInFullFieldOfTwo", 2, "ab\t\r", "ab", "ab" + full_bell},
                      EditCase{"ThirdKeyInFieldOfTwo", 2, "abc\r", "ab", "ab" + full_bell},
                      EditCase{"EscOnFiveCharacters", 255, "hello\x1b\r", "", "hello" + rubouts(5)},
                      EditCase{"BackspaceOnEmptyField", 255, "\b\r", "", ""},
                      EditCase{"BackspaceAndDelete", 255, "abc\b\x7f\r", "a", "abc" + rubouts(2)},
                      EditCase{"ControlKeyShowsArrows", 255, "a\x01\r", "a", "a" + arrows_wiped},
                      EditCase{"RefusedCharactersDroppedSilently", 255, "a\x9b\xe5\xffz\r", "az", "az"},
                      EditCase{"LineDrawingCharacterAccepted", 255, "\xb0\xdb\r", "\xb0\xdb", "\xb0\xdb"},
                      EditCase{"LineFeedIgnored", 255, "a\nb\r", "ab", "ab"}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

// 252 is a multiple of four, so the first Tab aims for 256 but stops at the maximum of 255 after
// three blanks. The second Tab finds the field full and adds nothing.
TEST_F(CallerLineTest, Editor_TabNearTheEndOfALongField_FillsItToTheEnd) {
  open_line();
  caller_types(std::string(252, 'x') + "\t\t\r");
  Text<255> buffer;
  edit_line(buffer, 255);
  EXPECT_EQ(buffer.str(), std::string(252, 'x') + "   ");
}

// edit_field copies current_line as the prompt when it starts and writes it back with the shown
// text behind it. With echo off that text is dots, so the word itself stays in the buffer alone.
TEST_F(CallerLineTest, Editor_EchoOff_ShowsDotsAndKeepsTheAnswerOffTheLine) {
  open_line();
  current_line = "Password: ";
  caller_types("sesame\r");
  Text<255> buffer;
  edit_field(buffer, 20, false);
  EXPECT_EQ(buffer.str(), "sesame");
  EXPECT_EQ(caller_sees(), "......");
  EXPECT_EQ(current_line.str(), "Password: ......");
}

TEST_F(CallerLineTest, Editor_EscAsCharacter_GoesIntoTheField) {
  open_line();
  // With this option set, Esc goes to insert_key like a typed character instead of rubbing out the
  // whole field.
  session.pcb_dat.esc_as_char = true;
  caller_types("ab\x1b\r");
  Text<255> buffer;
  edit_line(buffer, 10);
  EXPECT_EQ(buffer.str(), "ab\x1b");
}

TEST_F(CallerLineTest, Editor_AtColumn80_StartsANewLineBeforeTheKey) {
  open_line();
  // After 78 characters the cursor is in column 79. The a still fits there and moves it to column
  // 80, where insert_key starts a new line before it puts out the b.
  display_raw(std::string(78, '-'));
  // Takes the dashes off the caller's side, so the last comparison sees only what the editor sent.
  caller_sees();
  caller_types("abc\r");
  Text<255> buffer;
  edit_line(buffer, 255);
  EXPECT_EQ(buffer.str(), "abc");
  EXPECT_EQ(caller_sees(), "a\r\nbc");
}

TEST_F(CallerLineTest, Editor_EndsWithTheFieldOnTheCurrentLine) {
  open_line();
  display_raw("Name? ");
  caller_types("Joe\r");
  // Set so that the check below proves that the editor clears the flag.
  cursor_moved = true;
  Text<255> buffer;
  edit_line(buffer, 30);
  EXPECT_EQ(current_line.str(), "Name? Joe");
  EXPECT_FALSE(cursor_moved);
  EXPECT_EQ(line_count, 1);
}

// A cancel that came while the prompt went out may have emptied the prompt
// from the transmit queue, and its mark is not shown yet: the editor shows
// both again. A cancel shown before the prompt was drawn leaves it alone.
struct EditorStartCase {
  const char* name;
  bool sysop_cancels_during_prompt;  // the local ^K, taken by the prompt's output
  std::int16_t count_after_prompt;   // else line_count as the prompt leaves it
  const char* seen;
};

void PrintTo(const EditorStartCase& c, std::ostream* os) { *os << c.name; }

class EditorStart : public CallerLineTest, public ::testing::WithParamInterface<EditorStartCase> {};

// edit_field copies the prompt from current_line before it asks about the cancel, which is why it
// can still draw it after the mark has gone out. The redraw is a CR followed by that copy.
TEST_P(EditorStart, ShowsThePromptAgainOnlyAfterACancelNotShownYet) {
  const EditorStartCase& c = GetParam();
  open_line();
  // Pushed before the prompt is written, because it is the prompt's own output that has to pick
  // the key up.
  if (c.sysop_cancels_during_prompt) host_keyboard_push("\x0b");
  display_raw("Name? ");
  // Set after the prompt is out, so the editor starts from this very count.
  if (!c.sysop_cancels_during_prompt) line_count = c.count_after_prompt;
  caller_types("J\r");
  Text<255> buffer;
  edit_line(buffer, 30);
  EXPECT_EQ(buffer.str(), "J");
  EXPECT_EQ(caller_sees(), c.seen);
  EXPECT_EQ(current_line.str(), "Name? J");
  EXPECT_EQ(line_count, line_count_first_line);
}

// In the first two cases the caller sees the prompt, the ^K mark with its line end, then the CR
// and the prompt again. In the others line_count holds no cancel still to be shown, so the prompt
// appears once.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorStart,
    ::testing::Values(EditorStartCase{"SysopCancelsDuringThePrompt", true, 0, "Name? ^K\r\n\rName? J"},
                      EditorStartCase{"CallerCancelEmptiedTheQueuedPrompt", false, line_count_cancel_unshown,
                                      "Name? ^K\r\n\rName? J"},
                      EditorStartCase{"CancelShownBeforeThePrompt", false, line_count_cancelled + 1, "Name? J"},
                      EditorStartCase{"AThousandLinesAfterAShownCancel", false, line_count_cancel_shown_limit,
                                      "Name? J"},
                      EditorStartCase{"Counting", false, 5, "Name? J"}),
    [](const ::testing::TestParamInfo<EditorStartCase>& info) { return std::string(info.param.name); });

// get_key hands ^K to the editor, which calls cancel_output; the next pass of the loop finds the
// output cancelled and draws the prompt and the field again. The field keeps its ab, so the c
// typed afterwards makes abc.
TEST_F(CallerLineTest, Editor_CtrlK_ShowsTheCancelMarkAndThePromptAgain) {
  open_line();
  display_raw("Name? ");
  caller_sees();
  caller_types("ab\x0b");
  // Held back for three yields so that these keys are not already waiting behind the ^K when the
  // cancel is handled.
  caller_types_after_yields(3, "c\r");
  Text<255> buffer;
  edit_line(buffer, 30);
  EXPECT_EQ(buffer.str(), "abc");
  EXPECT_EQ(caller_sees(), "ab^K\r\n\rName? abc");
}

// On a lost line the editor replaces the whole buffer, so the ab typed before is gone and a caller
// of the editor can compare the field with the single lost-key character. The fast clock shortens
// the one-second wait in check_carrier.
TEST_F(CallerLineTest, Editor_CallerGone_ReturnsTheLostKeyAlone) {
  open_line();
  run_clock_fast(100);
  caller_types("ab");
  caller_hangs_up();
  Text<255> buffer;
  edit_line(buffer, 30);
  EXPECT_EQ(buffer.str(), "\xE3");
  EXPECT_TRUE(session.aborting);
}

// get_key looks at session.aborting before it looks at the keyboard or the line, so the waiting
// text is not read.
TEST_F(CallerLineTest, Editor_AlreadyDropping_ReturnsTheLostKeyAtOnce) {
  open_line();
  session.aborting = true;
  caller_types("typed\r");
  Text<255> buffer;
  edit_line(buffer, 30);
  EXPECT_EQ(buffer.str(), "\xE3");
}

// --- Command lines -----------------------------------------------------------

struct CommandCase {
  const char* name;
  std::string typed;
  std::string command;
  // Whether the suffix is cut off and line_count is left at line_count_non_stop.
  bool nonstop;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandLines : public CallerLineTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandLines, ReadCommandLine_UpperCasesAndTakesTheNonStopSuffix) {
  const CommandCase& c = GetParam();
  open_line();
  caller_types(c.typed + "\r");
  read_command_line(0);
  EXPECT_EQ(session.command_line.str(), c.command);
  // The suffix is applied last, after the line end has been put out, so output of
  // read_command_line cannot change the count it sets.
  if (c.nonstop) {
    EXPECT_EQ(line_count, line_count_non_stop);
  } else {
    EXPECT_GT(line_count, 0);
  }
}

// A suffix counts only at the very end: in NSQ NS the match is at 3, and 3 + 3 is the length 6, so
// NSQ remains. In LIST NSX it is at 4, and 4 + 3 is not 8, so nothing is cut. NS alone has no
// blank or semicolon before it. The byte 0x84 does not reach the field.
INSTANTIATE_TEST_SUITE_P(
    Suffix, CommandLines,
    ::testing::Values(CommandCase{"QNs", "q ns", "Q", true}, CommandCase{"NsqNs", "NSQ NS", "NSQ", true},
                      CommandCase{"SemicolonNs", "A;NS", "A", true}, CommandCase{"NsAlone", "ns", "NS", false},
                      CommandCase{"NsxAlone", "nsx", "NSX", false},
                      CommandCase{"NsInTheMiddle", "list ns x", "LIST NS X", false},
                      CommandCase{"NsFollowedByMore", "list nsx", "LIST NSX", false},
                      CommandCase{"OnlyLettersUpperCased", "a1,b\x84", "A1,B", false}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

TEST_F(CallerLineTest, ReadCommandLine_InterruptDriver_ReadsTheSameLine) {
  open_line(false);
  caller_types("q ns\r");
  read_command_line(0);
  EXPECT_EQ(session.command_line.str(), "Q");
  EXPECT_EQ(line_count, line_count_non_stop);
}

TEST_F(CallerLineTest, ReadCommandLine_Erase_BlanksThePromptAndTheAnswer) {
  open_line();
  display_raw("Go? ");
  caller_sees();
  caller_types("ab\r");
  // Any value above zero selects the erasing; the width passed on is the length of the command,
  // not this number.
  read_command_line(1);
  // The line held "Go? ab" (6) and the answer adds its length (2).
  EXPECT_EQ(caller_sees(), "ab\r" + std::string(8, ' ') + "\r");
}

TEST_F(CallerLineTest, PromptLine_ShowsPromptAndHintAndErasesThem) {
  open_line();
  caller_types("y\r");
  prompt_line("Continue?", "(Y/N)");
  EXPECT_EQ(session.command_line.str(), "Y");
  // prompt_line sets the count to the first line as its last step, whatever the reading and the
  // translation left there.
  EXPECT_EQ(line_count, 1);
  const std::string seen = caller_sees();
  // The prompt with its blank takes 10 characters, the hint 5, the answer 1 and the CR 1, which
  // makes 17. The blanks that wipe the line follow and are not compared.
  EXPECT_EQ(seen.substr(0, 17), "Continue? (Y/N)y\r");
}

// The prompt is read without erasing, so it stays on screen and a line end follows it. Enter alone
// gives an empty command, which stands for none.
TEST_F(CallerLineTest, PromptForChoice_OffersEnterForNone) {
  open_line();
  caller_types("\r");
  prompt_for_choice("Topic:");
  EXPECT_EQ(caller_sees(), "Topic: (Enter)=none? \r\n");
  EXPECT_TRUE(session.command_line.empty());
}

// Both old values are cleared before the prompt, and what is typed there stays in command_line, so
// a command given at the pause is not lost.
TEST_F(CallerLineTest, WaitForEnter_EmptiesTheCommandAndLeavesWhatWasTyped) {
  open_line();
  session.command_line = "OLD";
  session.param = "OLDER";
  caller_types("q\r");
  wait_for_enter();
  EXPECT_EQ(session.command_line.str(), "Q");
  EXPECT_NE(caller_sees().find("Press (Enter) to continue: "), std::string::npos);
}

struct PauseCase {
  const char* name;
  std::int16_t line_count;
  char expert;
  bool nonstop;
  // Whether the pause prompt must appear.
  bool waits;
};

void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }

class PauseIfNeeded : public CallerLineTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(PauseIfNeeded, WaitsOnlyForANoviceWithLinesOnTheScreen) {
  const PauseCase& c = GetParam();
  open_line();
  line_count = c.line_count;
  session.user_record.expert.put(std::string(1, c.expert));
  session.nonstop_run = c.nonstop;
  // Queued in all cases, so that one that pauses gets its answer; where there is no pause it
  // simply stays unread.
  caller_types("\r");
  pause_if_needed();
  EXPECT_EQ(caller_sees().find("Press (Enter)") != std::string::npos, c.waits);
}

// The counted lines run from 2 to line_count_last_counted. A count of 1 means that nothing has
// been shown yet, and the marks for an answer of No and for non-stop lie outside that range.
// Expert mode and a non-stop run each suppress the pause on their own, even at 10 lines.
INSTANTIATE_TEST_SUITE_P(Cases, PauseIfNeeded,
                         ::testing::Values(PauseCase{"TwoLines", 2, 'N', false, true},
                                           PauseCase{"LastCountedLine", line_count_last_counted, 'N', false, true},
                                           PauseCase{"OneLine", 1, 'N', false, false},
                                           PauseCase{"AfterNo", line_count_answered_no, 'N', false, false},
                                           PauseCase{"NonStop", line_count_non_stop, 'N', false, false},
                                           PauseCase{"Expert", 10, 'Y', false, false},
                                           PauseCase{"NonStopRun", 10, 'N', true, false}),
                         [](const ::testing::TestParamInfo<PauseCase>& info) { return std::string(info.param.name); });

// --- Words -------------------------------------------------------------------

TEST_F(CallerLineTest, NextParam_TakesWordsAtSpacesCommasAndSemicolons) {
  // The fourth call meets an empty command line and must give an empty word, which is how a reader
  // of words knows the end.
  session.command_line = "ONE,TWO THREE";
  const char* expected[] = {"ONE", "TWO", "THREE", ""};
  for (const char* word : expected) {
    next_param();
    EXPECT_EQ(session.param.str(), word);
  }
}

TEST_F(CallerLineTest, NextParam_TwoDelimitersInARow_GiveAnEmptyWord) {
  // take_word removes the word and one delimiter, leaving ,B after the first call. The second call
  // stops at once on that comma, gives an empty word and leaves B. Blanks behave differently: a
  // run of them is trimmed away before the next word.
  session.command_line = "A,,B";
  next_param();
  EXPECT_EQ(session.param.str(), "A");
  next_param();
  EXPECT_EQ(session.param.str(), "");
  next_param();
  EXPECT_EQ(session.param.str(), "B");
}

TEST_F(CallerLineTest, NextParam_ValueIsTheDigitsOfTheWord) {
  // The value is made of the word's digits with other characters passed over, so 5X3 gives 53 and
  // a word without digits gives 0.
  session.command_line = "5X3 ABC";
  next_param();
  EXPECT_EQ(session.param_value, 53);
  next_param();
  EXPECT_EQ(session.param_value, 0);
}

// next_param returns the mark for an answer of No to the first line, or the output of the next
// command would still count as refused.
TEST_F(CallerLineTest, NextParam_AfterAnAnswerOfNo_CountsLinesAgain) {
  line_count = line_count_answered_no;
  session.command_line = "Q";
  next_param();
  EXPECT_EQ(line_count, 1);
}

TEST_F(CallerLineTest, UngetParam_PutsTheWordBackInFront) {
  session.command_line = "TWO THREE";
  session.param = "ONE";
  unget_param();
  EXPECT_EQ(session.command_line.str(), "ONE TWO THREE");
  // unget_param leaves session.param as it was, so ONE goes back a second time. The blank placed
  // between word and command is then at the end and is trimmed off.
  session.command_line.clear();
  unget_param();
  EXPECT_EQ(session.command_line.str(), "ONE");
}

// After both ends are trimmed the word fills the whole source, so there is no delimiter to remove
// and exactly five characters are erased.
TEST_F(CallerLineTest, TakeWord_TrimsTheSourceFirst) {
  Text<255> source = "  alpha  ";
  EXPECT_EQ(take_word(source).str(), "alpha");
  EXPECT_TRUE(source.empty());
}

// --- The command translation file --------------------------------------------

class Translation : public CallerLineTest {
 protected:
  void SetUp() override {
    CallerLineTest::SetUp();
    // A line holds a minimum level, the word to match and the replacement. The first line becomes
    // empty as a comment and is skipped like the blank one. The extra blanks before LOW and the
    // remark after QUIT must not become part of the replacement, and the three Z lines show that
    // order and level decide together.
    write_file("HVKXMORE",
               "; the door's command words\r\n"
               "\r\n"
               "50 Z HIGH\r\n"
               "0  Z   LOW\r\n"
               "0 Z NEVER\r\n"
               "20 X QUIT   ; long form\r\n"
               "0 HELP DISP-HELPME.TXT\r\n"
               "0 GONE DISP-NOFILE.TXT AFTER\r\n");
    write_file("HELPME.TXT", "Help text\r\n");
    write_file("DISP.LST", ",OTHER.TXT,100,\r\n");
    savestr(session.pcb_dat.disp_security_file, "DISP.LST");
    // The secured display access stands above this layer (its own tests read
    // the list); here it allows every file the list does not name.
    access_hooks.display_allowed = [](std::string_view file, std::string_view) { return file != "OTHER.TXT"; };
    open_line();
  }
  void TearDown() override {
    access_hooks = AccessHooks{};
    CallerLineTest::TearDown();
  }

  // Goes through prompt_line because it both reads the command and translates it with HVKXMORE.
  // The result is in upper case, with the first word already put back in front.
  std::string command_after(const std::string& typed) {
    caller_types(typed + "\r");
    prompt_line("Command?", "");
    return session.command_line.str();
  }
};

// The level on the line is a minimum, so a caller at exactly 20 gets QUIT. Only the first word is
// replaced, and NOW is joined on again.
TEST_F(Translation, WordForTheCallersLevel_IsTranslated) {
  session.security_level = 20;
  EXPECT_EQ(command_after("x now"), "QUIT NOW");
}

TEST_F(Translation, WordAboveTheCallersLevel_StaysAsTyped) {
  session.security_level = 19;
  EXPECT_EQ(command_after("x now"), "X NOW");
}

// The line for level 50 is passed over, LOW is the first that a caller at 20 may use, and the
// search stops there before it reaches NEVER.
TEST_F(Translation, FirstLineTheLevelAllows_Wins) {
  session.security_level = 20;
  EXPECT_EQ(command_after("z"), "LOW");
}

TEST_F(Translation, FromWordMustMatchWhole) { EXPECT_EQ(command_after("xx"), "XX"); }

TEST_F(Translation, ReadingIt_SwitchesTheCommentCharacter) {
  // Any word will do, since the file is opened before a match is known, but an empty command would
  // skip the file. The comment character is a global that find_translation leaves changed.
  command_after("q");
  EXPECT_EQ(readbas_comment_char, ';');
}

// The name with the language added replaces the plain name altogether, so the QUIT line of the
// plain file is not consulted.
TEST_F(Translation, LanguageVariant_IsUsedWhenItExists) {
  write_file("HVKXMORE.FRE", "0 X SORTIR\r\n");
  session.language = ".FRE";
  EXPECT_EQ(command_after("x"), "SORTIR");
}

TEST_F(Translation, MissingFile_LeavesTheCommand) {
  std::filesystem::remove("HVKXMORE");
  EXPECT_EQ(command_after("x y"), "X Y");
}

// The replacement starts with DISP-, so its first word names a file to show and is used up.
// Nothing follows it here, the word becomes empty, and only ME is left as the command.
TEST_F(Translation, DispRequest_ShowsTheFileAndLeavesTheRestOfTheCommand) {
  EXPECT_EQ(command_after("help me"), "ME");
  EXPECT_NE(caller_sees().find("Help text"), std::string::npos);
}

TEST_F(Translation, DispRequestForAMissingFile_IsRejectedAndLogged) {
  // The word after the file name in the replacement becomes the command, even though the file
  // could not be shown.
  EXPECT_EQ(command_after("gone"), "AFTER");
  EXPECT_NE(caller_sees().find("Rejected DISP request: NOFILE.TXT"), std::string::npos);
  EXPECT_NE(caller_log().find("      Rejected DISP request: NOFILE.TXT"), std::string::npos);
}

TEST_F(Translation, CaptureOpen_WritesTheTranslationLine) {
  assign_text_file(capture_file, "CAPTURE.OUT");
  ASSERT_EQ(text_open_output(capture_file), 0);
  session.capture_open = true;
  command_after("x now");
  // Cleared before the file is closed, so that nothing writes to the capture file after that.
  session.capture_open = false;
  text_close(capture_file);
  // The line is written before the word is replaced, so it shows the old word, the replacement and
  // the rest of the command.
  EXPECT_NE(read_file("CAPTURE.OUT").find("[xlat: from=X to=QUIT NOW]\r\n"), std::string::npos);
}

// --- get_key -----------------------------------------------------------------

TEST_F(CallerLineTest, GetKey_KeysTypedLocallyDuringOutput_ComeFirst) {
  open_line();
  caller_types("B");
  host_keyboard_push("A");
  // Output looks at the local keyboard as it goes and keeps the A in type_ahead, which get_key
  // empties before it turns to any other source.
  emit_text("output");
  key_from_caller = true;
  EXPECT_EQ(get_key(), 'A');
  EXPECT_TRUE(key_from_caller) << "a key from type-ahead leaves the flag";
  EXPECT_EQ(get_key(), 'B');
  EXPECT_TRUE(key_from_caller);
}

// Within one pass of the waiting loop the local keyboard is asked before the line. The D is not
// lost; the next call finds it and sets the flag for the caller.
TEST_F(CallerLineTest, GetKey_LocalKeyBeforeTheCallersLine) {
  open_line();
  caller_types("D");
  host_keyboard_push("C");
  EXPECT_EQ(get_key(), 'C');
  EXPECT_FALSE(key_from_caller);
  EXPECT_EQ(get_key(), 'D');
  EXPECT_TRUE(key_from_caller);
}

// A local character with the value of lost_key must not pass as such, or the line editor would
// give up the field as if the caller had gone.
TEST_F(CallerLineTest, GetKey_LocalLostKey_IsNoKey) {
  open_line();
  host_keyboard_push("\xE3");
  EXPECT_EQ(get_key(), no_key);
  EXPECT_FALSE(session.aborting);
}

TEST_F(CallerLineTest, GetKey_WhileOutputIsCancelled_ReturnsCtrlK) {
  open_line();
  // The cancel is checked before the line is read, so get_key returns without taking the a.
  line_count = line_count_cancelled;
  caller_types("a");
  EXPECT_EQ(get_key(), 11);
}

TEST_F(CallerLineTest, GetKey_InputFile_IsReadThenClosedAtItsEnd) {
  open_line();
  write_file("KEYS.TXT", "xy");
  assign_text_file(input_file, "KEYS.TXT");
  ASSERT_EQ(text_open_input(input_file), 0);
  input_file_active = true;
  caller_types("z");
  key_from_caller = true;
  EXPECT_EQ(get_key(), 'x');
  EXPECT_FALSE(key_from_caller);
  EXPECT_EQ(get_key(), 'y');
  // This call finds the file at its end, closes it, clears the flag and goes on to the line, so
  // the z comes back without an extra call.
  EXPECT_EQ(get_key(), 'z');
  EXPECT_FALSE(input_file_active);
}

TEST_F(CallerLineTest, GetKey_WhileWaiting_CtrlSIsAnOrdinaryKey) {
  open_line(false);
  emit_text("text");
  EXPECT_EQ(com.xoff_char, xoff_while_sending);
  // Comes only after two yields, when get_key has already switched off the ^S handling that the
  // output above had armed.
  caller_types_after_yields(2, "\x13");
  EXPECT_EQ(get_key(), 0x13);
  EXPECT_EQ(com.xoff_char, xoff_none);
}

TEST_F(CallerLineTest, GetKey_LocalMode_NeverLooksAtTheLine) {
  open_line();
  session.local_mode = true;
  caller_types("a");
  // Without local mode a hang-up would end in lost_key and an aborting session; here the branch
  // for the line is skipped altogether.
  caller_hangs_up();
  host_keyboard_push("L");
  EXPECT_EQ(get_key(), 'L');
  EXPECT_FALSE(session.aborting);
}

// get_key asks for the carrier, lets check_carrier mark the session as aborting and asks once more
// before it returns lost_key.
TEST_F(CallerLineTest, GetKey_CallerGone_ReturnsTheLostKey) {
  open_line();
  run_clock_fast(100);
  caller_hangs_up();
  EXPECT_EQ(get_key(), lost_key);
  EXPECT_TRUE(session.aborting);
}

TEST_F(CallerLineTest, KeyboardTimeOut_OfOneMinute_ExpiresWithBells) {
  open_line();
  session.pcb_dat.keyboard_timeout = 1;
  run_clock_fast(1000);
  const std::int32_t start = seconds_since_midnight();
  EXPECT_EQ(get_key(), lost_key);
  // The limit is 60 * 1 seconds, and the wait ends as soon as the elapsed time reaches it.
  EXPECT_EQ(seconds_since_midnight() - start, 60);
  EXPECT_TRUE(session.aborting);
  const std::string seen = caller_sees();
  // Seconds 2, 30, 55 and 58: all within the last 90 seconds.
  EXPECT_EQ(count_of(seen, '\a'), 4);
  EXPECT_NE(seen.find("Keyboard Time Expired!"), std::string::npos);
  EXPECT_NE(caller_log().find("      Keyboard Time Expired!"), std::string::npos);
}

// The limit is 120 and the seconds are taken modulo 60, so 62, 90, 115 and 118 count as 2, 30, 55
// and 58. Second 2 leaves 118 and is silent like second 30, because the bell needs fewer than 90
// left.
TEST_F(CallerLineTest, KeyboardTimeOut_OfTwoMinutes_RingsOnlyInTheLast90Seconds) {
  open_line();
  session.pcb_dat.keyboard_timeout = 2;
  run_clock_fast(1000);
  EXPECT_EQ(get_key(), lost_key);
  // Seconds 55, 58, 62, 90, 115 and 118; second 30 leaves exactly 90.
  EXPECT_EQ(count_of(caller_sees(), '\a'), 6);
}

TEST_F(CallerLineTest, KeyboardTimeOut_OfZero_NeverExpires) {
  open_line();
  // A limit of zero switches off both the time-out and its bells.
  session.pcb_dat.keyboard_timeout = 0;
  run_clock_fast(5000);
  caller_types_after_yields(100, "k");
  EXPECT_EQ(get_key(), 'k');
  EXPECT_FALSE(session.aborting);
  EXPECT_EQ(count_of(caller_sees(), '\a'), 0);
}

// At second 55 the chat moves the start of the count to the present, so the elapsed time falls
// back to zero before it can reach the limit of 60.
TEST_F(CallerLineTest, KeyboardTimeOut_DuringChat_StartsAgainAndNeverFires) {
  open_line();
  session.pcb_dat.keyboard_timeout = 1;
  session.chat_active = true;
  run_clock_fast(1000);
  caller_types_after_yields(150, "k");
  EXPECT_EQ(get_key(), 'k');
  EXPECT_FALSE(session.aborting);
}

// --- Carrier -----------------------------------------------------------------

struct CarrierCase {
  const char* name;
  char mode_letter;
  bool logged_off;
  // Only the log line depends on the case; the session is set to aborting in every one.
  bool logs;
};

void PrintTo(const CarrierCase& c, std::ostream* os) { *os << c.name; }

class CarrierLoss : public CallerLineTest, public ::testing::WithParamInterface<CarrierCase> {};

TEST_P(CarrierLoss, DropsTheCallerAndLogsOnlyWhereItShould) {
  const CarrierCase& c = GetParam();
  open_line();
  run_clock_fast(100);
  session.mode_letter = c.mode_letter;
  session.logged_off = c.logged_off;
  caller_hangs_up();
  check_carrier();
  EXPECT_TRUE(session.aborting);
  EXPECT_EQ(caller_log().find("Carrier Lost ...") != std::string::npos, c.logs);
}

// The loss is logged for the mode letters - and N, and only while the caller has not been logged
// off. Any other letter, such as G, drops the caller without a word in the log.
INSTANTIATE_TEST_SUITE_P(Modes, CarrierLoss,
                         ::testing::Values(CarrierCase{"Ordinary", '-', false, true},
                                           CarrierCase{"ModeN", 'N', false, true},
                                           CarrierCase{"AfterTheGamesHangUp", 'G', false, false},
                                           CarrierCase{"AfterLogoff", '-', true, false}),
                         [](const ::testing::TestParamInfo<CarrierCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(CallerLineTest, CheckCarrier_AlreadyDropping_LogsNothingMore) {
  open_line();
  caller_hangs_up();
  // With this already set, check_carrier skips its one-second wait as well as the message, so the
  // clock need not run fast.
  session.aborting = true;
  check_carrier();
  EXPECT_EQ(caller_log().find("Carrier Lost"), std::string::npos);
}

TEST_F(CallerLineTest, CheckCarrier_WithCarrier_DoesNothing) {
  open_line();
  check_carrier();
  EXPECT_FALSE(session.aborting);
}

TEST_F(CallerLineTest, CheckCarrier_LocalMode_NeverDropsTheCaller) {
  // Local mode counts as a held carrier, so no line has to be open here.
  session.local_mode = true;
  check_carrier();
  EXPECT_FALSE(session.aborting);
}

// --- Activity ----------------------------------------------------------------

TEST_F(CallerLineTest, SetActivity_MakesThatCodesRecordCurrent) {
  session.local_mode = true;
  activity_table['7' - '0'].count = 3;
  set_activity('7');
  EXPECT_EQ(activity_code, '7');
  EXPECT_EQ(current_activity.count, 3);
  // current_activity is a copy of the table's record, which still holds 3. If setting the same
  // code copied it again, the 9 would be lost.
  current_activity.count = 9;
  set_activity('7');
  EXPECT_EQ(current_activity.count, 9) << "the same code switches nothing";
  // The reset assigns a new value to the same object, so the names bound to its members, such as
  // activity_code, see the start values at once.
  reset_input_state();
  EXPECT_EQ(activity_code, '0');
  EXPECT_EQ(activity_table['7' - '0'].count, 0);
  EXPECT_EQ(current_activity.factor1, 1.0);
  // The last index is 43, the record of the code '[', as its distance from '0' is 91 - 48.
  EXPECT_EQ(activity_table[activity_table_size - 1].factor2, 1.0);
}

// The count is set to the cancelled mark, which makes a waiting line editor draw its prompt again;
// keys typed ahead are dropped first so that they do not answer it.
TEST_F(CallerLineTest, RequestRedisplay_EmptiesTypeAheadAndCancelsTheLine) {
  type_ahead = "abc";
  request_redisplay();
  EXPECT_TRUE(type_ahead.empty());
  EXPECT_EQ(line_count, line_count_cancelled);
}

// --- Hanging up and the modem --------------------------------------------------

struct HangUpCase {
  const char* name;
  const char* dte;
  const char* connect;
  bool local_mode;
  // The sum of the delays in hang_up; the upper bound leaves a margin for the work around them.
  std::int32_t at_least_ms;
  std::int32_t below_ms;
};

void PrintTo(const HangUpCase& c, std::ostream* os) { *os << c.name; }

class HangUp : public CallerLineTest, public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(HangUp, DeliversTheOutputWaitsAndDropsTheLine) {
  const HangUpCase& c = GetParam();
  open_line();
  session.pcb_sys.dte_speed.put(c.dte);
  session.pcb_sys.connect_speed_field.put(c.connect);
  // Sent while the session still counts as remote, so there is output that hang_up has to deliver
  // before it drops the line.
  emit_text("bye");
  session.local_mode = c.local_mode;
  run_clock_fast(100);
  const std::int32_t start = ms_since_midnight();
  hang_up();
  const std::int32_t took = ms_since_midnight() - start;
  EXPECT_GE(took, c.at_least_ms);
  EXPECT_LT(took, c.below_ms);
  if (!c.local_mode) {
    EXPECT_EQ(caller_sees(), "bye");
    char byte;
    // A read of zero bytes is the end of the stream, which shows that the other side was closed
    // and not merely silent.
    EXPECT_EQ(read(fds_[1], &byte, 1), 0) << "the caller is hung up";
  }
}

// Equal speeds wait 500 ms before the line drops and 500 after it, together 1000. Different speeds
// wait 5000 + 500 = 5500. In local mode the two speed fields differ as well, but the short wait
// still applies.
INSTANTIATE_TEST_SUITE_P(Speeds, HangUp,
                         ::testing::Values(HangUpCase{"SameSpeeds", "19200", "19200", false, 1000, 2000},
                                           HangUpCase{"DifferentSpeeds", "19200", "2400 ", false, 5500, 6500},
                                           HangUpCase{"LocalMode", "19200", "Local", true, 1000, 2000}),
                         [](const ::testing::TestParamInfo<HangUpCase>& info) { return std::string(info.param.name); });

// The first LF comes with no characters collected and is passed over. CR is ignored, the LF after
// ATH1 ends the first reply, and OK stays on the line for the next call.
TEST_F(CallerLineTest, ModemReply_SkipsEmptyLinesAndReadsLineByLine) {
  open_line();
  caller_types("\r\nATH1\r\nOK\r\n");
  read_modem_reply();
  EXPECT_EQ(session.command_line.str(), "ATH1");
  read_modem_reply();
  EXPECT_EQ(session.command_line.str(), "OK");
}

TEST_F(CallerLineTest, ModemReply_SilentModem_TimesOutWithQuestionMark) {
  open_line();
  run_clock_fast(100);
  const std::int32_t start = ms_since_midnight();
  read_modem_reply();
  EXPECT_EQ(session.command_line.str(), "?");
  // The reply gives up only when more than 5000 ms have gone by, so the comparison is strict.
  EXPECT_GT(ms_since_midnight() - start, 5000);
}

// Each half leaves one reason to refuse: first local mode with a port set, then no port with local
// mode off. Both return before the message is written to the screen.
TEST_F(CallerLineTest, GoOffHook_LocalModeOrNoPort_DoesNothing) {
  session.local_mode = true;
  com.port = 1;
  go_off_hook();
  session.local_mode = false;
  com.port = 0;
  go_off_hook();
  EXPECT_EQ(local_screen().find("Off-Hook"), std::string::npos);
}

// With no answer each read ends in a question mark after five seconds. That ends the reading
// before the command, then the reading after it, and also counts as the final result, so the
// screen shows one question mark and no second try.
TEST_F(CallerLineTest, GoOffHook_ModemGoneSilent_EndsAfterOneTry) {
  open_line();
  run_clock_fast(200);
  savestr(session.pcb_dat.offhook_command, "ATH1");
  line_pretend_modem_for_test(true);
  go_off_hook();
  // Switched off again so that later tests see a line without a modem.
  line_pretend_modem_for_test(false);
  EXPECT_NE(local_screen().find("Going Off-Hook ...? "), std::string::npos);
  EXPECT_EQ(local_screen().find("? ?"), std::string::npos);
}

// The same set-up as above but without the pretended modem, so go_off_hook returns before it
// writes or sends anything.
TEST_F(CallerLineTest, GoOffHook_LineWithoutAModem_SendsNothing) {
  open_line();
  run_clock_fast(200);
  savestr(session.pcb_dat.offhook_command, "ATH1");
  go_off_hook();
  EXPECT_EQ(local_screen().find("Going Off-Hook"), std::string::npos);
}

}  // namespace
