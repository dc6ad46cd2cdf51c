/*
 * Checks the two builders byte by byte, the 144-byte PCBOARD.SYS and the 400-byte USERS record,
 * and then runs prepare_node on real directories. The fixture gives each of its tests a fresh copy
 * of the demo board, so a test may edit, rename or lock board files freely. Builders and
 * prepare_node get the same fixed time, which lets the files written to the node be compared whole
 * with what the builders return. Refusals are checked by the false result and by the text left in
 * the error.
 */
#include "tools/serve_node.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// std::tm counts years from 1900 and months from 0, so 2024 and 3 are stored as 124 and 2.
// Weekday, day of the year and the daylight flag stay zero, as nothing here normalizes the value.
std::tm at(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return t;
}

// A file that cannot be opened reads as an empty string, so a size check beside a comparison is
// what proves that the file is there.
std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The width is given, so zero bytes inside a field are kept. Nothing checks the range: offset +
// width must not pass N.
template <std::size_t N>
std::string text(const std::array<std::uint8_t, N>& a, std::size_t offset, std::size_t width) {
  return std::string(reinterpret_cast<const char*>(a.data()) + offset, width);
}

void write_lines(const fs::path& p, const std::vector<std::string>& lines) {
  std::ofstream out(p, std::ios::binary);
  for (const std::string& l : lines) out << l << "\r\n";
}

// Drops the carriage return that write_lines puts back, so a read followed by a write does not
// double it.
std::vector<std::string> read_lines(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<std::string> lines;
  std::string l;
  while (std::getline(in, l)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

// A scratch directory with a copy of the demo board, and a node directory
// beside it, as tumbserve makes one.
class ServeNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board = root / "board";
    node = root / "node1";
    fs::copy(DEMO_BOARD, board, fs::copy_options::recursive);
    fs::create_directory(node);
  }
  // Runs before the members are destroyed, temp among them. The board directory gets its rights
  // back first, because the walk below has to be able to enter it.
  void TearDown() override {
    std::error_code ec;
    fs::permissions(board, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto& e : fs::recursive_directory_iterator(root, ec))
      fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add, ec);
  }
  // Lines are counted from 1, so number 29 changes index 28. The line must already exist, as the
  // index is not checked.
  void set_dat_line(int number, const std::string& value) {
    std::vector<std::string> lines = read_lines(board / "PCBOARD.DAT");
    lines[number - 1] = value;
    write_lines(board / "PCBOARD.DAT", lines);
  }
  // Must stay declared before root, which is initialized from its path.
  test_support::TempDir temp{"serve_node_test-"};
  fs::path root = temp.path(), board, node;
  std::tm now = at(2024, 3, 9, 14, 5);
};

}  // namespace

