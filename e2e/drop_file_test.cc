// The real door as today's BBS hosts hand it a caller with a drop file: each
// host's file written as that host writes it (its name's case, its line ends,
// its quirks) in a node directory with a long path, the door's directory
// holding only the game's files, and the connection as that host passes it.
// Each hand-off plays to an attempt and Q, and ends within 5 s of that host's
// hang-up. Then the security gate, a win's changes for the host, the play
// register keyed by the drop file's name, bad drop files, and the charset
// probe of HVKCHARSET=auto.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "e2e/board_files.h"
#include "e2e/caller_screen.h"
#include "e2e/door_process.h"
#include "e2e/session_checks.h"

namespace {

using Clock = std::chrono::steady_clock;

// A host waits 5 s for a door to go after its hang-up (Synchronet then sends
// SIGTERM, and SIGKILL 5 s later). The door is held to that; the extra second
// is only for a loaded machine's scheduling between the hang-up and waitpid.
constexpr Millis host_patience(5000);
constexpr Millis scheduling_margin(1000);

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

std::string regex_quoted(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// The caller's screen once the door has finished drawing it.
CallerScreen screen_of(DoorProcess& door, CallerCharset charset = CallerCharset::cp437) {
  settle(door);
  CallerScreen s;
  s.charset = charset;
  screen_feed(s, door.telnet ? without_telnet(door.received) : door.received);
  return s;
}

// How a host says the caller has gone.
enum class HangUp {
  connection_closed,             // the socket closes (Synchronet and WWIV socket modes, Magicka)
  stdin_closed,                  // the pipes close (Icy Board)
  pty_closed,                    // the pty master closes: the kernel's SIGHUP, then EOF (WWIV STDIO, Mystic, Magicka)
  sighup_pty_left_open,          // SIGHUP alone, the pty still open and writable (ENiGMA)
  sighup_then_sigterm,           // SIGHUP, SIGTERM 0.5 s later (Synchronet standard I/O)
  connection_closed_and_sighup,  // the connection ends and SIGHUP comes at once (ENiGMA io: socket)
};

void hang_up_as(DoorProcess& door, HangUp how) {
  switch (how) {
    case HangUp::connection_closed:
    case HangUp::stdin_closed:
    case HangUp::pty_closed: hang_up(door); break;
    case HangUp::sighup_pty_left_open: kill(door.pid, SIGHUP); break;
    case HangUp::sighup_then_sigterm: {
      kill(door.pid, SIGHUP);
      auto at = Clock::now() + Millis(500);
      while (Clock::now() < at) pump(door, Millis(20));
      kill(door.pid, SIGTERM);  // harmless on a door that has ended and is not yet reaped
      break;
    }
    case HangUp::connection_closed_and_sighup:
      hang_up(door);
      kill(door.pid, SIGHUP);
      break;
  }
}

// How the command line names the drop file.
enum class Named {
  file_path,        // its full path (%f, {dropFilePath}, %E, %P...)
  directory,        // the directory holding it, no trailing slash ({dropFileDir})
  directory_slash,  // the directory with a trailing slash (%n)
  file_name,        // its name alone, in the door's directory (Icy Board)
};

constexpr const char* lf = "\n";
constexpr const char* crlf = "\r\n";

// One host's hand-off: its file and where, the connection, the hang-up.
struct HostCase {
  const char* name;
  const char* file_name;  // as the host writes it
  const char* eol;
  std::vector<std::string> door32;  // DOOR32.SYS's eleven lines; empty: a DOOR.SYS
  bool icy_door_sys;                // a DOOR.SYS of Icy Board's 51 lines
  const char* node_dir;             // under the hosts' directory; nullptr: the door's directory
  Named named;
  CallerLine line;
  const char* com1;  // HVKCOM1: nullptr the line kind's own, "" unset
  int door_fd;       // the socket's descriptor for socket lines
  int stray_fd;      // a socket left open that is not the line; -1 none
  HangUp hang_up;
  const char* caller;  // the name the door takes from the file
  int node;
  int minutes;        // the time left the file gives
  const char* board;  // the board Q returns to; nullptr: not checked
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> door32(const char* comm, const char* handle, const char* baud, const char* board,
                                const char* real, const char* alias, const char* security, const char* time,
                                const char* node) {
  return {comm, handle, baud, board, "1", real, alias, security, time, "1", node};
}

const std::vector<HostCase>& host_cases() {
  static const std::vector<HostCase> cases = {
      // Synchronet, I/O "Socket": the loopback socket on line 2, stdin and
      // stdout /dev/null, LF ends, upper-case name.
      {"SynchronetSocket", "DOOR32.SYS", lf,
       door32("2", "9", "38400", "Synchronet BBS for Linux  Version 3.22a", "Sam Sysop", "Sam", "20", "120", "2"),
       false, "sbbs/node2", Named::file_path, CallerLine::host_socket, nullptr, 9, -1, HangUp::connection_closed,
       "Sam Sysop", 2, 120, "Synchronet BBS for Linux  Version 3.22a"},
      // Synchronet, standard I/O with the 52-line DOOR.SYS in the node
      // directory that %n names.
      {"SynchronetStandardIoDoorSys",
       "DOOR.SYS",
       lf,
       {},
       false,
       "sbbs/node5",
       Named::directory_slash,
       CallerLine::stdio_pty,
       nullptr,
       -1,
       -1,
       HangUp::sighup_then_sigterm,
       "Sam Sysop",
       5,
       120,
       nullptr},
      // ENiGMA, io: stdio: line 2 -1, line 9 always 546, CR LF.
      {"EnigmaStdio", "door32.sys", crlf,
       door32("2", "-1", "115200", "The Tumbler's Den", "Sys Op", "sysop1", "20", "546", "3"), false,
       "enigma-bbs/drop/node3", Named::file_path, CallerLine::stdio_pty, nullptr, -1, -1, HangUp::sighup_pty_left_open,
       "Sys Op", 3, 546, "The Tumbler's Den"},
      // ENiGMA, io: socket: the door connects to the port it is given, still
      // under a pty; {dropFileDir} names the directory.
      {"EnigmaSocket", "door32.sys", crlf,
       door32("2", "-1", "115200", "The Tumbler's Den", "Sys Op", "sysop1", "20", "546", "4"), false,
       "enigma-bbs/drop/node4", Named::directory, CallerLine::connect_tcp, nullptr, -1, -1,
       HangUp::connection_closed_and_sighup, "Sys Op", 4, 546, "The Tumbler's Den"},
      // WWIV "DOOR32 (Socket)": the caller's raw telnet socket on fd 4, line 1
      // always 0, line 9 in seconds (15180 s = 253 minutes), LF.
      {"WwivSocket", "door32.sys", lf,
       door32("0", "4", "38400", "WWIV 5.9.0", "Sam Sysop", "SYSOP", "20", "15180", "6"), false, "wwiv/e/6/temp",
       Named::file_path, CallerLine::host_telnet, nullptr, 4, -1, HangUp::connection_closed, "Sam Sysop", 6, 253,
       "WWIV 5.9.0"},
      // WWIV "STDIO": a cooked pty, but the caller's socket is inherited as fd
      // 4 too and line 2 still names it; with HVKCOM1 unset the terminal on
      // stdio wins and the socket stays WWIV's.
      {"WwivStdio", "door32.sys", lf, door32("0", "4", "38400", "WWIV 5.9.0", "Sam Sysop", "SYSOP", "20", "15180", "7"),
       false, "wwiv/e/7/temp", Named::file_path, CallerLine::stdio_pty, "", -1, 4, HangUp::pty_closed, "Sam Sysop", 7,
       253, "WWIV 5.9.0"},
      // Mystic 1.10: line 2 0 (stdin), the node's pty set back to cooked, LF.
      {"Mystic", "door32.sys", lf, door32("2", "0", "38400", "Mystic 1.10", "Sam Sysop", "Sam", "20", "120", "8"),
       false, "mystic/temp8", Named::file_path, CallerLine::stdio_pty, nullptr, -1, -1, HangUp::pty_closed, "Sam Sysop",
       8, 120, "Mystic 1.10"},
      // Magicka, stdio = true: a pty of its own; line 2 names the caller's
      // socket, which the door does not have open.
      {"MagickaStdio", "door32.sys", crlf,
       door32("2", "7", "38400", "Magicka 0.14", "Sam Sysop", "sam", "20", "120", "9"), false, "magicka/node9",
       Named::file_path, CallerLine::stdio_pty, nullptr, -1, -1, HangUp::pty_closed, "Sam Sysop", 9, 120,
       "Magicka 0.14"},
      // Magicka, stdio = false: the caller's raw telnet socket, named on line 2;
      // the wrapper script sets HVKCOM1=telnet.
      {"MagickaSocket", "door32.sys", crlf,
       door32("2", "5", "38400", "Magicka 0.14", "Sam Sysop", "sam", "20", "120", "10"), false, "magicka/node10",
       Named::file_path, CallerLine::host_telnet, nullptr, 5, -1, HangUp::connection_closed, "Sam Sysop", 10, 120,
       "Magicka 0.14"},
      // Icy Board: pipes, the file in the door's own directory, 0 / 0, CR LF.
      {"IcyBoard", "door32.sys", crlf,
       door32("0", "0", "57600", "Icy Board 0.1.2", "Sam Sysop", "Sam", "20", "60", "11"), false, nullptr,
       Named::file_name, CallerLine::stdio_pipes, "", -1, -1, HangUp::stdin_closed, "Sam Sysop", 11, 60,
       "Icy Board 0.1.2"},
      // Icy Board's 51-line DOOR.SYS.
      {"IcyBoardDoorSys",
       "DOOR.SYS",
       crlf,
       {},
       true,
       nullptr,
       Named::file_name,
       CallerLine::stdio_pipes,
       "",
       -1,
       -1,
       HangUp::stdin_closed,
       "Sam Sysop",
       12,
       60,
       nullptr},
  };
  return cases;
}

class DropFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = make_temp_dir("tumbrx-e2e-drop");
    // The hosts' directories under one long enough that every node directory
    // is over 60 characters, whatever the temporary directory is.
    std::string hosts = "bbs";
    while ((root_ / hosts).string().size() < 50) hosts += "-x";
    hosts_ = root_ / hosts;
    door_dir_ = hosts_ / "doors" / "tumbrix";
    copy_game_files(door_dir_);
    write_game_config(0);
  }
  void TearDown() override {
    if (!HasFailure()) remove_board(root_);
    else std::printf("the directories are kept in %s\n", root_.c_str());
  }

  // Three guesses an attempt, hints on, no lock, no award, two attempts, no
  // security limit unless given.
  void write_game_config(int security_limit) {
    write_config(door_dir_, {"INTERRUPT", "a golden tumbler", "0", "9", "3", "WINNERS.TXT", "N", "Y",
                             std::to_string(security_limit), "2", ""});
  }

  fs::path node_dir(const char* under_hosts) {
    if (!under_hosts) return door_dir_;
    fs::path dir = hosts_ / under_hosts;
    fs::create_directories(dir);
    EXPECT_GT(dir.string().size(), 60u) << "the node directory's path is meant to be long: " << dir;
    return dir;
  }

  // The file as the host writes it; returns its bytes.
  std::string write_drop_file(const HostCase& c, const fs::path& dir, const std::vector<std::string>& lines) {
    std::string bytes = lines_text(lines, c.eol);
    write_file(dir / c.file_name, bytes);
    return bytes;
  }

  std::vector<std::string> lines_of(const HostCase& c, const fs::path& dir) {
    if (!c.door32.empty()) return c.door32;
    DoorSysCaller caller;
    caller.name = c.caller;
    caller.node = c.node;
    caller.minutes_left = c.minutes;
    caller.node_dir = dir.string() + "/";
    return door_sys_lines(caller, c.icy_door_sys);
  }

  DoorLaunch launch_of(const HostCase& c, const fs::path& dir) {
    DoorLaunch launch;
    launch.line = c.line;
    launch.com1 = c.com1;
    launch.door_fd = c.door_fd;
    launch.stray_socket_fd = c.stray_fd;
    // A pty's door finds the host's own terminal type (ENiGMA's is xterm) and
    // no console setting.
    if (c.line == CallerLine::stdio_pty || c.line == CallerLine::connect_tcp) launch.env = {"TERM=xterm"};
    // HVKCONSOLE unset, as hosts leave it, but where ENiGMA's pty is the
    // door's terminal while the caller is on the connection: the sysop's
    // screen would rightly take that pty.
    launch.console = c.line == CallerLine::connect_tcp ? "none" : nullptr;
    switch (c.named) {
      case Named::file_path: launch.args = {"TUMBRX.CNF", (dir / c.file_name).string()}; break;
      case Named::directory: launch.args = {"TUMBRX.CNF", dir.string()}; break;
      case Named::directory_slash: launch.args = {"TUMBRX.CNF", dir.string() + "/"}; break;
      case Named::file_name: launch.args = {"TUMBRX.CNF", c.file_name}; break;
    }
    return launch;
  }

  void start(DoorProcess& door, const DoorLaunch& launch) {
    std::string why;
    ASSERT_TRUE(start_door(door, door_dir_, launch, why)) << why;
  }

  // Neither of the files a PCBoard run writes back appears anywhere.
  void expect_no_pcboard_files() {
    for (const char* name : {"PCBOARD.SYS", "USERS"})
      for (const fs::path& p : files_named(root_, name)) ADD_FAILURE() << "the door made " << p;
  }

  std::vector<std::string> caller_log(int node) { return crlf_lines(door_dir_ / ("CALLER" + std::to_string(node))); }

  fs::path root_;
  fs::path hosts_;
  fs::path door_dir_;
};

// A hung-up caller's last lines in a node's caller log: Minutes Used, the Off
// line with today's date, the time and the node (a drop-file run counts as a
// network of nodes), and the row of asterisks.
void expect_node_logged_off(const std::vector<std::string>& lines, int node, const std::string& name) {
  ASSERT_GE(lines.size(), 3u) << joined(lines);
  EXPECT_TRUE(std::regex_match(lines[lines.size() - 3], std::regex("      Minutes Used: [0-9]+ *"))) << joined(lines);
  const std::regex off(regex_quoted(today_mmddyy()) + " \\([0-2][0-9]:[0-5][0-9]\\) \\(" + std::to_string(node) +
                       "\\) " + regex_quoted(name) + " Off Abnormally *");
  EXPECT_TRUE(std::regex_match(lines[lines.size() - 2], off)) << joined(lines);
  EXPECT_EQ(lines.back(), std::string(62, '*'));
}

// The keys a caller's terminal sends for Enter: a telnet client's CR NUL.
std::string enter_on(const DoorProcess& door) { return door.telnet ? std::string("\r\0", 2) : std::string("\r"); }

class HostHandOffTest : public DropFileTest, public ::testing::WithParamInterface<HostCase> {};

TEST_P(HostHandOffTest, TitleMenuAttemptAndQ_EndWithExitZeroAndNothingForTheHostToUndo) {
  const HostCase& c = GetParam();
  const fs::path dir = node_dir(c.node_dir);
  const std::string drop_before = write_drop_file(c, dir, lines_of(c, dir));
  termios host_modes{};
  DoorLaunch launch = launch_of(c, dir);
  launch.set_up_terminal = [&host_modes](int terminal) { return tcgetattr(terminal, &host_modes) == 0; };
  const bool on_pty = c.line == CallerLine::stdio_pty;

  DoorProcess door;
  start(door, launch);
  const std::string enter = enter_on(door);
  ASSERT_SEES(door, "Press (Enter) to continue:");
  expect_title_screen(screen_of(door));
  if (on_pty) {
    termios during{};
    ASSERT_EQ(tcgetattr(door.to_door, &during), 0);
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO)) << "the host's cooked pty was not put into raw mode";
  }

  ASSERT_TRUE(send_keys(door, enter));
  ASSERT_SEES(door, "Your Command, ");
  {
    CallerScreen s = screen_of(door);
    EXPECT_EQ(screen_row(s, 5), "(A) Attempt to Break the Vault.") << screen_dump(s);
    if (c.board) {
      EXPECT_EQ(screen_row(s, 7), std::string("(Q) Return to ") + c.board + ".");
    }
    // The time left as the file gives it (WWIV's seconds as minutes); a
    // minute may pass during the start.
    std::smatch m;
    const std::string text = door.plain;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("used, ([0-9]+) left\\) Your Command, "))) << received_tail(door);
    int left = std::stoi(m[1]);
    EXPECT_TRUE(left == c.minutes || left == c.minutes - 1) << "time left " << left << ", the file gives " << c.minutes;
  }
  if (on_pty) {
    // A key the menu does not know: the door echoes it once, and the pty must
    // not echo it as well.
    const std::size_t from = door.plain.size();
    ASSERT_TRUE(send_keys(door, "Z" + enter));
    ASSERT_SEES(door, "Press (Enter) to continue:");
    const std::string echoed = door.plain.substr(from, door.mark - from);
    EXPECT_EQ(std::count(echoed.begin(), echoed.end(), 'Z'), 1) << "the caller saw [" << echoed << "]";
    ASSERT_TRUE(send_keys(door, enter));
    ASSERT_SEES(door, "Your Command, ");
  }

  ASSERT_TRUE(send_keys(door, "A" + enter));
  ASSERT_SEES(door, "Enter digit number one   : ");
  {
    CallerScreen s = screen_of(door);
    EXPECT_EQ(screen_text(s, 1, 7, static_cast<int>(std::string(c.caller).size())), c.caller) << screen_dump(s);
    EXPECT_EQ(screen_text(s, 25, 1, 8), "┌─────┬─");
  }
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(send_keys(door, "0" + enter));
  ASSERT_SEES(door, "Want to try again: (Enter)=yes?");
  ASSERT_TRUE(send_keys(door, "N" + enter));
  ASSERT_SEES(door, "The correct combination was: ");
  ASSERT_SEES(door, "Press (Enter) to continue:");
  ASSERT_TRUE(send_keys(door, enter));
  ASSERT_SEES(door, "Your Command, ");
  ASSERT_TRUE(send_keys(door, "Q" + enter));
  ASSERT_SEES(door, "Returning to: ");
  if (c.board) {
    ASSERT_SEES(door, std::string(c.board) + ", please wait...");
  }
  ASSERT_TRUE(wait_exit(door, Millis(10000))) << "the door did not end after Q\n" << received_tail(door);
  EXPECT_EQ(door.exit_code, 0) << door_stderr(door) << received_tail(door);

  if (on_pty || c.line == CallerLine::connect_tcp) {
    const std::string& terminal = on_pty ? door.received : door.terminal_received;
    EXPECT_EQ(terminal.find("\x1B[?1049h"), std::string::npos) << "the sysop's screen was set up on the pty";
    EXPECT_EQ(terminal.find("\x1B[?1h"), std::string::npos) << "the sysop's screen was set up on the pty";
  }
  if (on_pty) {
    termios after{};
    ASSERT_EQ(tcgetattr(door.to_door, &after), 0);
    EXPECT_EQ(after.c_lflag, host_modes.c_lflag) << "the pty's local modes were not put back";
    EXPECT_EQ(after.c_iflag, host_modes.c_iflag) << "the pty's input modes were not put back";
    EXPECT_EQ(after.c_oflag, host_modes.c_oflag) << "the pty's output modes were not put back";
    EXPECT_TRUE((after.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO) && (after.c_oflag & ONLCR));
  }
  if (c.stray_fd >= 0) {
    EXPECT_EQ(stray_received(door), "") << "the door wrote to the socket that is not its line";
  }

  expect_no_pcboard_files();
  EXPECT_EQ(read_file(dir / c.file_name), drop_before) << "the drop file changed";
  EXPECT_FALSE(fs::exists(door_dir_ / "TUMBRX.UPG")) << read_file(door_dir_ / "TUMBRX.UPG");
  std::vector<std::string> log = caller_log(c.node);
  expect_log_lines_are_62_columns(log);
  EXPECT_GE(index_of(log, logged(std::string(c.caller) + " used 1 attempt(s)")), 0) << joined(log);
  expect_played_today(door_dir_, upper(c.caller));
}

