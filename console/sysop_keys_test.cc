/*
 * Presses sysop keys on the in-memory keyboard and checks what they leave in the session, on the
 * local screen, in files and on the caller's line. press pushes the keys, takes the leading 0 and
 * runs sysop_key, so the key's work is finished when it returns; characters pushed behind the key
 * wait for the question that the key asks. Table-driven tests cover the keys that differ in just a
 * field or a number. DosShell adds shell scripts for F5, and the last test drives the built door
 * program from outside in tmux.
 */
#include "console/sysop_keys.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "console/console_test_fixture.h"
#include "console/status_line.h"
#include "door/door_run.h"
#include "door/pcboard_files.h"
#include "foundation/runtime_error.h"
#include "platform/terminal_keys.h"

namespace {

// Written out again because the enum in sysop_keys.cc is private to that file. Shift-F1 is 84
// there, which makes Shift-F3 86 and Shift-F10 93.
constexpr std::uint8_t f2 = 60, f3 = 61, f4 = 62, f5 = 63, f7 = 65, f8 = 66, f9 = 67;
constexpr std::uint8_t alt_b = 48, alt_f = 33, alt_i = 23, alt_n = 49, alt_p = 25, alt_x = 45;
constexpr std::uint8_t shift_f3 = 86, shift_f10 = 93;

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

class SysopKeys : public ConsoleTest {};

TEST_F(SysopKeys, F9Twice_HidesTheCallLocallyThenTheStatusLinesReturn) {
  status_init();
  display_line("BEFORE THE KEY");
  press(key(f9));
  EXPECT_EQ(session.pcb_sys.display_on.view(), " 0");
  // The status rows count too: with the display off show_status clears the whole screen, not just
  // the caller window.
  for (int row = 1; row <= caller_rows + 2; ++row)
    EXPECT_EQ(host_screen_row_text(row), std::string(80, ' ')) << "row " << row;
  EXPECT_FALSE(host_screen_cursor_visible());

  display_line("WHILE THE DISPLAY IS OFF");
  show_status(status_page_caller);  // the key reader's redraw
  EXPECT_FALSE(contains(local_screen(), "WHILE THE DISPLAY IS OFF"));
  EXPECT_FALSE(host_screen_cursor_visible());
  const std::string caller = caller_sees();
  EXPECT_TRUE(contains(caller, "BEFORE THE KEY"));
  EXPECT_TRUE(contains(caller, "WHILE THE DISPLAY IS OFF")) << "the caller still gets everything";

  press(key(f9));
  EXPECT_EQ(session.pcb_sys.display_on.view(), "-1");
  EXPECT_EQ(columns(status_row(1), 55, 66), "Tumbrix v3.3");
  EXPECT_TRUE(host_screen_cursor_visible());
  // Switching off parked the cursor below the screen. The next drawing finds it there and sends it
  // to column 1 of row 1 instead of restoring that position.
  EXPECT_EQ(local_cursor_row(), 1) << "output goes on from the top of the cleared window";
  EXPECT_FALSE(contains(local_screen(), "WHILE THE DISPLAY IS OFF"));
  display_text("AFTER");
  EXPECT_TRUE(contains(local_screen(), "AFTER"));
}

// One switch key with the field's text before and after the press. The pointer to member lets a
// single test body serve the printer, bell and alarm fields.
struct SwitchCase {
  const char* name;
  std::uint8_t scan_code;
  Field<2> PcbSysRecord::*field;
  const char* before;
  const char* after;
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class SysopSwitch : public SysopKeys, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SysopSwitch, Key_TogglesItsSwitch) {
  const SwitchCase& c = GetParam();
  Field<2>& sw = session.pcb_sys.*c.field;
  sw.put(c.before);
  press(key(c.scan_code));
  EXPECT_EQ(sw.view(), c.after);
  press(key(c.scan_code));
  // The second press gives the opposite of the first result, not always the starting text: the
  // unset field goes from two blanks to "-1" and then to " 0".
  EXPECT_EQ(sw.view(), std::string_view(c.after) == "-1" ? " 0" : "-1") << "a second press turns it back";
}

INSTANTIATE_TEST_SUITE_P(Switches, SysopSwitch,
                         ::testing::Values(SwitchCase{"F3_Printer", f3, &PcbSysRecord::printer_on, " 0", "-1"},
                                           SwitchCase{"F3_PrinterOff", f3, &PcbSysRecord::printer_on, "-1", " 0"},
                                           SwitchCase{"F4_PageBell", f4, &PcbSysRecord::page_bell_on, " 0", "-1"},
                                           SwitchCase{"F7_CallerAlarm", f7, &PcbSysRecord::caller_alarm_on, "-1", " 0"},
                                           SwitchCase{"F4_UnsetCountsAsOff", f4, &PcbSysRecord::page_bell_on, "  ",
                                                      "-1"}),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

TEST_F(SysopKeys, F3_ShowsItsSwitchOnTheCallerPage) {
  // Level 0 leaves out the figures, so the switches begin at the left edge. The A beside the P is
  // the alarm, which the fixture turns on.
  session.security_level = 0;
  press(key(f3));
  EXPECT_EQ(columns(status_row(2), 1, 7), "  (PA) ") << status_row(2);
}

struct FlagCase {
  std::uint8_t scan_code;
  char before;
  char after;
};

TEST_F(SysopKeys, AltNAndAltX_SetOrClearTheSysopFlag) {
  // N and X share one character. A key clears its own letter, but replaces the other one instead
  // of clearing it first.
  const FlagCase cases[] = {{alt_n, ' ', 'N'}, {alt_n, 'N', ' '}, {alt_n, 'X', 'N'},
                            {alt_x, ' ', 'X'}, {alt_x, 'X', ' '}, {alt_x, 'N', 'X'}};
  for (const FlagCase& c : cases) {
    session.pcb_sys.sysop_flag[0] = c.before;
    press(key(c.scan_code));
    EXPECT_EQ(session.pcb_sys.sysop_flag[0], c.after) << "scan " << int(c.scan_code) << " from '" << c.before << "'";
  }
}

// The minutes left before an arrow key and the credit expected after it, in minutes, although the
// key handler hands adjust_time seconds.
struct TimeCase {
  const char* name;
  std::uint8_t scan_code;
  int minutes_left;
  int credited;
};

void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.name; }

class SysopTime : public SysopKeys, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(SysopTime, ArrowKey_CreditsOrTakesTime) {
  const TimeCase& c = GetParam();
  // Down takes 300 seconds from 5 minutes on and 60 below that, so 4 and 5 stand on either side of
  // the limit. Even with 0 minutes left it still takes one.
  session.pcb_sys.minutes_left_field = c.minutes_left;
  session.pcb_sys.credit_minutes = 0;
  press(key(c.scan_code));
  EXPECT_EQ(session.pcb_sys.credit_minutes.get(), c.credited);
}

INSTANTIATE_TEST_SUITE_P(Arrows, SysopTime,
                         ::testing::Values(TimeCase{"DownWith4MinutesLeft_Takes60Seconds", scan_down, 4, -1},
                                           TimeCase{"DownWith5MinutesLeft_Takes300Seconds", scan_down, 5, -5},
                                           TimeCase{"DownWith0MinutesLeft_Takes60Seconds", scan_down, 0, -1},
                                           TimeCase{"Up_Gives300Seconds", scan_up, 30, 5}),
                         [](const ::testing::TestParamInfo<TimeCase>& info) { return std::string(info.param.name); });

TEST_F(SysopKeys, ShiftF3_FeedsItsTextAndEnterToTheNextPrompt) {
  // Index 2 is scan code 86 less 84, the code of Shift-F1.
  savestr(session.pcb_dat.fkey_texts[2], "Y");
  press(key(shift_f3));
  // The added Enter is what ends the prompt below: prompt_line gets its whole answer from
  // type_ahead and waits for nobody.
  EXPECT_EQ(type_ahead.view(), "Y\r");
  prompt_line("Continue?", "(Y/N)");
  EXPECT_EQ(session.command_line.view(), "Y");
  EXPECT_TRUE(contains(caller_sees(), "Y")) << "the text shows as if typed";
}

TEST_F(SysopKeys, ShiftF10_ReplacesTypeAheadWithTheTenthTextCutTo128) {
  type_ahead = "OLD";
  savestr(session.pcb_dat.fkey_texts[9], std::string(200, 'M'));
  press(key(shift_f10));
  // The new text replaces OLD instead of following it. Of the 200 letters and the added Enter the
  // first 128 characters stay, so the Enter is cut off too.
  EXPECT_EQ(type_ahead.view(), std::string(128, 'M'));
}

TEST_F(SysopKeys, F2_LocksTheCallerOutAndDropsTheCall) {
  std::string users(user_record_size, '\0');
  // Byte 107 of a record holds the security level. User number 1 is the first record, so the
  // offset in the file is the same.
  users[107] = 20;
  write_file("USERS", users);
  savestr(session.pcb_dat.users_file, "USERS");
  session.pcb_sys.user_number = 1;
  press(key(f2));
  // The key changes the record in memory and asks for the call to end; the USERS file does not
  // change until save_user runs.
  EXPECT_EQ(session.user_record.security, 0);
  EXPECT_TRUE(session.aborting);
  save_user();  // as the door's exit does
  free_str(session.pcb_dat.users_file);
  EXPECT_EQ(read_file("USERS").at(107), 0) << "the USERS record's security byte";
  EXPECT_TRUE(contains(caller_sees(), "Automatic Lock-Out completed!"));
  EXPECT_TRUE(contains(read_file("CALLER.LOG"), "      Automatic Lock-Out completed!"));
}

TEST_F(SysopKeys, F2_InALocalRun_DoesNothing) {
  session.local_mode = true;
  press(key(f2));
  // lock_out returns before its first change in a local run, so neither the level nor the call is
  // touched.
  EXPECT_EQ(session.user_record.security, 20);
  EXPECT_FALSE(session.aborting);
}

TEST_F(SysopKeys, F8_DisconnectsWithTheDumpScreenAndALogLineNotShown) {
  write_file("HVKDUMP", "GOODBYE FROM THE SYSOP\r\n");
  press(key(f8));
  EXPECT_TRUE(session.aborting);
  const std::string caller = caller_sees();
  EXPECT_TRUE(contains(caller, "GOODBYE FROM THE SYSOP"));
  // F8 logs its line with the show argument false, where F2 passes true. The caller therefore sees
  // the file, while the log line goes just to CALLER.LOG.
  EXPECT_FALSE(contains(caller, "Automatic Disconnect Completed!"));
  EXPECT_TRUE(contains(read_file("CALLER.LOG"), "      Automatic Disconnect Completed!"));
}

TEST_F(SysopKeys, AltB_ShowsTheMemoryLineLocallyOnly) {
  // Makes the caller window current, so that the memory line starts in row 1 and drawing the
  // status page afterwards leaves it alone.
  local_window_caller();
  press(key(alt_b));
  const std::string expected = "[A" + std::string(text_of_long(dos_maxavail()).view()) + "/B0/R0/T0/L0]";
  EXPECT_EQ(columns(host_screen_row_text(1), 1, static_cast<int>(expected.size())), expected);
  const std::string row = host_screen_row_text(1);
  const std::string heap = "/" + std::string(text_of_long(static_cast<std::int32_t>(heap_max_avail())).view()) + " ";
  // The stack position between the two parts cannot be foretold, so the heap figure is searched
  // for behind the bracket. The slash and the blank around it make sure the whole number matches.
  EXPECT_TRUE(contains(row.substr(expected.size()), heap)) << row;
  EXPECT_EQ(local_cursor_row(), 2) << "the line ends";
  EXPECT_EQ(caller_sees(), "");
}

TEST_F(SysopKeys, AltP_PrintsOutputAndTurnsGraphicsOff) {
  session.graphics_mode = true;
  session.pcb_sys.graphics.put("Y");
  session.security_level = 0;
  press(key(alt_p));
  EXPECT_TRUE(print_output);
  EXPECT_FALSE(session.graphics_mode);
  EXPECT_EQ(session.pcb_sys.graphics[0], 'N');
  // This P stands behind the bracket and means print_output. The printer switch of F3 would show
  // inside, as (PA).
  EXPECT_EQ(columns(status_row(2), 1, 7), "  (A)P ") << status_row(2);
  press(key(alt_p));
  EXPECT_FALSE(print_output);
  // Turning printing off does not bring colour back, because the key keeps no note of the earlier
  // graphics mode.
  EXPECT_FALSE(session.graphics_mode) << "graphics stay off";
}

TEST_F(SysopKeys, AltF_OpensAndClosesTheCaptureFile) {
  session.capture_name = "CAPTURE.OUT";
  session.security_level = 0;
  press(key(alt_f));
  EXPECT_TRUE(session.capture_open);
  EXPECT_EQ(columns(status_row(2), 1, 7), "  (A)F ") << status_row(2);
  display_line("CAPTURED TEXT");
  // Closing comes before the file is read, so that text still held in a buffer has reached it.
  press(key(alt_f));
  EXPECT_FALSE(session.capture_open);
  EXPECT_TRUE(contains(read_file("CAPTURE.OUT"), "CAPTURED TEXT"));
}

TEST_F(SysopKeys, AltI_TakesKeysFromTheNamedFileUntilPressedAgain) {
  write_file("KEYS.TXT", "AB");
  // The name and its Enter wait on the keyboard behind the Alt-I key and answer the question that
  // the key asks.
  press(key(alt_i) + "KEYS.TXT\r");
  ASSERT_TRUE(input_file_active);
  EXPECT_TRUE(session.command_line.empty());
  EXPECT_EQ(get_key(), 'A');
  // Keys from the file count as the sysop's, not the caller's.
  EXPECT_FALSE(key_from_caller);
  // The B is still unread, so it is the key that closes the file here and not get_key reaching its
  // end.
  press(key(alt_i));
  EXPECT_FALSE(input_file_active) << "the same key turns file input off";
}

TEST_F(SysopKeys, AltI_MissingFileOrNoName_LeavesFileInputOff) {
  press(key(alt_i) + "NOSUCH.TXT\r");
  EXPECT_FALSE(input_file_active);
  EXPECT_TRUE(session.command_line.empty());
  // An empty answer returns before any file is looked for, where the missing name above fails at
  // dos_exists and is then cleared.
  press(key(alt_i) + "\r");
  EXPECT_FALSE(input_file_active);
}

// The file's keys count as the sysop's, so the caller may not name the file.
TEST_F(SysopKeys, AltI_TheCallerCannotAnswerTheQuestion) {
  // The file named by the caller really exists, so a caller's answer that got through would turn
  // file input on.
  write_file("USERS", "SECRETS");
  caller_types("USERS\r");
  // The sysop's Enter comes only after the door has waited a while, with the
  // caller's answer ready all along.
  int yields = 0;
  // The hook is set after the caller's bytes have arrived, so their yields do not count. Calls one
  // to four let the door wait; the fifth pushes Enter and returns true, which removes the hook.
  console_test::at_yield = [&yields] {
    if (++yields < 5) return false;
    host_keyboard_push("\r");
    return true;
  };
  press(key(alt_i));
  EXPECT_FALSE(input_file_active);
  EXPECT_FALSE(contains(caller_sees(), "Input from what file:")) << "the question is the sysop's";
  // The question set local mode just for its own length. Once that is back, the first waiting byte
  // of USERS comes through.
  EXPECT_EQ(get_key(), 'U') << "the caller's keys are kept for the door";
  EXPECT_TRUE(key_from_caller);
}

TEST_F(SysopKeys, AnyKey_ResetsInputErrorsAndChoosesThePage) {
  const struct {
    std::uint8_t scan_code;
    int row1_column;
    const char* row1_text;
  } cases[] = {
      {scan_home, 3, "Alt-"},
      {scan_page_up, 8, "M"},
      {scan_page_down, 53, "************"},
      {scan_f1, 55, "Tumbrix v3.3"},
  };
  for (const auto& c : cases) {
    // Set again for every key, or just the first round would prove the reset.
    input_error_count = 5;
    press(key(c.scan_code));
    EXPECT_EQ(input_error_count, 0) << "scan " << int(c.scan_code);
    const int length = static_cast<int>(std::string_view(c.row1_text).size());
    EXPECT_EQ(columns(status_row(1), c.row1_column, c.row1_column + length - 1), c.row1_text)
        << "scan " << int(c.scan_code);
  }
}

// Removes COMSPEC from the environment, so that the shell named in the session is the one that
// counts, and writes scripts into the test's own directory to play that shell.
class DosShell : public SysopKeys {
 protected:
  void SetUp() override {
    SysopKeys::SetUp();
    unsetenv("COMSPEC");
  }
  std::string script(const std::string& body) {
    const std::string path = (dir_ / "shell.sh").string();
    write_file(path, "#!/bin/sh\n" + body);
    // Without the execute bit the script could not be started as a program.
    chmod(path.c_str(), 0755);
    return path;
  }
};

TEST_F(DosShell, F5_RunsComspecAndComesBackToTheDoor) {
  const std::string marker = (dir_ / "shell-ran").string();
  session.comspec = script("echo ran > " + marker + "\n");
  // The log gets a full path because the door stands in ELSEWHERE when the first line is written
  // and in the start directory for the second; a bare name would split them over two files.
  savestr(session.pcb_dat.caller_log, (dir_ / "CALLER.LOG").string());
  std::filesystem::create_directory(dir_ / "ELSEWHERE");
  // Leaves the start directory first, so that being there afterwards is the work of F5.
  ASSERT_TRUE(dos_change_dir("ELSEWHERE"));
  press(key(f5));
  EXPECT_EQ(read_file(marker), "ran\n");
  EXPECT_EQ(std::filesystem::current_path(), dir_) << "back in the start directory";
  const std::string caller = caller_sees();
  const std::size_t out = caller.find("Sysop exited to DOS at " + std::string(time_text().view()));
  const std::size_t back = caller.find("Sysop back from DOS at ");
  EXPECT_NE(out, std::string::npos) << caller;
  EXPECT_NE(back, std::string::npos) << caller;
  EXPECT_LT(out, back);
  EXPECT_FALSE(contains(caller, "Type EXIT")) << "the notice is the sysop's";
  // The screen is cleared on return and two line ends follow, which puts the message in row 3.
  EXPECT_EQ(columns(host_screen_row_text(3), 1, 23), "Sysop back from DOS at ")
      << "two line ends after the screen is cleared:\n"
      << local_screen();
  // F5 first sets the count to line_count_first_line; the redisplay request at its end is what
  // leaves the cancelled value.
  EXPECT_EQ(line_count, line_count_cancelled) << "the prompt is shown again";
  EXPECT_EQ(columns(status_row(1), 55, 66), "Tumbrix v3.3") << "the status lines are back";
  EXPECT_EQ(host_screen_window().bottom, caller_rows);
  const std::string log = read_file("CALLER.LOG");
  EXPECT_TRUE(contains(log, "      Sysop exited to DOS at "));
  EXPECT_TRUE(contains(log, "      Sysop back from DOS at "));
}

TEST_F(DosShell, F5_EmptyOrWrongComspec_ReturnsAtOnce) {
  for (const char* comspec : {"", "/no/such/command.com"}) {
    session.comspec = comspec;
    const auto start = std::chrono::steady_clock::now();
    press(key(f5));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << comspec;
    // caller_sees returns just what came since its last call, so the second round cannot pass on
    // the first round's message.
    EXPECT_TRUE(contains(caller_sees(), "Sysop back from DOS at ")) << comspec;
  }
}

TEST_F(DosShell, F5_StartDirectoryGone_IsARunTimeFailure) {
  // With no shell to run, the key gets to the change of directory at once, and that is the step
  // that must fail.
  session.comspec = "";
  session.start_dir = (dir_ / "GONE").string();
  try {
    press(key(f5));
    // Reached just when the key returns normally; the expected way out is the exception.
    FAIL() << "the door went on without its start directory";
  } catch (const RuntimeFailure& failure) {
    EXPECT_EQ(failure.code, runtime_path_not_found);
  }
}

// The whole door in a tmux pane, driven with the keys a sysop presses
// (tools/sysop_tmux_check.sh says what it checks). Skipped without tmux or
// before the door program has been built.
TEST(SysopConsoleInTmux, LocalRun_ShowsStatusLinesHelpPageAndShellAsTheSysopSeesThem) {
  namespace fs = std::filesystem;
  // Two levels up from this source file is the source root, and two levels up from the running
  // test program is where the built door is looked for.
  const fs::path source = fs::path(__FILE__).parent_path().parent_path();
  const fs::path door = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tumbrx";
  if (!fs::exists(door)) GTEST_SKIP() << "the door program is not built: " << door;
  // The process number keeps test programs running at the same time out of each other's log.
  const fs::path log = fs::temp_directory_path() / ("hvk-sysop-tmux-" + std::to_string(getpid()) + ".log");
  // The paths are put in single quotes so that blanks in them do not split the shell's arguments.
  const std::string command = "sh '" + (source / "tools" / "sysop_tmux_check.sh").string() + "' '" + door.string() +
                              "' '" + (source / "demo" / "board").string() + "' > '" + log.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(log);
  const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The log is already in memory and is removed before the checks, so a failure or a skip leaves
  // no file behind.
  fs::remove(log);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  // Exit status 77 is the script's way to say that it could not run here, so it counts as skipped
  // and not as failed.
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
}

}  // namespace