TEST(DemoPcboardSys, Fields_AtPcboardsOffsets) {
  std::array<std::uint8_t, 144> sys = demo_pcboard_sys(2, at(2024, 3, 9, 14, 5));
  struct Case {
    std::size_t offset;
    std::string bytes;
    const char* field;
  };
  // Binary numbers take two bytes, low byte first: 14:05 is 14 * 60 + 5 = 845 = 0x034D, stored as
  // 4D 03, and 1024 is stored as 00 04. These strings are built with an explicit length because a
  // bare literal would end at its first zero byte. Bytes 65 to 75 and 111 to 141 are not compared.
  const Case cases[] = {
      {0, "-1", "display"},
      {2, " 0", "printer"},
      {4, " 0", "page bell"},
      {6, "-1", "caller alarm"},
      {8, " ", "sysop flag"},
      {9, "-1", "error corrected"},
      {11, "Y", "graphics"},
      {12, " ", "unnamed text byte"},
      {13, "38400", "DTE speed"},
      {18, "38400", "connect speed: a remote caller"},
      {23, std::string("\x02\x00", 2), "user number"},
      {25, "DEMO           ", "first name"},
      {40, std::string(12, ' '), "unnamed text bytes"},
      {52, std::string("\x4D\x03", 2), "logon minute 845"},
      {54, std::string(2, '\0'), "day adjust"},
      {56, "14:05", "logon time"},
      {61, std::string("\x3C\x00", 2), "time allowed 60"},
      {63, std::string("\x00\x04", 2), "download 1024 K"},
      {76, std::string(2, '\0'), "conference add"},
      {78, std::string(2, '\0'), "credit minutes"},
      {80, "    ", "language"},
      {84, "DEMO CALLER              ", "full name"},
      {109, std::string("\x3C\x00", 2), "minutes left"},
      {142, std::string(2, '\0'), "last conference"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(text(sys, c.offset, c.bytes.size()), c.bytes);
  }
}

TEST(DemoUserRecord, Fields_AtPcboardsOffsets) {
  std::array<std::uint8_t, 400> r = demo_user_record(2, at(2024, 3, 9, 14, 5));
  EXPECT_EQ(text(r, 0, 25), "DEMO CALLER              ");
  EXPECT_EQ(text(r, 49, 12), std::string(12, ' '));  // no password
  // The year keeps only its last two digits: 2024, 3 and 9 give 240309.
  EXPECT_EQ(text(r, 87, 6), "240309");
  EXPECT_EQ(text(r, 93, 5), "14:05");
  EXPECT_EQ(r[98], 'N');
  EXPECT_EQ(r[107], demo_security);
  EXPECT_EQ(r[110], 23);
  EXPECT_EQ(text(r, 183, 2), std::string(2, '\0'));
  EXPECT_EQ(text(r, 185, 6), "000000");
  EXPECT_EQ(r[394], 2);
  EXPECT_EQ(text(r, 115, 8), std::string(8, '\0'));  // nothing downloaded today
}

TEST_F(ServeNodeTest, DemoBoard_CopiedWithTheDemoCallerAddedAsUser2) {
  std::string users_before = bytes_of(board / "USERS");
  // The demo board holds one record, which is why the caller becomes user 2 at offset 400. With
  // another user on that board, the numbers and sizes below would change.
  ASSERT_EQ(users_before.size(), 400u);
  PreparedNode p;
  ASSERT_TRUE(prepare_node(board, node, now, p)) << p.error;
  EXPECT_EQ(p.user_number, 2);
  EXPECT_EQ(p.com_port, 1);
  for (const char* name : {"PCBOARD.DAT", "TUMBRX.CNF", "TUMBRX.HLP", "NODESTAT", "adopt.dat"})
    EXPECT_EQ(bytes_of(node / name), bytes_of(board / name)) << name;
  std::string users = bytes_of(node / "USERS");
  ASSERT_EQ(users.size(), 800u);
  EXPECT_EQ(users.substr(0, 400), users_before);
  std::array<std::uint8_t, 400> demo = demo_user_record(2, now);
  EXPECT_EQ(users.substr(400), std::string(demo.begin(), demo.end()));
  std::array<std::uint8_t, 144> sys = demo_pcboard_sys(2, now);
  EXPECT_EQ(bytes_of(node / "PCBOARD.SYS"), std::string(sys.begin(), sys.end()));
  // The board itself is never written.
  EXPECT_EQ(bytes_of(board / "USERS"), users_before);
  EXPECT_FALSE(fs::exists(board / "PCBOARD.SYS"));
}

TEST_F(ServeNodeTest, UsersFileOutsideTheBoardOrNoPort_Refused) {
  struct Case {
    int line;
    std::string value;
  };
  const Case cases[] = {
      {29, "/srv/bbs/USERS"}, {29, "C:\\PCB\\USERS"}, {29, "..\\USERS"}, {29, "../USERS"}, {29, ""},
      {52, "NONE"},           {52, "COM9"},           {52, "COM0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line) + " " + c.value);
    // Kept and put back after the case, so that each case has just one wrong line.
    std::string original = read_lines(board / "PCBOARD.DAT")[c.line - 1];
    set_dat_line(c.line, c.value);
    PreparedNode p;
    EXPECT_FALSE(prepare_node(board, node, now, p));
    EXPECT_NE(p.error, "");
    // A refusal must come before anything is copied. The cases share this directory, so a leftover
    // would also spoil the next one.
    EXPECT_TRUE(fs::is_empty(node));
    set_dat_line(c.line, original);
  }
}

TEST_F(ServeNodeTest, PortLineInLowerCase_GivesItsPort) {
  set_dat_line(52, "com2");
  PreparedNode p;
  ASSERT_TRUE(prepare_node(board, node, now, p)) << p.error;
  EXPECT_EQ(p.com_port, 2);
}

TEST_F(ServeNodeTest, UsersFileInAnotherCase_TheRecordJoinsThatFile) {
  // Only the file is renamed; PCBOARD.DAT stays as it was. The node keeps the board's spelling,
  // and 800 bytes show that the record was added to this file and not to a new one.
  fs::rename(board / "USERS", board / "users");
  PreparedNode p;
  ASSERT_TRUE(prepare_node(board, node, now, p)) << p.error;
  EXPECT_EQ(fs::file_size(node / "users"), 800u);
  EXPECT_FALSE(fs::exists(node / "USERS"));
}

TEST_F(ServeNodeTest, UsersFileOfBrokenSize_Refused) {
  // 400 + 3 = 403 bytes is no whole number of records, so an added record would start off its
  // boundary.
  std::ofstream(board / "USERS", std::ios::binary | std::ios::app) << "xyz";
  PreparedNode p;
  EXPECT_FALSE(prepare_node(board, node, now, p));
  EXPECT_NE(p.error.find("400-byte"), std::string::npos);
}

TEST_F(ServeNodeTest, ReadOnlyBoard_NodeCopiesAreWritable) {
  for (auto& e : fs::directory_iterator(board))
    fs::permissions(e.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  PreparedNode p;
  ASSERT_TRUE(prepare_node(board, node, now, p)) << p.error;
  // Looks at the mode bits instead of trying a write, so the result is the same when the tests run
  // as root.
  EXPECT_NE(fs::status(node / "TUMBRX.CNF").permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(fs::file_size(node / "USERS"), 800u);
}

TEST(ServeNode, BoardWithoutPcboardDat_Refused) {
  PreparedNode p;
  EXPECT_FALSE(prepare_node("/nonexistent/board", "/nonexistent/node", std::tm{}, p));
  EXPECT_NE(p.error.find("PCBOARD.DAT"), std::string::npos);
}
