// Whole door runs in-process on a fixture board: the command line and the
// environment, a remote caller read from PCBoard's files and written back, a
// dropped caller's logoff, the scheduled event, and the fatal ends.
#include "door/door_run.h"

#include <gtest/gtest.h>

#include <regex>

#include "caller_io/input.h"
#include "caller_io/output.h"
#include "door/door_test_fixture.h"
#include "door/pcboard_files.h"
#include "foundation/multitasker.h"
#include "foundation/text_helpers.h"
#include "serial/com_port.h"

namespace door_test {
namespace {

// Checks the door from the outside: each test prepares the board's files, the environment and
// sometimes a caller on a socket, then starts a run and compares what it leaves behind. Most go
// through run or run_remote, which call door_main with the test's lambda as the game. The lambda
// executes while the session is live, so it copies session values into locals or changes them to
// steer how the run ends. Afterwards the tests read the exit status, 0 or 99, and files such as
// USERS, PCBOARD.SYS, CALLER and $door.err. Three tests stop earlier, at door_init, and look at
// the settings directly.
class DoorRunTest : public DoorTest {};

// --- The command line and the environment ------------------------------------

TEST_F(DoorRunTest, Arguments_ModeLetterNonstopAndLocal) {
  // LOCAL counts only in capitals, as the third or the fourth argument; "local" is an ordinary run
  // with mode letter 'l'. A local run has the letter 'K' even with N before it, and a run without
  // a third argument has '-'. Nonstop comes from a G in second place, so -G and XG set it while a
  // lone G is just the letter.
  struct Case {
    std::vector<std::string> args;
    bool local_run;
    char mode_letter;
    bool nonstop;
  } cases[] = {
      {{"TUMBRX.CNF", "C:\\PCB", "LOCAL"}, true, 'K', false},
      {{"TUMBRX.CNF", "C:\\PCB", "local"}, false, 'l', false},
      {{"TUMBRX.CNF", "C:\\PCB", "N", "LOCAL"}, true, 'K', false},
      {{"TUMBRX.CNF", "C:\\PCB"}, false, '-', false},
      {{"TUMBRX.CNF", "C:\\PCB", "-G"}, false, '-', true},
      {{"TUMBRX.CNF", "C:\\PCB", "XG"}, false, 'X', true},
      {{"TUMBRX.CNF", "C:\\PCB", "G"}, false, 'G', false},
  };
  for (const auto& c : cases) {
    // Each local starts at a value the case does not expect, so a run that never reaches the game
    // fails the checks below.
    bool local_run = !c.local_run;
    char mode = 0;
    bool nonstop = !c.nonstop;
    // No caller is put on the line, not even for the cases that are not LOCAL; the run must still
    // end with 0.
    EXPECT_EQ(run(c.args,
                  [&] {
                    local_run = session.local_run;
                    mode = session.mode_letter;
                    nonstop = session.nonstop_run;
                  }),
              0);
    // The last argument labels a failure; in the case without a mode that is the system directory.
    const std::string name = c.args.back();
    EXPECT_EQ(local_run, c.local_run) << name;
    EXPECT_EQ(mode, c.mode_letter) << name;
    EXPECT_EQ(nonstop, c.nonstop) << name;
    // Every run, LOCAL or not, writes the USERS file back; PCBoard's file is
    // left alone by LOCAL runs only, so it is put back for the next case.
    write_file(board("PCBOARD.SYS"), sys_bytes(caller_sys()));
  }
}

// door_init alone reads the environment, so no run is needed here.
TEST_F(DoorRunTest, RetryCount_TakesAWholeNumberElseFive) {
  // Blanks before the number are accepted, but whatever follows it, even one blank, brings back 5.
  // Zero also becomes 5, while a negative number is kept as it is.
  struct Case {
    const char* value;  // nullptr: unset
    std::int16_t expected;
  } cases[] = {
      {nullptr, 5}, {"", 5}, {"0", 5}, {"7", 7}, {"  7", 7}, {"7 ", 5}, {"abc", 5}, {"3x", 5}, {"-2", -2},
  };
  for (const auto& c : cases) {
    if (c.value) setenv("RETRY_COUNT", c.value, 1);
    else unsetenv("RETRY_COUNT");
    set_program_arguments(0, nullptr);
    door_init();
    EXPECT_EQ(foundation_settings.retry_count, c.expected) << (c.value ? c.value : "(unset)");
  }
}

// The comparison is exact: lower case or a trailing blank leaves the trace off.
TEST_F(DoorRunTest, Debug_OnlyExactlyOnTurnsTheTraceOn) {
  // The first entry has to name std::pair, because the element type is deduced from it alone; the
  // bare braces after it only convert to that type.
  for (auto [value, on] : {std::pair{"ON", true}, {"on", false}, {"ON ", false}}) {
    setenv("HVKDEBUG", value, 1);
    set_program_arguments(0, nullptr);
    door_init();
    EXPECT_EQ(foundation_settings.debug_trace, on) << value;
  }
}

TEST_F(DoorRunTest, SystemDir_DriveRootLosesItsBackslash) {
  struct Case {
    std::string dir;
    std::string stored;
    std::string sys;
  } cases[] = {
      {"C:\\", "C:", "C:\\PCBOARD.SYS"},
      {"C:\\PCB\\", "C:\\PCB\\", "C:\\PCB\\PCBOARD.SYS"},
      {"C:\\PCB", "C:\\PCB", "C:\\PCB\\PCBOARD.SYS"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"cfg", c.dir};
    // The pointers refer to the strings in args, which must not change or go away before
    // set_program_arguments has read them.
    std::vector<const char*> argv;
    for (auto& a : args) argv.push_back(a.c_str());
    set_program_arguments(2, argv.data());
    door_init();
    EXPECT_EQ(session.system_dir.str(), c.stored);
    EXPECT_EQ(session.pcboard_sys_file.str(), c.sys);
  }
}

TEST_F(DoorRunTest, SystemDirAtTheDriveRoot_FindsTheBoardThere) {
  for (const char* name : {"PCBOARD.DAT", "PCBOARD.SYS", "USERS"}) fs::copy_file(board(name), dir_ / name);
  dat.lines[29] = "C:\\USERS";
  // This has to come after the copying, since copy_file without options fails on a target that
  // already exists.
  write_file(dir_ / "PCBOARD.DAT", dat.bytes());
  std::string who;
  EXPECT_EQ(run({"TUMBRX.CNF", "C:\\"}, [&] { who = session.full_name.str(); }), 0);
  EXPECT_EQ(who, "JOHN DOE");
}

// --- A remote caller ---------------------------------------------------------

TEST_F(DoorRunTest, RemoteRun_ReadsTheCallerAndTheBoard) {
  PcbSysRecord sys = caller_sys("JOHN DOE", "JOHN");
  sys.language_field.put(".FR");
  // A 7 here must give a seven-bit line and no graphics, as the two checks on graphics_mode and
  // seven_bit below show.
  sys.graphics.put("7");
  write_file(board("PCBOARD.SYS"), sys_bytes(sys));
  // The first line chooses how the port is driven: the fixture's usual BIOS is replaced by
  // interrupt, so via_bios must come out false. The second line shows that further text in the
  // file does not disturb the run.
  write_file(dir_ / "TUMBRX.CNF", "interrupt\r\nrest of the game's file\r\n");
  put_caller_on_line();
  SessionState seen;
  ComPort seen_com;
  EXPECT_EQ(run_remote([&] {
              seen.full_name = session.full_name;
              seen.first_name = session.first_name;
              seen.language = session.language;
              seen.connect_speed = session.connect_speed;
              seen.graphics_mode = session.graphics_mode;
              seen_com.seven_bit = com.seven_bit;
              seen.local_mode = session.local_mode;
              seen.security_level = session.security_level;
              seen_com.port = com.port;
              seen_com.via_bios = com.via_bios;
              seen.door_name = session.door_name;
              seen.kit_version = session.kit_version;
              seen.aborting = session.aborting;
              seen.start_dir = session.start_dir;
            }),
            0);
  EXPECT_EQ(seen.full_name.str(), "JOHN DOE");
  EXPECT_EQ(seen.first_name.str(), "JOHN");
  EXPECT_EQ(seen.language.str(), ".FR");
  EXPECT_EQ(seen.connect_speed.str(), "14400");
  EXPECT_FALSE(seen.graphics_mode);
  EXPECT_TRUE(seen_com.seven_bit);
  EXPECT_FALSE(seen.local_mode);
  // The security level comes from the caller's USERS record, which the fixture writes with 20;
  // caller_sys sets no such field.
  EXPECT_EQ(seen.security_level, 20);
  EXPECT_EQ(seen_com.port, 1);
  EXPECT_FALSE(seen_com.via_bios);
  EXPECT_EQ(seen.door_name.str(), "Halvek");
  EXPECT_EQ(seen.kit_version.str(), "3.40 of 04-01-91");
  EXPECT_FALSE(seen.aborting);
  EXPECT_EQ(seen.start_dir.str(), "C:\\");
}

TEST_F(DoorRunTest, ReturningCaller_GetsPcboardSysBackWhole_AndTheUsersRecord) {
  PcbSysRecord sys = caller_sys();
  const std::string extension = "EXTENSION BYTES PCBOARD KEEPS";
  std::memcpy(sys.extension, extension.data(), extension.size());
  // The file is made 29 bytes longer than the fixed record, so that the comparison below also
  // covers bytes the door has no use for but must hand back.
  const std::string before = sys_bytes(sys, pcb_sys_size + extension.size());
  write_file(board("PCBOARD.SYS"), before);
  const std::string users_before = read_file(board("USERS"));
  put_caller_on_line();
  // The game changes the record in memory only; the new value reaches the USERS file when the run
  // ends.
  EXPECT_EQ(run_remote([] { session.user_record.security = 55; }), 0);
  const std::string after = read_file(board("PCBOARD.SYS"));
  ASSERT_EQ(after.size(), before.size());
  // What changed: the minutes left the door computed (109) and the caller's
  // last conference from the USERS record (142).
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (i == 109 || i == 110 || i == 142 || i == 143) continue;
    EXPECT_EQ(after[i], before[i]) << "offset " << i;
  }
  // The number takes two bytes, the low one first: 3 and 0, from the 3 that user_of puts in
  // last_conference_byte.
  EXPECT_EQ(after[142], 3);
  EXPECT_EQ(after[143], 0);

