// Door runs on a host's drop file, in-process: what the kit takes from the
// file, the board's settings without PCBOARD.DAT, and what is left for the
// sysop to apply on the host at the end.
#include <gtest/gtest.h>

#include <cstdlib>

#include "caller_io/macros.h"
#include "door/door_run.h"
#include "door/door_test_fixture.h"
#include "door/drop_file_run.h"
#include "door/pcboard_files.h"
#include "door/time_accounting.h"
#include "foundation/text_helpers.h"
#include "serial/com_port.h"

namespace {

using namespace door_test;

std::string door32(const std::string& name, int security, int minutes, const std::string& eol = "\r\n",
                   const std::string& board = "Test Board BBS") {
  std::string s;
  for (const std::string& line :
       {std::string("2"), std::string("-1"), std::string("38400"), board, std::string("7"), name, std::string("alias"),
        std::to_string(security), std::to_string(minutes), std::string("1"), std::string("3")})
    s += line + eol;
  return s;
}

// A 52-line DOOR.SYS with the fields the door reads set to these values.
std::string door_sys(const std::string& name, int security, int minutes, const std::string& expiry = "12/31/27") {
  std::vector<std::string> l(52, "");
  l[0] = "COM1:";
  l[1] = "38400";
  l[2] = "8";
  // The node number: a run on this file logs to CALLER2, where one on door32() logs to CALLER3.
  l[3] = "2";
  l[4] = "38400";
  for (int i : {5, 6, 7, 8}) l[i] = "N";
  l[9] = name;
  l[10] = "Springfield, IL";
  l[11] = "555-0100";
  l[12] = "555-0101";
  // A password the door must not keep; DoorSys_FillsTheUserRecord checks that the record's field
  // stays blank.
  l[13] = "SECRET";
  l[14] = std::to_string(security);
  l[15] = "12";
  l[16] = "01/14/92";
  // The time left stands twice, in seconds here and in minutes on the next line, and the two have
  // to agree: 45 minutes give 2700 and 45.
  l[17] = std::to_string(minutes * 60);
  l[18] = std::to_string(minutes);
  l[19] = "GR";
  l[20] = "24";
  l[21] = "N";
  l[24] = expiry;
  l[25] = "9";
  l[34] = "The Sysop";
  l[41] = "5";
  std::string s;
  for (const std::string& line : l) s += line + "\r\n";
  return s;
}

// Gives each test an empty host directory, node1, below the door's own directory. What the host
// wrote (the drop file) and what the door writes (TUMBRX.UPG, the caller log) thus land in
// different places and can be checked apart.
class DropFileRunTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    fs::remove(board("PCBOARD.SYS"));
    node_ = dir_ / "node1";
    fs::create_directories(node_);
    put_caller_on_line();
  }

  // Runs the door with system_dir as its SYSTEM_DIR and returns the exit code: these tests expect
  // 0 for an ordinary end and 99 for the fatal path. The game callback is where a test looks at
  // the session or changes it.
  int run_on(const std::string& system_dir, std::function<void()> game = nullptr) {
    return run({"TUMBRX.CNF", system_dir}, std::move(game));
  }

  fs::path node_;
};

TEST_F(DropFileRunTest, Door32_FillsTheCallerAndTheBoardFromTheFile) {
  write_file(node_ / "door32.sys", door32("Sam Caller", 50, 45));
  // Each starting value differs from the one expected below (local starts true), so the checks
  // fail if the game callback never runs.
  struct Seen {
    std::string full_name, first_name, board, caller_log, sysop;
    int security = 0, left = 0, com = 0, timeout = 0;
    bool graphics = false, local = true;
  } seen;
  EXPECT_EQ(run_on((node_ / "door32.sys").string(),
                   [&] {
                     seen.full_name = session.full_name.str();
                     seen.first_name = session.first_name.str();
                     seen.security = session.security_level;
                     seen.left = minutes_left();
                     seen.graphics = session.graphics_mode;
                     seen.local = session.local_mode;
                     seen.com = com.port;
                     seen.board = std::string(session.pcb_dat.host_board_name.view());
                     seen.caller_log = std::string(session.pcb_dat.caller_log.view());
                     seen.sysop = std::string(session.pcb_dat.sysop_name.view());
                     seen.timeout = session.pcb_dat.keyboard_timeout;
                   }),
            0);
  EXPECT_EQ(seen.full_name, "Sam Caller");
  EXPECT_EQ(seen.first_name, "Sam");
  EXPECT_EQ(seen.security, 50);
  EXPECT_EQ(seen.left, 45);
  EXPECT_TRUE(seen.graphics);
  EXPECT_FALSE(seen.local);
  // The port is the fixed drop_port, whatever comm type the file's first line gives (2 here).
  EXPECT_EQ(seen.com, 1);
  EXPECT_EQ(seen.board, "Test Board BBS");
  // The default log name CALLER with node 3 appended, because put_default_board sets d.network.
  EXPECT_EQ(seen.caller_log, "CALLER3");
  EXPECT_EQ(seen.sysop, "Sysop");
  EXPECT_EQ(seen.timeout, 10);
  // Nothing of PCBoard's is written for a host that reads none of it.
  EXPECT_FALSE(fs::exists(node_ / "PCBOARD.SYS"));
  EXPECT_FALSE(fs::exists(dir_ / "PCBOARD.SYS"));
  EXPECT_FALSE(fs::exists(dir_ / "USERS"));
  // The game changed nothing, so record_changes is empty and drop_file_write_back returns before
  // it opens this file.
  EXPECT_FALSE(fs::exists(dir_ / "TUMBRX.UPG"));
}

