// DOOR32.SYS and DOOR.SYS as the hosts of today write them: a row per host's
// file, the faults a door must refuse with the line they are on, and the three
// DOOR.SYS lines written back with every other byte as it came.
#include "door/drop_file.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// The drop files' tables keep their hand-laid columns.
// clang-format off
namespace {

std::string joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const auto& line : lines) text += line + end;
  return text;
}

// --- DOOR32.SYS --------------------------------------------------------------

std::vector<std::string> door32_lines(std::map<int, std::string> changes = {}) {
  std::vector<std::string> lines = {"2", "5", "38400", "Synchronet BBS for Linux  Version 3.22a", "7",
                                    "Sam Sysop", "SAMS", "90", "60", "1", "3"};
  for (const auto& [n, text] : changes) lines[n - 1] = text;
  return lines;
}

std::string door32(std::map<int, std::string> changes = {}, const std::string& end = "\n") {
  return joined(door32_lines(std::move(changes)), end);
}

// --- DOOR.SYS ----------------------------------------------------------------

// The 52 lines in their layout order, with a value on every line.
std::vector<std::string> door_sys_layout(std::map<int, std::string> changes = {}) {
  std::vector<std::string> lines = {
      "COM1:", "38400", "8", "1", "38400", "Y", "N", "Y", "Y", "Sam Sysop",                    // 1-10
      "Vaultville, NJ", "123-456-7890", "123-456-7891", "SECRET", "90", "12", "01/14/26",       // 11-17
      "3600", "60", "GR", "24", "N", "1,2,3", "1", "12/31/99", "7", "Z", "3", "7", "120",       // 18-30
      "1024", "04/01/80", "X:\\MAIN\\", "X:\\GEN\\", "The Sysop", "SAMS", "00:00", "Y", "N",   // 31-39
      "Y", "7", "15", "01/01/26", "21:14", "20:00", "9999", "0", "50", "300", "A comment",     // 40-50
      "4", "2"};                                                                               // 51-52
  for (const auto& [n, text] : changes) lines[n - 1] = text;
  return lines;
}

// Icy Board's 51 lines: the layout without line 5.
std::vector<std::string> short_form(std::vector<std::string> layout) {
  layout.erase(layout.begin() + 4);
  return layout;
}

std::string door_sys(std::map<int, std::string> changes = {}, const std::string& end = "\n") {
  return joined(door_sys_layout(std::move(changes)), end);
}

// What door_sys_layout() reads as.
DropFileCaller door_sys_caller() {
  return DropFileCaller{.kind = DropFileKind::door_sys,
                        .comm_type = 0,
                        .handle = -1,
                        .baud = "38400",
                        .board_name = "",
                        .wwiv = false,
                        .user_number = 7,
                        .name = "Sam Sysop",
                        .alias = "SAMS",
                        .security = 90,
                        .minutes_left = 60,
                        .graphics = 'Y',
                        .node = 1,
                        .city = "Vaultville, NJ",
                        .home_phone = "123-456-7890",
                        .data_phone = "123-456-7891",
                        .sysop_name = "The Sysop",
                        .comment = "A comment",
                        .times_on = 12,
                        .last_date_on = "260114",
                        .expiry_date = "991231",
                        .page_length = 24,
                        .expert = false,
                        .error_corrected = true,
                        .uploads = 3,
                        .downloads = 7,
                        .kb_today = 120,
                        .kb_per_day = 1024,
                        .kb_uploaded = 50,
                        .kb_downloaded = 300,
                        .credit_minutes = 15,
                        .short_door_sys = false};
}

void expect_same_caller(const DropFileCaller& want, const DropFileCaller& got) {
  EXPECT_EQ(want.kind, got.kind);
  EXPECT_EQ(want.comm_type, got.comm_type);
  EXPECT_EQ(want.handle, got.handle);
  EXPECT_EQ(want.baud, got.baud);
  EXPECT_EQ(want.board_name, got.board_name);
  EXPECT_EQ(want.wwiv, got.wwiv);
  EXPECT_EQ(want.user_number, got.user_number);
  EXPECT_EQ(want.name, got.name);
  EXPECT_EQ(want.alias, got.alias);
  EXPECT_EQ(want.security, got.security);
  EXPECT_EQ(want.minutes_left, got.minutes_left);
  EXPECT_EQ(want.graphics, got.graphics);
  EXPECT_EQ(want.node, got.node);
  EXPECT_EQ(want.city, got.city);
  EXPECT_EQ(want.home_phone, got.home_phone);
  EXPECT_EQ(want.data_phone, got.data_phone);
  EXPECT_EQ(want.sysop_name, got.sysop_name);
  EXPECT_EQ(want.comment, got.comment);
  EXPECT_EQ(want.times_on, got.times_on);
  EXPECT_EQ(want.last_date_on, got.last_date_on);
  EXPECT_EQ(want.expiry_date, got.expiry_date);
  EXPECT_EQ(want.page_length, got.page_length);
  EXPECT_EQ(want.expert, got.expert);
  EXPECT_EQ(want.error_corrected, got.error_corrected);
  EXPECT_EQ(want.uploads, got.uploads);
  EXPECT_EQ(want.downloads, got.downloads);
  EXPECT_EQ(want.kb_today, got.kb_today);
  EXPECT_EQ(want.kb_per_day, got.kb_per_day);
  EXPECT_EQ(want.kb_uploaded, got.kb_uploaded);
  EXPECT_EQ(want.kb_downloaded, got.kb_downloaded);
  EXPECT_EQ(want.credit_minutes, got.credit_minutes);
  EXPECT_EQ(want.short_door_sys, got.short_door_sys);
}