  const std::string users = read_file(board("USERS"));
  ASSERT_EQ(users.size(), users_before.size());
  // USERS records are 400 bytes long, and user number 2 has the one starting at (2 - 1) * 400. The
  // first record must be untouched, byte 107 of the second must hold the new security, and what
  // follows that byte must be as before.
  EXPECT_EQ(users.substr(0, 400), users_before.substr(0, 400));
  EXPECT_EQ(static_cast<unsigned char>(users[400 + 107]), 55);
  EXPECT_EQ(users.substr(400 + 108), users_before.substr(400 + 108));
  // No logoff for a caller who returns: no minutes, no "Off" line.
  for (const auto& line : caller_log()) {
    EXPECT_EQ(line.find("Minutes Used"), std::string::npos);
    EXPECT_EQ(line.find(" Off "), std::string::npos);
  }
}

// The size written follows the size found: 128 bytes are not filled up to the whole record.
TEST_F(DoorRunTest, ShortPcboardSys_IsWrittenBackAsShort) {
  write_file(board("PCBOARD.SYS"), sys_bytes(caller_sys(), 128));
  EXPECT_EQ(run_remote(), 0);
  EXPECT_EQ(read_file(board("PCBOARD.SYS")).size(), 128u);
}

// A LOCAL run takes its user from the first USERS record, here SYSOP, and not from the caller in
// PCBOARD.SYS.
TEST_F(DoorRunTest, LocalRun_LeavesPcboardSysAlone_AndWritesUserOneBack) {
  const std::string sys_before = read_file(board("PCBOARD.SYS"));
  std::string name;
  bool graphics = false;
  EXPECT_EQ(run({"TUMBRX.CNF", "C:\\PCB", "LOCAL"},
                [&] {
                  name = session.full_name.str();
                  graphics = session.graphics_mode;
                  // The fixture writes 7, so an 8 in the file can only come from this change.
                  session.user_record.times_on = 8;
                }),
            0);
  EXPECT_EQ(name, "SYSOP");
  EXPECT_TRUE(graphics);  // PCBOARD.DAT's local graphics
  EXPECT_EQ(read_file(board("PCBOARD.SYS")), sys_before);
  // The first record starts at offset 0, and byte 108 of a record is times_on.
  EXPECT_EQ(read_file(board("USERS"))[108], 8);
}

// CAPFILE names the file and HVKDEBUG is set to ON beside it. The capture is already open when the
// game starts, begins a caller with date, time, speed and name, and also receives what the game
// displays.
TEST_F(DoorRunTest, CaptureFile_GetsTheCallerLine_WhenDebugging) {
  setenv("HVKDEBUG", "ON", 1);
  setenv("CAPFILE", "TRACE.OUT", 1);
  put_caller_on_line();
  bool open = false;
  EXPECT_EQ(run_remote([&] {
              open = session.capture_open;
              display_line("shown to the caller");
            }),
            0);
  EXPECT_TRUE(open);
  const std::string capture = read_file(dir_ / "TRACE.OUT");
  EXPECT_NE(capture.find("01-15-92 14:30 (14400) JOHN DOE\r\n"), std::string::npos) << capture;
  EXPECT_NE(capture.find("shown to the caller"), std::string::npos);
}

// --- A dropped caller --------------------------------------------------------

TEST_F(DoorRunTest, CallerWhoHangsUp_IsLoggedOffAbnormally_AndPcboardSysBlanked) {
  put_caller_on_line();
  EXPECT_EQ(run_remote([this] {
              hang_up_caller();
              // The line notices the hang-up at its next exchange with the host.
              for (int i = 0; i < 200 && !session.aborting; ++i) {
                give_up_time_slice();
                check_carrier();
              }
            }),
            0);
  const auto log = caller_log();
  ASSERT_GE(log.size(), 4u);
  // The lines are counted from the end, so what the run logged earlier in the call does not
  // matter.
  EXPECT_EQ(log[log.size() - 4], log_line_of("      Carrier Lost ..."));
  // From the logon at 14:20 to 14:30 is 10 minutes, and the count is one higher: 11.
  EXPECT_EQ(log[log.size() - 3], log_line_of("      Minutes Used: 11"));
  EXPECT_EQ(log[log.size() - 2], log_line_of("01-15-92 (14:30)  JOHN DOE Off Abnormally"));
  EXPECT_EQ(log[log.size() - 1], std::string(62, '*'));

  const std::string sys = read_file(board("PCBOARD.SYS"));
  ASSERT_EQ(sys.size(), pcb_sys_size);
  // Bytes 9 to 127 are blanked, which removes the caller; the nine before them, the last being the
  // sysop flag, stay as they were.
  EXPECT_EQ(sys.substr(9, 119), std::string(119, ' '));
  EXPECT_EQ(sys.substr(0, 9), sys_bytes(caller_sys()).substr(0, 9));

  const std::string user = read_file(board("USERS")).substr(400, 400);
  // The record gets today's date but the time of the logon, 14:20, not that of the logoff.
  EXPECT_EQ(user.substr(87, 6), "920115");
  EXPECT_EQ(user.substr(93, 5), "14:20");
  EXPECT_EQ(static_cast<unsigned char>(user[183]), 11);  // a new day: 0 + 11
}

TEST_F(DoorRunTest, HangUpPastMidnight_CountsTodaysMinutesOnly_LessTheCredit) {
  PcbSysRecord sys = caller_sys();
  // The minute of the day and the text below it state the same moment and have to agree: 23 * 60 +
  // 50 = 1430.
  sys.logon_minute = 23 * 60 + 50;
  sys.logon_time.put("23:50");
  sys.credit_minutes = 2;
  write_file(board("PCBOARD.SYS"), sys_bytes(sys));
  // Ten past midnight on the 16th, twenty minutes after the logon.
  set_clock(0, 10, 16);
  put_caller_on_line();
  EXPECT_EQ(run_remote([] {
              // With the letter G an aborted run is logged as Off Automatically instead of Off
              // Abnormally.
              session.mode_letter = 'G';  // the game's hang-up
              session.aborting = true;
            }),
            0);
  const auto log = caller_log();
  ASSERT_GE(log.size(), 3u);
  // The log counts the whole call across midnight: 10 minutes before it, 10 after it and one more
  // make 21.
  EXPECT_EQ(log[log.size() - 3], log_line_of("      Minutes Used: 21"));
  EXPECT_EQ(log[log.size() - 2], log_line_of("01-16-92 (00:10)  JOHN DOE Off Automatically"));
  const std::string user = read_file(board("USERS")).substr(400, 400);
  EXPECT_EQ(user.substr(87, 6), "920116");
  EXPECT_EQ(static_cast<unsigned char>(user[183]), 9);  // 11 minutes today less 2 credited
  // The caller's end of the socket is still open, so text the door sent can be read even after run
  // has closed the door's end.
  EXPECT_NE(received().find("Minutes Used: 21"), std::string::npos);
}

TEST_F(DoorRunTest, NetworkNode_StandsInTheOffLine) {
  dat.lines[90] = "-1";
  dat.lines[91] = "2";
  write_dat();
  put_caller_on_line();
  EXPECT_EQ(run_remote([] {
              session.mode_letter = 'G';
              session.aborting = true;
            }),
            0);
  // On a network the node number is part of the caller log's name.
  const auto log = lines_of(read_file(board("CALLER2")));
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], log_line_of("01-15-92 (14:30) (2) JOHN DOE Off Automatically"));
}