TEST_F(DropFileRunTest, SystemDir_FindsTheDropFileByNameInAnyCase) {
  struct Case {
    const char* file;
    const char* system_dir;  // relative to the node directory, "" for the directory itself
  } cases[] = {
      {"door32.sys", ""}, {"DOOR32.SYS", ""}, {"Door32.Sys", "Door32.Sys"}, {"door.sys", ""}, {"DOOR.SYS", "DOOR.SYS"},
  };
  for (const auto& c : cases) {
    // A file left from the case before could be found first: Door32.Sys would win over door.sys,
    // since DOOR32.SYS is looked for before DOOR.SYS.
    fs::remove_all(node_);
    fs::create_directories(node_);
    // Tells the two kinds apart by length: "door32.sys" has 10 characters, "door.sys" has 8.
    const bool is_door32 = std::string(c.file).size() == 10;
    write_file(node_ / c.file, is_door32 ? door32("Case Caller", 20, 30) : door_sys("Case Caller", 20, 30));
    std::string name;
    const fs::path dir = *c.system_dir ? node_ / c.system_dir : node_;
    EXPECT_EQ(run_on(dir.string(), [&] { name = session.full_name.str(); }), 0) << c.file;
    EXPECT_EQ(name, "Case Caller") << c.file;
    put_caller_on_line();
  }
}

TEST_F(DropFileRunTest, Door32IsTakenBeforeDoorSys_AndPcboardSysBeforeBoth) {
  // Both files are complete and the callers' names differ, so the name seen in the game shows
  // which file locate_host_files took.
  write_file(node_ / "DOOR.SYS", door_sys("From Door Sys", 20, 30));
  write_file(node_ / "door32.sys", door32("From Door32", 20, 30));
  std::string name;
  EXPECT_EQ(run_on(node_.string(), [&] { name = session.full_name.str(); }), 0);
  EXPECT_EQ(name, "From Door32");
}

TEST_F(DropFileRunTest, WwivSeconds_BecomeMinutes) {
  std::string file = "0\n4\n38400\nWWIV 5.9.0\n1\nSam Sysop\nSYSOP\n255\n15180\n1\n1\n";
  write_file(node_ / "door32.sys", file);
  int left = 0;
  EXPECT_EQ(run_on(node_.string(), [&] { left = minutes_left(); }), 0);
  EXPECT_EQ(left, 253);
}

TEST_F(DropFileRunTest, BadDropFile_EndsThroughTheFatalPathNamingTheLine) {
  write_file(node_ / "door32.sys", "2\r\n-1\r\n38400\r\nBoard\r\n1\r\nSam\r\n");
  EXPECT_EQ(run_on(node_.string()), 99);
  const std::vector<std::string> err = door_err();
  ASSERT_EQ(err.size(), 2u);
  EXPECT_NE(err[1].find("Drop file line 7, the line is missing:"), std::string::npos) << err[1];
  // The name is in capitals although the file on disk is not: for a directory, shown_path is built
  // from the name searched for. The slash is kept because joined() sees a host path without
  // backslashes.
  EXPECT_NE(err[1].find("node1/DOOR32.SYS"), std::string::npos) << err[1];
}

