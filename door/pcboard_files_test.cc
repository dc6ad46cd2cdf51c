// PCBoard's files read and written field by field: PCBOARD.SYS with the byte
// counts it came with, the USERS record and its expiry rule, PCBOARD.DAT line
// by line, and the values derived from them.
#include "door/pcboard_files.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cmath>

#include "caller_io/output_state.h"
#include "door/door_run.h"
#include "door/door_test_fixture.h"
#include "foundation/text_helpers.h"
#include "serial/com_port.h"

namespace door_test {
namespace {

// Every test here starts with start("C:\\PCB") already run, so paths in the expected messages
// begin with C:\PCB while board() and dir_ reach the same files on the host.
class PcboardFilesTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    start("C:\\PCB");
  }

  // PCBOARD.DAT with the lines given on top of the fixture's.
  void read_dat_with(const std::map<int, std::string>& lines) {
    // The lines go into the fixture's own table and stay there, so a second call in one test adds
    // to the first. A loop over cases has to set again each line that it varies.
    for (const auto& [n, text] : lines) dat.lines[n] = text;
    write_dat();
    read_pcboard_dat();
  }
};

// --- PCBOARD.SYS -----------------------------------------------------------------

TEST_F(PcboardFilesTest, PcboardSys_IsWrittenBackWithTheCountsRead) {
  // The first 144 bytes count as main_count and what follows, up to 1000, as extension_count. A
  // 181-byte file splits into 144 + 37; one of 1200 bytes has 1056 left after the image, of which
  // 1000 are kept.
  struct Case {
    std::size_t size;
    std::uint16_t main_count;
    std::uint16_t extension_count;
  } cases[] = {{128, 128, 0}, {144, 144, 0}, {181, 144, 37}, {1200, 144, 1000}};
  for (const auto& c : cases) {
    PcbSysRecord sys = caller_sys();
    // Steps of 7 modulo 256 give neighbouring bytes different values, so an extension that is
    // shifted, cut or zeroed cannot compare equal.
    for (std::size_t i = 0; i < sizeof sys.extension; ++i) sys.extension[i] = static_cast<std::uint8_t>(i * 7);
    // sys_bytes is asked for at most 1144 bytes. The 1200-byte case gets its last 56 from the 'z'
    // filling below, and those must be gone after the rewrite.
    std::string bytes = sys_bytes(sys, std::min<std::size_t>(c.size, pcb_sys_size + 1000));
    if (c.size > bytes.size()) bytes.resize(c.size, 'z');  // beyond what the door keeps
    write_file(board("PCBOARD.SYS"), bytes);
    read_pcboard_sys();
    EXPECT_EQ(session.pcb_sys.main_count, c.main_count) << c.size;
    EXPECT_EQ(session.pcb_sys.extension_count, c.extension_count) << c.size;
    write_pcboard_sys();
    const std::string after = read_file(board("PCBOARD.SYS"));
    ASSERT_EQ(after.size(), std::size_t{c.main_count} + c.extension_count) << c.size;
    std::string expected = bytes.substr(0, after.size());
    // Writing stores the user record's last_conference_byte as the 16-bit word at offset 142, low
    // byte first: 3 becomes 03 00. The 128-byte file ends before that offset and must come back
    // unchanged, without growing to hold the word.
    if (after.size() >= 144) expected[142] = 3, expected[143] = 0;  // the user's last conference
    session.user_record.last_conference_byte = 3;
    write_pcboard_sys();
    EXPECT_EQ(read_file(board("PCBOARD.SYS")), expected) << c.size;
  }
}

TEST_F(PcboardFilesTest, BlankPcboardSys_ClearsOffsets9To127_KeepingTheSysopFlag) {
  PcbSysRecord sys = caller_sys();
  sys.sysop_flag.put("X");
  write_file(board("PCBOARD.SYS"), sys_bytes(sys));
  read_pcboard_sys();
  blank_pcboard_sys();
  const std::string after = read_file(board("PCBOARD.SYS"));
  ASSERT_EQ(after.size(), 144u);
  EXPECT_EQ(after.substr(0, 9), sys_bytes(sys).substr(0, 9));
  // Offsets 9 to 127 are 119 bytes, so the blanked part ends just before offset 128.
  EXPECT_EQ(after.substr(9, 119), std::string(119, ' '));
  // The comparison covers 128 to 141 and stops there, because the write itself replaces the last
  // conference at 142 and 143.
  EXPECT_EQ(after.substr(128, 14), sys_bytes(sys).substr(128, 14));
}