TEST_F(DoorRunTest, EventReachedAtLogoff_MovesEventSysToEventBat_AndMarksEndPcb) {
  PcbSysRecord sys = caller_sys();
  sys.connect_speed_field.put("Local");  // a local login: no modem to take off hook
  // The X is what leads to the ENDPCB file checked below; with a blank flag it is not made, as the
  // exit-after-call test shows.
  sys.sysop_flag.put("X");
  write_file(board("PCBOARD.SYS"), sys_bytes(sys));
  dat.lines[112] = "-1";
  dat.lines[113] = "14:30";
  dat.lines[114] = "0";
  write_dat();
  write_file(board("EVENT.SYS"), "@echo the event\r\n");
  EXPECT_EQ(run_remote([] { session.aborting = true; }), 0);
  EXPECT_FALSE(fs::exists(board("EVENT.SYS")));
  EXPECT_EQ(read_file(board("EVENT.BAT")), "@echo the event\r\n");
  EXPECT_TRUE(fs::exists(board("ENDPCB")));
  const auto log = caller_log();
  ASSERT_GE(log.size(), 2u);
  // The event's line follows the logoff lines and is closed by its own row of stars.
  EXPECT_EQ(log[log.size() - 2], log_line_of("      Scheduled Event ran at 14:30"));
  EXPECT_EQ(log[log.size() - 1], std::string(62, '*'));
}