TEST_P(HostHandOffTest, HostsHangUpMidAttempt_EndsTheCallWithinFiveSeconds) {
  const HostCase& c = GetParam();
  const fs::path dir = node_dir(c.node_dir);
  write_drop_file(c, dir, lines_of(c, dir));
  DoorProcess door;
  start(door, launch_of(c, dir));
  const std::string enter = enter_on(door);
  ASSERT_SEES(door, "Press (Enter) to continue:");
  ASSERT_TRUE(send_keys(door, enter));
  ASSERT_SEES(door, "Your Command, ");
  ASSERT_TRUE(send_keys(door, "A" + enter));
  ASSERT_SEES(door, "Enter digit number one   : ");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(send_keys(door, "0" + enter));
  ASSERT_SEES(door, "Want to try again: (Enter)=yes?");

  auto gone = Clock::now();
  hang_up_as(door, c.hang_up);
  bool ended = wait_exit(door, host_patience + scheduling_margin, false);
  auto took = std::chrono::duration_cast<Millis>(Clock::now() - gone);
  if (!ended) {
    bool later = wait_exit(door, Millis(20000));
    ADD_FAILURE() << "the door was still running " << took.count() << " ms after the host's hang-up; it "
                  << (later ? "ended later" : "never ended") << "\nreceived last:\n"
                  << received_tail(door, 300) << "\nstderr:\n"
                  << door_stderr(door);
    return;
  }
  EXPECT_EQ(door.exit_code, 0) << door_stderr(door);
  std::vector<std::string> log = caller_log(c.node);
  expect_log_lines_are_62_columns(log);
  EXPECT_GE(index_of(log, logged("Carrier Lost ...")), 0) << joined(log);
  expect_node_logged_off(log, c.node, c.caller);
  expect_played_today(door_dir_, upper(c.caller));
  expect_no_pcboard_files();
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostHandOffTest, ::testing::ValuesIn(host_cases()),
                         [](const ::testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

// The game's security gate on the level the drop file gives: the limit and
// above are turned away (TUMBRX.MAX shown), below it plays.
struct GateCase {
  const char* name;
  bool door_sys;   // a DOOR.SYS on stdio pipes, else a DOOR32.SYS on a socket
  bool icy_board;  // the DOOR.SYS is Icy Board's 51 lines: the level on line 14
  int level;
  bool refused;
};

void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }

class SecurityGateTest : public DropFileTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(SecurityGateTest, LevelAtOrAboveTheLimit_IsTurnedAway_BelowItPlays) {
  const GateCase& c = GetParam();
  write_game_config(100);
  write_file(door_dir_ / "TUMBRX.MAX", "The vault is closed to callers of your standing.\r\n");
  const fs::path dir = node_dir("sbbs/node1");
  DoorLaunch launch;
  if (c.door_sys) {
    DoorSysCaller caller;
    caller.security = c.level;
    write_file(dir / "DOOR.SYS", lines_text(door_sys_lines(caller, c.icy_board), crlf));
    launch.line = CallerLine::stdio_pipes;
    launch.com1 = "";
    launch.args = {"TUMBRX.CNF", (dir / "DOOR.SYS").string()};
  } else {
    write_file(dir / "DOOR32.SYS", lines_text(door32("2", "9", "38400", "Synchronet", "Sam Sysop", "Sam",
                                                     std::to_string(c.level).c_str(), "120", "1"),
                                              lf));
    launch.line = CallerLine::host_socket;
    launch.door_fd = 9;
    launch.args = {"TUMBRX.CNF", (dir / "DOOR32.SYS").string()};
  }
  DoorProcess door;
  start(door, launch);
  if (c.refused) {
    ASSERT_SEES(door, "The vault is closed to callers of your standing.");
    ASSERT_SEES(door, "Press (Enter) to continue:");
    ASSERT_TRUE(send_keys(door, "\r"));
    ASSERT_TRUE(wait_exit(door, Millis(10000))) << received_tail(door);
    EXPECT_EQ(door.exit_code, 0) << door_stderr(door);
    EXPECT_EQ(door.plain.find("Your Command"), std::string::npos) << "a refused caller reached the menu";
    std::vector<std::string> log = caller_log(1);
    EXPECT_GE(index_of(log, logged("Sam Sysop ejected because of sec. level")), 0) << joined(log);
  } else {
    ASSERT_SEES(door, "Press (Enter) to continue:");
    ASSERT_TRUE(send_keys(door, "\r"));
    ASSERT_SEES(door, "Your Command, ");
    EXPECT_EQ(door.plain.find("The vault is closed"), std::string::npos);
    ASSERT_TRUE(send_keys(door, "Q\r"));
    ASSERT_TRUE(wait_exit(door, Millis(10000))) << received_tail(door);
    EXPECT_EQ(door.exit_code, 0) << door_stderr(door);
  }
  expect_no_pcboard_files();
}

INSTANTIATE_TEST_SUITE_P(Levels, SecurityGateTest,
                         ::testing::Values(GateCase{"Door32AtTheLimit", false, false, 100, true},
                                           GateCase{"Door32Sysop255", false, false, 255, true},
                                           GateCase{"Door32BelowTheLimit", false, false, 99, false},
                                           GateCase{"DoorSysAtTheLimit", true, false, 100, true},
                                           GateCase{"DoorSysBelowTheLimit", true, false, 99, false},
                                           GateCase{"IcyDoorSysAtTheLimit", true, true, 100, true},
                                           GateCase{"IcyDoorSysBelowTheLimit", true, true, 99, false}),
                         [](const ::testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

// A win with TUMBRX.ADJ changes the caller's level and expiry, which no host
// reads back from the door: each change is a line of TUMBRX.UPG and of the
// caller log, and a DOOR.SYS gets its lines 15 and 25 rewritten as hosts read
// them, every other byte kept.
struct WinCase {
  const char* name;
  const char* file_name;
  const char* eol;
  bool door_sys;
  bool icy_board;
  const char* old_expiry;  // as TUMBRX.UPG writes it
};

void PrintTo(const WinCase& c, std::ostream* os) { *os << c.name; }

class WinTest : public DropFileTest, public ::testing::WithParamInterface<WinCase> {};

TEST_P(WinTest, WinWithAnUpgrade_IsWrittenForTheHostToApply) {
  const WinCase& c = GetParam();
  write_file(door_dir_ / "TUMBRX.CMB", "3\r\n7\r\n5\r\n");
  write_file(door_dir_ / "TUMBRX.ADJ", "30\r\n95\r\n");  // 30 days from today, level 95
  const fs::path dir = node_dir("sbbs/node3");
  std::vector<std::string> lines;
  if (c.door_sys) {
    DoorSysCaller caller;
    caller.node = 3;
    caller.node_dir = dir.string() + "/";
    lines = door_sys_lines(caller, c.icy_board);
  } else {
    lines = door32("2", "-1", "38400", "Synchronet", "Sam Sysop", "Sam", "20", "120", "3");
  }
  const std::string before = lines_text(lines, c.eol);
  write_file(dir / c.file_name, before);
  DoorLaunch launch;
  launch.line = CallerLine::stdio_pipes;
  launch.com1 = "";
  launch.args = {"TUMBRX.CNF", (dir / c.file_name).string()};
  DoorProcess door;
  start(door, launch);
  ASSERT_SEES(door, "Press (Enter) to continue:");
  ASSERT_TRUE(send_keys(door, "\r"));
  ASSERT_SEES(door, "Your Command, ");
  ASSERT_TRUE(send_keys(door, "A\r"));
  ASSERT_SEES(door, "Enter digit number one   : ");
  ASSERT_TRUE(send_keys(door, "3\r7\r5\r"));
  ASSERT_SEES(door, "That's right!, You've broke into the vault!");
  ASSERT_TRUE(wait_exit(door, Millis(10000))) << received_tail(door);
  EXPECT_EQ(door.exit_code, 0) << door_stderr(door);

  const std::string new_expiry = date_in_days(30, '-');
  const std::vector<std::string> changes = {"security level 20 -> 95",
                                            std::string("expiry date ") + c.old_expiry + " -> " + new_expiry};
  const std::string upg = read_file(door_dir_ / "TUMBRX.UPG");
  std::vector<std::string> upg_lines = split_lines(upg, crlf);
  EXPECT_EQ(upg_lines.size(), changes.size()) << upg;
  EXPECT_EQ(upg.find('\n'), upg.find("\r\n") + 1) << "TUMBRX.UPG lines end in CR LF";
  for (const std::string& change : changes) {
    const std::regex line(regex_quoted(today_mmddyy()) +
                          " [0-2][0-9]:[0-5][0-9] node 3 Sam Sysop: " + regex_quoted(change));
    EXPECT_TRUE(std::any_of(upg_lines.begin(), upg_lines.end(),
                            [&line](const std::string& l) { return std::regex_match(l, line); }))
        << "no TUMBRX.UPG line for \"" << change << "\":\n"
        << upg;
  }
  std::vector<std::string> log = caller_log(3);
  for (const std::string& change : changes)
    EXPECT_GE(index_of(log, logged("To apply on the host: " + change)), 0) << joined(log);

  if (c.door_sys) {
    // Lines 15 and 25 of the 52-line layout; Icy Board's file holds them a line early.
    const int shift = c.icy_board ? 1 : 0;
    std::vector<std::string> expected = lines;
    expected[14 - shift] = "95";
    expected[24 - shift] = date_in_days(30, '/');
    EXPECT_EQ(read_file(dir / c.file_name), lines_text(expected, c.eol)) << "DOOR.SYS as the host reads it back";
  } else {
    EXPECT_EQ(read_file(dir / c.file_name), before) << "DOOR32.SYS is the host's and carries nothing back";
  }
  expect_no_pcboard_files();
}

INSTANTIATE_TEST_SUITE_P(Files, WinTest,
                         ::testing::Values(WinCase{"Door32Sys", "door32.sys", crlf, false, false, "none"},
                                           WinCase{"SynchronetDoorSys", "DOOR.SYS", lf, true, false, "12-31-99"},
                                           WinCase{"IcyBoardDoorSys", "DOOR.SYS", crlf, true, true, "12-31-99"}),
                         [](const ::testing::TestParamInfo<WinCase>& info) { return std::string(info.param.name); });

// The played-today register is keyed by the name the drop file gives (the
// alias of line 7 when line 6 is blank): the same name is refused the same
// day, another plays.
TEST_F(DropFileTest, PlayRegister_KeyedByTheDropFilesName) {
  const fs::path dir = node_dir("enigma-bbs/drop/node1");
  const auto call = [&](const char* real, const char* alias) {
    write_file(dir / "door32.sys",
               lines_text(door32("2", "-1", "115200", "The Tumbler's Den", real, alias, "20", "546", "1"), crlf));
    DoorLaunch launch;
    launch.line = CallerLine::stdio_pipes;
    launch.com1 = "";
    launch.args = {"TUMBRX.CNF", (dir / "door32.sys").string()};
    return launch;
  };

  {
    DoorProcess first;
    start(first, call("Sam Sysop", "sysop1"));
    ASSERT_SEES(first, "Press (Enter) to continue:");
    ASSERT_TRUE(send_keys(first, "\r"));
    ASSERT_SEES(first, "Your Command, Sam? ");
    ASSERT_TRUE(send_keys(first, "A\r"));
    ASSERT_SEES(first, "Enter digit number one   : ");
    ASSERT_TRUE(send_keys(first, "0\r0\r0\r"));
    ASSERT_SEES(first, "Want to try again: (Enter)=yes?");
    ASSERT_TRUE(send_keys(first, "N\r"));
    ASSERT_SEES(first, "The correct combination was: ");
    ASSERT_SEES(first, "Press (Enter) to continue:");
    ASSERT_TRUE(send_keys(first, "\r"));
    ASSERT_SEES(first, "Your Command, Sam? ");
    ASSERT_TRUE(send_keys(first, "Q\r"));
    ASSERT_TRUE(wait_exit(first, Millis(10000))) << received_tail(first);
    EXPECT_EQ(first.exit_code, 0) << door_stderr(first);
    expect_played_today(door_dir_, "SAM SYSOP");
  }
  // The same name again, once as the real name and once as the alias of a
  // file whose real name is blank.
  for (const auto& [real, alias] : {std::pair{"Sam Sysop", "sysop1"}, std::pair{"", "Sam Sysop"}}) {
    DoorProcess again;
    start(again, call(real, alias));
    ASSERT_SEES(again, "You've already played today, Sam. Please try again tomorrow!");
    ASSERT_SEES(again, "Press (Enter) to continue:");
    ASSERT_TRUE(send_keys(again, "\r"));
    ASSERT_TRUE(wait_exit(again, Millis(10000))) << received_tail(again);
    EXPECT_EQ(again.exit_code, 0) << door_stderr(again);
    EXPECT_EQ(again.plain.find("Your Command"), std::string::npos) << "line 6 [" << real << "]";
  }
  std::vector<std::string> log = caller_log(1);
  EXPECT_GE(index_of(log, logged("Sam Sysop had already played today!")), 0) << joined(log);
  {
    DoorProcess other;
    start(other, call("Jane Roe", "jroe"));
    ASSERT_SEES(other, "Press (Enter) to continue:");
    ASSERT_TRUE(send_keys(other, "\r"));
    ASSERT_SEES(other, "Your Command, Jane? ");
    ASSERT_TRUE(send_keys(other, "Q\r"));
    ASSERT_TRUE(wait_exit(other, Millis(10000))) << received_tail(other);
    EXPECT_EQ(other.exit_code, 0) << door_stderr(other);
  }
  expect_no_pcboard_files();
}

// A drop file the door cannot run on ends the run at once with exit code 99
// and a message that names the file and the line, on the caller's screen or
// in $door.err; never the 15-second pause (there is no sysop's screen).
struct BadFileCase {
  const char* name;
  bool door_sys;
  int line;              // the line the message names, counted from 1
  int keep_lines;        // the file cut to this many lines; 0 keeps them all
  const char* replaced;  // line's new text when the file is not cut
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

class BadDropFileTest : public DropFileTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadDropFileTest, BadDropFile_EndsAtOnceWithExit99NamingTheFileAndLine) {
  const BadFileCase& c = GetParam();
  const fs::path dir = node_dir("mystic/temp1");
  const char* file_name = c.door_sys ? "DOOR.SYS" : "door32.sys";
  std::vector<std::string> lines = c.door_sys
                                       ? door_sys_lines(DoorSysCaller{})
                                       : door32("2", "0", "38400", "Mystic 1.10", "Sam Sysop", "Sam", "20", "120", "1");
  if (c.keep_lines > 0) lines.resize(static_cast<std::size_t>(c.keep_lines));
  else lines[static_cast<std::size_t>(c.line - 1)] = c.replaced;
  const fs::path file = dir / file_name;
  write_file(file, lines_text(lines, lf));
  DoorLaunch launch;
  launch.line = CallerLine::stdio_pipes;
  launch.com1 = "";
  launch.args = {"TUMBRX.CNF", file.string()};
  DoorProcess door;
  auto started = Clock::now();
  start(door, launch);
  // Well short of the 15-second pause, and generous for a loaded machine.
  const bool ended = wait_exit(door, Millis(10000));
  auto took = std::chrono::duration_cast<Millis>(Clock::now() - started);
  EXPECT_TRUE(ended) << "the door was still running 10 s after a bad drop file (it was killed)\n"
                     << received_tail(door);
  if (ended) {
    EXPECT_EQ(door.exit_code, 99) << door_stderr(door);
  }
  wait_closed(door, Millis(1000));
  // "Error: Drop file line N, why: path", the path as the command line gave it.
  const std::string message = "Error: Drop file line " + std::to_string(c.line) + ", ";
  const std::string err = read_file(door_dir_ / "$door.err");
  EXPECT_TRUE(door.plain.find(message) != std::string::npos || err.find(message) != std::string::npos)
      << "no \"" << message << "\" for the caller or in $door.err (" << took.count() << " ms)\n$door.err:\n"
      << err << "\nthe caller saw:\n"
      << received_tail(door);
  EXPECT_NE(err.find(": " + file.string().substr(0, 40)), std::string::npos) << err;
  EXPECT_EQ(door.plain.find("Your Command"), std::string::npos);
  EXPECT_EQ(door.received.find("\x1B]0;"), std::string::npos) << "the file's control bytes reached the caller";
  expect_no_pcboard_files();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BadDropFileTest,
    ::testing::Values(BadFileCase{"Door32CutBeforeTheLevel", false, 8, 7, nullptr},
                      BadFileCase{"Door32EscapeInTheName", false, 6, 0, "Sam \x1B]0;owned\x07Sysop"},
                      BadFileCase{"Door32LevelNotANumber", false, 8, 0, "twenty"},
                      BadFileCase{"Door32LevelAbove255", false, 8, 0, "256"},
                      BadFileCase{"Door32NegativeTime", false, 9, 0, "-5"},
                      BadFileCase{"DoorSysCutBeforeTheLevel", true, 15, 14, nullptr},
                      BadFileCase{"DoorSysEscapeInTheName", true, 10, 0, "Sam \x1B]0;owned\x07Sysop"},
                      BadFileCase{"DoorSysTimeOver32767Minutes", true, 19, 0, "40000"}),
    [](const ::testing::TestParamInfo<BadFileCase>& info) { return std::string(info.param.name); });

// HVKCHARSET=auto asks the caller's terminal with CR, a two-byte UTF-8
// character and ESC[6n: column 2 is a UTF-8 terminal, column 3 or no answer
// within about half a second code page 437. The probe is wiped, the answer is
// never taken as keys.
struct ProbeCase {
  const char* name;
  const char* answer;  // nullptr: the terminal never answers
  CallerCharset charset;
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class CharsetProbeTest : public DropFileTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(CharsetProbeTest, AutoCharset_TheTerminalsAnswerChoosesTheBytes) {
  const ProbeCase& c = GetParam();
  const fs::path dir = node_dir("sbbs/node1");
  write_file(dir / "DOOR32.SYS",
             lines_text(door32("2", "9", "38400", "Synchronet", "Sam Sysop", "Sam", "20", "120", "1"), lf));
  DoorLaunch launch;
  launch.line = CallerLine::host_socket;
  launch.door_fd = 9;
  launch.charset = "auto";
  launch.args = {"TUMBRX.CNF", (dir / "DOOR32.SYS").string()};
  DoorProcess door;
  start(door, launch);
  ASSERT_TRUE(expect_bytes(door, "\x1B[6n")) << "no cursor position request\n" << received_tail(door);
  auto asked = Clock::now();
  const std::size_t at = door.received.find("\x1B[6n");
  ASSERT_GE(at, 3u) << received_tail(door);
  const unsigned char lead = static_cast<unsigned char>(door.received[at - 2]);
  const unsigned char trail = static_cast<unsigned char>(door.received[at - 1]);
  EXPECT_TRUE(door.received[at - 3] == '\r' && lead >= 0xC2 && lead <= 0xDF && (trail & 0xC0) == 0x80)
      << "the probe is not CR and a two-byte UTF-8 character:\n"
      << received_tail(door);
  if (c.answer) {
    ASSERT_TRUE(send_keys(door, c.answer));
  }

  ASSERT_SEES(door, "Press (Enter) to continue:");
  if (!c.answer) {
    // Half a second for an answer, then the title: about a second, with room
    // for a loaded machine.
    auto took = std::chrono::duration_cast<Millis>(Clock::now() - asked);
    EXPECT_LT(took.count(), 3000) << "the title came " << took.count() << " ms after the probe";
  }
  settle(door);
  EXPECT_NE(door.received.find("\r        \r", at), std::string::npos) << "the probe was not wiped";
  const std::string after = door.received.substr(at);
  if (c.charset == CallerCharset::utf8) {
    EXPECT_NE(after.find("\xE2\x95\x94"), std::string::npos) << received_tail(door);
    EXPECT_NE(after.find("\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90"), std::string::npos);
    EXPECT_EQ(after.find("\xCD\xCD"), std::string::npos) << "code page 437 bytes to a UTF-8 terminal";
  } else {
    EXPECT_NE(after.find("\xC9"), std::string::npos) << received_tail(door);
    EXPECT_NE(after.find("\xCD\xCD\xCD"), std::string::npos);
    EXPECT_NE(after.find("\xC4"), std::string::npos) << "no single-line box bytes of the title art";
    EXPECT_EQ(after.find("\xE2\x95"), std::string::npos) << "UTF-8 to a code page 437 terminal";
  }
  CallerScreen s = screen_of(door, c.charset);
  EXPECT_EQ(s.bad_utf8, 0);
  expect_title_screen(s);

  // The answer was no key: Enter leads to the menu, and Q home.
  ASSERT_TRUE(send_keys(door, "\r"));
  ASSERT_SEES(door, "Your Command, ");
  ASSERT_TRUE(send_keys(door, "Q\r"));
  ASSERT_SEES(door, "Returning to: Synchronet, please wait...");
  ASSERT_TRUE(wait_exit(door, Millis(10000)));
  EXPECT_EQ(door.exit_code, 0) << door_stderr(door);
  EXPECT_EQ(door.plain.find(";2R"), std::string::npos) << "the answer was echoed";
  EXPECT_EQ(door.plain.find(";3R"), std::string::npos) << "the answer was echoed";
}

INSTANTIATE_TEST_SUITE_P(Terminals, CharsetProbeTest,
                         ::testing::Values(ProbeCase{"NeverAnswers", nullptr, CallerCharset::cp437},
                                           ProbeCase{"AnswersColumn2", "\x1B[1;2R", CallerCharset::utf8},
                                           ProbeCase{"AnswersColumn3", "\x1B[1;3R", CallerCharset::cp437},
                                           ProbeCase{"AnswersColumn2OnRow24", "\x1B[24;2R", CallerCharset::utf8}),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

}  // namespace