TEST_F(PcboardFilesTest, TakePcboardSys_FillsTheCallersNamesAndSwitches) {
  PcbSysRecord sys = caller_sys("ANNE BROWN", "ANNE");
  sys.connect_speed_field.put("Local");
  sys.graphics.put("Y");
  sys.language_field.put(".DE");
  write_file(board("PCBOARD.SYS"), sys_bytes(sys));
  take_pcboard_sys();
  EXPECT_TRUE(session.local_mode);
  EXPECT_EQ(session.connect_speed.str(), "Local");
  EXPECT_TRUE(session.graphics_mode);
  EXPECT_EQ(session.first_name.str(), "ANNE");
  EXPECT_EQ(session.language.str(), ".DE");

  // The second caller is taken into the same session, so local_mode and graphics_mode must be
  // cleared again, not merely set when they apply. "2400" also fills four of the field's five
  // characters, and the filling space must not show in connect_speed.
  sys.connect_speed_field.put("2400");
  sys.graphics.put("N");
  write_file(board("PCBOARD.SYS"), sys_bytes(sys));
  take_pcboard_sys();
  EXPECT_FALSE(session.local_mode);
  EXPECT_EQ(session.connect_speed.str(), "2400");
  EXPECT_FALSE(session.graphics_mode);
}

TEST_F(PcboardFilesTest, TakePcboardSys_WithoutACaller_IsFatal) {
  // Each case overwrites a few bytes of a valid image: offset 84 is the first character of the
  // full name, 23 the two-byte user number. One blank or zero byte at 84 is enough to mean no
  // caller, even with the rest of the name behind it. The number is spoiled as text: two spaces
  // read as 0x2020 = 8224 and the characters "-1" as 0x312D = 12589, so neither is a negative or
  // zero number.
  struct Case {
    const char* what;
    std::size_t offset;
    std::string bytes;
  } cases[] = {
      {"blank name", 84, " "},
      {"no name", 84, std::string(1, '\0')},
      {"user number blank", 23, "  "},
      {"user number -1", 23, "-1"},
  };
  for (const auto& c : cases) {
    // The image is built afresh for each case, so the bytes spoiled by the case before do not
    // carry over.
    std::string sys = sys_bytes(caller_sys());
    sys.replace(c.offset, c.bytes.size(), c.bytes);
    write_file(board("PCBOARD.SYS"), sys);
    reset_caller_log();
    EXPECT_EQ(ended(take_pcboard_sys), 99) << c.what;
  }
}

TEST_F(PcboardFilesTest, MissingPcboardSys_IsCantOpen9990) {
  fs::remove(board("PCBOARD.SYS"));
  EXPECT_EQ(ended(read_pcboard_sys), 99);
  const auto err = door_err();
  ASSERT_EQ(err.size(), 2u);
  EXPECT_EQ(err[1], " Error: [9,990] Can't open: C:\\PCB\\PCBOARD.SYS");
}

TEST_F(PcboardFilesTest, PcboardSysThatCannotBeCreated_IsCantOpen112) {
  // The image is read while the file still exists, so that there are counts and bytes to write.
  // Removing the whole directory then makes creating the file impossible.
  read_pcboard_sys();
  fs::remove_all(dir_ / "PCB");
  EXPECT_EQ(ended(write_pcboard_sys), 99);
  const auto err = door_err();
  ASSERT_EQ(err.size(), 2u);
  EXPECT_EQ(err[1], " Error: [112] Can't open: C:\\PCB\\PCBOARD.SYS");
}

// A rewrite that fails leaves PCBoard the file it had, and no scratch file.
std::vector<std::string> scratch_files_in(const fs::path& dir) {
  std::vector<std::string> found;
  // Looks at the directory itself without descending, and matches the extension .TMP in capitals.
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".TMP") found.push_back(entry.path().filename().string());
  return found;
}