TEST_F(DoorRunTest, EventBatAlreadyThere_IsReplacedByACopy) {
  PcbSysRecord sys = caller_sys();
  sys.connect_speed_field.put("Local");
  write_file(board("PCBOARD.SYS"), sys_bytes(sys));
  dat.lines[112] = "-1";
  // Five minutes before the test clock: an event whose time has already passed is still due.
  dat.lines[113] = "14:25";
  write_dat();
  write_file(board("EVENT.SYS"), "new event\r\n");
  // An EVENT.BAT left from before must not stop the move; its old text has to be gone afterwards.
  write_file(board("EVENT.BAT"), "old event\r\n");
  EXPECT_EQ(run_remote([] { session.aborting = true; }), 0);
  EXPECT_FALSE(fs::exists(board("EVENT.SYS")));
  EXPECT_EQ(read_file(board("EVENT.BAT")), "new event\r\n");
}

TEST_F(DoorRunTest, ExitAfterCall_MarksABlankSysopFlag) {
  dat.lines[78] = "-1";
  write_dat();
  put_caller_on_line();
  EXPECT_EQ(run_remote([] {
              session.mode_letter = 'G';
              session.aborting = true;
            }),
            0);
  // Byte 8 is the sysop flag, the last of the nine bytes that the blanking of a dropped caller
  // leaves alone.
  EXPECT_EQ(read_file(board("PCBOARD.SYS"))[8], 'X');
  // Marked after the ENDPCB test: this call's flag was still blank there.
  EXPECT_FALSE(fs::exists(board("ENDPCB")));
}

