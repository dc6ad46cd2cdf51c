// The board a host leaves for the door: a fresh copy of the demo board in a
// temporary directory, the caller's PCBOARD.SYS and USERS record written at
// PCBoard's offsets, or the game's files alone and a host's DOOR.SYS, and
// readers for what the door wrote back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// The caller a host seats on the node.
struct SeatedCaller {
  std::string full_name = "JOHN DOE";
  std::string first_name = "JOHN";
  int user_number = 2;  // the demo USERS file holds the sysop as record 1
  std::uint8_t security = 20;
  char graphics = 'Y';
  int logon_minute = 0;                 // minute of the day
  std::string logon_time;               // HH:MM
  int time_allowed = 1440;              // time never runs out during a test
  std::string dte_speed = "38400";      // computer to modem
  std::string connect_speed = "38400";  // the caller's connection
  std::string last_date_on = "911214";
  int minutes_today = 3;
  std::size_t extension_size = 16;  // bytes after the 144 of PCBOARD.SYS
};

// A caller who logged on minutes_ago minutes before now (kept on today's date,
// so no call of a test crosses midnight).
SeatedCaller caller_logged_on(int minutes_ago);

// PCBOARD.SYS for the caller: 144 bytes and the extension.
std::string pcboard_sys_of(const SeatedCaller& caller);
// The caller's 400-byte USERS record, its unnamed bytes a pattern that the door
// must carry unchanged.
std::string user_record_of(const SeatedCaller& caller);

// A new empty directory under the temporary directory, its name from tag.
fs::path make_temp_dir(const std::string& tag);
// A temporary copy of the demo board; removed by remove_board.
fs::path make_board();
void remove_board(const fs::path& board);
// Writes PCBOARD.SYS and puts the caller's record into USERS.
void seat_caller(const fs::path& board, const SeatedCaller& caller);
// Replaces line n (from 1) of the board's PCBOARD.DAT.
void set_pcboard_dat_line(const fs::path& board, int n, const std::string& text);
// TUMBRX.CNF from its lines.
void write_config(const fs::path& board, std::initializer_list<std::string> lines);

std::string read_file(const fs::path& p);
void write_file(const fs::path& p, const std::string& bytes);
// Record n (from 1) of a file of 400-byte records; empty when it has none.
std::string users_record(const fs::path& board, int user_number);
// The caller log's lines without their CR LF.
std::vector<std::string> caller_log_lines(const fs::path& board);

// Today and now as the door writes them.
std::string today_mmddyy();
std::string today_yymmdd();
int minute_of_day_now();

std::uint16_t le16(const std::string& bytes, std::size_t offset);

// A text file's lines without their CR LF ends (a last line without one is
// marked "<no CR LF>").
std::vector<std::string> crlf_lines(const fs::path& file);

// The door's directory of a drop-file run: the demo board's game files alone
// (TUMBRX.CNF, TUMBRX.HLP, TUMBRX.SCR, adopt.dat), copied into dir, which is
// made; no PCBOARD.DAT, no USERS.
void copy_game_files(const fs::path& dir);
// Every file under root (root included) whose name is name in any letter case.
std::vector<fs::path> files_named(const fs::path& root, const std::string& name);

// The caller of a DOOR.SYS.
struct DoorSysCaller {
  std::string name = "Sam Sysop";
  int node = 1;
  int security = 20;
  int minutes_left = 120;
  std::string expiry = "12/31/99";  // MM/DD/YY
  int credit_minutes = 15;
  std::string node_dir = "/sbbs/node1/";  // the MAIN path of line 33
};
// The 52 lines of DOOR.SYS as Synchronet writes them, or with icy_board the 51
// lines of Icy Board's (line 5, the DTE rate, left out: every later line one
// early).
std::vector<std::string> door_sys_lines(const DoorSysCaller& caller, bool icy_board = false);
// A drop file's bytes: each line followed by eol.
std::string lines_text(const std::vector<std::string>& lines, const std::string& eol);
// The lines of a file whose every line ends in eol; bytes after the last end
// come as a last line.
std::vector<std::string> split_lines(const std::string& bytes, const std::string& eol);

// The date days from today, MM<separator>DD<separator>YY.
std::string date_in_days(int days, char separator);

// PCBOARD.SYS offsets and USERS record offsets the checks use.
namespace pcb {
constexpr std::size_t minutes_left = 109;
constexpr std::size_t last_conference = 142;
constexpr std::size_t full_name = 84;
}  // namespace pcb
namespace users {
constexpr std::size_t last_date_on = 87;
constexpr std::size_t last_time_on = 93;
constexpr std::size_t security = 107;
constexpr std::size_t minutes_today = 183;
constexpr std::size_t last_conference_byte = 192;
}  // namespace users