TEST_F(PcboardFilesTest, PcboardSysThatCannotBeReplaced_IsAccessDenied112AndLeavesNoScratch) {
  read_pcboard_sys();
  fs::remove(board("PCBOARD.SYS"));
  // The directory C:\PCB is still there, so a scratch file can be written and the failure comes at
  // the later step of putting it in place. That is why the cause differs from the test before, and
  // why a leftover scratch file has to be looked for.
  fs::create_directory(board("PCBOARD.SYS"));  // nothing can take its place
  EXPECT_EQ(ended(write_pcboard_sys), 99);
  const auto err = door_err();
  ASSERT_EQ(err.size(), 2u);
  // DOS's own word for a directory in the way.
  EXPECT_EQ(err[1], " Error: [112] Access denied: C:\\PCB\\PCBOARD.SYS");
  EXPECT_TRUE(scratch_files_in(dir_ / "PCB").empty());
  EXPECT_TRUE(fs::is_directory(board("PCBOARD.SYS")));
}

TEST_F(PcboardFilesTest, PcboardSys_DiskFullMidRewrite_WriteFailureAndTheOldFileStays) {
  // A full file of 144 + 1000 bytes, so that the extension is written as one block of 1000.
  const std::string before = sys_bytes(caller_sys(), pcb_sys_size + 1000);
  write_file(board("PCBOARD.SYS"), before);
  read_pcboard_sys();
  session.user_record.last_conference_byte = 3;  // the rewrite would change a byte
  // A child whose files may not grow past 150 bytes: the image goes in, the
  // extension does not.
  const pid_t pid = fork();
  // The size limit holds for the whole process, so it is set in a child; in the test process it
  // would also hit later writes.
  if (pid == 0) {
    // Passing the limit raises SIGXFSZ, which by default kills the process. With the signal
    // ignored the write comes back short or fails, and the door's own error path runs.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{150, 150};
    setrlimit(RLIMIT_FSIZE, &limit);
    // _exit leaves at once, without the exit handlers and buffered output that the child inherited
    // from the test program. The run's exit code travels to the parent as the status.
    _exit(ended(write_pcboard_sys));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 99);
  const auto err = door_err();
  ASSERT_EQ(err.size(), 2u);
  // Of the 150 bytes allowed the image takes 144, which leaves 6 for the extension: AX=6 is the
  // count written, CX=1,000 the count asked for.
  EXPECT_EQ(err[1], " Error: WRITE FAILURE, FN=C:\\PCB\\PCBOARD.SYS AX=6 CX=1,000");
  EXPECT_EQ(read_file(board("PCBOARD.SYS")), before);
  EXPECT_TRUE(scratch_files_in(dir_ / "PCB").empty());
}

// --- The USERS record ----------------------------------------------------------

TEST_F(PcboardFilesTest, LoadUser_ReadsRecordUserNumberMinusOne) {
  // load_user finds the USERS file through users_file, which is set by reading PCBOARD.DAT, so
  // this has to come first.
  read_pcboard_dat();
  session.pcb_sys.user_number = 1;
  load_user();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(session.user_record.bytes()), 5), "SYSOP");
  EXPECT_EQ(session.security_level, 110);
  session.pcb_sys.user_number = 2;
  session.pcb_sys.full_name_field.put("JOHN DOE");
  load_user();
  EXPECT_EQ(session.security_level, 20);
  EXPECT_EQ(session.full_name.str(), "JOHN DOE");
}

TEST_F(PcboardFilesTest, LoadUser_ExpiredLevelOnlyWhenEnforcedAndPast) {
  struct Case {
    bool enforce;
    std::string expiry;
    std::int16_t level;
  } cases[] = {
      {true, "920114", 10},                        // yesterday: expired
      {true, "920115", 20},                        // today: not yet
      {true, "920116", 20}, {true, "000000", 20},  // a date beginning with 0 never expires
      {true, "011231", 20}, {false, "920114", 20},
  };
  for (const auto& c : cases) {
    UserRecord user = user_of("JOHN DOE", 20);
    user.expiry_date.put(c.expiry);
    user.expired_security = 10;
    // SYSOP's record goes in front so that the caller under test is record 1, which user number 2
    // selects.
    write_file(board("USERS"), record_bytes(user_of("SYSOP", 110)) + record_bytes(user));
    dat.lines[81] = c.enforce ? "-1" : " 0";
    write_dat();
    read_pcboard_dat();
    session.pcb_sys.user_number = 2;
    load_user();
    EXPECT_EQ(session.security_level, c.level) << c.expiry << (c.enforce ? " enforced" : "");
  }
}