// --- The fatal ends ------------------------------------------------------------

TEST_F(DoorRunTest, MissingPcboardDat_EndsWithCantOpen108) {
  fs::remove(board("PCBOARD.DAT"));
  // Kept to show that a run failing this early writes nothing back.
  const std::string sys_before = read_file(board("PCBOARD.SYS"));
  EXPECT_EQ(run_remote(), 99);
  const auto err = door_err();
  ASSERT_EQ(err.size(), 2u);
  // Neither the node (PCBOARD.DAT) nor the caller's name (USERS) is known yet.
  EXPECT_EQ(err[0], "01-15-92 14:30 ($NODE$)  in Halvek 3.40 of 04-01-91");
  EXPECT_EQ(err[1], " Error: [108] Can't open: C:\\PCB\\PCBOARD.DAT");
  EXPECT_NE(screen_text().find("Error: [108] Can't open: C:\\PCB\\PCBOARD.DAT"), std::string::npos);
  EXPECT_EQ(read_file(board("PCBOARD.SYS")), sys_before);
}

// The message prints the two bytes as one number, low byte first and with a thousands comma. Two
// blanks are 32 + 32 * 256 = 8,224, and "-1" is 45 + 49 * 256 = 12,589; the USERS file has only
// two records. $DOOR.BAT goes when there is no mode or the mode is N or R, and stays for X.
TEST_F(DoorRunTest, NoCallerInPcboardSys_IsFatal_AndDeletesDoorBatForSomeModes) {
  struct Case {
    std::string user_number;  // the two bytes at offset 23
    std::string mode;         // argument 3, "" for none
    std::string shown;
    bool door_bat_deleted;
  } cases[] = {
      {"  ", "", "U=8,224", true},
      {"-1", "N", "U=12,589", true},
      {"  ", "R", "U=8,224", true},
      {"  ", "X", "U=8,224", false},
  };
  for (const auto& c : cases) {
    std::string sys = sys_bytes(caller_sys());
    sys.replace(23, 2, c.user_number);
    write_file(board("PCBOARD.SYS"), sys);
    write_file(board("$DOOR.BAT"), "door\r\n");
    // Removed before each case, so that the two lines counted below belong to this run.
    fs::remove(dir_ / "$door.err");
    std::vector<std::string> args{"TUMBRX.CNF", "C:\\PCB"};
    if (!c.mode.empty()) args.push_back(c.mode);
    EXPECT_EQ(run(args), 99);
    const auto err = door_err();
    ASSERT_EQ(err.size(), 2u);
    EXPECT_EQ(err[1], " Error: Not Logged In or Invalid User Number in PCBOARD.SYS! " + c.shown);
    EXPECT_EQ(!fs::exists(board("$DOOR.BAT")), c.door_bat_deleted) << c.mode;
    EXPECT_EQ(read_file(board("PCBOARD.SYS")), sys) << "nothing is written back";
  }
}