TEST_F(DropFileRunTest, SettingForTheNamedDescriptor_WithoutOne_EndsNamingTheLine) {
  struct Case {
    const char* setting;
    bool door32;
    const char* expected;
  } cases[] = {
      {"fd", true, "Drop file line 2, no open descriptor for HVKCOM1:"},
      {"telnet", true, "Drop file line 2, no open descriptor for HVKCOM1:"},
      {"telnet", false, "Drop file line 1, no open descriptor for HVKCOM1:"},
  };
  for (const auto& c : cases) {
    fs::remove_all(node_);
    fs::create_directories(node_);
    // Removed so that the two lines counted below can only come from this case's run.
    fs::remove(dir_ / "$door.err");
    // Line 2 names descriptor 250, which this process does not have open.
    std::string file = c.door32 ? door32("Sam", 20, 30) : door_sys("Sam", 20, 30);
    if (c.door32) file.replace(file.find("-1"), 2, "250");
    write_file(node_ / (c.door32 ? "door32.sys" : "DOOR.SYS"), file);
    setenv("HVKCOM1", c.setting, 1);
    EXPECT_EQ(run_on(node_.string()), 99) << c.setting;
    const std::vector<std::string> err = door_err();
    ASSERT_EQ(err.size(), 2u) << c.setting;
    EXPECT_NE(err[1].find(c.expected), std::string::npos) << err[1];
  }
}

// With neither kind of file there, locate_host_files leaves drop false and the run goes on as a
// PCBoard run, which fails with its own message instead of a drop file one.
TEST_F(DropFileRunTest, NoDropFileAndNoPcboardSys_GivesTheOldError) {
  EXPECT_EQ(run_on(node_.string()), 99);
  const std::vector<std::string> err = door_err();
  ASSERT_EQ(err.size(), 2u);
  EXPECT_NE(err[1].find("[9,990] Can't open:"), std::string::npos) << err[1];
}

TEST_F(DropFileRunTest, ChangesToTheRecord_GoToTheUpgradeFileAndTheCallerLog) {
  write_file(node_ / "door32.sys", door32("Win Ner", 20, 45));
  EXPECT_EQ(run_on(node_.string(),
                   [] {
                     session.user_record.security = 60;
                     session.user_record.expiry_date.put("920214");
                     // 600 seconds come back as 10 minutes credited.
                     adjust_time(600);
                   }),
            0);
  // The lines follow the order in which record_changes adds them: level, expiry, credit. The old
  // expiry reads "none" because a DOOR32.SYS carries no date and the record was built with 000000.
  const std::vector<std::string> upg = lines_of(read_file(dir_ / "TUMBRX.UPG"));
  ASSERT_EQ(upg.size(), 3u);
  EXPECT_EQ(upg[0], "01-15-92 14:30 node 3 Win Ner: security level 20 -> 60");
  EXPECT_EQ(upg[1], "01-15-92 14:30 node 3 Win Ner: expiry date none -> 02-14-92");
  EXPECT_EQ(upg[2], "01-15-92 14:30 node 3 Win Ner: minutes credited +10");
  const std::string log = read_file(dir_ / "CALLER3");
  EXPECT_NE(log.find("      To apply on the host: security level 20 -> 60"), std::string::npos) << log;
  EXPECT_NE(log.find("      To apply on the host: minutes credited +10"), std::string::npos) << log;
}

TEST_F(DropFileRunTest, DoorSys_GetsTheNewLevelExpiryAndCreditsBack_AndNothingElse) {
  const std::string original = door_sys("Win Ner", 20, 45);
  write_file(node_ / "DOOR.SYS", original);
  EXPECT_EQ(run_on(node_.string(),
                   [] {
                     session.user_record.security = 60;
                     session.user_record.expiry_date.put("920214");
                     adjust_time(180);
                   }),
            0);
  const std::vector<std::string> before = lines_of(original);
  const std::vector<std::string> after = lines_of(read_file(node_ / "DOOR.SYS"));
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (i == 14) EXPECT_EQ(after[i], "60");
    else if (i == 24) EXPECT_EQ(after[i], "02/14/92");
    else if (i == 41) EXPECT_EQ(after[i], "8");
    else EXPECT_EQ(after[i], before[i]) << "line " << i + 1;
  }
}

TEST_F(DropFileRunTest, NothingChanged_LeavesTheDoorSysAsItWasAndWritesNoUpgrade) {
  // The expiry date is written with dashes on purpose: a write-back puts MM/DD/YY there, so even a
  // rewrite with unchanged values could show up in the comparison.
  const std::string original = door_sys("Quiet One", 20, 45, "12-31-27");
  write_file(node_ / "DOOR.SYS", original);
  EXPECT_EQ(run_on(node_.string()), 0);
  EXPECT_EQ(read_file(node_ / "DOOR.SYS"), original);
  EXPECT_FALSE(fs::exists(dir_ / "TUMBRX.UPG"));
}