TEST_F(PcboardFilesTest, SaveUser_WritesTheRecordInPlace_OrAppendsOnePast) {
  read_pcboard_dat();
  session.pcb_sys.user_number = 2;
  load_user();
  session.user_record.times_on = 99;
  save_user();
  std::string users = read_file(board("USERS"));
  ASSERT_EQ(users.size(), 800u);
  // User 2 is record 1, which starts at byte 400; times_on lies at 108 within it, so its low byte
  // is at 508. The cast keeps the comparison independent of whether char is signed.
  EXPECT_EQ(static_cast<unsigned char>(users[400 + 108]), 99);
  // User 3 is record 2, starting at byte 800, exactly where the file ends. That position may be
  // written and lengthens the file by one record to 1200 bytes.
  session.pcb_sys.user_number = 3;
  save_user();
  EXPECT_EQ(read_file(board("USERS")).size(), 1200u);
  // User 5 would be record 4 in a file of three records. Writing there would leave a hole at
  // record 3, so the run ends instead; the message counts both N and EOF in records.
  session.pcb_sys.user_number = 5;
  EXPECT_EQ(ended(save_user), 99);
  EXPECT_EQ(door_err().back(), " Error: ATTEMPTED WRITE BEYOND EOF, FN=C:\\PCB\\USERS N=4 EOF=3");
}

// --- PCBOARD.DAT ---------------------------------------------------------------

TEST_F(PcboardFilesTest, PcboardDat_ReadsEveryLineTheDoorUses) {
  std::map<int, std::string> lines{
      {2, "ANNE SYSOP"}, {5, "-1"},
      {52, "COM2"},      {56, "ATH1M0"},
      {57, "-1"},        {61, "-1"},
      {71, "-1"},        {78, "-1"},
      {81, "-1"},        {82, "-1"},
      {89, "10"},        {90, "-1"},
      {91, "3"},         {93, "45"},
      {94, "BOARD"},     {96, ".ARJ"},
      {97, "F1 text"},   {106, "F10 text"},
      {110, "37;44"},    {111, "1"},
      {112, "-1"},       {113, "04:30 # the event"},
      {114, "5"},        {116, "-1"},
      {119, "2"},
  };
  read_dat_with(lines);
  const PcbDatConfig& d = session.pcb_dat;
  EXPECT_EQ(d.sysop_name.view(), "ANNE SYSOP");
  EXPECT_TRUE(d.local_graphics);
  EXPECT_EQ(d.users_file.view(), "C:\\PCB\\USERS");
  EXPECT_EQ(d.caller_log.view(), "C:\\PCB\\CALLER3");  // the node number appended on a network
  EXPECT_EQ(d.disp_security_file.view(), "C:\\PCB\\DISPSEC");
  EXPECT_EQ(d.node_status_file.view(), "C:\\PCB\\NODESTAT");
  EXPECT_EQ(d.logoff_file.view(), "C:\\PCB\\LOGOFF");
  EXPECT_EQ(com.port, 2);
  EXPECT_EQ(d.offhook_command.view(), "ATH1M0");
  EXPECT_TRUE(d.ignore_cts && d.offhook_on_drop && d.accept_all_chars && d.exit_after_call && d.enforce_expiry &&
              d.esc_as_char && d.network && d.event_active && d.event_slide);
  EXPECT_EQ(d.keyboard_timeout, 10);
  EXPECT_EQ(d.node_id.view(), "3");
  EXPECT_EQ(d.node_poll_seconds, 45);
  EXPECT_EQ(d.host_board_name.view(), "BOARD");
  EXPECT_EQ(d.archive_ext.str(), ".ARJ");
  EXPECT_EQ(d.fkey_texts[0].view(), "F1 text");
  EXPECT_EQ(d.fkey_texts[9].view(), "F10 text");
  EXPECT_EQ(d.colour_code.str(), "37;44");
  EXPECT_EQ(d.colour_intensity.str(), "0;1");
  EXPECT_EQ(colour_params[0].str(), "0;1;37;44");
  EXPECT_EQ(d.event_time.str(), "04:30");
  EXPECT_EQ(d.event_lead, 5);
  EXPECT_EQ(d.printer_port, 2);
}