TEST_F(DoorRunTest, MissingConfigFile_EndsWithCantOpen10000) {
  fs::remove(dir_ / "TUMBRX.CNF");
  EXPECT_EQ(run_remote(), 99);
  const auto err = door_err();
  ASSERT_EQ(err.size(), 2u);
  // The configuration file is named as it was given on the command line, without a directory, and
  // its number is printed with a thousands comma.
  EXPECT_EQ(err[1], " Error: [10,000] Can't open: TUMBRX.CNF");
  // PCBOARD.DAT has been read by now: the node and the caller log are known.
  EXPECT_EQ(err[0], "01-15-92 14:30 (1)  in Halvek 3.40 of 04-01-91");
  // With the caller log's name known, the same error is also logged there, indented by six blanks.
  const auto log = caller_log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), log_line_of("      Error: [10,000] Can't open: TUMBRX.CNF"));
}

TEST_F(DoorRunTest, NoArguments_ShowsTheUsage_AndEndsWith99) {
  EXPECT_EQ(run({}), 99);
  const std::string screen = screen_text();
  EXPECT_NE(screen.find("Usage:   PROGRAM CONFIG_FILE SYSTEM_DIR [LOCAL]"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Example: halvek halvek.cnf c:\\pcb2 LOCAL"), std::string::npos);
  const auto err = door_err();
  ASSERT_EQ(err.size(), 2u);
  // The usage case reports through $door.err like the other fatal ends, besides showing the two
  // usage lines on the screen.
  EXPECT_EQ(err[1], " Error:  Invalid command parameters");
}

}  // namespace
}  // namespace door_test