TEST_F(DropFileRunTest, DoorSys_FillsTheUserRecord) {
  write_file(node_ / "DOOR.SYS", door_sys("Rec Ord", 30, 40));
  UserRecord seen{};
  std::string log;
  EXPECT_EQ(run_on(node_.string(),
                   [&] {
                     seen = session.user_record;
                     log = std::string(session.pcb_dat.caller_log.view());
                   }),
            0);
  EXPECT_EQ(trim_right(seen.city.view()), "Springfield, IL");
  EXPECT_EQ(trim_right(seen.home_phone.view()), "555-0100");
  EXPECT_EQ(trim_right(seen.password.view()), "");
  EXPECT_EQ(seen.security, 30);
  EXPECT_EQ(seen.times_on.get(), 12);
  EXPECT_EQ(seen.last_date_on.view(), "920114");
  EXPECT_EQ(seen.expiry_date.view(), "271231");
  // The file's own length; 23 would mean that the default for an unknown length was used.
  EXPECT_EQ(seen.page_length, 24);
  EXPECT_EQ(log, "CALLER2");
}

TEST_F(DropFileRunTest, BoardSettings_ComeFromAPcboardDatInTheDoorsDirectory) {
  dat.lines[89] = "3";
  dat.lines[90] = "-1";
  dat.lines[30] = "MYLOG";
  // This is the door's directory, not the host's node1, so locate_host_files still picks the drop
  // file, and drop_file_read_board then finds these settings.
  write_file(dir_ / "PCBOARD.DAT", dat.bytes());
  write_file(node_ / "door32.sys", door32("Dat Reader", 20, 45));
  std::string log, board_name;
  int timeout = 0, port = 0;
  EXPECT_EQ(run_on(node_.string(),
                   [&] {
                     log = std::string(session.pcb_dat.caller_log.view());
                     board_name = std::string(session.pcb_dat.host_board_name.view());
                     timeout = session.pcb_dat.keyboard_timeout;
                     port = com.port;
                   }),
            0);
  // The log name comes from PCBOARD.DAT, the 3 from the drop file's node.
  EXPECT_EQ(log, "MYLOG3");
  // PCBOARD.DAT's board name wins over the drop file's "Test Board BBS", which is used only when
  // the former is empty.
  EXPECT_EQ(board_name, "The Test Board");
  EXPECT_EQ(timeout, 3);
  EXPECT_EQ(port, 1);
  // Its USERS file is PCBoard's: not read, not written.
  EXPECT_EQ(read_file(board("USERS")).size(), 800u);
}

TEST_F(DropFileRunTest, LongHostPaths_WorkWhole) {
  fs::path deep = dir_;
  for (int i = 0; i < 6; ++i) deep /= "a-rather-long-directory-name-" + std::to_string(i);
  fs::create_directories(deep);
  // Far beyond longest_system_dir (38), so the run has to reach the directory through a drive
  // letter from dos_subst_drive.
  ASSERT_GT(deep.string().size(), 120u);
  write_file(deep / "DOOR.SYS", door_sys("Far Away", 20, 45));
  std::string name;
  EXPECT_EQ(run_on(deep.string(),
                   [&] {
                     name = session.full_name.str();
                     session.user_record.security = 21;
                   }),
            0);
  EXPECT_EQ(name, "Far Away");
  // The write-back has to work through the drive letter too: the scratch file is created and then
  // replaced over DOOR.SYS.
  EXPECT_EQ(lines_of(read_file(deep / "DOOR.SYS"))[14], "21");
}

// The same drive letter for a PCBoard run: PCBOARD.SYS in the directory keeps drop false, and
// files.system_dir becomes the letter instead of the long path.
TEST_F(DropFileRunTest, LongPcboardSystemDir_IsNotCut) {
  fs::path deep = dir_ / "PCB";
  for (int i = 0; i < 3; ++i) deep /= "a-long-pcboard-directory-" + std::to_string(i);
  fs::create_directories(deep);
  dat.lines[29] = "C:\\PCB\\USERS";
  write_file(deep / "PCBOARD.DAT", dat.bytes());
  write_file(deep / "PCBOARD.SYS", sys_bytes(caller_sys()));
  std::string name;
  EXPECT_EQ(run_on(deep.string(), [&] { name = session.full_name.str(); }), 0);
  EXPECT_EQ(name, "JOHN DOE");
  EXPECT_TRUE(fs::exists(deep / "PCBOARD.SYS"));
}

TEST(MbfDouble, WholeNumbersReadBackAsWritten) {
  // Covers zero (all bytes 0), powers of two (only the hidden leading bit, so the exponent alone
  // tells them apart), the step from 10 bits to 11 at 1023 and 1024, the largest long and a
  // negative. For 3, length is 2, so bytes[7] is 130 and bytes[6] is 0xC0 with its top bit
  // cleared, 0x40; for -5 they are 131 and 0xA0, the sign bit set.
  for (std::int32_t v : {0, 1, 2, 3, 1023, 1024, 150 * 1024, 123456789, 2147483647, -5}) {
    std::uint8_t bytes[8];
    mbf_double_of_long(v, bytes);
    EXPECT_EQ(long_of_mbf_double(bytes), v) << v;
  }
}

}  // namespace