TEST_F(PcboardFilesTest, PcboardDat_NumbersAndPortForms) {
  struct Case {
    std::string line89;
    std::int16_t timeout;
    std::string line52;
    std::int16_t port;
  } cases[] = {
      {" 30", 30, "COM1", 1},
      {"30 ", 0, "NONE", 0},
      {"30;", 0, "  COM3", 3},
      {"-5", -5, "", 0},
  };
  for (const auto& c : cases) {
    read_dat_with({{89, c.line89}, {52, c.line52}});
    EXPECT_EQ(session.pcb_dat.keyboard_timeout, c.timeout) << "[" << c.line89 << "]";
    EXPECT_EQ(com.port, c.port) << "[" << c.line52 << "]";
  }
}

TEST_F(PcboardFilesTest, PcboardDat_EndingEarly_GivesCtrlZTextsZeroAndFalse) {
  dat.count = 50;
  dat.lines[5] = "-1";
  write_dat();
  read_pcboard_dat();
  const PcbDatConfig& d = session.pcb_dat;
  EXPECT_TRUE(d.local_graphics);
  EXPECT_EQ(d.node_id.view(), "\x1a");
  EXPECT_EQ(d.host_board_name.view(), "\x1a");
  EXPECT_EQ(d.keyboard_timeout, 0);
  EXPECT_FALSE(d.network);
  EXPECT_FALSE(d.event_active);
  EXPECT_EQ(d.printer_port, 0);
}

TEST_F(PcboardFilesTest, PcboardDat_WarnsOfOtherVersions) {
  struct Case {
    std::string line1;
    bool warned;
  } cases[] = {
      {"*** PCBoard Version 14.5 data file ***", false},
      {"   *** PCBoard Version 14.0 data file ***", false},  // tested after the blanks go
      {"*** PCBoard Version 15.0 data file ***", true},
  };
  for (const auto& c : cases) {
    // Clears the screen so that a warning shown for one case is not found again in the next.
    host_screen_reset(ScreenShape{});
    read_dat_with({{1, c.line1}});
    EXPECT_EQ(screen_text().find("Warning: not tested with this version of PCBoard!") != std::string::npos, c.warned)
        << c.line1;
  }
}

TEST_F(PcboardFilesTest, PcboardDat_Missing_IsCantOpen108) {
  fs::remove(board("PCBOARD.DAT"));
  EXPECT_EQ(ended(read_pcboard_dat), 99);
  EXPECT_EQ(door_err().back(), " Error: [108] Can't open: C:\\PCB\\PCBOARD.DAT");
}

TEST_F(PcboardFilesTest, SevenBit_FollowsTheGraphicsByte) {
  // seven_bit is worked out while PCBOARD.DAT is read, so the graphics byte of PCBOARD.SYS must be
  // in place before the call. Reading again with "Y" has to clear it.
  session.pcb_sys.graphics.put("7");
  read_pcboard_dat();
  EXPECT_TRUE(com.seven_bit);
  session.pcb_sys.graphics.put("Y");
  read_pcboard_dat();
  EXPECT_FALSE(com.seven_bit);
}

// --- Derived values ------------------------------------------------------------

TEST_F(PcboardFilesTest, WorkNames_AndTheCaptureName) {
  read_pcboard_dat();
  session.user_record.scratch_number = 5;
  make_work_names();
  EXPECT_EQ(scratch_name.str(), "5.ZIP");
  EXPECT_EQ(mail_name.str(), "5.ZIP");
  EXPECT_EQ(door_res_name.str(), "\\$DOOR.RES");
  EXPECT_EQ(session.capture_name.str(), "DEBUG.OUT");

  // The extension is put into capitals for the names, and with the network on the node number 3
  // goes between DEBUG and .OUT.
  read_dat_with({{90, "-1"}, {91, "3"}, {96, ".arj"}});
  make_work_names();
  EXPECT_EQ(scratch_name.str(), "5.ARJ");
  EXPECT_EQ(session.capture_name.str(), "DEBUG3.OUT");

  // CAPFILE replaces the DEBUG name altogether, node number included, so it is set after both
  // DEBUG forms have been checked.
  setenv("CAPFILE", "MY.CAP", 1);
  make_work_names();
  EXPECT_EQ(session.capture_name.str(), "MY.CAP");
}