struct Read {
  bool ok = false;
  DropFileCaller caller;
  DropFileFault fault;
};

Read read(DropFileKind kind, const std::string& bytes) {
  Read r;
  r.ok = parse_drop_file(kind, bytes, r.caller, r.fault);
  return r;
}

// --- Lines -------------------------------------------------------------------

TEST(DropFileLines, SplitAtLineFeedsAndEndAtCtrlZ) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\nb\n", {"a", "b"}},
      {"\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\rb\n", {"a\rb"}},        // a CR inside a line stays
      {"a\r\r\n", {"a\r"}},        // only the one CR before the LF goes
      {"a\nb\r", {"a", "b\r"}},    // the CR of a last line without LF stays
      {"a\n\x1a" "b\n", {"a"}},
      {"ab\x1a" "cd\n", {"ab"}},   // a line cut by the Ctrl-Z still counts
      {"\x1a" "a\n", {}},
      {"a\n\x1a", {"a"}},
      {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const auto& c : cases) EXPECT_EQ(drop_file_lines(c.bytes), c.lines) << testing::PrintToString(c.bytes);
}

TEST(DropFileName, IsEitherDropFileInAnyCaseExactly) {
  struct Case {
    const char* name;
    bool known;
    DropFileKind kind;
  } cases[] = {
      {"DOOR32.SYS", true, DropFileKind::door32},   {"door32.sys", true, DropFileKind::door32},
      {"Door32.Sys", true, DropFileKind::door32},   {"DOOR.SYS", true, DropFileKind::door_sys},
      {"door.sys", true, DropFileKind::door_sys},   {"dOoR.sYs", true, DropFileKind::door_sys},
      {"XDOOR.SYS", false, {}},                     {"DOOR32.SYS.BAK", false, {}},
      {"DOOR.SY", false, {}},                       {"DOOR32SYS", false, {}},
      {"DOOR.SYS ", false, {}},                     {" DOOR.SYS", false, {}},
      {"PCBOARD.SYS", false, {}},                   {"DORINFO1.DEF", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    DropFileKind kind = c.kind == DropFileKind::door32 ? DropFileKind::door_sys : DropFileKind::door32;
    EXPECT_EQ(drop_file_kind_of_name(c.name, kind), c.known) << c.name;
    if (c.known) {
      EXPECT_EQ(kind, c.kind) << c.name;
    }
  }
}

// --- DOOR32.SYS from each host -----------------------------------------------

TEST(DropFileDoor32, ReadsEachHostsFile) {
  auto caller = [](int comm_type, int handle, std::string baud, std::string board, bool wwiv, std::uint16_t user,
                   std::string name, std::string alias, int security, int minutes, char graphics, int node) {
    DropFileCaller c;
    c.kind = DropFileKind::door32;
    c.comm_type = comm_type;
    c.handle = handle;
    c.baud = std::move(baud);
    c.board_name = std::move(board);
    c.wwiv = wwiv;
    c.user_number = user;
    c.name = std::move(name);
    c.alias = std::move(alias);
    c.security = security;
    c.minutes_left = minutes;
    c.graphics = graphics;
    c.node = node;
    return c;
  };
  struct Case {
    const char* host;
    std::string bytes;
    DropFileCaller want;
  } cases[] = {
      {"Synchronet, socket",
       joined({"2", "5", "38400", "Synchronet BBS for Linux  Version 3.22a", "1", "Sam Sysop", "SAMS", "90",
               "60", "1", "1"}, "\n"),
       caller(2, 5, "38400", "Synchronet BBS for Linux  Version 3.22a", false, 1, "Sam Sysop", "SAMS", 90, 60, 'Y',
              1)},
      {"Synchronet, standard I/O",
       joined({"0", "-1", "38400", "Synchronet BBS for Linux  Version 3.22a", "12", "Jane Doe", "JD", "20", "45",
               "0", "2"}, "\n"),
       caller(0, -1, "38400", "Synchronet BBS for Linux  Version 3.22a", false, 12, "Jane Doe", "JD", 20, 45, 'N',
              2)},
      {"ENiGMA",
       joined({"2", "-1", "115200", "The Tumbler's Den", "1", "Sys Op", "sysop1", "100", "546", "1", "1"}, "\r\n"),
       caller(2, -1, "115200", "The Tumbler's Den", false, 1, "Sys Op", "sysop1", 100, 546, 'Y', 1)},
      {"WWIV",
       joined({"0", "4", "38400", "WWIV 5.9.0", "1", "Sam Sysop", "SYSOP", "255", "15180", "1", "1"}, "\n"),
       caller(0, 4, "38400", "WWIV 5.9.0", true, 1, "Sam Sysop", "SYSOP", 255, 253, 'Y', 1)},
      {"WWIV, seconds not a whole minute",
       joined({"0", "4", "38400", "WWIV 5.9.0", "1", "Sam Sysop", "SYSOP", "255", "119", "0", "1"}, "\n"),
       caller(0, 4, "38400", "WWIV 5.9.0", true, 1, "Sam Sysop", "SYSOP", 255, 1, 'N', 1)},
      {"Mystic, remote",
       joined({"2", "0", "38400", "Mystic 1.10", "3", "Jane Doe", "JANED", "30", "60", "1", "4"}, "\n"),
       caller(2, 0, "38400", "Mystic 1.10", false, 3, "Jane Doe", "JANED", 30, 60, 'Y', 4)},
      {"Mystic, local",
       joined({"0", "0", "0", "Mystic 1.10", "1", "Sysop", "Sysop", "255", "120", "0", "1"}, "\n"),
       caller(0, 0, "0", "Mystic 1.10", false, 1, "Sysop", "Sysop", 255, 120, 'N', 1)},
      {"Magicka",
       joined({"2", "6", "38400", "Magicka 0.14", "2", "John Q Caller", "JQC", "10", "30", "1", "2"}, "\r\n"),
       caller(2, 6, "38400", "Magicka 0.14", false, 2, "John Q Caller", "JQC", 10, 30, 'Y', 2)},
      {"Icy Board",
       joined({"0", "0", "57600", "Icy Board 0.1.4", "1", "SYSOP", "SYSOP", "110", "90", "4", "1"}, "\r\n"),
       caller(0, 0, "57600", "Icy Board 0.1.4", false, 1, "SYSOP", "SYSOP", 110, 90, 'Y', 1)},
      {"Icy Board, no graphics, ends with Ctrl-Z",
       joined({"0", "0", "57600", "Icy Board 0.1.4", "1", "SYSOP", "SYSOP", "110", "90", "0", "1"}, "\r\n") +
           "\x1a",
       caller(0, 0, "57600", "Icy Board 0.1.4", false, 1, "SYSOP", "SYSOP", 110, 90, 'N', 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    const Read r = read(DropFileKind::door32, c.bytes);
    ASSERT_TRUE(r.ok) << "line " << r.fault.line << ": " << r.fault.what;
    expect_same_caller(c.want, r.caller);
  }
}

TEST(DropFileDoor32, ReadsEachFieldsEdges) {
  struct Case {
    std::map<int, std::string> lines;
    std::string want_name;  // the caller's name, then the field checked
    int (*field)(const DropFileCaller&);
    int want;
  };
  auto handle = [](const DropFileCaller& c) { return c.handle; };
  auto user = [](const DropFileCaller& c) { return int{c.user_number}; };
  auto security = [](const DropFileCaller& c) { return c.security; };
  auto minutes = [](const DropFileCaller& c) { return c.minutes_left; };
  auto graphics = [](const DropFileCaller& c) { return int{c.graphics}; };
  auto node = [](const DropFileCaller& c) { return c.node; };
  auto comm = [](const DropFileCaller& c) { return c.comm_type; };
  const Case cases[] = {
      {{{1, " 2\t"}}, "Sam Sysop", comm, 2},
      {{{1, "-3"}}, "Sam Sysop", comm, -3},
      {{{2, ""}}, "Sam Sysop", handle, -1},
      {{{2, "   "}}, "Sam Sysop", handle, -1},
      {{{2, "-7"}}, "Sam Sysop", handle, -1},
      {{{2, "+9"}}, "Sam Sysop", handle, 9},
      {{{2, "123456789"}}, "Sam Sysop", handle, 123456789},
      {{{5, ""}}, "Sam Sysop", user, 1},
      {{{5, "0"}}, "Sam Sysop", user, 1},
      {{{5, "65535"}}, "Sam Sysop", user, 65535},
      {{{6, ""}}, "SAMS", user, 7},                        // no real name: the alias
      {{{6, " \t "}, {7, " Sammy "}}, "Sammy", user, 7},
      {{{6, "  J\x81rgen  "}}, "J\x81rgen", user, 7},      // code page 437 letters are text
      {{{8, "0"}}, "Sam Sysop", security, 0},
      {{{8, "255"}}, "Sam Sysop", security, 255},
      {{{9, "0"}}, "Sam Sysop", minutes, 0},
      {{{9, "32767"}}, "Sam Sysop", minutes, 32767},
      {{{4, "WWIV"}, {9, "1966020"}}, "Sam Sysop", minutes, 32767},  // 32767 minutes in seconds
      {{{4, "WWIV 5.9.0"}, {9, "59"}}, "Sam Sysop", minutes, 0},
      {{{4, "My WWIV board"}, {9, "59"}}, "Sam Sysop", minutes, 59},  // only a name beginning WWIV
      {{{10, "0"}}, "Sam Sysop", graphics, 'N'},
      {{{10, "2"}}, "Sam Sysop", graphics, 'Y'},
      {{{10, "3"}}, "Sam Sysop", graphics, 'Y'},
      {{{10, "4"}}, "Sam Sysop", graphics, 'Y'},
      {{{11, "65535"}}, "Sam Sysop", node, 65535},
      {{{11, "0"}}, "Sam Sysop", node, 0},
  };
  for (const auto& c : cases) {
    const std::string bytes = door32(c.lines);
    SCOPED_TRACE(testing::PrintToString(bytes));
    const Read r = read(DropFileKind::door32, bytes);
    ASSERT_TRUE(r.ok) << "line " << r.fault.line << ": " << r.fault.what;
    EXPECT_EQ(r.caller.name, c.want_name);
    EXPECT_EQ(c.field(r.caller), c.want);
  }
  // More lines than eleven are left alone.
  EXPECT_TRUE(read(DropFileKind::door32, door32() + "extra\n\x01\n").ok);
}

TEST(DropFileDoor32, RefusesABadFileAtItsLine) {
  struct Case {
    std::string bytes;
    int line;
  } cases[] = {
      {"", 1},
      {joined({"2", "5", "38400"}, "\n"), 4},
      {joined({"2", "5", "38400", "BBS", "1", "Sam", "SAMS", "90"}, "\n"), 9},
      {joined({"2", "5", "38400", "BBS", "1", "Sam", "SAMS", "90", "60", "1"}, "\r\n"), 11},
      {joined({"2", "5", "38400", "BBS", "1", "Sam", "SAMS", "90"}, "\n") + "\x1a" + "60\n1\n1\n", 9},
      {door32({{1, ""}}), 1},
      {door32({{1, "two"}}), 1},
      {door32({{1, "2 3"}}), 1},
      {door32({{2, "socket"}}), 2},
      {door32({{2, "1234567890"}}), 2},   // ten digits is no whole number
      {door32({{3, "384\x01" "00"}}), 3},
      {door32({{4, "My\x1b[2JBBS"}}), 4},
      {door32({{5, "65536"}}), 5},
      {door32({{5, "-1"}}), 5},
      {door32({{5, "one"}}), 5},
      {door32({{6, ""}, {7, ""}}), 6},
      {door32({{6, "  "}, {7, "\t"}}), 6},
      {door32({{6, "Sam\tSysop"}}), 6},   // a tab inside is a control character
      {door32({{6, "Sam\x7f"}}), 6},
      {door32({{6, "Sam\rSysop"}}), 6},
      {door32({{7, "SA\x07MS"}}), 7},
      {door32({{8, "256"}}), 8},
      {door32({{8, "-1"}}), 8},
      {door32({{8, ""}}), 8},
      {door32({{8, "9O"}}), 8},
      {door32({{9, "-1"}}), 9},
      {door32({{9, "32768"}}), 9},
      {door32({{9, ""}}), 9},
      {door32({{9, "+"}}), 9},
      {door32({{9, "1.5"}}), 9},
      {door32({{4, "WWIV 5.9.0"}, {9, "1966080"}}), 9},  // 32768 minutes
      {door32({{4, "WWIV 5.9.0"}, {9, "-60"}}), 9},
      {door32({{10, "5"}}), 10},
      {door32({{10, "-1"}}), 10},
      {door32({{10, "Y"}}), 10},
      {door32({{11, "65536"}}), 11},
      {door32({{11, "-1"}}), 11},
      {door32({{11, ""}}), 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const Read r = read(DropFileKind::door32, c.bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.fault.line, c.line) << r.fault.what;
    EXPECT_FALSE(r.fault.what.empty());
  }
}

// --- DOOR.SYS from each host -------------------------------------------------

TEST(DropFileDoorSys, ReadsEachHostsFile) {
  struct Case {
    const char* host;
    std::string bytes;
    DropFileCaller want;
  };
  std::vector<Case> cases;

  cases.push_back({"Synchronet, LF", door_sys(), door_sys_caller()});

  {
    DropFileCaller want = door_sys_caller();
    want.baud = "57600";
    want.expiry_date = "990101";
    cases.push_back({"ENiGMA, CR LF",
                     door_sys({{2, "57600"}, {14, "NOPE"}, {23, "1,2,3,4,5,6,7"}, {25, "01/01/99"}, {44, "09:14"}},
                              "\r\n"),
                     want});
  }
  {
    DropFileCaller want = door_sys_caller();
    want.data_phone = "Sam Sysop";
    cases.push_back({"WWIV, COM1 without the colon",
                     door_sys({{1, "COM1"}, {13, "Sam Sysop"}, {14, "X"}, {27, "Y"}, {39, "Y"}}), want});
  }
  {
    DropFileCaller want = door_sys_caller();
    cases.push_back({"Mystic, local COM0:", door_sys({{1, "COM0:"}, {23, ""}, {27, ""}}), want});
  }
  {
    DropFileCaller want = door_sys_caller();
    want.node = 2;
    want.home_phone = "00-0000-0000";
    want.last_date_on = "710101";
    cases.push_back({"Magicka",
                     door_sys({{4, "2"}, {12, "00-0000-0000"}, {17, "01-01-1971"}, {23, ""}, {27, ""}}, "\r\n"),
                     want});
  }
  {
    DropFileCaller want = door_sys_caller();
    want.short_door_sys = true;
    want.baud = "57600";
    cases.push_back({"Icy Board, 51 lines", joined(short_form(door_sys_layout({{2, "57600"}})), "\r\n"), want});
  }
  {
    // GAP: the first 31 lines, then 21 blank ones.
    std::vector<std::string> lines = door_sys_layout();
    for (int n = 32; n <= 52; ++n) lines[n - 1] = "";
    DropFileCaller want = door_sys_caller();
    want.sysop_name = "";
    want.alias = "";
    want.error_corrected = false;
    want.credit_minutes = 0;
    want.kb_uploaded = 0;
    want.kb_downloaded = 0;
    want.comment = "";
    cases.push_back({"Synchronet GAP", joined(lines, "\n"), want});
  }
  {
    // Only the required lines: every optional field after them at its default.
    std::vector<std::string> lines = door_sys_layout();
    lines.resize(20);
    DropFileCaller want = door_sys_caller();
    want.page_length = 0;
    want.expiry_date = "";
    want.user_number = 1;
    want.uploads = 0;
    want.downloads = 0;
    want.kb_today = 0;
    want.kb_per_day = -1;
    want.sysop_name = "";
    want.alias = "";
    want.error_corrected = false;
    want.credit_minutes = 0;
    want.kb_uploaded = 0;
    want.kb_downloaded = 0;
    want.comment = "";
    cases.push_back({"20 lines", joined(lines, "\n"), want});
  }

  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    const Read r = read(DropFileKind::door_sys, c.bytes);
    ASSERT_TRUE(r.ok) << "line " << r.fault.line << ": " << r.fault.what;
    expect_same_caller(c.want, r.caller);
  }
}

TEST(DropFileDoorSys, TellsTheShortFormByLineFive) {
  struct Case {
    const char* line5;
    bool short_form;
  } cases[] = {{"Y", true}, {"N", true}, {"y", true}, {"n", true}, {" Y\t", true},
               {"38400", false}, {"YES", false}, {"", false}, {"0", false}, {"X", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line5);
    // Line 5 of the short form is the screen flag, line 6 of the layout.
    const std::string bytes = c.short_form ? joined(short_form(door_sys_layout({{6, c.line5}})), "\r\n")
                                           : door_sys({{5, c.line5}});
    const Read r = read(DropFileKind::door_sys, bytes);
    ASSERT_TRUE(r.ok) << "line " << r.fault.line << ": " << r.fault.what;
    EXPECT_EQ(r.caller.short_door_sys, c.short_form);
    EXPECT_EQ(r.caller.name, "Sam Sysop");
    EXPECT_EQ(r.caller.credit_minutes, 15);
  }
}

TEST(DropFileDoorSys, MapsLayoutLinesToTheFilesLines) {
  DropFileCaller full;
  DropFileCaller icy;
  icy.short_door_sys = true;
  struct Case {
    int layout;
    int full;
    int icy;
  } cases[] = {{1, 1, 1}, {4, 4, 4}, {5, 5, 0}, {6, 6, 5}, {15, 15, 14}, {25, 25, 24}, {42, 42, 41}, {52, 52, 51}};
  for (const auto& c : cases) {
    EXPECT_EQ(door_sys_line(full, c.layout), c.full) << c.layout;
    EXPECT_EQ(door_sys_line(icy, c.layout), c.icy) << c.layout;
  }
}

TEST(DropFileDoorSys, ReadsOptionalFieldsWithTheirDefaults) {
  struct Case {
    std::map<int, std::string> lines;
    DropFileCaller (*want)();
  };
  const Case cases[] = {
      {{{2, ""}}, [] { auto c = door_sys_caller(); c.baud = ""; return c; }},
      {{{2, " 19200 "}}, [] { auto c = door_sys_caller(); c.baud = "19200"; return c; }},
      {{{11, ""}, {12, ""}, {13, ""}}, [] {
         auto c = door_sys_caller();
         c.city = c.home_phone = c.data_phone = "";
         return c;
       }},
      {{{11, "K\x94ln \xe4"}}, [] { auto c = door_sys_caller(); c.city = "K\x94ln \xe4"; return c; }},
      {{{16, "many"}, {21, "300"}, {28, "x"}, {29, ""}, {30, "1e3"}, {31, "none"}}, [] {
         auto c = door_sys_caller();
         c.times_on = 0;
         c.page_length = 0;
         c.uploads = c.downloads = 0;
         c.kb_today = 0;
         c.kb_per_day = -1;
         return c;
       }},
      {{{21, "0"}}, [] { auto c = door_sys_caller(); c.page_length = 0; return c; }},
      {{{21, "255"}}, [] { auto c = door_sys_caller(); c.page_length = 255; return c; }},
      {{{22, "Y"}, {38, "N"}}, [] {
         auto c = door_sys_caller();
         c.expert = true;
         c.error_corrected = false;
         return c;
       }},
      {{{26, ""}}, [] { auto c = door_sys_caller(); c.user_number = 1; return c; }},
      {{{26, "0"}}, [] { auto c = door_sys_caller(); c.user_number = 1; return c; }},
      {{{26, "65535"}}, [] { auto c = door_sys_caller(); c.user_number = 65535; return c; }},
      {{{42, "-30"}}, [] { auto c = door_sys_caller(); c.credit_minutes = -30; return c; }},
      {{{42, "lots"}, {48, ""}, {49, "?"}}, [] {
         auto c = door_sys_caller();
         c.credit_minutes = 0;
         c.kb_uploaded = c.kb_downloaded = 0;
         return c;
       }},
      {{{35, ""}, {36, ""}, {50, ""}}, [] {
         auto c = door_sys_caller();
         c.sysop_name = c.alias = c.comment = "";
         return c;
       }},
      {{{10, ""}}, [] { auto c = door_sys_caller(); c.name = "SAMS"; return c; }},  // the alias
      {{{10, " \t"}, {36, " Sammy "}}, [] {
         auto c = door_sys_caller();
         c.name = c.alias = "Sammy";
         return c;
       }},
      {{{4, "0"}}, [] { auto c = door_sys_caller(); c.node = 0; return c; }},
      {{{4, "65535"}}, [] { auto c = door_sys_caller(); c.node = 65535; return c; }},
      {{{15, "0"}, {19, "0"}}, [] {
         auto c = door_sys_caller();
         c.security = c.minutes_left = 0;
         return c;
       }},
      {{{15, "255"}, {19, "32767"}}, [] {
         auto c = door_sys_caller();
         c.security = 255;
         c.minutes_left = 32767;
         return c;
       }},
      {{{20, "gr"}}, [] { return door_sys_caller(); }},
      {{{20, "NG"}}, [] { auto c = door_sys_caller(); c.graphics = 'N'; return c; }},
      {{{20, " ng "}}, [] { auto c = door_sys_caller(); c.graphics = 'N'; return c; }},
      {{{20, "7E"}}, [] { auto c = door_sys_caller(); c.graphics = '7'; return c; }},
      {{{20, "7e"}}, [] { auto c = door_sys_caller(); c.graphics = '7'; return c; }},
  };
  for (const auto& c : cases) {
    const std::string bytes = door_sys(c.lines);
    SCOPED_TRACE(testing::PrintToString(c.lines));
    const Read r = read(DropFileKind::door_sys, bytes);
    ASSERT_TRUE(r.ok) << "line " << r.fault.line << ": " << r.fault.what;
    expect_same_caller(c.want(), r.caller);
  }
}

TEST(DropFileDoorSys, ReadsDatesAsYearMonthDay) {
  struct Case {
    const char* text;
    const char* yymmdd;
  } cases[] = {
      {"12/31/99", "991231"}, {"01-02-03", "030102"}, {"01-01-1971", "710101"}, {" 07/04/26 ", "260704"},
      {"00/00/00", ""},       {"", ""},               {"yesterday", ""},        {"1/2/99", ""},
      {"12/31/1999", "991231"}, {"12.31.99", ""},       {"12/31/9", ""},          {"12/31/99x", ""},
      {"ab/cd/ef", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Read r = read(DropFileKind::door_sys, door_sys({{17, c.text}, {25, c.text}}));
    ASSERT_TRUE(r.ok) << "line " << r.fault.line << ": " << r.fault.what;
    EXPECT_EQ(r.caller.last_date_on, c.yymmdd);
    EXPECT_EQ(r.caller.expiry_date, c.yymmdd);
  }
}

TEST(DropFileDoorSys, RefusesABadFileAtItsPhysicalLine) {
  auto cut = [](std::vector<std::string> lines, std::size_t count) {
    lines.resize(count);
    return joined(lines, "\r\n");
  };
  struct Case {
    const char* why;
    std::string bytes;
    int line;
  } cases[] = {
      {"empty", "", 1},
      {"three lines", cut(door_sys_layout(), 3), 4},
      {"fifteen lines", cut(door_sys_layout(), 15), 16},
      {"nineteen lines", cut(door_sys_layout(), 19), 20},
      {"short form, eighteen lines", cut(short_form(door_sys_layout()), 18), 19},
      {"Ctrl-Z after line 12", cut(door_sys_layout(), 12) + "\x1a" + door_sys(), 13},
      {"node not a number", door_sys({{4, "one"}}), 4},
      {"node blank", door_sys({{4, ""}}), 4},
      {"node too big", door_sys({{4, "65536"}}), 4},
      {"node negative", door_sys({{4, "-1"}}), 4},
      {"no name, no alias", door_sys({{10, ""}, {36, ""}}), 10},
      {"no name, alias missing", cut(door_sys_layout({{10, ""}}), 30), 10},
      {"short form, no name", joined(short_form(door_sys_layout({{10, ""}, {36, ""}})), "\n"), 9},
      {"name with ESC", door_sys({{10, "Sam \x1b[5mSysop"}}), 10},
      {"name with tab inside", door_sys({{10, "Sam\tSysop"}}), 10},
      {"security too big", door_sys({{15, "256"}}), 15},
      {"security negative", door_sys({{15, "-1"}}), 15},
      {"security blank", door_sys({{15, ""}}), 15},
      {"security ten digits", door_sys({{15, "0000000001"}}), 15},
      {"security with a word", door_sys({{15, "90 points"}}), 15},
      {"short form, security", joined(short_form(door_sys_layout({{15, "x"}})), "\r\n"), 14},
      {"minutes negative", door_sys({{19, "-1"}}), 19},
      {"minutes too many", door_sys({{19, "32768"}}), 19},
      {"minutes not a number", door_sys({{19, "sixty"}}), 19},
      {"short form, minutes", joined(short_form(door_sys_layout({{19, "-5"}})), "\r\n"), 18},
      {"graphics blank", door_sys({{20, ""}}), 20},
      {"graphics unknown", door_sys({{20, "ANSI"}}), 20},
      {"graphics Y", door_sys({{20, "Y"}}), 20},
      {"short form, graphics", joined(short_form(door_sys_layout({{20, "RIP"}})), "\n"), 19},
      {"baud with a control", door_sys({{2, "384\x08" "00"}}), 2},
      {"city with a control", door_sys({{11, "Vault\x01ville"}}), 11},
      {"home phone with DEL", door_sys({{12, "123\x7f"}}), 12},
      {"data phone with a control", door_sys({{13, "\x0c" "123"}}), 13},
      {"sysop with a control", door_sys({{35, "The\x1bSysop"}}), 35},
      {"alias with a control", door_sys({{36, "SA\x07MS"}}), 36},
      {"comment with a NUL", door_sys({{50, std::string("A\0comment", 9)}}), 50},
      {"short form, city", joined(short_form(door_sys_layout({{11, "\x02"}})), "\n"), 10},
      {"short form, comment", joined(short_form(door_sys_layout({{50, "\x1b"}})), "\n"), 49},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Read r = read(DropFileKind::door_sys, c.bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.fault.line, c.line) << r.fault.what;
    EXPECT_FALSE(r.fault.what.empty());
  }
}

// --- DOOR.SYS written back ---------------------------------------------------

TEST(DropFileDoorSys, WritesBackOnlyLevelExpiryAndCredits) {
  auto changed = [](std::vector<std::string> lines, std::map<int, std::string> at) {
    for (const auto& [n, text] : at) lines[n - 1] = text;
    return lines;
  };
  const std::vector<std::string> layout = door_sys_layout();
  const std::vector<std::string> icy = short_form(layout);
  std::vector<std::string> gap = layout;
  for (int n = 32; n <= 52; ++n) gap[n - 1] = "";
  std::vector<std::string> twenty = layout;
  twenty.resize(20);
  std::vector<std::string> forty_one = layout;
  forty_one.resize(41);
  // Each line keeps the end it came with.
  std::string mixed;
  for (std::size_t i = 0; i < layout.size(); ++i) mixed += layout[i] + (i % 2 ? "\r\n" : "\n");
  std::string mixed_after;
  const auto mixed_lines = changed(layout, {{15, "100"}, {25, "02/29/28"}, {42, "-5"}});
  for (std::size_t i = 0; i < mixed_lines.size(); ++i) mixed_after += mixed_lines[i] + (i % 2 ? "\r\n" : "\n");
  // The last line without a line end.
  std::vector<std::string> forty_two = layout;
  forty_two.resize(42);
  std::string unended = joined(forty_two, "\r\n");
  unended.resize(unended.size() - 2);
  std::string unended_after = joined(changed(forty_two, {{15, "100"}, {25, "02/29/28"}, {42, "-5"}}), "\r\n");
  unended_after.resize(unended_after.size() - 2);

  struct Case {
    const char* why;
    std::string original;
    int security;
    std::string expiry;
    int credits;
    std::string want;
  } cases[] = {
      {"LF", joined(layout, "\n"), 100, "280229", -5,
       joined(changed(layout, {{15, "100"}, {25, "02/29/28"}, {42, "-5"}}), "\n")},
      {"CR LF", joined(layout, "\r\n"), 20, "991231", 75,
       joined(changed(layout, {{15, "20"}, {25, "12/31/99"}, {42, "75"}}), "\r\n")},
      {"mixed line ends", mixed, 100, "280229", -5, mixed_after},
      {"no expiry leaves line 25", joined(layout, "\n"), 255, "", 0,
       joined(changed(layout, {{15, "255"}, {42, "0"}}), "\n")},
      {"Icy Board, 51 lines", joined(icy, "\r\n"), 110, "260101", 30,
       joined(changed(icy, {{14, "110"}, {24, "01/01/26"}, {41, "30"}}), "\r\n")},
      {"GAP, blank line 42", joined(gap, "\n"), 0, "000102", 1,
       joined(changed(gap, {{15, "0"}, {25, "01/02/00"}, {42, "1"}}), "\n")},
      {"20 lines: no 25 or 42 added", joined(twenty, "\r\n"), 50, "991231", 9,
       joined(changed(twenty, {{15, "50"}}), "\r\n")},
      {"41 lines: no 42 added", joined(forty_one, "\n"), 50, "991231", 9,
       joined(changed(forty_one, {{15, "50"}, {25, "12/31/99"}}), "\n")},
      {"last line without its end", unended, 100, "280229", -5, unended_after},
      {"bytes after a Ctrl-Z", joined(layout, "\r\n") + "\x1a" + "15\r\njunk\xff", 7, "991231", 3,
       joined(changed(layout, {{15, "7"}, {25, "12/31/99"}, {42, "3"}}), "\r\n") + "\x1a" + "15\r\njunk\xff"},
      {"Ctrl-Z before line 42", joined(forty_one, "\n") + "\x1a" + "15\n", 7, "991231", 3,
       joined(changed(forty_one, {{15, "7"}, {25, "12/31/99"}}), "\n") + "\x1a" + "15\n"},
      {"padded values", joined(changed(layout, {{15, "  90 "}, {42, "\t15"}}), "\n"), 90, "", 15,
       joined(changed(layout, {{15, "90"}, {42, "15"}}), "\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Read before = read(DropFileKind::door_sys, c.original);
    ASSERT_TRUE(before.ok) << "line " << before.fault.line << ": " << before.fault.what;
    const std::string back = door_sys_written_back(c.original, before.caller, c.security, c.expiry, c.credits);
    EXPECT_EQ(back, c.want);
    // And the host reads back what the door wrote.
    const Read after = read(DropFileKind::door_sys, back);
    ASSERT_TRUE(after.ok) << "line " << after.fault.line << ": " << after.fault.what;
    EXPECT_EQ(after.caller.security, c.security);
  }
}

}  // namespace
// clang-format on