TEST_F(PcboardFilesTest, BytesLeft_AllowanceLessTodaysDownloads) {
  // The result is allowance plus extra less the day's downloads, in whole kilobytes: 100 + 20 - 50
  // = 70. It stops at 0 when more was downloaded than allowed, and one byte over 50k already costs
  // a further kilobyte (49). An allowance of 32767 is not reduced by downloads at all, and 32000 +
  // 40000 = 72000 is held at 65535, the most the result type can carry.
  struct Case {
    std::int16_t allowance;
    std::uint16_t extra;
    double downloaded;
    std::uint16_t left;
  } cases[] = {
      {100, 0, 150 * 1024.0, 0},     {100, 0, 50 * 1024.0, 50}, {100, 20, 50 * 1024.0, 70},
      {100, 0, 50 * 1024.0 + 1, 49}, {32767, 0, 1e9, 32767},    {32000, 40000, 0, 65535},
  };
  for (const auto& c : cases) {
    session.pcb_sys.download_k = c.allowance;
    session.user_record.extra_download_k = c.extra;
    // The MBF double of the bytes: exponent last, the sign in the byte before.
    std::uint8_t* mbf = session.user_record.daily_bytes;
    // A zero exponent byte means zero in this format, so a case without downloads needs nothing
    // more than the cleared bytes.
    std::memset(mbf, 0, 8);
    if (c.downloaded > 0) {
      int exponent = 0;
      const double mantissa = std::frexp(c.downloaded, &exponent);  // 0.5 <= m < 1
      // Scaling by 2^56 puts the leading 1 of the mantissa at bit 55. The format leaves that 1 out
      // and keeps the sign in its place, so clearing the bit both drops it and marks the number
      // positive.
      std::uint64_t bits = static_cast<std::uint64_t>(std::ldexp(mantissa, 56)) & ~(std::uint64_t{1} << 55);
      for (int i = 0; i < 7; ++i) mbf[i] = static_cast<std::uint8_t>(bits >> (8 * i));
      // The exponent is stored with 128 added. For 51200 bytes, frexp gives 0.78125 x 2^16, so the
      // byte is 144.
      mbf[7] = static_cast<std::uint8_t>(exponent + 128);
    }
    EXPECT_EQ(bytes_left_k(), c.left) << c.allowance << " " << c.downloaded;
  }
}

TEST_F(PcboardFilesTest, FilterInputChar_RefusesControlAndHighCharacters) {
  // The high characters are chosen at the edges of what is let through: 0xA9 and 0xDF, then 0xF7
  // and 0xFA. The refused list holds their outer neighbours 0xA8, 0xE0, 0xF6 and 0xFB.
  const std::string kept = "\b\t\r\x1b\x1c\x1d\x1f Az~\x7f\xa9\xdf\xf7\xfa";
  // The length 14 is given because the list starts with a zero byte, which would otherwise end the
  // string at once and leave nothing to test.
  const std::string refused = std::string("\0\x07\n\x0b\x0c\x0e\x1a\x1e\x80\xa8\xe0\xf6\xfb\xff", 14);
  for (char c : kept) {
    char x = c;
    filter_input_char(x);
    EXPECT_EQ(x, c) << static_cast<int>(static_cast<unsigned char>(c));
  }
  for (char c : refused) {
    char x = c;
    filter_input_char(x);
    EXPECT_EQ(x, 0) << static_cast<int>(static_cast<unsigned char>(c));
  }
  // With accept_all_chars on, 0x80, refused in the loop above, passes unchanged.
  session.pcb_dat.accept_all_chars = true;
  char x = '\x80';
  filter_input_char(x);
  EXPECT_EQ(x, '\x80');
}

TEST_F(PcboardFilesTest, DateAndKilobyteTexts) {
  EXPECT_EQ(date_of_yymmdd("920115").str(), "01-15-92");
  EXPECT_EQ(today_yymmdd().str(), "920115");
  // The exponent byte 0x98 is 152, less 128 gives 24. With its hidden leading 1 restored the
  // mantissa starts C0 E4, and 0xC0E400 is 12,641,280.
  const std::uint8_t k12345[8] = {0, 0, 0, 0, 0, 0xE4, 0x40, 0x98};  // 12,345 x 1024 = 12,641,280
  EXPECT_EQ(k_text(k12345).str(), "12345k");
  const std::uint8_t zero[8] = {};
  EXPECT_EQ(k_text(zero).str(), "0k");
  EXPECT_EQ(number_of_calls(), -1);
  session.user_record.expert.put("Y");
  EXPECT_TRUE(expert_mode());
}

}  // namespace
}  // namespace door_test
